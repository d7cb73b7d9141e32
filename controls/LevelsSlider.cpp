#include "controls/LevelsSlider.h"

#include "imaging/ColorTables.h"
#include "platform/qt/BufferDC.h"
#include "platform/qt/PaintDC.h"

#include <QMouseEvent>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace {

// Owners may write any int (a typed level is bounded on one side only), so sums and differences
// of points are taken in 64 bits and stored back saturated to the int range.
int Saturate(std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX)); }

// The gamma in use: an owner's gamma of 0, below or not a number would divide by zero or give no
// mapping; it counts as 0.1, the floor a drag keeps. Any positive gamma is used as written.
double UsableGamma(double gamma) { return gamma > 0 ? gamma : 0.1; }

void Draw3dRect(CDC& dc, const CRect& r, COLORREF topLeft, COLORREF bottomRight)
{
    dc.FillSolidRect(CRect(r.left, r.top, r.right - 1, r.top + 1), topLeft);
    dc.FillSolidRect(CRect(r.left, r.top, r.left + 1, r.bottom - 1), topLeft);
    dc.FillSolidRect(CRect(r.right - 1, r.top, r.right, r.bottom), bottomRight);
    dc.FillSolidRect(CRect(r.left, r.bottom - 1, r.right, r.bottom), bottomRight);
}

} // namespace

CLevelsSlider::CLevelsSlider(QWidget* parent) : CSliderCtrl(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CLevelsSlider::OnCreate()
{
    // Painted here; the plain track bar's range and position are not used.
}

void CLevelsSlider::NotifyParent(int code) { PostNotify(WM_HSCROLL, code, 0); }

void CLevelsSlider::UpdateMidFromGamma()
{
    if (m_outputMode)
        return;
    const double g = UsableGamma(m_gamma);
    if (std::int64_t{m_white} - m_black > 0) {
        // A weighted mean of the two points; an endless gamma puts it on the white point.
        const double mid = (m_white * g + m_black) / (g + 1);
        m_middle = std::isfinite(mid) ? static_cast<int>(std::clamp<double>(mid, m_black, m_white)) : m_white;
    } else {
        // With the two crossed or touching, on the white point.
        m_middle = m_white;
    }
}

CRect CLevelsSlider::HandleRect(int value) const
{
    const double span = static_cast<double>(m_rangeMax) - m_rangeMin;
    const double s = span != 0 ? (width() - m_handleWidth) / span : 0.0;
    // A point far outside the range lies beyond the client: the columns stop just past its edge.
    const double left = std::clamp(value * s, -2.0 * m_handleWidth - 2, width() + 2.0);
    return CRect(static_cast<int>(left), 0, static_cast<int>(left + m_handleWidth), height());
}

void CLevelsSlider::BuildTable(int table[256]) const
{
    CColorTables tables; // fresh every time: a levels table left from an earlier mapping would show
    if (m_outputMode)
        tables.SetLevelsRed(0, 255, m_black, m_white, 1.0);
    else
        tables.SetLevelsRed(m_black, m_white, 0, 255, 1.0 / UsableGamma(m_gamma));
    std::copy(tables.GetRedTable(), tables.GetRedTable() + 256, table);
}

int CLevelsSlider::MapRamp(int v) const
{
    int table[256];
    BuildTable(table);
    return table[std::clamp(v, 0, 255)] & 0xFF;
}

void CLevelsSlider::DrawHandles(CDC& dc, COLORREF frameTopLeft, COLORREF frameBottomRight) const
{
    const int values[3] = {m_black, m_middle, m_white};
    for (int h = kBlack; h <= kWhite; ++h) {
        if (h == kMiddle && m_outputMode)
            continue;
        const CRect r = HandleRect(values[h - 1]);
        dc.FillSolidRect(r, m_activeHandle == h ? kHeldHandle : kHandle);
        Draw3dRect(dc, r, frameTopLeft, frameBottomRight);
    }
}

void CLevelsSlider::paintEvent(QPaintEvent* event)
{
    CPaintDC paint(this, event);
    const CRect client = GetClientRect();
    CBufferDC dc(&paint, &client);
    dc.FillSolidRect(client, 0x866E80);
    int table[256];
    BuildTable(table);
    const int w = client.Width();
    for (int i = 0; i < w; ++i) {
        const double f = std::clamp(i * 255.0 / w, 0.0, 255.0);
        const int g = table[static_cast<int>(f)] & 0xFF;
        dc.FillSolidRect(CRect(i, client.top, i + 1, client.bottom), RGB(g, g, g));
    }
    DrawHandles(dc, 0x645550, 0x524539);
}

bool CLevelsSlider::PressHandle(int x, int y)
{
    const CPoint p(x, y);
    m_activeHandle = kNone;
    if (HandleRect(m_black).PtInRect(p))
        m_activeHandle = kBlack;
    if (!m_outputMode && HandleRect(m_middle).PtInRect(p))
        m_activeHandle = kMiddle;
    if (HandleRect(m_white).PtInRect(p))
        m_activeHandle = kWhite;
    if (m_activeHandle == kNone)
        return false;
    SetCapture();
    Invalidate();
    return true;
}

bool CLevelsSlider::DragHandle(int x)
{
    if (m_activeHandle == kNone)
        return false;
    const int w = width();
    const int span = m_rangeMax - m_rangeMin;
    int value = w > 0 ? static_cast<int>(static_cast<double>(span) / w * x) : m_rangeMin;
    value = std::max(m_rangeMin, std::min(value, m_rangeMax));
    switch (m_activeHandle) {
    case kBlack:
        m_black = Saturate(std::min<std::int64_t>(value, std::int64_t{m_white} - 1));
        UpdateMidFromGamma();
        break;
    case kMiddle:
        if (m_outputMode)
            break;
        m_middle = m_black <= m_white ? std::clamp(value, m_black, m_white) : m_white;
        if (std::int64_t{m_white} - m_black < 1)
            m_gamma = 1.0;
        else if (std::int64_t{m_white} - m_middle >= 1)
            m_gamma = static_cast<double>(std::int64_t{m_middle} - m_black) / (std::int64_t{m_white} - m_middle);
        else
            m_gamma = 10.0;
        if (m_gamma < 0.1)
            m_gamma = 0.1;
        break;
    case kWhite:
        m_white = Saturate(std::max<std::int64_t>(value, std::int64_t{m_black} + 1));
        UpdateMidFromGamma();
        break;
    default:
        break;
    }
    return true;
}

void CLevelsSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const QPoint q = event->position().toPoint();
        PressHandle(q.x(), q.y());
    }
    event->accept();
}

void CLevelsSlider::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void CLevelsSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (DragHandle(event->position().toPoint().x())) {
        Invalidate();
        NotifyParent(SB_THUMBTRACK);
    }
    event->accept();
}

void CLevelsSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    ReleaseCapture();
    m_activeHandle = kNone;
    NotifyParent(SB_ENDSCROLL);
    Invalidate();
}
