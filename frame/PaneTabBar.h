#pragma once

#include <QWidget>

#include <memory>
#include <vector>

class CDockingPaneTheme;
class QDockWidget;

// The tabs of the panes collapsed to one edge of the main window, in the order they were
// collapsed, each named by its pane's title and drawn as the docking-pane theme draws a tab (turned
// by a quarter along a left or right edge). A click on a tab is reported with its pane.
class CPaneTabBar : public QWidget {
    Q_OBJECT
public:
    CPaneTabBar(Qt::Orientation orientation, QWidget* parent = nullptr);

    void SetTheme(std::shared_ptr<const CDockingPaneTheme> theme);
    void AddTab(QDockWidget* dock);
    void RemoveTab(QDockWidget* dock);
    bool HasTab(const QDockWidget* dock) const;
    int Count() const { return int(m_docks.size()); }
    QDockWidget* DockAt(int index) const;
    // A tab's place in this widget (empty for an index out of range).
    QRect TabRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void TabClicked(QDockWidget* dock);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    Qt::Orientation m_orientation;
    std::shared_ptr<const CDockingPaneTheme> m_theme;
    std::vector<QDockWidget*> m_docks;

    int Thickness() const;
    int TabLength(const QDockWidget* dock) const;
};
