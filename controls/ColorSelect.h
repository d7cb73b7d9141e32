#pragma once

#include "platform/base/ColorRef.h"
#include "platform/qt/Wnd.h"

// A small colour chooser: a swatch with the current colour on the left and, right of it, a strip
// of all hues (left to right) and lightnesses (top to bottom). Dragging in the strip picks the
// colour under the pointer; clicking the swatch opens the colour dialog. Changes are posted to
// the parent as WM_HSCROLL: code 5 while a pick drags, 8 at every button release (value 0). The
// owner reads m_color.
class CColorSelect : public CWnd {
    Q_OBJECT
public:
    explicit CColorSelect(QWidget* parent = nullptr);

    COLORREF m_color = 0xFFFFFF;
    // TRUE: the strip runs from full colour at the top to white at the bottom; FALSE: from black.
    BOOL m_halfLightness = TRUE;

    static constexpr int kControlId = 123456;

    // Creates the control over the placeholder's rectangle in the parent and shows it.
    bool CreateInPlace(CWnd* parent, CWnd* placeholder);
    // Stores the colour and redraws the swatch.
    void SetColor(COLORREF colour);
    virtual void NotifyParent(int code);

    // The colour the strip shows at a client point (24..w-3, 2..h-3 after clamping).
    COLORREF ColorAt(int x, int y) const;
    // The colour of a hue (degrees) and a lightness (0..1) at full saturation.
    static COLORREF HueLightnessColor(double hue, double lightness);
    bool IsPicking() const { return m_picking != 0; }
    CRect SwatchRect() const { return m_swatch; }

protected:
    // Asks the user for a colour, starting from `colour`; true with the choice on OK.
    virtual bool ChooseColor(COLORREF& colour);
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int m_picking = 0;
    CRect m_swatch = CRect(0, 0, 20, 15);

    void PickAt(int x, int y);
};
