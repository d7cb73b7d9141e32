#pragma once

#include "platform/qt/Wnd.h"

class QScrollBar;

// A scroll bar control (class "ScrollBar", SBS_HORZ or SBS_VERT). It keeps range, page and
// position; the position stays within [min, max - max(page - 1, 0)]. The Qt-drawn form sends the
// standard scroll codes to the parent as WM_HSCROLL or WM_VSCROLL, at once.
class CScrollBar : public CWnd {
    Q_OBJECT
public:
    explicit CScrollBar(QWidget* parent = nullptr);

    bool IsVertical() const { return (GetStyle() & SBS_VERT) != 0; }
    UINT ScrollMessage() const { return IsVertical() ? WM_VSCROLL : WM_HSCROLL; }

    // Sets the parts named by the mask; returns the new position.
    virtual int SetScrollInfo(const SCROLLINFO& info, bool redraw = true);
    // Fills the parts named by info.fMask.
    virtual bool GetScrollInfo(SCROLLINFO& info) const;
    int SetScrollPos(int position, bool redraw = true);
    int GetScrollPos() const { return m_info.nPos; }
    void SetScrollRange(int minimum, int maximum, bool redraw = true);
    void GetScrollRange(int& minimum, int& maximum) const { minimum = m_info.nMin; maximum = m_info.nMax; }

protected:
    // A derived class that paints the bar itself passes false.
    CScrollBar(QWidget* parent, bool native);
    void OnCreate() override;
    void resizeEvent(QResizeEvent* event) override;
    const SCROLLINFO& Info() const { return m_info; }

private:
    bool m_nativeLook = true;
    QScrollBar* m_native = nullptr;
    SCROLLINFO m_info;
    void SyncNative();
};
