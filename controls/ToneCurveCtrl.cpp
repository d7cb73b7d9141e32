/*
 * Edits a transfer curve by mouse and keeps three things in step: the control points, the
 * 256-entry table and the rendered pixel field. A changed point list is sorted if its order may
 * have changed, then the table is rebuilt and the field rendered from it, in that order, since
 * each step reads the one before. Points run 0..1 with y upwards, and field rows count from the
 * bottom. Painting copies the field and draws the marks over it, so hovering needs no new render.
 * The dragging flag and selected index link press, move and release.
 */
#include "controls/ToneCurveCtrl.h"

#include "platform/qt/BufferDC.h"
#include "platform/qt/PaintDC.h"

#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMinGap = 7; // pixels between neighbouring points

// Blue sits in the low byte and the top byte stays 0. Nothing is masked, so each channel has to be
// within 0..255 already.
std::uint32_t Pack(int b, int g, int r) { return static_cast<std::uint32_t>(b) | g << 8 | r << 16; }
int B(std::uint32_t p) { return p & 0xFF; }
int G(std::uint32_t p) { return (p >> 8) & 0xFF; }
int R(std::uint32_t p) { return (p >> 16) & 0xFF; }

// Moves a pixel toward a colour by weight (0..255).
std::uint32_t Toward(std::uint32_t p, int b, int g, int r, int weight)
{
    // The weights add to 255 but the divisor is 256, so blends round down a little: weight 128
    // from 114 toward 192 gives (128 * 192 + 127 * 114) / 256 = 152.
    return Pack((weight * b + (255 - weight) * B(p)) / 256, (weight * g + (255 - weight) * G(p)) / 256,
                (weight * r + (255 - weight) * R(p)) / 256);
}

int ToTable(double v)
{
    // Below 1 the value rounds to nearest (0.6 becomes 1), from 256 up it loses a half first (256
    // becomes 255), and between them it is cut (17.9 becomes 17). A spline that overshoots can
    // still give a result outside 0..255, which TableLine limits.
    int i;
    if (v < 1)
        i = static_cast<int>(v + 0.5);
    else if (v >= 256)
        i = static_cast<int>(v - 0.5);
    else
        i = static_cast<int>(v);
    return i;
}

} // namespace

CToneCurveCtrl::CToneCurveCtrl(QWidget* parent) : CWnd(parent)
{
    // The field covers the whole client area, so Qt need not clear it first. Mouse tracking
    // delivers moves with no button down, which the hover marks need.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    m_points = {{0.0, 0.0}, {1.0, 1.0}};
    RebuildCurve();
}

void CToneCurveCtrl::SetPoints(const std::vector<CurvePoint>& points)
{
    // A curve needs two points to have a segment; a shorter list leaves the old curve in place.
    if (points.size() < 2)
        return;
    m_points = points;
    SortPoints();
    RebuildCurve();
    RenderField();
    Invalidate();
}

void CToneCurveCtrl::SetHistogram(const std::uint8_t values[256])
{
    std::copy(values, values + 256, m_histogram);
    RenderField();
    Invalidate();
}

void CToneCurveCtrl::AddPoint(double x, double y) { m_points.push_back({x, y}); }

void CToneCurveCtrl::SortPoints()
{
    std::stable_sort(m_points.begin(), m_points.end(), [](const CurvePoint& a, const CurvePoint& b) { return a.x < b.x; });
}

// Extends the table in a straight line from the last written entry to x, so samples that skip
// entries leave no holes. From entry 10 holding 20 to x = 14, y = 40 it writes 25, 30, 35 and 40.
// When x is not past the last entry the loop does not run, so nothing is divided by zero, and just
// entry x is rewritten.
void CToneCurveCtrl::TableLine(int x, int y)
{
    x = std::clamp(x, 0, 255);
    y = std::clamp(y, 0, 255);
    const int x0 = m_lastIndex, y0 = m_table[x0];
    for (int i = x0 + 1; i < x; ++i)
        m_table[i] = static_cast<std::uint8_t>(y0 + (y - y0) * (i - x0) / (x - x0));
    m_table[x] = static_cast<std::uint8_t>(y);
    m_lastIndex = x;
}

void CToneCurveCtrl::RebuildCurve()
{
    m_lastIndex = 0;
    const int n = static_cast<int>(m_points.size());
    // Scales the tangents: tension 0 gives 0.5, while tension 1 gives 0 and straight lines between
    // the points.
    const double s = (1.0 - m_tension) / 2;
    for (int i = 0; i + 1 < n; ++i) {
        auto at = [&](int k) {
            const CurvePoint& p = m_points[static_cast<std::size_t>(std::clamp(k, 0, n - 1))];
            return CurvePoint{p.x * 256, p.y * 256};
        };
        const CurvePoint p1 = at(i), p2 = at(i + 1);
        const CurvePoint p0 = i == 0 ? p1 : at(i - 1);
        const CurvePoint p3 = i + 2 >= n ? p2 : at(i + 2);
        if (i == 0)
            m_table[0] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(p1.y), 0, 255));
        if (i + 2 == n)
            m_table[255] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(p2.y), 0, 255));
        // t = 0 is skipped because a segment starts where the one before ended. At k = 99, t is 1,
        // where e is 1 and the other weights are 0, so the curve passes through the control
        // points.
        for (int k = 1; k <= 99; ++k) {
            const double t = k / 99.0, t2 = t * t, t3 = t2 * t;
            const double g = s * (2 * t2 - t3 - t);
            const double h = 2 * t3 - 3 * t2 + 1 - s * t3 + s * t2;
            const double e = -2 * t3 + 3 * t2 + s * t3 - 2 * s * t2 + s * t;
            const double f = s * (t3 - t2);
            const double x = g * p0.x + h * p1.x + e * p2.x + f * p3.x;
            const double y = g * p0.y + h * p1.y + e * p2.y + f * p3.y;
            TableLine(ToTable(x), ToTable(y));
        }
    }
}

int CToneCurveCtrl::Column(int tablePosition) const
{
    return m_width > 0 ? std::clamp(tablePosition * m_width / 255, 0, m_width - 1) : 0;
}

int CToneCurveCtrl::ValueAt(int x) const
{
    if (m_width <= 0)
        return m_table[0];
    x = std::clamp(x, 0, m_width - 1);
    return m_table[std::clamp(x * 255 / m_width, 0, 255)];
}

int CToneCurveCtrl::HitTest(int x) const
{
    if (m_width <= 0)
        return -1;
    // Rounded down to a table step just as mousePressEvent places a new point, so a later press in
    // the same column finds that point at distance 0.
    const double a = std::clamp(x, 0, m_width - 1) * 255 / m_width / 255.0;
    // Width / 30 table steps either side: about 8 pixels in a field 255 wide, growing with the
    // square of the width.
    const double tolerance = m_width / 30.0 / 255.0;
    for (std::size_t i = 0; i < m_points.size(); ++i)
        if (std::abs(m_points[i].x - a) <= tolerance)
            return static_cast<int>(i);
    return -1;
}

void CToneCurveCtrl::resizeEvent(QResizeEvent* event)
{
    RenderField();
    CWnd::resizeEvent(event);
}

void CToneCurveCtrl::RenderField()
{
    m_width = width();
    m_height = height();
    if (m_width <= 0 || m_height <= 0) {
        m_field.clear();
        return;
    }
    const int w = m_width, h = m_height;
    m_field.assign(static_cast<std::size_t>(w) * h, 0);
    // The + 1 keeps the squares at least one pixel wide; in a field under 8 pixels wide the
    // divisions below would otherwise be by zero.
    const int cell = w / 8 + 1;
    const int opacity = std::clamp(m_layerOpacity + (m_dragging ? 10 : 0), 0, 255);
    const int cb = GetBValue(m_curveColor), cg = GetGValue(m_curveColor), cr = GetRValue(m_curveColor);
    const int middle = h / 2;
    auto histogramHeight = [&](int x) {
        x = std::clamp(x, 0, w - 1); // the neighbours of the edge columns are the edge columns
        return m_histogram[std::clamp(x * 255 / w, 0, 255)] * h / 255;
    };
    for (int x = 0; x < w; ++x) {
        const int position = std::clamp(x * 255 / w, 0, 255);
        const int value = m_table[position];
        const int curve = value * h / 255;
        const int hx = histogramHeight(x), hl = histogramHeight(x - 1), hr = histogramHeight(x + 1);
        for (int y = 0; y < h; ++y) { // y: rows from the bottom
            std::uint32_t& p = m_field[static_cast<std::size_t>(y) * w + x];
            const bool dark = (((x + 1) / cell) + ((y + 1) / cell)) % 2 != 0;
            if (m_dragging)
                p = dark ? Pack(111, 110, 97) : Pack(119, 118, 105);
            else
                p = dark ? Pack(106, 106, 106) : Pack(114, 114, 114);
            if (m_showHistogram && y < hx) {
                // The part of a column that reaches no higher than a neighbour is lightened, and
                // the part standing above a neighbour is darkened, which outlines the histogram.
                // Between two unequal neighbours a pixel takes both blends, in this order.
                if (y < hl || y < hr)
                    p = Toward(p, 192, 192, 192, opacity);
                if (y >= hl || y >= hr)
                    p = Toward(p, 100, 100, 100, opacity);
            }
            if (m_locked)
                continue;
            if (m_overlay) {
                // Indexed with this field's own width and rows, so the overlay has to hold w * h
                // pixels at the current size at each render, including the one a resize causes.
                const std::uint32_t o = m_overlay[static_cast<std::size_t>(y) * w + x];
                const int wf = m_overlayWeighting ? 255 - value : 190, wo = m_overlayWeighting ? value : 65;
                p = Pack((wf * B(p) + wo * B(o)) / 256, (wf * G(p) + wo * G(o)) / 256, (wf * R(p) + wo * R(o)) / 256);
            }
            bool filled;
            bool lowerSide = false;
            if (m_midLine) {
                // Fills between the middle row and the curve. With h = 256, a value of 200 fills
                // rows 128 to 199; a value of 50 fills rows 50 to 127, at two thirds of the colour
                // unless shading below is on.
                filled = (y >= middle && y < curve) || (y < middle && y >= curve);
                lowerSide = y < middle;
            } else {
                filled = y < curve;
            }
            if (filled) {
                if (lowerSide && !m_shadeBelow)
                    p = Toward(p, static_cast<int>(cb / 1.5), static_cast<int>(cg / 1.5), static_cast<int>(cr / 1.5), opacity);
                else
                    p = Toward(p, cb, cg, cr, opacity);
            }
            const bool below = y < curve;
            if ((m_shadeBelow && below) || (m_shadeAbove && !below)) {
                // With the middle line, 128 is neutral and leaves a plain ramp across the columns.
                // The distance from 128 counts double, so position 100 with value 138 gives 120.
                const int v = m_midLine ? std::clamp(position + 2 * (value - 128), 0, 255) : value;
                p = Pack((92 * v + 163 * B(p)) / 256, (92 * v + 163 * G(p)) / 256, (92 * v + 163 * R(p)) / 256);
            }
        }
    }
    // Runs last, over the finished pixels, so all the layers fade toward grey together.
    if (!m_editing) {
        for (std::uint32_t& p : m_field) {
            const int grey = (B(p) + G(p) + R(p)) / 3;
            p = Pack((195 * grey + 60 * B(p)) / 256, (195 * grey + 60 * G(p)) / 256, (195 * grey + 60 * R(p)) / 256);
        }
    }
}

void CToneCurveCtrl::paintEvent(QPaintEvent* event)
{
    CPaintDC paint(this, event);
    const CRect client = GetClientRect();
    CBufferDC dc(&paint, &client);
    if (m_width != width() || m_height != height())
        RenderField();
    if (!m_field.empty()) {
        BITMAPINFOHEADER header{};
        header.biWidth = m_width;
        header.biHeight = m_height;
        header.biBitCount = 32;
        dc.SetDIBitsToDevice(0, 0, m_width, m_height, 0, 0, m_field.data(), header);
    }
    dc.FrameRect(client, 0x000000);
    if (isEnabled() && CanEdit())
        DrawMarks(dc);
}

void CToneCurveCtrl::DrawMarks(CDC& dc)
{
    const int w = m_width, h = m_height;
    const int hot = m_dragging ? -1 : HitTest(m_mouse.x);
    const int last = static_cast<int>(m_points.size()) - 1;
    for (int i = 0; i <= last; ++i) {
        const int px = static_cast<int>(w * m_points[static_cast<std::size_t>(i)].x);
        const int py = static_cast<int>(h - h * m_points[static_cast<std::size_t>(i)].y);
        if (m_dragging && i == m_selected) {
            for (int d = 3; d <= 8; ++d) {
                dc.SetPixel(px + d, py, 0x57B0FF);
                dc.SetPixel(px - d, py, 0x57B0FF);
                dc.SetPixel(px, py + d, 0x57B0FF);
                dc.SetPixel(px, py - d, 0x57B0FF);
            }
            dc.FillSolidRect(CRect(px - 2, py - 2, px + 3, py + 3), 0xD2E9FF);
            dc.FrameRect(CRect(px - 2, py - 2, px + 3, py + 3), 0x0052A4);
        } else if (i == hot && (i == 0 || i == last)) {
            // A small triangle beside the end point, opening into the field.
            const int dir = i == 0 ? 1 : -1;
            for (int c = 0; c < 4; ++c) {
                const int x = px + dir * (c + 1), half = c;
                dc.FillSolidRect(CRect(x, py - half, x + 1, py + half + 1), 0xB4C0C0);
            }
        } else if (i == hot) {
            dc.FillSolidRect(CRect(px - 2, py - 2, px + 3, py + 3), 0xFFFFFF);
            dc.FrameRect(CRect(px - 2, py - 2, px + 3, py + 3), 0x736A66);
            for (int r = 0; r < 4; ++r) {
                const int y = py - 4 - r, half = 3 - r;
                dc.FillSolidRect(CRect(px - half, y, px + half + 1, y + 1), 0xB4C1BE);
            }
        } else {
            dc.FillSolidRect(CRect(px, py, px + 2, py + 2), 0x000000);
        }
    }
    // Away from the points, a dot rides on the curve where a press would add one.
    if (hot < 0 && !m_dragging && m_mouse.x >= 0 && m_mouse.x < w) {
        const int y = h - ValueAt(m_mouse.x) * h / 255;
        dc.FillSolidRect(CRect(m_mouse.x, y, m_mouse.x + 2, y + 2), 0xC0C0C0);
    }
}

void CToneCurveCtrl::mousePressEvent(QMouseEvent* event)
{
    const QPoint q = event->position().toPoint();
    if (!CanEdit() || m_width <= 0) {
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        SetCapture();
        m_selected = HitTest(q.x());
        if (m_selected < 0) {
            const double a = std::clamp(q.x(), 0, m_width - 1) * 255 / m_width / 255.0;
            const CurvePoint added{a, ValueAt(q.x()) / 255.0};
            AddPoint(added.x, added.y);
            SortPoints();
            // Sorting may have moved the new point, so its index is looked up. Exact comparison
            // works because the values were copied unchanged, and no other point can match, since
            // HitTest has just found none near this x.
            for (std::size_t i = 0; i < m_points.size(); ++i)
                if (m_points[i].x == added.x && m_points[i].y == added.y)
                    m_selected = static_cast<int>(i);
            RebuildCurve();
        }
        RenderField();
        Invalidate();
    } else if (event->button() == Qt::RightButton && !m_dragging) {
        // Takes the last tracked column, the one the highlight follows, or the press itself before
        // any move. The end points are excluded, so at least two points remain.
        const int hit = HitTest(m_mouse.x >= 0 ? m_mouse.x : q.x());
        if (hit > 0 && hit < static_cast<int>(m_points.size()) - 1) {
            m_points.erase(m_points.begin() + hit);
            SortPoints();
            RebuildCurve();
            RenderField();
            Invalidate();
            PostNotify(WM_HSCROLL, SB_ENDSCROLL, 0);
        }
    }
    event->accept();
}

void CToneCurveCtrl::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint q = event->position().toPoint();
    if (m_dragging && CanEdit() && m_selected >= 0 && m_width > 0 && m_height > 0) {
        const int last = static_cast<int>(m_points.size()) - 1;
        CurvePoint& p = m_points[static_cast<std::size_t>(m_selected)];
        p.y = std::clamp(1.0 - static_cast<double>(q.y()) / m_height, 0.0, 1.0);
        if (m_selected > 0 && m_selected < last) {
            // Staying a gap away from both neighbours keeps the list sorted, so m_selected remains
            // right without a new sort. At width 350 the gap is 0.02, and between points at 0.4
            // and 0.6 x is held to 0.42..0.58.
            const double gap = static_cast<double>(kMinGap) / m_width;
            const double lo = m_points[static_cast<std::size_t>(m_selected - 1)].x + gap;
            const double hi = m_points[static_cast<std::size_t>(m_selected + 1)].x - gap;
            const double x = std::clamp(static_cast<double>(q.x()) / m_width, 0.0, 1.0);
            p.x = lo <= hi ? std::clamp(x, lo, hi) : (lo + hi) / 2; // no room: halfway between them
        }
        if (m_overlay && (m_selected == 0 || m_selected == last))
            m_points[m_selected == 0 ? static_cast<std::size_t>(last) : 0].y = p.y;
        RebuildCurve();
        RenderField();
        if (m_notifyWhileDragging)
            PostNotify(WM_HSCROLL, SB_THUMBTRACK, 0);
    }
    m_mouse = CPoint(q.x(), q.y());
    Invalidate();
    event->accept();
}

void CToneCurveCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    // CanEdit is not asked here, so a drag still ends and the capture is released if the control
    // was locked meanwhile.
    if (event->button() != Qt::LeftButton || !m_dragging)
        return;
    m_dragging = false;
    ReleaseCapture();
    m_selected = -1;
    RenderField();
    Invalidate();
    // Posted even if the mouse never moved, so a press that just added a point is reported too.
    PostNotify(WM_HSCROLL, SB_ENDSCROLL, 0);
}
