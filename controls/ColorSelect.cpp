/*
 * Paints a strip of hues and lightnesses beside a swatch and turns mouse input into the colour in
 * m_color. Painting and picking both go through ColorAt, so a pick yields what the strip shows at
 * that point. A press in the strip starts a pick, moves repeat it and post a tracking code, and
 * the release ends it and posts the final code. The paint handler sets m_swatch, which later
 * redraws and hit tests rely on.
 */
#include "controls/ColorSelect.h"

#include "platform/qt/BufferDC.h"
#include "platform/qt/PaintDC.h"

#include <QColorDialog>
#include <QMouseEvent>

#include <algorithm>
#include <vector>

namespace {

constexpr int kStripLeft = 22;
constexpr COLORREF kFrame = 0x404040;

// One channel as a function of the angle: it climbs from m1 to m2 over the first 60 degrees, holds
// until 180, falls back by 240 and then stays at m1. Correcting by a single turn is enough for
// hues of 0 to 360 shifted by 120.
double HueToChannel(double m1, double m2, double angle)
{
    if (angle > 360)
        angle -= 360;
    else if (angle < 0)
        angle += 360;
    if (angle < 60)
        return m1 + (m2 - m1) * angle * 0.016666666666666666;
    if (angle < 180)
        return m2;
    if (angle < 240)
        return m1 + (m2 - m1) * (240 - angle) * 0.016666666666666666;
    return m1;
}

int ToByte(double v) { return std::clamp(static_cast<int>(v * 255), 0, 255); }

} // namespace

CColorSelect::CColorSelect(QWidget* parent) : CWnd(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

bool CColorSelect::CreateInPlace(CWnd* parent, CWnd* placeholder)
{
    if (!parent || !placeholder)
        return false;
    const bool ok = Create("", "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, placeholder->GetRectInParent(), parent,
                           kControlId);
    show();
    return ok;
}

void CColorSelect::SetColor(COLORREF colour)
{
    m_color = colour;
    // The strip does not depend on m_color, so only the swatch needs a redraw.
    InvalidateRect(m_swatch);
}

void CColorSelect::NotifyParent(int code) { PostNotify(WM_HSCROLL, code, 0); }

COLORREF CColorSelect::HueLightnessColor(double hue, double lightness)
{
    // m1 and m2 are the lowest and highest channel values and average to the lightness. Hue 0 at
    // lightness 0.5 gives 0 and 1; red then sits at angle 120 and the other two at 0 and 240,
    // which makes (255, 0, 0).
    const double m2 = lightness <= 0.5 ? 2 * lightness : 1.0;
    const double m1 = 2 * lightness - m2;
    return RGB(ToByte(HueToChannel(m1, m2, hue + 120)), ToByte(HueToChannel(m1, m2, hue)),
               ToByte(HueToChannel(m1, m2, hue - 120)));
}

COLORREF CColorSelect::ColorAt(int x, int y) const
{
    const int w = width(), h = height();
    const int e = w - kStripLeft;
    if (e <= 0 || h - 3 <= 0)
        return m_color; // no strip to pick from
    // Row i and column j of the strip, as painted.
    const int i = y, j = x - kStripLeft;
    // With half lightness and a height of 103 each row adds 0.005, so row 1 has 0.505 and row 100
    // reaches 1.0, white.
    const double s = (m_halfLightness ? 0.5 : 1.0) / (h - 3);
    const double lightness = i * s + (m_halfLightness ? 0.5 : 0.0);
    return HueLightnessColor(j * (360.0 / e), lightness);
}

void CColorSelect::paintEvent(QPaintEvent* event)
{
    CPaintDC paint(this, event);
    const CRect client = GetClientRect();
    CBufferDC dc(&paint, &client);
    const int w = client.Width(), h = client.Height();
    dc.FillSolidRect(client, 0x968984);
    m_swatch = CRect(0, 1, 20, h - 1);
    dc.FillSolidRect(m_swatch, m_color);
    dc.FrameRect(m_swatch, kFrame);

    // The strip: rows 1..h-3, columns 1..e-1 from x = 22, built as one picture.
    const int e = w - kStripLeft;
    const int rows = h - 3, cols = e - 1;
    if (rows > 0 && cols > 0) {
        std::vector<std::uint32_t> bits(static_cast<std::size_t>(rows) * cols);
        for (int i = 1; i <= rows; ++i) {
            // The positive biHeight below means the lowest row is stored first: of 100 rows, the
            // top one goes to index 99.
            std::uint32_t* row = &bits[static_cast<std::size_t>(rows - i) * cols]; // bottom-up
            for (int j = 1; j <= cols; ++j) {
                const COLORREF c = ColorAt(kStripLeft + j, i);
                // A 32-bit DIB pixel has blue in its low byte where a COLORREF has red, so the
                // channels are reassembled instead of copied.
                row[j - 1] = static_cast<std::uint32_t>(GetBValue(c)) | static_cast<std::uint32_t>(GetGValue(c)) << 8 |
                             static_cast<std::uint32_t>(GetRValue(c)) << 16;
            }
        }
        BITMAPINFOHEADER header{};
        header.biSize = sizeof header;
        header.biWidth = cols;
        header.biHeight = rows;
        header.biPlanes = 1;
        header.biBitCount = 32;
        dc.SetDIBitsToDevice(kStripLeft + 1, 1, cols, rows, 0, 0, bits.data(), header);
    }
    dc.FrameRect(CRect(23, 1, w, h - 1), kFrame);
}

void CColorSelect::PickAt(int x, int y)
{
    if (!m_picking)
        return;
    // A captured drag can leave the control, so the point is pulled back into the strip. In a
    // control too small for both bounds the upper one wins.
    x = std::min(std::max(x, 24), width() - 3);
    y = std::min(std::max(y, 2), height() - 3);
    // Worked out from the strip's formula: what the strip shows there, whatever covers the screen.
    m_color = ColorAt(x, y);
    InvalidateRect(m_swatch);
}

void CColorSelect::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const QPoint q = event->position().toPoint();
        // A press at x 1 to 21 waits for the release, which may open the dialog. Elsewhere the
        // capture keeps moves coming after the pointer leaves the control.
        if (!(q.x() >= 1 && q.x() <= 21)) {
            SetCapture();
            if (q.x() >= kStripLeft) {
                m_picking = 1;
                PickAt(q.x(), q.y());
            }
        }
    }
    event->accept();
}

void CColorSelect::mouseMoveEvent(QMouseEvent* event)
{
    if (m_picking) {
        const QPoint q = event->position().toPoint();
        PickAt(q.x(), q.y());
        NotifyParent(SB_THUMBTRACK);
    }
    event->accept();
}

void CColorSelect::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The pick and the capture end before the dialog opens, because it runs its own event loop
    // while this handler waits.
    m_picking = 0;
    ReleaseCapture();
    const QPoint q = event->position().toPoint();
    // The dialog works on a copy, so cancelling leaves m_color as it was. The final code is posted
    // either way.
    COLORREF chosen = m_color;
    if (m_swatch.PtInRect(CPoint(q.x(), q.y())) && ChooseColor(chosen)) {
        m_color = chosen;
        Invalidate();
    }
    NotifyParent(SB_ENDSCROLL);
}

bool CColorSelect::ChooseColor(COLORREF& colour)
{
    const QColor c = QColorDialog::getColor(ToQColor(colour), this);
    // Qt reports a cancelled dialog as an invalid colour.
    if (!c.isValid())
        return false;
    colour = FromQColor(c);
    return true;
}
