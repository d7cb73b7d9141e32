#pragma once

#include "platform/qt/Wnd.h"

#include <string>
#include <vector>

class CSpinButtonCtrl;

// The standard tab control (class "SysTabControl32"): one row of tabs along the top with the page
// area below. A click or an arrow key on another tab sends the parent WM_NOTIFY TCN_SELCHANGING
// (a non-zero answer keeps the selection), then changes it and sends TCN_SELCHANGE. Setting the
// selection from code (SetCurSel, TCM_SETCURSEL) sends nothing. When the tabs do not fit, a
// "msctls_updown32" child at the right end scrolls them: tabs before the first shown one get
// negative left edges.
class CTabCtrl : public CWnd {
    Q_OBJECT
public:
    explicit CTabCtrl(QWidget* parent = nullptr);

    int InsertItem(int index, const std::string& text);
    void DeleteAllItems();
    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    std::string GetItemText(int index) const;
    int GetCurSel() const { return m_sel; }
    // Returns the previous selection; -1 (and nothing changes) for an index out of range.
    int SetCurSel(int index) { return static_cast<int>(SendMessage(TCM_SETCURSEL, static_cast<WPARAM>(index))); }
    bool GetItemRect(int index, CRect* rect) const;
    int HitTest(CPoint point) const;
    // Height of the tab row (its bottom edge in client coordinates).
    int RowHeight() const { return kTop + m_tabHeight; }
    CSpinButtonCtrl* UpDown() const { return m_upDown; }
    int FirstVisible() const { return m_first; }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnHScroll(int code, int value, CWnd* sender) override;

protected:
    static constexpr int kTop = 2;
    // A user's choice of tab: asks the parent, then selects and tells it.
    void SelectByUser(int index);
    void OnCreate() override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Runs after the layout has placed the scroll arrows (shown or hidden) where they stand.
    virtual void OnUpDownPlaced() {}

private:
    std::vector<std::string> m_items;
    std::vector<int> m_widths;
    int m_sel = -1;
    int m_first = 0;
    int m_tabHeight = 18;
    CSpinButtonCtrl* m_upDown = nullptr;

    void Layout();
};
