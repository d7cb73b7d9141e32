#pragma once

#include <QObject>

#include <map>
#include <memory>
#include <vector>

class CDockingPaneTheme;
class CPaneTabBar;
class QDockWidget;
class QMainWindow;
class QToolBar;

// Panes collapsed by their pin: a docked pane is hidden and stands as a tab on the edge of the
// main window where its dock lies, until it is restored. One bar of tabs per edge, shown while it
// holds a tab. A collapsed pane is not closed: it keeps its dialog and its place in the dock.
class CPaneAutoHide : public QObject {
    Q_OBJECT
public:
    explicit CPaneAutoHide(QMainWindow* window);

    void SetTheme(std::shared_ptr<const CDockingPaneTheme> theme);
    // Hides a docked, shown pane and puts its tab on its dock's edge; false (nothing done) for a
    // pane that floats, is hidden or is collapsed already.
    bool Collapse(QDockWidget* dock);
    // Takes the tab of a collapsed pane away; the pane stays hidden (the caller shows it, or it
    // stays closed).
    void Forget(QDockWidget* dock);
    bool IsCollapsed(const QDockWidget* dock) const;
    // The collapsed panes, edge by edge.
    std::vector<QDockWidget*> Collapsed() const;
    CPaneTabBar* TabBar(const QDockWidget* dock) const;
    // Shows each edge's bar only while it holds a tab (after a layout restored the bars).
    void SyncBars();

signals:
    // A tab was clicked: the pane asks to be restored.
    void RestoreRequested(QDockWidget* dock);

private:
    struct Edge {
        QToolBar* bar = nullptr;
        CPaneTabBar* tabs = nullptr;
    };
    QMainWindow* m_window;
    std::map<int, Edge> m_edges; // by Qt::DockWidgetArea
};
