#pragma once

#include "platform/base/Point.h"
#include "platform/qt/Wnd.h"

#include <array>
#include <string>

class CDC;

// A stack of horizontal rollers, each a labelled value with a range, drawn as a ribbed cylinder
// with a red position mark and turned by pressing on it and dragging sideways: a drag across the
// whole roller spans the whole range. The control posts WM_HSCROLL to its parent with code 5
// while the value changes and 8 at the release, with the value of the roller being dragged;
// the parent reads values back with GetRollerValue.
class CMultiRoller : public CWnd {
    Q_OBJECT
public:
    static constexpr int kControlId = 123456;
    static constexpr int kSlots = 10;

    explicit CMultiRoller(QWidget* parent = nullptr);

    bool Create(const CRect& rect, QWidget* parent);
    // Sets one slot (0..9; other indexes are ignored). The value is kept as given; no redraw.
    void SetRoller(int index, const std::string& label, int value, int minimum, int maximum);
    // The value of slot 0..9, 0 for any other index.
    int GetRollerValue(int index) const;
    // The roller's hit rectangle (empty for slots not shown).
    CRect GetRollerRect(int index) const;
    int GetRollerCount() const { return m_count; }
    int GetActiveRoller() const { return m_active; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int m_active = -1;
    std::array<CRect, kSlots> m_rects{};
    std::array<int, kSlots> m_values{};
    std::array<int, kSlots> m_minimums{};
    std::array<int, kSlots> m_maximums{};
    std::array<CPoint, kSlots> m_pressPoints{};
    std::array<CPoint, kSlots> m_dragPoints{};
    std::array<std::string, kSlots> m_labels{};
    int m_count = 1;
    bool m_dragging = false;
    int m_valueAtPress = -1;

    void NotifyParent(int code);
    void LayOut();
    void DrawRoller(CDC& dc, int index, int x, int y, int w);
};
