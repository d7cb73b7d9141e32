/*
 * Keeps a tab bar on each of the main window's four edges, where docked panes stand as tabs while
 * hidden. Collapse hides a dock and adds its tab; a click on the tab is passed on as
 * RestoreRequested and changes nothing here, and the tab stays until Forget is called. The tab
 * bars are the sole record of which docks are collapsed.
 */
#include "frame/PaneAutoHide.h"

#include "frame/PaneTabBar.h"

#include <QDockWidget>
#include <QMainWindow>
#include <QToolBar>

namespace {
struct EdgePlace {
    Qt::DockWidgetArea dock;
    Qt::ToolBarArea bar;
    Qt::Orientation orientation;
    const char* name;
};
constexpr EdgePlace kEdges[] = {
    {Qt::LeftDockWidgetArea, Qt::LeftToolBarArea, Qt::Vertical, "PaneTabs.Left"},
    {Qt::RightDockWidgetArea, Qt::RightToolBarArea, Qt::Vertical, "PaneTabs.Right"},
    {Qt::TopDockWidgetArea, Qt::TopToolBarArea, Qt::Horizontal, "PaneTabs.Top"},
    {Qt::BottomDockWidgetArea, Qt::BottomToolBarArea, Qt::Horizontal, "PaneTabs.Bottom"},
};
} // namespace

CPaneAutoHide::CPaneAutoHide(QMainWindow* window) : QObject(window), m_window(window)
{
    for (const EdgePlace& place : kEdges) {
        auto* bar = new QToolBar(window);
        // QMainWindow's saveState and restoreState recognise tool bars by object name, so each
        // edge needs its own fixed name.
        bar->setObjectName(QString::fromLatin1(place.name));
        bar->setMovable(false);
        bar->setFloatable(false);
        bar->setAllowedAreas(place.bar);
        bar->setOrientation(place.orientation);
        bar->toggleViewAction()->setVisible(false);
        auto* tabs = new CPaneTabBar(place.orientation, bar);
        bar->addWidget(tabs);
        window->addToolBar(place.bar, bar);
        bar->hide();
        connect(tabs, &CPaneTabBar::TabClicked, this, &CPaneAutoHide::RestoreRequested);
        m_edges[place.dock] = {bar, tabs};
    }
}

void CPaneAutoHide::SetTheme(std::shared_ptr<const CDockingPaneTheme> theme)
{
    for (auto& [area, edge] : m_edges)
        edge.tabs->SetTheme(theme);
}

bool CPaneAutoHide::Collapse(QDockWidget* dock)
{
    if (!dock || dock->isFloating() || dock->isHidden() || IsCollapsed(dock))
        return false;
    // The edge is found before anything changes: a dock that was never added to this window has no
    // area here, and must not end up hidden without a tab.
    const auto it = m_edges.find(m_window->dockWidgetArea(dock));
    if (it == m_edges.end())
        return false;
    dock->hide();
    it->second.tabs->AddTab(dock);
    it->second.bar->show();
    return true;
}

void CPaneAutoHide::Forget(QDockWidget* dock)
{
    // Every edge is tried, since the dock's present area may differ from the one it was collapsed
    // on. RemoveTab ignores a dock it does not hold.
    for (auto& [area, edge] : m_edges)
        edge.tabs->RemoveTab(dock);
    SyncBars();
}

bool CPaneAutoHide::IsCollapsed(const QDockWidget* dock) const { return TabBar(dock) != nullptr; }

CPaneTabBar* CPaneAutoHide::TabBar(const QDockWidget* dock) const
{
    for (const auto& [area, edge] : m_edges)
        if (edge.tabs->HasTab(dock))
            return edge.tabs;
    return nullptr;
}

// Builds a new list, so a caller can call Forget on its entries while looping. Edges come in the
// order of their area values: left, right, top, bottom.
std::vector<QDockWidget*> CPaneAutoHide::Collapsed() const
{
    std::vector<QDockWidget*> docks;
    for (const auto& [area, edge] : m_edges)
        for (int i = 0; i < edge.tabs->Count(); ++i)
            docks.push_back(edge.tabs->DockAt(i));
    return docks;
}

void CPaneAutoHide::SyncBars()
{
    for (auto& [area, edge] : m_edges)
        edge.bar->setVisible(edge.tabs->Count() > 0);
}
