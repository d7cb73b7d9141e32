#pragma once

#include "platform/base/ColorRef.h"
#include "platform/qt/ProgressCtrl.h"

class CDC;

// The progress bar of the program's progress dialog: a standard progress control (range, step
// and position by calls or PBM_ messages) that paints a bevelled bar in shades of one colour on
// the dialog background. The bar covers the part of the width (or, with PBS_VERTICAL, of the
// height from the bottom) that the position has reached within the range.
class CProgressBarCtrl : public CProgressCtrl {
    Q_OBJECT
public:
    explicit CProgressBarCtrl(QWidget* parent = nullptr);

    COLORREF GetBarColor() const { return m_barColor; }
    // Light 1..3, dark 1..2, dark shadow, middle shadow, button shadow.
    enum Shade { kLight1, kLight2, kLight3, kDark1, kDark2, kDarkShadow, kMiddleShadow, kButtonShadow };
    COLORREF GetShade(Shade s) const { return m_shades[s]; }

    static constexpr COLORREF kBackground = 0x968984;

protected:
    void OnCreate() override;
    void Show() override;
    void paintEvent(QPaintEvent* event) override;

private:
    COLORREF m_barColor = 0xFF0000;
    COLORREF m_shades[8] = {};

    void DrawHorizontalBevel(CDC& dc, const CRect& bar) const;
    void DrawVerticalBevel(CDC& dc, const CRect& bar) const;
};
