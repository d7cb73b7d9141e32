#pragma once

#include <QToolButton>

class QToolBar;

// The button at the end of a tool bar that opens the bar's pop-up (the buttons that do not fit,
// the hidden ones and the choice of buttons): always there, in the last 12 pixels of the bar, the
// right end of a horizontal bar or the bottom end of a vertical one. The bar's own layout keeps
// its buttons out of those pixels.
class CToolBarExpandButton : public QToolButton {
    Q_OBJECT
public:
    static constexpr int kExtent = 12;

    explicit CToolBarExpandButton(QToolBar* bar);

    // The expand button of a bar, or null.
    static CToolBarExpandButton* Of(const QWidget* bar);
    // Whether some of the bar's buttons do not fit on it (they show in the pop-up).
    bool BarHidesControls() const;
    // Keeps the button at the bar's end and the bar's buttons out of its place.
    void Place();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QToolBar* m_bar;
};
