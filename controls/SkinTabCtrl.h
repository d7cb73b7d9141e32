#pragma once

#include "platform/base/ColorRef.h"
#include "platform/base/Rect.h"
#include "platform/qt/TabCtrl.h"

#include <string>

class CDC;

// The tab control of the program's dialogs: dark tabs with cut corners and white text, the
// selected tab in the dialog colour and open toward the page, a thin frame around the page.
// Setting the selection from code (TCM_SETCURSEL) tells the parent with TCN_SELCHANGE like a click
// does; the control does not paint while a selection change is under way.
class CSkinTabCtrl : public CTabCtrl {
    Q_OBJECT
public:
    explicit CSkinTabCtrl(QWidget* parent = nullptr);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnHScroll(int code, int value, CWnd* sender) override;

    // The first tab of the lowest row that starts inside the client (0 when none qualifies).
    int LeftmostTab() const;
    // The selected tab's rectangle widened toward its neighbours; for painting also 2 pixels higher.
    CRect SelectedRect(bool forPainting) const;
    const CRect& PageArea() const { return m_pageArea; }
    const CRect& UpDownArea() const { return m_upDownArea; }
    int GetHotTab() const { return m_hotTab; }

    static constexpr COLORREF kPage = 0x968984;
    static constexpr COLORREF kTab = 0x645550;
    static constexpr COLORREF kLine = 0x524539;

protected:
    bool OnReflectedNotify(int code, LRESULT* result) override;
    void OnCreate() override;
    void OnUpDownPlaced() override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

    virtual void DrawItem(CDC& dc, int item, const CRect& rect);
    virtual void DrawTabBorder(CDC& dc, CRect rect, unsigned flags);

private:
    int m_selection = -1;
    int m_hotTab = -1;
    CRect m_pageArea;
    CRect m_upDownArea;
    BOOL m_hoverTracking = TRUE;
    BOOL m_focused = FALSE;

    void UpdatePageArea();
    bool Shown() const { return (GetStyle() & WS_VISIBLE) != 0; }
    void SetShown(bool shown) { ModifyStyle(shown ? 0 : WS_VISIBLE, shown ? WS_VISIBLE : 0); }
    // A selection change the parent refused leaves the control shown.
    void KeepShown();
    void TrackHot(int hit);
    void DrawFocus(CDC& dc);
};
