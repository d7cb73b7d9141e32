#pragma once

#include <QWidget>

#include <memory>

class CDockingPaneTheme;
class QDockWidget;

// The caption of a docking pane, drawn by the docking-pane theme: the title, the pin button (while
// the pane is docked) and the close button. The pin asks for the pane to be collapsed to a tab on
// its dock's edge (PinClicked). Presses away from the buttons go to the pane, which moves, docks
// and floats by its caption. While the pane floats, this also draws the frame around the pane's
// window.
class CPaneCaption : public QWidget {
    Q_OBJECT
public:
    CPaneCaption(QDockWidget* dock, std::shared_ptr<const CDockingPaneTheme> theme);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The buttons, in this widget's coordinates (empty when the pane has none: no close button on
    // a pane that cannot be closed, no pin on a floating pane).
    QRect CloseButtonRect() const;
    QRect PinButtonRect() const;
    bool IsCloseHot() const { return m_hot == kClose; }
    bool IsPinHot() const { return m_hot == kPin; }

signals:
    void PinClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    enum Button { kNone, kPin, kClose };

    QDockWidget* m_dock;
    std::shared_ptr<const CDockingPaneTheme> m_theme;
    Button m_hot = kNone;
    Button m_pressed = kNone;

    Button ButtonAt(const QPoint& point) const;
    QRect ButtonRect(Button button) const;
    void SetHot(Button hot);
};
