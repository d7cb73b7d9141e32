/*
 * Keeps up to ten values in parallel arrays indexed by slot, and draws and drags the first m_count
 * of them as rollers. A press finds the roller under the pointer and stores the point and the
 * value at that moment. Each move computes the new value from that stored start, not from the
 * previous move, so rounding errors do not add up. The distance between press point and drag point
 * also turns the drawn ribs.
 */
#include "controls/MultiRoller.h"

#include "platform/base/PaintHelpers.h"
#include "platform/qt/BufferDC.h"
#include "platform/qt/PaintDC.h"

#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
constexpr COLORREF kBackground = 0x968984;
const CFontSpec kLabelFont{"Arial", -10, FW_BOLD};
} // namespace

CMultiRoller::CMultiRoller(QWidget* parent) : CWnd(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Every slot starts with a usable range, including those not shown.
    m_values.fill(50);
    m_minimums.fill(0);
    m_maximums.fill(100);
    m_labels[0] = "Default";
}

bool CMultiRoller::Create(const CRect& rect, QWidget* parent)
{
    const bool ok = CWnd::Create("CMultiRoller", "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect, parent, kControlId);
    LayOut();
    show();
    return ok;
}

void CMultiRoller::SetRoller(int index, const std::string& label, int value, int minimum, int maximum)
{
    if (index < 0 || index >= kSlots)
        return;
    const auto i = static_cast<std::size_t>(index);
    m_labels[i] = label;
    m_values[i] = value;
    m_minimums[i] = minimum;
    m_maximums[i] = maximum;
}

int CMultiRoller::GetRollerValue(int index) const
{
    return index >= 0 && index < kSlots ? m_values[static_cast<std::size_t>(index)] : 0;
}

CRect CMultiRoller::GetRollerRect(int index) const
{
    return index >= 0 && index < kSlots ? m_rects[static_cast<std::size_t>(index)] : CRect();
}

// The hit rectangles follow the size, so a roller can be pressed before the first paint.
void CMultiRoller::LayOut()
{
    const int w = width() - 10;
    for (int i = 0; i < kSlots; ++i) {
        // Rollers repeat every 30 pixels, with the label above the bar: slot 2 has a = 61 and a
        // hit area from 74 to 89. paintEvent repeats these offsets, so both must change together.
        const int a = 1 + 30 * i;
        // Slots not shown get an empty rectangle, dropping whatever an earlier layout left there.
        m_rects[static_cast<std::size_t>(i)] = i < m_count ? CRect(5, a + 13, 5 + w, a + 28) : CRect();
    }
}

void CMultiRoller::resizeEvent(QResizeEvent* event)
{
    LayOut();
    CWnd::resizeEvent(event);
}

void CMultiRoller::NotifyParent(int code)
{
    // With no active roller the message carries 0.
    const int value = m_active >= 0 ? m_values[static_cast<std::size_t>(m_active)] : 0;
    PostNotify(WM_HSCROLL, code, value);
}

void CMultiRoller::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_active = -1;
    if (m_dragging)
        return;
    const QPoint q = event->position().toPoint();
    const CPoint p(q.x(), q.y());
    for (int i = 0; i < m_count; ++i) {
        const auto s = static_cast<std::size_t>(i);
        if (m_rects[s].PtInRect(p)) {
            m_active = i;
            m_dragging = true;
            // Both points start equal, so the ribs begin the drag at phase 0.
            m_pressPoints[s] = m_dragPoints[s] = p;
            m_valueAtPress = m_values[s];
            SetCapture();
            return;
        }
    }
}

void CMultiRoller::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging || m_active < 0)
        return;
    const auto s = static_cast<std::size_t>(m_active);
    const QPoint q = event->position().toPoint();
    m_dragPoints[s] = CPoint(q.x(), q.y());
    const CRect& r = m_rects[s];
    if (r.IsRectEmpty())
        return;
    // The subtraction is done in double because the span of two ints may not fit an int. For a
    // range of 0..100 and a width of 190, one pixel is 101 / 191 = 0.529, so 40 pixels give 21.15,
    // cut to 21, and a value of 50 becomes 71. If the maximum lies below the minimum, the limits
    // that follow hold the value at the minimum.
    const double perPixel = (static_cast<double>(m_maximums[s]) - m_minimums[s] + 1) / (r.Width() + 1);
    const double moved = perPixel * (q.x() - m_pressPoints[s].x);
    const double wanted = m_valueAtPress + std::trunc(moved);
    // Limited in floating point first, so a huge range cannot overflow the int.
    const int value = static_cast<int>(std::clamp(wanted, static_cast<double>(m_minimums[s]),
                                                  static_cast<double>(std::max(m_minimums[s], m_maximums[s]))));
    // Returning to the press point gives the value at press back; only real changes are told.
    if (value != m_values[s]) {
        m_values[s] = value;
        NotifyParent(SB_THUMBTRACK);
    }
    // Redrawn even when the value stays the same, since the ribs follow the pointer.
    RedrawWindow();
}

void CMultiRoller::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    ReleaseCapture();
    // Sent while m_active is still set, because NotifyParent takes the value from that roller.
    NotifyParent(SB_ENDSCROLL);
    m_dragging = false;
    m_valueAtPress = -1;
    m_active = -1;
}

void CMultiRoller::paintEvent(QPaintEvent* event)
{
    CPaintDC paint(this, event);
    const CRect client = GetClientRect();
    CBufferDC dc(&paint, &client);
    dc.FillSolidRect(client, kBackground);
    dc.SelectFont(kLabelFont);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(FromQColor(palette().color(QPalette::ButtonText)));
    LayOut();
    for (int i = 0; i < m_count; ++i) {
        const auto s = static_cast<std::size_t>(i);
        const int a = client.top + 1 + 30 * i;
        DrawRoller(dc, i, 5, a + 13, client.Width() - 10);
        const CRect text(5, a, client.Width() - 5, a + 16);
        dc.DrawText(m_labels[s], text, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
        char number[16];
        std::snprintf(number, sizeof number, "%d", m_values[s]);
        dc.DrawText(number, text, DT_RIGHT | DT_SINGLELINE | DT_NOPREFIX);
    }
}

void CMultiRoller::DrawRoller(CDC& dc, int index, int x, int y, int w)
{
    const auto s = static_cast<std::size_t>(index);
    const CRect r(x, y, x + w, y + 15);
    const int mid = x + w / 2;
    dc.FillSolidRect(r, kBackground);
    // Each strip is drawn as two mirrored gradients, bright in the middle and dark at both ends,
    // to look round.
    FillRectGradient(dc, CRect(x, y, mid, y + 15), 0x65554E, 0xC8BCB9, true);
    FillRectGradient(dc, CRect(mid, y, x + w, y + 15), 0xC8BCB9, 0x65554E, true);
    FillRectGradient(dc, CRect(x, y, mid, y + 2), 0x8D7D76, 0xDCD0CD, true);
    FillRectGradient(dc, CRect(mid, y, x + w, y + 2), 0xDCD0CD, 0x8D7D76, true);
    FillRectGradient(dc, CRect(x, y + 14, mid, y + 15), 0x51413A, 0xA09491, true);
    FillRectGradient(dc, CRect(mid, y + 14, x + w, y + 15), 0xA09491, 0x51413A, true);

    // Ribs of a turning cylinder: they crowd towards the ends and move with the drag.
    const int phase = (m_pressPoints[s].x - m_dragPoints[s].x) % 10;
    // Ribs stand 10 degrees apart and the phase wraps at 10, so the pattern repeats without a jump
    // however far the drag goes. The cosine turns the angle into a column: 90 degrees is the
    // middle, and dragging right lowers the angle and moves the ribs right.
    for (int o = 5; o <= 165; o += 10) {
        const double angle = (phase + o) * 3.1415926535 / 180;
        const double p = std::cos(angle) * w * 0.5 + w / 2;
        const int left = static_cast<int>(x + p);
        if (left <= x || left >= x + w)
            continue;
        // Ribs are brightest, at 128, in the middle. A negative phase can bring the first angle
        // down to -4 degrees, where the sine is negative and is held at 0.
        const int g = std::max(0, static_cast<int>(std::sin(angle) * 128));
        dc.FillSolidRect(CRect(left, y + 1, static_cast<int>(x + 1 + p), y + 14), RGB(g, g, g));
    }

    // At least 1, so a range without extent does not divide by zero.
    const int span = std::max(m_maximums[s] - m_minimums[s], 1);
    // With w = 202, range 0..100 and value 50, the mark lies 200 / 100 * 50 = 100 columns after x
    // + 1.
    int m = x + 1 + static_cast<int>(static_cast<double>(w - 2) / span * (m_values[s] - m_minimums[s]));
    // SetRoller stores values unchecked, so one outside its range is held at the nearer end. The
    // inner maximum keeps the limits in order for a very narrow roller.
    m = std::clamp(m, x + 1, std::max(x + 1, x + w - 2));
    dc.FillSolidRect(CRect(m, y + 1, m + 1, y + 15), 0x0000FF);
    dc.FrameRect(CRect(x, y - 1, x + w, y + 16), 0x19191C);
}
