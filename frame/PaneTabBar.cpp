/*
 * Lays out and paints a row or column of tabs, one per dock, and reports clicks on them. Nothing
 * is cached: lengths come from the current window titles and font, and the size hint, painting and
 * hit testing share the same measurements. A click just emits TabClicked; the tab stays until the
 * owner calls RemoveTab. The docks are held as plain pointers and are not owned.
 */
#include "frame/PaneTabBar.h"

#include "frame/DockingPaneTheme.h"

#include <QDockWidget>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {
constexpr int kTabGap = 2;     // between two tabs
constexpr int kTextMargin = 8; // before and after a tab's title
} // namespace

CPaneTabBar::CPaneTabBar(Qt::Orientation orientation, QWidget* parent) : QWidget(parent), m_orientation(orientation)
{
    setObjectName(QStringLiteral("PaneTabBar"));
}

void CPaneTabBar::SetTheme(std::shared_ptr<const CDockingPaneTheme> theme)
{
    m_theme = std::move(theme);
    update();
}

void CPaneTabBar::AddTab(QDockWidget* dock)
{
    if (!dock || HasTab(dock))
        return;
    m_docks.push_back(dock);
    // The size hint depends on the list of docks, so the layout has to be told before the repaint.
    updateGeometry();
    update();
}

void CPaneTabBar::RemoveTab(QDockWidget* dock)
{
    const auto it = std::find(m_docks.begin(), m_docks.end(), dock);
    if (it == m_docks.end())
        return;
    m_docks.erase(it);
    updateGeometry();
    update();
}

bool CPaneTabBar::HasTab(const QDockWidget* dock) const
{
    return std::find(m_docks.begin(), m_docks.end(), dock) != m_docks.end();
}

QDockWidget* CPaneTabBar::DockAt(int index) const
{
    return index >= 0 && index < Count() ? m_docks[std::size_t(index)] : nullptr;
}

// The size across the bar, the same for both orientations: a font height of 16 gives 24.
int CPaneTabBar::Thickness() const { return fontMetrics().height() + 8; }

int CPaneTabBar::TabLength(const QDockWidget* dock) const
{
    return fontMetrics().horizontalAdvance(dock->windowTitle()) + 2 * kTextMargin;
}

QRect CPaneTabBar::TabRect(int index) const
{
    if (index < 0 || index >= Count())
        return QRect();
    // Walks past the earlier tabs, with a gap before each. Titles 40 and 60 wide make tabs of 56
    // and 76, starting at 2 and 60; sizeHint then gives 138, counting the last gap.
    int at = kTabGap;
    for (int i = 0; i < index; ++i)
        at += TabLength(m_docks[std::size_t(i)]) + kTabGap;
    const int length = TabLength(m_docks[std::size_t(index)]);
    return m_orientation == Qt::Horizontal ? QRect(at, 0, length, Thickness()) : QRect(0, at, Thickness(), length);
}

QSize CPaneTabBar::sizeHint() const
{
    int length = kTabGap;
    for (const QDockWidget* dock : m_docks)
        length += TabLength(dock) + kTabGap;
    return m_orientation == Qt::Horizontal ? QSize(length, Thickness()) : QSize(Thickness(), length);
}

QSize CPaneTabBar::minimumSizeHint() const { return sizeHint(); }

void CPaneTabBar::paintEvent(QPaintEvent*)
{
    if (!m_theme)
        return;
    QPainter p(this);
    for (int i = 0; i < Count(); ++i) {
        const QRect r = TabRect(i);
        const QString title = m_docks[std::size_t(i)]->windowTitle();
        if (m_orientation == Qt::Horizontal) {
            m_theme->DrawTab(p, r, false, QIcon(), title);
            continue;
        }
        // Along a side the tab reads from top to bottom.
        p.save();
        // After the turn, x runs down and y runs left, so the origin must be the tab's top right
        // corner. The 1 is added because right() is the last pixel inside. For a tab at (0, 60),
        // 24 wide and 76 high, the origin is (24, 60), and the swapped 76 by 24 rectangle covers
        // it exactly.
        p.translate(r.right() + 1, r.top());
        p.rotate(90);
        m_theme->DrawTab(p, QRect(0, 0, r.height(), r.width()), false, QIcon(), title);
        p.restore();
    }
}

void CPaneTabBar::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    for (int i = 0; i < Count(); ++i)
        if (TabRect(i).contains(e->position().toPoint())) {
            // The loop must end here, as a receiver may remove the tab and so change m_docks
            // during the signal.
            emit TabClicked(m_docks[std::size_t(i)]);
            return;
        }
}
