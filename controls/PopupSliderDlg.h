#pragma once

#include "platform/qt/Dialog.h"

#include <QPointer>

class CValueButton;

// The vertical knob a value button opens under the mouse: one step of the button's position per
// pixel of vertical movement (up increases), ribs that turn with the mouse. It ends at the
// release, or when it loses the mouse (a click elsewhere, Escape, another window taking over):
// either way the button's parent gets message 2025 once, and the pop-up deletes itself.
class CPopupSliderDlg : public CDialog {
    Q_OBJECT
public:
    static constexpr unsigned IDD = 231;

    explicit CPopupSliderDlg(QWidget* parent = nullptr);

    // Opens at (x - 8, y - 50), 16 x 104 pixels, so the screen point lies 50 pixels below its top.
    // The moves are measured from that point on the screen.
    bool Popup(int screenX, int screenY, int position, CValueButton* button);
    bool IsFinished() const { return m_finished; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QPointer<CValueButton> m_button;
    int m_clickScreenY = 0;
    int m_lastY = 50;
    int m_phaseBase = 0;
    int m_latestY = 0;
    bool m_open = false;
    bool m_finished = false;

    void Finish();
};
