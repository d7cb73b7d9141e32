#pragma once

#include "imaging/Dib32.h"
#include "platform/qt/Wnd.h"

// A small child window in a dialog, over a placeholder control, that shows a 32-bit picture scaled
// down once to fit and painted unscaled afterwards on a dark background. It tells its parent of
// the mouse with WM_HSCROLL: SB_ENDSCROLL when pressed, kHoverChanged when the pointer enters and
// when it leaves.
class CImagePreviewWnd : public CWnd {
    Q_OBJECT
public:
    static constexpr int kHoverChanged = 0;

    static constexpr int kControlId = 1234567;
    static constexpr COLORREF kBackground = RGB(16, 16, 16);

    explicit CImagePreviewWnd(QWidget* parent = nullptr);

    // Takes the placeholder's rectangle in the parent's client coordinates.
    bool CreateOverControl(CWnd* placeholder, CWnd* parentDialog);
    // Keeps a copy scaled to fit the window less one pixel each way; null or an empty picture
    // clears the preview.
    void SetImage(const CDib32* image);

    const CDib32& GetScaledCopy() const { return m_scaled; }
    int IsHovered() const { return m_hover; }
    int IsPressed() const { return m_pressed; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void OnTimer(UINT_PTR id) override;

private:
    CDib32 m_scaled;
    int m_innerWidth = 0, m_innerHeight = 0;
    int m_pressed = 0;
    int m_hover = 0;
    bool m_leaveRequested = false;

    void NotifyParent(int code);
};
