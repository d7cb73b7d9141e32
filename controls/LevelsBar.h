#pragma once

#include "controls/LevelsSlider.h"

// A levels handle bar in the dialog colours: the ramp passed through the levels mapping between
// the black and white points, a plain colour outside them, and the same handles and dragging as
// the levels slider. It repaints at once while dragging and ends a drag with code 8 only when a
// handle was held.
class CLevelsBar : public CLevelsSlider {
    Q_OBJECT
public:
    explicit CLevelsBar(QWidget* parent = nullptr);

    // The display table: the levels mapping of 0..255, rounded and kept within 0..255.
    void BuildDisplayTable();
    const std::uint8_t* DisplayTable() const { return m_display; }

    static constexpr COLORREF kOutside = 0x8A84A1;
    static constexpr COLORREF kRampFrame = 0x816F66;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::uint8_t m_display[256] = {};
};
