#pragma once

#include <QWidget>

#include <memory>

class CDockingPaneTheme;
class QDockWidget;

// The caption of a docking pane, drawn by the docking-pane theme: the title and a close button.
// Presses away from the button go to the pane, which moves, docks and floats by its caption. While
// the pane floats, this also draws the frame around the pane's window.
class CPaneCaption : public QWidget {
    Q_OBJECT
public:
    CPaneCaption(QDockWidget* dock, std::shared_ptr<const CDockingPaneTheme> theme);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The close button, in this widget's coordinates (empty when the pane cannot be closed).
    QRect CloseButtonRect() const;
    bool IsCloseHot() const { return m_hot; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QDockWidget* m_dock;
    std::shared_ptr<const CDockingPaneTheme> m_theme;
    bool m_hot = false;
    bool m_pressed = false;

    void SetHot(bool hot);
};
