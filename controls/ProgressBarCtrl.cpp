/*
 * Paints a progress bar as a bevelled block of colour over a filled background. The constructor
 * derives the whole set of shades from the bar colour once. At each paint the range and position
 * are read afresh, turned into a pixel length and handed to the bevel routine for the bar's
 * direction. Both bevels are built of single-pixel lines and dots, drawn through a small helper
 * that holds one pen colour for the length of a block. Nothing about the bar's length is kept
 * between paints.
 */
#include "controls/ProgressBarCtrl.h"

#include "platform/qt/BufferDC.h"
#include "platform/qt/PaintDC.h"

#include <algorithm>

namespace {

// The system's shadow colours of 3D edges.
constexpr COLORREF kSysDarkShadow = 0x696969;
constexpr COLORREF kSysButtonShadow = 0xA0A0A0;

// Each channel stops at 0 or 255 instead of wrapping: 51 added to 0xFF0000 gives 0xFF3333, as the
// full channel stays at 255.
COLORREF AddToChannels(COLORREF c, int delta)
{
    auto ch = [delta](int v) { return std::clamp(v + delta, 0, 255); };
    return RGB(ch(GetRValue(c)), ch(GetGValue(c)), ch(GetBValue(c)));
}

// Per channel a + (b - a) / 2, rounded down.
COLORREF HalfWay(COLORREF a, COLORREF b)
{
    // Plain division would round a negative difference towards zero. For 160 and 105, d is -55 and
    // -((55 + 1) / 2) is -28, which gives 132; d / 2 would give 133.
    auto ch = [](int x, int y) {
        const int d = y - x;
        return x + (d >= 0 ? d / 2 : -((-d + 1) / 2));
    };
    return RGB(ch(GetRValue(a), GetRValue(b)), ch(GetGValue(a), GetGValue(b)), ch(GetBValue(a), GetBValue(b)));
}

// Holds a pen colour for one scope and puts the former one back on leaving it, so each block below
// must end before the next colour starts.
class CLines {
public:
    CLines(CDC& dc, COLORREF colour) : m_dc(dc), m_colour(colour) { m_old = dc.SelectPenColor(colour); }
    ~CLines() { m_dc.SelectPenColor(m_old); }
    CLines(const CLines&) = delete;
    CLines& operator=(const CLines&) = delete;
    // A path through the points, the last point excluded.
    void Path(std::initializer_list<CPoint> points)
    {
        // The first point is read without a test, so the list must not be empty.
        auto it = points.begin();
        m_dc.MoveTo(it->x, it->y);
        for (++it; it != points.end(); ++it)
            m_dc.LineTo(it->x, it->y);
    }
    void Line(int x0, int y0, int x1, int y1) { Path({CPoint(x0, y0), CPoint(x1, y1)}); }
    void Pixel(int x, int y) { m_dc.SetPixel(x, y, m_colour); }

private:
    CDC& m_dc;
    COLORREF m_colour;
    COLORREF m_old = 0;
};

} // namespace

CProgressBarCtrl::CProgressBarCtrl(QWidget* parent) : CProgressCtrl(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The order matters: each step starts from the shade before it. A bar colour changed after
    // this would leave the shades as they are.
    m_shades[kLight1] = AddToChannels(m_barColor, 51);
    m_shades[kLight2] = AddToChannels(m_shades[kLight1], 51);
    m_shades[kLight3] = AddToChannels(m_shades[kLight2], 51);
    m_shades[kDark1] = AddToChannels(m_barColor, -51);
    m_shades[kDark2] = AddToChannels(m_shades[kDark1], -51);
    m_shades[kDarkShadow] = kSysDarkShadow;
    m_shades[kButtonShadow] = kSysButtonShadow;
    m_shades[kMiddleShadow] = HalfWay(kSysButtonShadow, kSysDarkShadow);
}

void CProgressBarCtrl::OnCreate()
{
    // Painted here: no stock bar.
}

// Queues a repaint, so several changes made before the event loop runs again are painted once.
void CProgressBarCtrl::Show() { update(); }

void CProgressBarCtrl::paintEvent(QPaintEvent* event)
{
    CPaintDC paint(this, event);
    const CRect r = GetClientRect();
    CBufferDC dc(&paint, &r);
    dc.FillSolidRect(r, kBackground);
    dc.FrameRect(r, 0x000000);

    int low = 0, high = 0;
    GetRange(low, high);
    // The bar runs from 0 to the range's maximum (a maximum of 0 counts as 1), whatever the
    // minimum; the position is held within the range, as the standard control holds it.
    const long long span = high == 0 ? 1 : high;
    // std::clamp needs its lower bound first; min and max supply that even for a reversed range.
    // The wide type keeps the product with the pixel size below from overflowing.
    const long long position = std::clamp(GetPos(), std::min(low, high), std::max(low, high));
    // Past the client's edge nothing more shows; the bound keeps a reversed or negative range
    // within int.
    auto extent = [&](int size) { return static_cast<int>(std::clamp(position * size / span, 0LL, size + 2LL)); };
    // With a range of 0 to 200 and position 50, a client 300 pixels wide gets a bar of 50 * 300 /
    // 200 = 75 pixels.
    if (GetStyle() & PBS_VERTICAL) {
        CRect bar = r;
        bar.top = r.bottom - extent(r.Height());
        if (!bar.IsRectEmpty()) {
            dc.FillSolidRect(bar, m_shades[kLight3]);
            DrawVerticalBevel(dc, bar);
        }
    } else {
        // The bar takes the full height of the client, so it covers the black frame where it lies;
        // the frame shows only beyond it.
        CRect bar = r;
        bar.right = r.left + extent(r.Width());
        if (!bar.IsRectEmpty()) {
            dc.FillSolidRect(bar, m_shades[kLight3]);
            DrawHorizontalBevel(dc, bar);
        }
    }
}

void CProgressBarCtrl::DrawHorizontalBevel(CDC& dc, const CRect& bar) const
{
    // The right and bottom edges c and d lie just outside the bar, so c - 1 and d - 1 are its last
    // column and row.
    const int a = bar.left, b = bar.top, c = bar.right, d = bar.bottom;
    {
        CLines l(dc, m_shades[kLight1]);
        l.Line(a + 2, d - 4, c - 2, d - 4);
        l.Line(a + 2, b + 2, c - 2, b + 2);
        l.Pixel(a + 1, d - 3);
        l.Pixel(a + 1, b + 1);
    }
    {
        CLines l(dc, m_shades[kLight2]);
        l.Path({CPoint(a + 2, d - 5), CPoint(c - 3, d - 5), CPoint(c - 3, b + 3), CPoint(a + 1, b + 3)});
        l.Pixel(a + 1, d - 4);
        l.Pixel(a + 1, b + 2);
    }
    {
        CLines l(dc, m_barColor);
        l.Path({CPoint(a, d - 1), CPoint(a, b), CPoint(a + 2, b)});
        l.Pixel(a + 1, d - 2);
        l.Line(a + 2, d - 3, c - 2, d - 3);
        l.Line(a + 2, b + 1, c - 1, b + 1);
    }
    {
        CLines l(dc, m_shades[kDark1]);
        l.Path({CPoint(a + 2, d - 2), CPoint(c - 2, d - 2), CPoint(c - 2, b + 1)});
        l.Line(a + 2, b, c, b);
        l.Pixel(a + 1, d - 1);
    }
    {
        CLines l(dc, m_shades[kDark2]);
        l.Path({CPoint(a + 2, d - 1), CPoint(c - 1, d - 1), CPoint(c - 1, b)});
    }
    {
        // Columns c and c + 1 lie to the right of the bar and shade the background there. On a
        // full bar they fall outside the client.
        CLines l(dc, m_shades[kMiddleShadow]);
        l.Line(c, b, c, d);
    }
    {
        CLines l(dc, m_shades[kButtonShadow]);
        l.Line(c + 1, b, c + 1, d);
    }
}

void CProgressBarCtrl::DrawVerticalBevel(CDC& dc, const CRect& bar) const
{
    const int l0 = bar.left, t = bar.top, r = bar.right, bt = bar.bottom;
    // The side lines run upwards from bt - 3 and stop before t + 1. At height 4 the two rows
    // coincide and nothing is drawn, but at height 3 the line would turn and run downwards, so
    // lower bars get a flat fill and a frame.
    if (bar.Height() < 4) {
        dc.FillSolidRect(bar, m_barColor);
        dc.FrameRect(bar, m_shades[kDark1]);
        return;
    }
    {
        CLines l(dc, m_barColor);
        l.Path({CPoint(l0, t + 1), CPoint(l0, t), CPoint(r, t)});
        l.Line(l0 + 1, bt - 2, l0 + 1, t + 1);
        l.Line(r - 3, bt - 3, r - 3, t + 1);
        l.Pixel(r - 2, t + 1);
    }
    {
        CLines l(dc, m_shades[kLight1]);
        l.Line(l0 + 2, bt - 3, l0 + 2, t + 1);
        l.Line(r - 4, bt - 3, r - 4, t + 1);
        l.Pixel(l0 + 1, t + 1);
        l.Pixel(r - 3, t + 1);
    }
    {
        CLines l(dc, m_shades[kLight2]);
        l.Line(l0 + 3, bt - 3, l0 + 3, t + 1);
        l.Line(r - 5, bt - 3, r - 5, t + 1);
        l.Pixel(l0 + 2, t + 1);
        l.Pixel(r - 4, t + 1);
    }
    {
        CLines l(dc, m_shades[kDark1]);
        l.Line(l0, bt - 1, l0, t + 1);
        l.Path({CPoint(l0 + 2, bt - 2), CPoint(r - 2, bt - 2), CPoint(r - 2, t + 1)});
        l.Pixel(r - 1, t + 1);
    }
    {
        CLines l(dc, m_shades[kDark2]);
        l.Path({CPoint(l0 + 1, bt - 1), CPoint(r - 1, bt - 1), CPoint(r - 1, t + 1)});
    }
}
