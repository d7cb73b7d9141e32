/*
 * Paints a scroll bar and turns mouse input into scroll notifications. Range, page and position
 * are held by the base class; UpdateLayout turns them into pixel geometry that painting, hit
 * testing and dragging share. A left press starts a tracking state that takes one of two paths:
 * ThumbMessage for a drag, or ArrowPageMessage for arrow and page steps repeated by a timer. Both
 * paths finish in EndTracking, which must run while the tracking state still exists. During a drag
 * the thumb's pixels follow the pointer, not the stored position, so the layout must not be
 * recomputed until the drag ends.
 */
#include "controls/SkinScrollBar.h"

#include "platform/base/MulDiv.h"
#include "platform/base/PaintHelpers.h"
#include "platform/qt/BufferDC.h"
#include "platform/qt/PaintDC.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>

namespace {
// Milliseconds; the auto-repeat delays are fractions of this user setting.
int DoubleClickTime() { return QGuiApplication::styleHints()->mouseDoubleClickInterval(); }
CPoint ToPoint(const QMouseEvent* e)
{
    const QPoint q = e->position().toPoint();
    return CPoint(q.x(), q.y());
}
} // namespace

CSkinScrollBar::CSkinScrollBar(QWidget* parent) : CScrollBar(parent, false)
{
    // Qt does not erase the background for an opaque widget, so Paint has to cover the whole
    // client area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without this, moves arrive only while a button is held and the hot part could not follow a
    // hovering pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus); // the bar never shows focus
}

CSkinScrollBar::~CSkinScrollBar() = default;

int CSkinScrollBar::SetScrollInfo(const SCROLLINFO& info, bool redraw)
{
    const int pos = CScrollBar::SetScrollInfo(info, false);
    m_cachedPos = pos;
    if (redraw)
        update(); // may be called while the owner paints: never paint here
    return pos;
}

// During tracking the track position comes from the tracking state, because the stored position
// changes only when somebody calls SetScrollInfo.
bool CSkinScrollBar::GetScrollInfo(SCROLLINFO& info) const
{
    CScrollBar::GetScrollInfo(info);
    if ((info.fMask & SIF_TRACKPOS) && m_tracking)
        info.nTrackPos = m_tracking->newValue;
    return true;
}

// Works along the bar's long axis so both orientations share the arithmetic. With a metric of 16,
// a 200-pixel bar, range 0 to 99 and page 10, the arrows take 16 pixels each, the thumb is 168 *
// 10 / 100 = 17 pixels and 151 pixels are left to travel. Position 90, the last one reachable,
// puts the thumb at 16 + 151 = 167, ending at 184 where the second arrow begins.
void CSkinScrollBar::ComputeLayout(const CRect& client, ScrollBarLayout& l, const SCROLLINFO& si)
{
    l.minimum = si.nMin;
    l.maximum = si.nMax;
    l.page = static_cast<int>(si.nPage);
    l.position = si.nPos;
    l.client = client;
    if (l.vertical) {
        l.longStart = client.top;
        l.longEnd = client.bottom;
        l.shortStart = client.left;
        l.shortEnd = client.right;
    } else {
        l.longStart = client.left;
        l.longEnd = client.right;
        l.shortStart = client.top;
        l.shortEnd = client.bottom;
    }
    const int m = kArrowMetric;
    // On a very short bar the two arrows share the length equally, so they never overlap.
    const int a = std::min(m, (l.longEnd - l.longStart) / 2);
    l.firstArrowEnd = l.longStart + a;
    l.secondArrowStart = l.longEnd - a;
    const int range = l.maximum + 1 - l.minimum;
    l.thumbLength = 2 * m;
    // The thumb is proportional to the page but never shorter than the arrow metric; with no page
    // it stays at twice that metric.
    if (l.page != 0 && range != 0)
        l.thumbLength = std::max(MulDiv(l.longEnd - l.longStart - 2 * a, l.page, range), m);
    l.trackStart = l.longStart + a;
    l.freeTrack = l.longEnd - (l.thumbLength + l.trackStart + a);
    const int p = l.page != 0 ? l.page : 1;
    // When the page covers the entire range, the divisor range - p below would be zero, so the
    // thumb gets a fixed place instead.
    if (range == p) {
        l.thumbStart = l.trackStart - 1;
        l.thumbEnd = l.trackStart + l.thumbLength - 1;
    } else {
        l.thumbStart = l.trackStart + MulDiv(l.position - l.minimum, l.freeTrack, range - p);
        l.thumbEnd = l.thumbStart + l.thumbLength;
    }
}

// The tests run from the start of the bar to its end, so each one relies on the earlier ones
// having failed. A point outside the client area hits nothing.
int CSkinScrollBar::HitTest(const ScrollBarLayout& l, CPoint p)
{
    if (!l.client.PtInRect(p))
        return kNone;
    const int c = l.vertical ? p.y : p.x;
    if (c < l.firstArrowEnd)
        return kFirstArrow;
    if (c >= l.secondArrowStart)
        return kSecondArrow;
    if (c < l.thumbStart)
        return kPageBefore;
    if (c < l.thumbEnd)
        return kThumb;
    return kPageAfter;
}

// The inverse of the thumb placement in ComputeLayout. In the example there, pixel 91 is 75 pixels
// into the track and gives 90 * 75 / 151, rounded to 45.
int CSkinScrollBar::ValueOfPixel(const ScrollBarLayout& l, int pixel)
{
    if (pixel < l.trackStart)
        return l.minimum;
    // The last position is the maximum less page - 1, so the final page ends exactly on the
    // maximum. This test also catches a free track of zero or less before it can become the
    // divisor below.
    if (pixel >= l.trackStart + l.freeTrack)
        return l.page != 0 ? l.maximum - (l.page - 1) : l.maximum;
    return l.minimum + MulDiv(l.maximum - l.minimum - (l.page != 0 ? l.page - 1 : 0), pixel - l.trackStart, l.freeTrack);
}

// Must run after the range, position, size or style may have changed and before the layout is
// relied on. It reads the base class directly, as the track position is not needed here.
void CSkinScrollBar::UpdateLayout()
{
    const int hot = m_layout.hotPart;
    m_layout.vertical = (GetStyle() & SBS_VERT) != 0;
    SCROLLINFO si;
    si.fMask = SIF_POS | SIF_PAGE | SIF_RANGE;
    CScrollBar::GetScrollInfo(si);
    ComputeLayout(GetClientRect(), m_layout, si);
    m_layout.hotPart = hot;
}

// --- Painting

void CSkinScrollBar::paintEvent(QPaintEvent* event)
{
    CPaintDC dc(this, event);
    const CRect client = GetClientRect();
    CBufferDC buffer(&dc, &client);
    Paint(buffer);
}

void CSkinScrollBar::DrawScrollArrow(CDC& dc, const CRect& r, bool first, bool scrollable)
{
    // The glyph is drawn in a centred square as wide as the shorter side; below 6 pixels the font
    // would be too small to draw.
    const int s = std::min(r.Width(), r.Height());
    if (s < 6)
        return;
    dc.SelectFont(CFontDesc{"Marlett", s - 4, FW_NORMAL});
    dc.SetTextColor(scrollable ? 0x404040 : 0x644B46);
    dc.SetBkMode(TRANSPARENT);
    // In Marlett these digits are arrow shapes: 5 is up, 6 down, 3 left and 4 right.
    const char* glyph = m_layout.vertical ? (first ? "5" : "6") : (first ? "3" : "4");
    const int x = r.left + (r.Width() - s) / 2 + 2, y = r.top + (r.Height() - s) / 2 + 2;
    dc.DrawText(glyph, CRect(x, y, x + s, y + s), DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
}

void CSkinScrollBar::Paint(CDC& dc)
{
    // In a thumb drag ThumbMessage has already moved the thumb to the pointer; recomputing here
    // would pull it back to the stored position.
    if (!m_tracking || !m_tracking->thumb)
        UpdateLayout();
    const ScrollBarLayout& l = m_layout;
    const CRect client = l.client;
    if (l.shortEnd - l.shortStart < 1)
        return;
    const bool scrollable = (l.maximum - l.minimum + 1 > l.page) && isEnabled();
    // A thumb that would run into the second arrow is left out; this happens when the bar is too
    // short for the minimum thumb length.
    const bool thumbShown = scrollable && l.thumbEnd <= l.secondArrowStart;
    // Only a part being tracked is highlighted, and an arrow or page area only while the pointer
    // is over it.
    int highlighted = kNone;
    if (m_tracking && (m_tracking->thumb || m_tracking->inside))
        highlighted = l.hotPart;
    const bool dragging = m_tracking && m_tracking->thumb;
    const bool acrossLeftToRight = l.vertical;
    auto along = [&](int a0, int a1) {
        return l.vertical ? CRect(l.shortStart, a0, l.shortEnd, a1) : CRect(a0, l.shortStart, a1, l.shortEnd);
    };

    FillRectGradient(dc, client, 0x847573, 0xAD9E9C, acrossLeftToRight);
    for (int i = 0; i < 2; ++i) {
        const CRect arrow = i == 0 ? along(l.longStart, l.firstArrowEnd) : along(l.secondArrowStart, l.longEnd);
        if (scrollable)
            FillRectGradient(dc, arrow, 0xBDB6AD, 0x9C968C, acrossLeftToRight);
        dc.FrameRect(arrow, 0x524539);
        DrawScrollArrow(dc, arrow, i == 0, scrollable);
        if (scrollable) {
            CRect inner = arrow;
            inner.DeflateRect(1, 1);
            dc.FrameRect(inner, 0xAD9E9C);
        }
    }
    if (highlighted == kPageBefore && !dragging)
        dc.FillSolidRect(along(l.firstArrowEnd, l.thumbStart), 0xC7A884);
    const CRect track = along(l.firstArrowEnd, l.secondArrowStart);
    const CRect thumb = along(l.thumbStart, l.thumbEnd);
    if (thumbShown && !track.IsRectEmpty() && !thumb.IsRectEmpty()) {
        if (dragging) {
            dc.FillSolidRect(thumb, 0xC7A884);
        } else {
            dc.FillSolidRect(thumb, 0xE99856);
            CRect in = thumb;
            in.DeflateRect(1, 1);
            dc.FillSolidRect(CRect(in.left, in.top, in.right, in.top + 1), 0xC7A884);
            dc.FillSolidRect(CRect(in.left, in.top, in.left + 1, in.bottom), 0xC7A884);
            dc.FillSolidRect(CRect(in.left, in.bottom - 1, in.right, in.bottom), 0xE99856);
            dc.FillSolidRect(CRect(in.right - 1, in.top, in.right, in.bottom), 0xE99856);
        }
        dc.FrameRect(thumb, 0x524539);
        dc.SetPixel(thumb.left + 1, thumb.top + 1, 0x8C7D73);
        dc.SetPixel(thumb.right - 2, thumb.top + 1, 0x8C7D73);
        dc.SetPixel(thumb.left + 1, thumb.bottom - 2, 0x8C7D73);
        dc.SetPixel(thumb.right - 2, thumb.bottom - 2, 0x8C7D73);
        const CPoint c = thumb.CenterPoint();
        // The grip is two dotted lines across the middle of the thumb, 2 pixels either side of its
        // centre, with a dot at every second pixel.
        for (int d : {-5, -3, -1, 1, 3, 5}) {
            if (l.vertical) {
                dc.SetPixel(c.x - 2, c.y + d, 0x645550);
                dc.SetPixel(c.x + 2, c.y + d, 0x645550);
            } else {
                dc.SetPixel(c.x + d, c.y - 2, 0x645550);
                dc.SetPixel(c.x + d, c.y + 2, 0x645550);
            }
        }
    }
    if (highlighted == kPageAfter && !dragging)
        dc.FillSolidRect(along(l.thumbEnd, l.secondArrowStart), 0xC7A884);
    dc.FrameRect(client, 0x524539);
}

// --- Mouse

void CSkinScrollBar::mouseMoveEvent(QMouseEvent* event)
{
    const CPoint p = ToPoint(event);
    // Kept for the repeat timer, whose ticks carry no pointer position, and for the hit test when
    // tracking ends.
    m_lastPointer = p;
    if (m_tracking) {
        if (m_tracking->thumb)
            ThumbMessage(false, (event->buttons() & Qt::LeftButton) != 0, p);
        else
            ArrowPageMessage(false, false, p, false);
        return;
    }
    const int hot = HitTest(m_layout, p);
    if (hot != m_layout.hotPart) {
        m_layout.hotPart = hot;
        update();
    }
}

void CSkinScrollBar::leaveEvent(QEvent* event)
{
    // While tracking, the hot part names the pressed part and has to survive the pointer leaving
    // the bar.
    if (!m_tracking && m_layout.hotPart != kNone) {
        m_layout.hotPart = kNone;
        update();
    }
    CScrollBar::leaveEvent(event);
}

void CSkinScrollBar::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        update();
    CScrollBar::changeEvent(event);
}

void CSkinScrollBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return CScrollBar::mousePressEvent(event);
    m_lastPointer = ToPoint(event);
    StartTracking(m_lastPointer, (event->modifiers() & Qt::ShiftModifier) != 0);
}

void CSkinScrollBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click acts as a second press.
    mousePressEvent(event);
}

void CSkinScrollBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_tracking)
        return CScrollBar::mouseReleaseEvent(event);
    const CPoint p = ToPoint(event);
    m_lastPointer = p;
    if (m_tracking->thumb)
        ThumbMessage(true, false, p);
    else
        ArrowPageMessage(false, true, p, false);
}

// The press runs an event-driven tracking in place of a modal mouse loop: the moves, the release
// and the repeat timer arrive as ordinary events while the button is held, so other windows keep
// painting and the parent gets its notifications as each step happens.
void CSkinScrollBar::StartTracking(CPoint p, bool shift)
{
    // A further press during tracking is ignored, so the running state and its capture are not
    // replaced.
    if (m_tracking)
        return;
    // The press is judged by positions, so the geometry must match the current scroll values
    // first.
    UpdateLayout();
    auto t = std::make_unique<ScrollTrackState>();
    ScrollBarLayout& l = m_layout;
    const int c = Along(p);
    auto along = [&](int a0, int a1) {
        return l.vertical ? CRect(l.shortStart, a0, l.shortEnd, a1) : CRect(a0, l.shortStart, a1, l.shortEnd);
    };
    bool thumb = false;
    if (c < l.firstArrowEnd) {
        l.hotPart = kFirstArrow;
        t->action = SB_LINEUP;
        t->partRect = along(l.longStart, l.firstArrowEnd);
    } else if (c < l.secondArrowStart && c < l.thumbStart) {
        l.hotPart = kPageBefore;
        t->action = SB_PAGEUP;
        t->partRect = along(l.firstArrowEnd, l.thumbStart);
        // A shift press in a page area starts a drag from there instead of paging.
        thumb = shift;
    } else if (c >= l.thumbStart && c < l.thumbEnd) {
        l.hotPart = kThumb;
        thumb = true;
    } else if (c >= l.thumbEnd && c < l.secondArrowStart) {
        l.hotPart = kPageAfter;
        t->action = SB_PAGEDOWN;
        t->partRect = along(l.thumbEnd, l.secondArrowStart);
        thumb = shift;
    } else {
        l.hotPart = kSecondArrow;
        t->action = SB_LINEDOWN;
        t->partRect = along(l.secondArrowStart, l.longEnd);
    }
    if (thumb) {
        if (l.thumbLength >= l.secondArrowStart - l.firstArrowEnd)
            return; // a thumb as long as the track cannot be dragged
        l.hotPart = kThumb;
        t->action = 4;
        t->thumb = true;
        // The drag tolerates a pointer well off the bar: eight thicknesses to each side, so 128
        // pixels for a bar 16 wide, and two thumb metrics past each end.
        const int thick = l.shortEnd - l.shortStart;
        const int tol = kThumbMetric;
        const int a0 = l.longStart - 2 * tol, a1 = l.longEnd + 2 * tol;
        const int s0 = l.shortStart - 8 * thick, s1 = l.shortEnd + 8 * thick;
        t->partRect = l.vertical ? CRect(s0, a0, s1, a1) : CRect(a0, s0, a1, s1);
        // The thumb's starting pixel is remembered as the place to snap back to.
        l.trackingOrigin = t->lastPixel = l.thumbStart;
        t->lastValue = t->newValue = l.position;
        // Keeps the grabbed spot under the pointer: pressed at 100 on a thumb starting at 90, the
        // offset is -10, and moving to 120 puts the thumb at 110. With shift, the thumb is centred
        // on the pointer instead.
        t->grabOffset = shift ? -(l.thumbLength / 2) : l.thumbStart - c;
        m_tracking = std::move(t);
        SetCapture();
        // The owner first hears the unchanged position; the call after it then applies the press
        // point, which moves the thumb at once for a shift press.
        SendScroll(SB_THUMBTRACK, l.position);
        ThumbMessage(false, true, p);
        update();
        return;
    }
    m_tracking = std::move(t);
    SetCapture();
    ArrowPageMessage(true, false, p, false);
}

// Handles the press, moves, release and timer ticks of an arrow or page press. A step is sent when
// the pointer comes onto the part and on each tick that finds it there. Leaving the part pauses
// the steps and returning resumes them.
void CSkinScrollBar::ArrowPageMessage(bool buttonDown, bool buttonUp, CPoint p, bool fromTimer)
{
    ScrollTrackState& t = *m_tracking;
    // The page area shrinks as the thumb comes toward the pointer.
    UpdateLayout();
    if (t.action == SB_PAGEUP) {
        if (m_layout.vertical)
            t.partRect.bottom = m_layout.thumbStart;
        else
            t.partRect.right = m_layout.thumbStart;
    } else if (t.action == SB_PAGEDOWN) {
        if (m_layout.vertical)
            t.partRect.top = m_layout.thumbEnd;
        else
            t.partRect.left = m_layout.thumbEnd;
    }
    // Paging stops by itself when the thumb reaches the pointer, because the shrunken area no
    // longer contains it.
    const bool inside = t.partRect.PtInRect(p);
    const bool cameInside = inside && !t.inside;
    if (inside != t.inside) {
        t.inside = inside;
        update();
    }
    // Checked before the stepping below, so letting go never adds a step. The state is gone after
    // EndTracking, hence the return.
    if (buttonUp) {
        EndTracking();
        return;
    }
    if (fromTimer) {
        if (inside) {
            SetTimer(kRepeatTimer, static_cast<UINT>(DoubleClickTime() / 10));
            t.timer = true;
            SendScroll(t.action, 0);
        }
        return;
    }
    if (cameInside) {
        // The first repeat waits longer, so a short click gives one step. With a 500 ms
        // double-click time that is 400 ms after the press, then 50 ms between repeats.
        const int delay = buttonDown ? DoubleClickTime() * 4 / 5 : DoubleClickTime() / 10;
        SetTimer(kRepeatTimer, static_cast<UINT>(delay));
        t.timer = true;
        SendScroll(t.action, 0);
    }
}

// Moves the thumb pixel by pixel but notifies the owner only when the value changes. With ten
// values and no page over 151 free pixels, the value changes about every 17 pixels.
void CSkinScrollBar::ThumbMessage(bool buttonUp, bool leftDown, CPoint p)
{
    ScrollTrackState& t = *m_tracking;
    ScrollBarLayout& l = m_layout;
    int pixel;
    // The inner maximum keeps the upper bound from falling below the lower one when the free track
    // is negative, which std::clamp does not allow.
    if (t.partRect.PtInRect(p))
        pixel = std::clamp(Along(p) + t.grabOffset, l.trackStart, std::max(l.trackStart, l.trackStart + l.freeTrack));
    else
        pixel = l.trackingOrigin; // too far sideways: the thumb snaps back
    if (pixel != t.lastPixel) {
        t.newValue = ValueOfPixel(l, pixel);
        if (t.newValue != t.lastValue) {
            SendScroll(SB_THUMBTRACK, t.newValue);
            t.lastValue = t.newValue;
        }
        l.thumbStart = pixel;
        l.thumbEnd = pixel + l.thumbLength;
        t.lastPixel = pixel;
        update();
    }
    // A move that arrives with the button already up also ends the drag, so a missed release does
    // not leave the thumb stuck to the pointer.
    if (buttonUp || !leftDown)
        EndTracking();
}

void CSkinScrollBar::OnTimer(UINT_PTR id)
{
    // Repeats belong to arrow and page presses; a thumb drag advances only on mouse events.
    if (id != kRepeatTimer || !m_tracking || m_tracking->thumb)
        return;
    ArrowPageMessage(false, false, m_lastPointer, true);
}

// Sends the final notifications, then drops the tracking state, so callers must not touch that
// state afterwards. A drag reports its last value before the end-of-scroll notice.
void CSkinScrollBar::EndTracking()
{
    ScrollTrackState& t = *m_tracking;
    t.action = 0;
    ReleaseCapture();
    if (t.thumb) {
        SendScroll(SB_THUMBPOSITION, t.lastValue);
        update();
    }
    KillTimer(kRepeatTimer);
    SendScroll(SB_ENDSCROLL, 0);
    m_tracking.reset();
    // The thumb now returns to the place of the stored position, so an owner that did not accept
    // the dragged value sees it jump back.
    UpdateLayout();
    m_layout.hotPart = HitTest(m_layout, m_lastPointer);
    update();
}
