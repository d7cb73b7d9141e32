/*
 * Keeps a slider's range and position, turns mouse, wheel and key input into new positions, and
 * paints them in the look chosen by m_mode and m_relative. An input handler works out a value and
 * hands it to SetPos, which stores it, writes the linked edit and repaints; NotifyParent comes
 * after that, because it sends m_pos as it stands. A change ends with SB_ENDSCROLL, from the
 * button or key release or, for the stepper and the wheel, from a timer countdown that m_ticks
 * counts and the painting shows. m_drag and m_pressed mean different things in the stepper and in
 * the other looks.
 */
#include "controls/SkinSlider.h"

#include "platform/base/PaintHelpers.h"
#include "platform/qt/BufferDC.h"
#include "platform/qt/PaintDC.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>
#include <cstdio>

namespace {
constexpr COLORREF kBack = 0x968984;
constexpr int kTickMs = 80;
constexpr int kTicksToEnd = 10;

// The lower bound is tested first and wins when lo > hi, a case std::clamp leaves undefined:
// Clamp(5, 10, 0) gives 10. SetRange accepts such a range.
int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
} // namespace

CSkinSlider::CSkinSlider(QWidget* parent) : CSliderCtrl(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

void CSkinSlider::OnCreate()
{
    // Painted here; the plain track bar's range and position are never shown.
}

void CSkinSlider::NotifyParent(int code)
{
    PostNotify(WM_HSCROLL, code, m_pos);
}

void CSkinSlider::SetRange(int minimum, int maximum, int mode)
{
    // m_pos is left alone and may now lie outside the range; paintEvent clamps a copy for drawing,
    // and the next SetPos of a bounded slider brings it in.
    m_min = minimum;
    m_max = maximum;
    m_mode = mode;
}

void CSkinSlider::SetPos(int position)
{
    m_pos = m_unbounded ? position : Clamp(position, m_min, m_max);
    if (m_edit) {
        char text[32];
        // The edit shows the position less the offset, times the scale, cut toward zero: with
        // offset 100 and scale 0.5, positions 150 and 151 both show 25.
        std::snprintf(text, sizeof text, "%d", static_cast<int>((m_pos - m_editOffset) * m_editScale));
        m_edit->SetWindowText(text);
        m_edit->repaint();
    }
    Redraw();
}

void CSkinSlider::SetPosFromEdit(int position)
{
    // Unlike SetPos, this does not write the edit, so the text being typed stays as it is even
    // when the position was clamped.
    m_pos = m_unbounded ? position : Clamp(position, m_min, m_max);
    Redraw();
    NotifyParent(SB_ENDSCROLL);
    m_changed = false;
}

void CSkinSlider::LinkEdit(CWnd* edit, double scale, int offset)
{
    m_edit = edit;
    m_editScale = scale;
    m_editOffset = offset;
}

void CSkinSlider::SetDragMode(BOOL relative, BOOL unbounded, float speed)
{
    m_relative = relative;
    m_unbounded = unbounded;
    m_speed = speed;
}

void CSkinSlider::AddMark(int value, BOOL highlighted)
{
    // The highlight is kept in the number itself, by moving it 10000 away from zero: 50 becomes
    // 10050 and -50 becomes -10050. A plain mark therefore has to stay within -9999..9999, or
    // DecodeMark takes it for a highlighted one.
    if (highlighted)
        value = value >= 0 ? value + 10000 : value - 10000;
    m_marks.push_back(value);
}

void CSkinSlider::AddLabel(const std::string& text)
{
    m_labels.push_back(text);
    // Labels are looked up by position, so three labels give m_max 2. A later SetRange replaces
    // this maximum.
    m_max = static_cast<int>(m_labels.size()) - 1;
}

void CSkinSlider::DecodeMark(int stored, int& value, bool& highlighted)
{
    highlighted = stored <= -10000 || stored >= 10000;
    value = stored <= -10000 ? stored + 10000 : stored >= 10000 ? stored - 10000 : stored;
}

int CSkinSlider::MarkX(int value) const
{
    // A range without extent would divide by zero: everything then sits at the start.
    if (m_max == m_min)
        return 10;
    // The 10 is half the 20-pixel thumb, so a mark lines up with the thumb's middle. With width
    // 119 and range 0..200, value 50 lands on 10 + 100 / 200 * 50 = 35.
    return 10 + static_cast<int>((width() - 19) / static_cast<double>(m_max - m_min) * (value - m_min));
}

int CSkinSlider::MarkHit(CPoint p) const
{
    if (m_max == m_min)
        return -1;
    const float factor = static_cast<float>((width() - 19) / static_cast<double>(m_max - m_min));
    for (std::size_t i = 0; i < m_marks.size(); ++i) {
        int v;
        bool hl;
        DecodeMark(m_marks[i], v, hl);
        if (v < m_min || v > m_max)
            continue;
        const int x = 10 + static_cast<int>(factor * (v - m_min));
        if (CRect(x - 2, 0, x + 2, 6).PtInRect(p))
            return static_cast<int>(i);
    }
    return -1;
}

// Returns true when it called SetPos, which tells the caller to notify. With width 119 and range
// 0..99 each value takes one pixel, and x = 60 gives 50 + 1 = 51.
bool CSkinSlider::TrackToPoint(CPoint p)
{
    const int span = m_max + 1 - m_min;
    const double step = (width() - 19) / static_cast<double>(span);
    int v = (step > 0 && span > 0) ? static_cast<int>((p.x - 10) / step + m_min) : m_min;
    v += 1;
    v = Clamp(v, m_min, m_max + 1);
    if (v != m_pos) {
        SetPos(v);
        return true;
    }
    return false;
}

bool CSkinSlider::TrackRelative(CPoint down, CPoint current)
{
    const int w = std::max(width() + 1, 1);
    // Works from the position at the press and the whole distance since then, so rounding does not
    // add up over many moves. With range 0..99, width 199 and speed 2, 50 pixels give 100 * 2 /
    // 200 * 50 = 50.
    const int v = m_startPos + static_cast<int>((m_max + 1 - m_min) * m_speed / w * (current.x - down.x));
    if (v != m_pos) {
        SetPos(v);
        return true;
    }
    return false;
}

// --- Painting

void CSkinSlider::paintEvent(QPaintEvent* event)
{
    CPaintDC dc(this, event);
    const CRect client = GetClientRect();
    CBufferDC buffer(&dc, &client);
    buffer.FillSolidRect(client, kBack);
    const int pos = Clamp(m_pos, m_min, m_max);
    if (m_mode == 3)
        DrawStepper(buffer, client.Width(), client.Height(), pos);
    else if (m_relative)
        DrawRoller(buffer, client.Width(), client.Height(), pos);
    else
        DrawNormal(buffer, client.Width(), pos);
}

void CSkinSlider::DrawNormal(CDC& dc, int w, int pos)
{
    dc.FillSolidRect(CRect(0, 10, w, 15), 0x796962);
    dc.FillSolidRect(CRect(0, 10, w, 11), 0x4E423D);
    dc.FillSolidRect(CRect(0, 14, w, 15), 0xC8BCB9);

    for (std::size_t i = 0; i < m_marks.size(); ++i) {
        int v;
        bool hl;
        DecodeMark(m_marks[i], v, hl);
        if (v < m_min || v > m_max)
            continue;
        const int x = MarkX(v);
        const bool hot = static_cast<int>(i) == m_hotMark;
        if (!hl && !hot) {
            const CRect r(x - 2, 0, x + 2, 6);
            dc.FillSolidRect(r, 0xF3A260);
            dc.FrameRect(r, 0x907D77);
        } else if (hl && !hot) {
            dc.FillSolidRect(CRect(x - 1, 0, x + 1, 6), 0x8A8ACA);
        } else if (!hl) {
            dc.FillSolidRect(CRect(x - 1, 1, x + 1, 5), 0xECE6E0);
        } else {
            dc.FillSolidRect(CRect(x - 1, 0, x + 1, 6), 0xB2B1E8);
        }
    }

    // Left edge of the thumb. At the maximum it is w - 19, so the 20-pixel thumb would end one
    // pixel outside the control; the std::min below cuts it.
    const int xp = m_max == m_min ? 0 : static_cast<int>((w - 19) / static_cast<double>(m_max - m_min) * (pos - m_min));
    // A range symmetric about zero fills from the middle. For -50..50 and w = 119, position -25
    // gives xp = 25 and a bar from 26 to 59 in the fixed colour; position 25 gives 76 to 59, which
    // NormalizeRect turns round and m_accent fills.
    if (m_min + m_max == 0) {
        CRect bar(xp + 1, 11, w / 2, 14);
        bar.NormalizeRect();
        dc.FillSolidRect(bar, bar.left < w / 2 ? 0x8381C9 : m_accent);
    } else {
        dc.FillSolidRect(CRect(0, 11, xp + 1, 14), m_accent);
    }

    CRect t(xp, 7, std::min(xp + 20, w), 18);
    ExcludeCornerPixels(dc, t);
    dc.FillSolidRect(t, 0xECE6E0);
    dc.FrameRect(t, 0x19191C);
    FillRectGradient(dc, CRect(t.left + 2, 10, t.right - 2, 17), 0xDFD9D3, 0xC2BAB1, false);
    if (m_ticks >= 1 && m_ticks <= kTicksToEnd)
        dc.FillSolidRect(CRect(t.left + 1, 8, t.left + 1 + static_cast<int>((t.Width() - 2) * 0.1 * m_ticks), 17),
                         0x8080E0);
    for (int gx : {xp + 6, xp + 9, xp + 12}) {
        dc.FillSolidRect(CRect(gx, 10, gx + 1, 15), 0x7C6963);
        if (m_ticks == 0)
            dc.FillSolidRect(CRect(gx + 1, 11, gx + 2, 16), 0xCAC1B8);
    }
    dc.ResetClip();
}

void CSkinSlider::DrawRoller(CDC& dc, int w, int h, int pos)
{
    const int m = w / 2;
    FillRectGradient(dc, CRect(0, 4, m, h - 5), 0x65554E, 0xC8BCB9, true);
    FillRectGradient(dc, CRect(m, 4, w, h - 5), 0xC8BCB9, 0x65554E, true);
    FillRectGradient(dc, CRect(0, 4, m, 6), 0x8D7D76, 0xDCD0CD, true);
    FillRectGradient(dc, CRect(m, 4, w, 6), 0xDCD0CD, 0x8D7D76, true);
    FillRectGradient(dc, CRect(0, h - 6, m, h - 5), 0x51413A, 0xA09491, true);
    FillRectGradient(dc, CRect(m, h - 6, w, h - 5), 0xA09491, 0x51413A, true);
    if (m_ticks >= 1 && m_ticks <= kTicksToEnd)
        dc.FillSolidRect(CRect(0, 4, static_cast<int>(w * 0.1 * m_ticks), 6), 0x8080C0);

    // The ribs stand 10 degrees apart, so only the remainder of the drag matters. After 23 pixels
    // to the right phase is -3: the angles shrink, their cosines grow and the ribs move right with
    // the pointer.
    const int phase = (m_down.x - m_current.x) % 10;
    for (int k = 5; k <= 165; k += 10) {
        // Each rib is a line on a cylinder seen from the front: the cosine gives its place across
        // the width, the sine its brightness, so ribs crowd and darken toward the edges.
        const double a = (k + phase) * 3.1415926535 / 180;
        const double x = std::cos(a) * w * 0.5 + (w / 2);
        int g = static_cast<int>(std::sin(a) * 128);
        if (g < 0)
            g = 0;
        dc.FillSolidRect(CRect(static_cast<int>(x), 5, static_cast<int>(x + 1), h - 6), RGB(g, g, g));
    }
    double span = m_max + 1 - m_min;
    if (span < 1)
        span = 1.0;
    const int X = static_cast<int>((w - 2) / span * (pos - m_min)) + 1;
    if (X > 0 && X < w)
        dc.FillSolidRect(CRect(X, 5, X + 1, h - 5), 0x0000FF);
    dc.FrameRect(CRect(0, 3, w, h - 4), 0x19191C);
}

void CSkinSlider::DrawStepArrow(CDC& dc, const CRect& r, bool right, COLORREF colour)
{
    const int cx = (r.left + r.right - 2) / 2, cy = (r.top + r.bottom - 4) / 2;
    const int outer = right ? cx : cx + 1;
    const int inner = right ? cx + 1 : cx;
    for (int y = cy; y <= cy + 4; ++y)
        dc.SetPixel(outer, y, colour);
    for (int y = cy + 1; y <= cy + 3; ++y)
        dc.SetPixel(inner, y, colour);
    dc.SetPixel(right ? cx + 2 : cx - 1, cy + 2, colour);
}

void CSkinSlider::DrawStepper(CDC& dc, int w, int h, int pos)
{
    const CRect client(0, 0, w, h);
    FillRectGradient(dc, client, 0xCBC5BF, 0xAEA69D, false);
    dc.SelectFont(CFontDesc{"Tahoma", -11, FW_NORMAL});
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(0x000000);
    if (m_ticks >= 1 && m_ticks <= kTicksToEnd)
        dc.FillSolidRect(CRect(-1, -2, -1 + static_cast<int>((w + 2) * 0.1 * m_ticks), h), 0x8080E0);
    std::string text;
    if (pos >= 0 && pos < static_cast<int>(m_labels.size()))
        text = m_labels[static_cast<std::size_t>(pos)];
    else
        text = std::to_string(pos);
    // Drawn before the arrows, so that they cover the ends of a long text. DT_NOPREFIX shows an
    // ampersand as itself.
    dc.DrawText(text, client, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    for (int arrow = 1; arrow <= 2; ++arrow) {
        const CRect sq = arrow == 1 ? CRect(0, 0, h, h) : CRect(w - h, 0, w, h);
        const bool hot = m_drag == arrow;
        if (hot && m_pressed)
            FillRectGradient(dc, sq, 0xE0CDAE, 0xB77844, false);
        else if (hot)
            FillRectGradient(dc, sq, 0xEFD8C0, 0xB08C62, false);
        else
            FillRectGradient(dc, sq, 0xDFD9D3, 0xC2BAB1, false);
        DrawStepArrow(dc, sq, arrow == 2, 0x000000);
        dc.FrameRect(sq, 0x7C6963);
    }
    dc.FrameRect(client, 0x7C6963);
}

// --- Mouse

void CSkinSlider::Press(CPoint p)
{
    if (m_mode == 3) {
        // Stops a countdown still running from the last step, so quick clicks end in one
        // SB_ENDSCROLL. The release starts it again, even when this press misses both arrows.
        KillTimer(kEndTimer);
        m_drag = 0;
        const int w = width(), h = height();
        if (CRect(0, 0, h, h).PtInRect(p))
            m_drag = 1;
        else if (CRect(w - h, 0, w, h).PtInRect(p))
            m_drag = 2;
        else
            return;
        m_down = p;
        m_pressed = true;
        SetCapture();
        Redraw();
        return;
    }
    // Outside the stepper, m_pressed means that the press went to the marks; a drag of the thumb
    // or the roller is told by m_drag being 1.
    m_pressed = false;
    if (m_drag == 1)
        return;
    m_drag = 1;
    m_changed = false;
    m_startPos = m_pos;
    m_down = m_current = p;
    SetCapture();
    setFocus(Qt::MouseFocusReason);
    if (m_relative)
        return;
    if (!m_marks.empty()) {
        const int hit = MarkHit(p);
        if (hit >= 0) {
            int v;
            bool hl;
            DecodeMark(m_marks[static_cast<std::size_t>(hit)], v, hl);
            // Takes the mark's exact value, not one worked out from the pixel. With m_drag 0 and
            // m_pressed set, later moves go from mark to mark and do not drag the thumb.
            SetPos(v);
            m_drag = 0;
            m_changed = true;
            NotifyParent(SB_THUMBTRACK);
            m_pressed = true;
            return;
        }
        // The top rows belong to the marks: a press there that misses them leaves the value alone,
        // but can still slide onto a mark.
        if (p.y < 7) {
            m_drag = 0;
            m_pressed = true;
            return;
        }
    }
    if (TrackToPoint(p)) {
        m_changed = true;
        NotifyParent(SB_THUMBTRACK);
    }
    Redraw();
}

void CSkinSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return CSliderCtrl::mousePressEvent(event);
    const QPoint q = event->position().toPoint();
    Press(CPoint(q.x(), q.y()));
}

void CSkinSlider::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click is a second press, as on the plain track bar.
    mousePressEvent(event);
}

void CSkinSlider::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint q = event->position().toPoint();
    const CPoint p(q.x(), q.y());
    if (m_mode == 3) {
        if (m_pressed)
            return;
        const int w = width(), h = height();
        const int hot = CRect(0, 0, h, h).PtInRect(p) ? 1 : CRect(w - h, 0, w, h).PtInRect(p) ? 2 : 0;
        m_leaveTracking = true; // Qt reports the leave by itself
        if (hot != m_drag) {
            m_drag = hot;
            Redraw();
        }
        return;
    }
    if (m_drag != 1) {
        if (!m_marks.empty()) {
            const int hot = MarkHit(p);
            if (m_pressed && hot >= 0) {
                int v;
                bool hl;
                DecodeMark(m_marks[static_cast<std::size_t>(hot)], v, hl);
                if (v != m_pos) {
                    SetPos(v);
                    NotifyParent(SB_THUMBTRACK);
                }
            }
            if (hot != m_hotMark) {
                m_hotMark = hot;
                update();
            }
        }
        return;
    }
    if (m_relative) {
        m_current = p;
        if (TrackRelative(m_down, m_current)) {
            m_changed = true;
            NotifyParent(SB_THUMBTRACK);
        }
        // Needed even when the value stayed the same, since the ribs follow m_current pixel by
        // pixel.
        Redraw();
        return;
    }
    if (TrackToPoint(p)) {
        m_changed = true;
        NotifyParent(SB_THUMBTRACK);
        m_hotMark = -1;
        // How many values one pixel covers: range 0..400 on width 200 gives 2, so the first mark
        // within 2 of the position lights up.
        const double pixel = width() > 0 ? static_cast<double>(m_max - m_min) / width() : 0;
        for (std::size_t i = 0; i < m_marks.size(); ++i) {
            int v;
            bool hl;
            DecodeMark(m_marks[i], v, hl);
            if (v >= m_pos - pixel && v <= m_pos + pixel) {
                m_hotMark = static_cast<int>(i);
                break;
            }
        }
        Redraw();
    }
}

void CSkinSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return CSliderCtrl::mouseReleaseEvent(event);
    const QPoint q = event->position().toPoint();
    const CPoint p(q.x(), q.y());
    if (m_mode == 3) {
        m_pressed = false;
        ReleaseCapture();
        if (m_drag == 1 || m_drag == 2) {
            // Steps wrap round at both ends: in a range of 0..3, right from 3 gives 0 and left
            // from 0 gives 3. m_drag alone picks the direction; the pointer's place is not looked
            // at.
            int v = m_pos + (m_drag == 1 ? -1 : 1);
            if (v < m_min)
                v = m_max;
            else if (v > m_max)
                v = m_min;
            SetPos(v);
            m_changed = true;
            NotifyParent(SB_THUMBTRACK);
        }
        m_ticks = 0;
        // SB_ENDSCROLL is left to OnTimer, so that further clicks can still join this change.
        SetTimer(kEndTimer, kTickMs);
        update();
        return;
    }
    m_pressed = false;
    m_hotMark = -1;
    if (m_drag == 1) {
        m_startPos = -1;
        m_current = p;
        ReleaseCapture();
        if (m_relative) {
            m_changed = true;
        } else if (TrackToPoint(p)) {
            m_changed = true;
            NotifyParent(SB_THUMBTRACK);
        }
        if (m_changed) {
            NotifyParent(SB_ENDSCROLL);
            m_changed = false;
        }
        m_drag = 0;
        Redraw();
    } else {
        ReleaseCapture();
        update();
    }
}

void CSkinSlider::leaveEvent(QEvent* event)
{
    if (m_mode == 3) {
        m_leaveTracking = false;
        // A pressed arrow stays hot when the pointer leaves, because the release steps by m_drag.
        if (m_drag != 0 && !m_pressed) {
            m_drag = 0;
            update();
        }
    }
    CSliderCtrl::leaveEvent(event);
}

// --- Keys, wheel and the end-of-change countdown

void CSkinSlider::keyPressEvent(QKeyEvent* event)
{
    // Count of values in the range, by which the keys wrap: in 0..9 a page of 4 from 8 gives 12,
    // then 12 - 10 = 2. The loops serve steps longer than the range.
    const int n = m_max + 1 - m_min;
    auto wrap = [this, n](int v) {
        // A range without extent cannot wrap: the value is clamped instead.
        if (n <= 0)
            return Clamp(v, std::min(m_min, m_max), std::max(m_min, m_max));
        while (v < m_min)
            v += n;
        while (v > m_max)
            v -= n;
        return v;
    };
    int code = -1, v = m_pos;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up: v = wrap(m_pos - GetLineSize()); code = SB_LINEUP; break;
    case Qt::Key_Right:
    case Qt::Key_Down: v = wrap(m_pos + GetLineSize()); code = SB_LINEDOWN; break;
    case Qt::Key_PageUp: v = wrap(m_pos - GetPageSize()); code = SB_PAGEUP; break;
    case Qt::Key_PageDown: v = wrap(m_pos + GetPageSize()); code = SB_PAGEDOWN; break;
    case Qt::Key_Home:
    case Qt::Key_End: return;
    default: return CSliderCtrl::keyPressEvent(event);
    }
    SetPos(v);
    Redraw();
    NotifyParent(code);
}

void CSkinSlider::keyReleaseEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // Qt sends release and press pairs while a key repeats; only the real release ends the
        // change.
        if (!event->isAutoRepeat())
            NotifyParent(SB_ENDSCROLL);
        return;
    case Qt::Key_Home:
    case Qt::Key_End: return;
    default: return CSliderCtrl::keyReleaseEvent(event);
    }
}

int CSkinSlider::HandleMouseWheel(UINT, short delta, CPoint screenPoint)
{
    if (!isVisible() || !GetWindowRect().PtInRect(screenPoint))
        return 0;
    if (delta == 0)
        return 1;
    const int step = delta > 0 ? -1 : 1;
    int v = m_pos + step;
    if (!(m_relative && m_unbounded))
        v = Clamp(v, m_min, m_max);
    const BOOL unbounded = m_unbounded;
    // SetPos is to clamp unless the slider is both relative and unbounded, so the flag is narrowed
    // for this one call and put back after it.
    m_unbounded = m_relative && m_unbounded;
    SetPos(v);
    m_unbounded = unbounded;
    m_changed = true;
    NotifyParent(SB_THUMBTRACK);
    Redraw();
    SetTimer(kEndTimer, kTickMs);
    m_ticks = 0;
    return 1;
}

void CSkinSlider::wheelEvent(QWheelEvent* event)
{
    const QPoint g = event->globalPosition().toPoint();
    const CPoint screen(g.x(), g.y());
    const int delta = event->angleDelta().y();
    if (GetWindowRect().PtInRect(screen)) {
        // Clamped before the cast to short, which would turn 40000 into -25536 and reverse the
        // step.
        HandleMouseWheel(0, static_cast<short>(std::clamp(delta, -32768, 32767)), screen);
        event->accept();
    } else if (parentWidget()) {
        parentWidget()->setFocus();
    }
}

void CSkinSlider::OnTimer(UINT_PTR id)
{
    if (id != kEndTimer)
        return;
    // Ticks 1 to 10 only advance the painted progress; the eleventh, about 880 ms after the last
    // wheel step or arrow release, stops the timer and reports the end.
    ++m_ticks;
    if (m_ticks > kTicksToEnd) {
        KillTimer(kEndTimer);
        NotifyParent(SB_ENDSCROLL);
        m_changed = false;
        m_ticks = 0;
    }
    Redraw();
}
