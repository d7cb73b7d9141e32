/*
 * Paints a tab control's tabs, page frame and focus mark, leaving selection, scrolling and item
 * rectangles to CTabCtrl. While a selection change is under way SetShown(false) makes paintEvent
 * return at once; the TCN_SELCHANGE that ends it shows the control again and repaints the tab
 * strip, and KeepShown does the same job after a click or key that brought no such end.
 * OnUpDownPlaced records in m_upDownArea where the scroll arrows stand; an empty rectangle there
 * means no arrows, and the drawing code cuts tabs and their text short before a filled one.
 */
#include "controls/SkinTabCtrl.h"

#include "platform/qt/BufferDC.h"
#include "platform/qt/PaintDC.h"
#include "platform/qt/SpinButtonCtrl.h"

#include <QMouseEvent>
#include <QPaintEvent>

#include <utility>

namespace {

const CFontDesc kMenuFont{"Tahoma", -11, FW_NORMAL};

bool Intersects(const CRect& a, const CRect& b)
{
    CRect r;
    return r.IntersectRect(a, b);
}

} // namespace

CSkinTabCtrl::CSkinTabCtrl(QWidget* parent) : CTabCtrl(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
}

void CSkinTabCtrl::OnCreate()
{
    CTabCtrl::OnCreate();
    m_selection = GetCurSel();
    UpdatePageArea();
}

void CSkinTabCtrl::OnUpDownPlaced()
{
    CSpinButtonCtrl* upDown = UpDown();
    if (!upDown || upDown->isHidden()) {
        m_upDownArea = CRect();
        return;
    }
    // The arrows sit a little lower and smaller than the plain control puts them.
    CRect r = upDown->GetRectInParent();
    // Makes the arrows 6 pixels narrower and 4 shorter and moves them down, keeping the right
    // edge: 100,0..134,20 becomes 106,7..134,23. It starts from the current rectangle, so a second
    // call without fresh placing would shrink them again.
    r.DeflateRect(3, 2);
    r.OffsetRect(3, 5);
    m_upDownArea = r;
    upDown->setGeometry(r.left, r.top, r.Width(), r.Height());
    upDown->update();
}

void CSkinTabCtrl::UpdatePageArea()
{
    CRect first;
    // The page begins where the first tab ends; without tabs the last area is kept.
    if (GetItemRect(0, &first)) {
        m_pageArea = GetClientRect();
        m_pageArea.top = first.bottom;
    }
}

LRESULT CSkinTabCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != TCM_SETCURSEL)
        return CTabCtrl::WindowProc(message, wParam, lParam);
    // The parent hears of every selection from code as of a click, with no veto asked first.
    SetShown(false);
    const LRESULT previous = CTabCtrl::WindowProc(message, wParam, lParam);
    SendNotifyCode(TCN_SELCHANGE);
    return previous;
}

bool CSkinTabCtrl::OnReflectedNotify(int code, LRESULT* result)
{
    if (code == TCN_SELCHANGING) {
        // The result of 0 allows the change, but the parent is asked as well and may refuse it.
        SetShown(false);
        *result = 0;
    } else if (code == TCN_SELCHANGE) {
        m_hotTab = -1;
        *result = 0;
        // Has to come before the repaint, since paintEvent draws nothing while the control is not
        // shown.
        SetShown(true);
        m_selection = GetCurSel();
        const int right = m_upDownArea.IsRectEmpty() ? width() : m_upDownArea.left;
        repaint(0, 0, right, RowHeight() + 2);
    }
    return false; // the parent sees both as well
}

void CSkinTabCtrl::KeepShown()
{
    // A refused change brings no TCN_SELCHANGE, so painting would otherwise stay off.
    if (!Shown()) {
        SetShown(true);
        update();
    }
}

void CSkinTabCtrl::OnHScroll(int code, int value, CWnd* sender)
{
    if (code != SB_THUMBPOSITION)
        return;
    CTabCtrl::OnHScroll(code, value, sender);
    const CRect& u = m_upDownArea;
    // The strip left of the arrows, where DrawTabBorder puts the torn edge of a cut tab.
    repaint(u.left - 8, 0, 8, u.bottom + 2);
}

void CSkinTabCtrl::mousePressEvent(QMouseEvent* event)
{
    CTabCtrl::mousePressEvent(event);
    KeepShown();
}

void CSkinTabCtrl::keyPressEvent(QKeyEvent* event)
{
    CTabCtrl::keyPressEvent(event);
    KeepShown();
}

void CSkinTabCtrl::TrackHot(int hit)
{
    if (hit == m_hotTab)
        return;
    for (int tab : {m_hotTab, hit}) {
        CRect r;
        if (tab >= 0 && tab != GetCurSel() && GetItemRect(tab, &r))
            repaint(r.left, r.top, r.Width(), r.Height());
    }
    m_hotTab = hit;
}

void CSkinTabCtrl::mouseMoveEvent(QMouseEvent* event)
{
    if (m_hoverTracking) {
        const QPoint q = event->position().toPoint();
        TrackHot(HitTest(CPoint(q.x(), q.y())));
    }
    CTabCtrl::mouseMoveEvent(event);
}

void CSkinTabCtrl::leaveEvent(QEvent* event)
{
    TrackHot(-1);
    CTabCtrl::leaveEvent(event);
}

void CSkinTabCtrl::focusInEvent(QFocusEvent* event)
{
    m_focused = TRUE;
    update();
    CTabCtrl::focusInEvent(event);
}

void CSkinTabCtrl::focusOutEvent(QFocusEvent* event)
{
    m_focused = FALSE;
    update();
    CTabCtrl::focusOutEvent(event);
}

// Takes the first tab by index whose left edge lies right of 0; a later one replaces it only from
// a lower row and no further right. Left edges of -60, 2, 70 and 140 in one row give 1. With none
// found the answer is 0.
int CSkinTabCtrl::LeftmostTab() const
{
    const int count = GetItemCount();
    if (count <= 1)
        return 0;
    int best = 0, bestLeft = 0, bestBottom = 0;
    bool found = false;
    for (int i = 0; i < count - 1; ++i) {
        CRect r;
        GetItemRect(i, &r);
        if (r.left <= 0 || (found && r.left > bestLeft))
            continue;
        if (r.bottom > bestBottom) {
            best = i;
            bestLeft = r.left;
            bestBottom = r.bottom;
            found = true;
        }
    }
    return best;
}

CRect CSkinTabCtrl::SelectedRect(bool forPainting) const
{
    CRect s;
    if (!GetItemRect(GetCurSel(), &s))
        return CRect(-1, 0, -1, 0);
    // The selected tab is widened by 3 pixels over its neighbours, on the left unless it is the
    // leftmost and on the right if HitTest finds a tab there: 50..100 becomes 47..103.
    if (GetCurSel() != LeftmostTab())
        s.left -= 3;
    if (HitTest(CPoint(s.right + 5, s.bottom - 4)) >= 0)
        s.right += 3;
    if (forPainting)
        s.top -= 2;
    return s;
}

void CSkinTabCtrl::paintEvent(QPaintEvent* event)
{
    if (!Shown())
        return; // a selection change is under way: its end repaints
    UpdatePageArea();
    CPaintDC paint(this, event);
    const CRect client = GetClientRect();
    CBufferDC dc(&paint, &client);
    const QRect pe = event->rect();
    // QRect::right() is left + width - 1, so the edges are built from the sizes to match CRect,
    // whose right and bottom lie just outside.
    const CRect P(pe.left(), pe.top(), pe.left() + pe.width(), pe.top() + pe.height());
    const CRect& R = m_pageArea;
    const CRect S = SelectedRect(true);
    const bool hasUpDown = !m_upDownArea.IsRectEmpty();

    dc.FillSolidRect(client, kPage);
    dc.SetTextColor(0xFFFFFF);
    dc.SetBkMode(TRANSPARENT);
    dc.SelectFont(kMenuFont);
    dc.SelectPenColor(kLine);
    dc.MoveTo(0, S.bottom - 1);
    dc.LineTo(client.right, S.bottom - 1);

    // R.top is the first tab's bottom, so the frame is drawn only while the selected tab stands in
    // a row that touches the page.
    if (GetItemCount() > 0 && Intersects(R, P) && S.bottom == R.top) {
        dc.MoveTo(R.left, R.bottom + 1);
        dc.LineTo(R.left, R.top + 1);
        // The top line is left open under the selected tab, which so runs into the page; the gap
        // ends before the arrows.
        if (S.left >= 0) {
            dc.LineTo(S.left, S.bottom + 1);
            const int x = hasUpDown && S.right >= m_upDownArea.left ? m_upDownArea.left - 2 : S.right;
            dc.MoveTo(x, S.bottom + 1);
        }
        dc.LineTo(R.right - 2, S.bottom + 1);
        dc.LineTo(R.right - 2, R.bottom - 2);
        dc.LineTo(R.left, R.bottom - 2);
        dc.MoveTo(R.right - 1, S.bottom + 1);
        dc.LineTo(R.right - 1, R.bottom - 1);
        dc.LineTo(R.left - 2, R.bottom - 1);
    }

    for (int i = 0; i < GetItemCount(); ++i) {
        CRect t;
        if (i == GetCurSel() || !GetItemRect(i, &t) || !Intersects(t, P))
            continue;
        t.DeflateRect(1, 0);
        dc.FillSolidRect(t, kTab);
        DrawItem(dc, i, t);
        DrawTabBorder(dc, t, 0);
    }
    // Drawn last, so that its widened edges lie over the neighbours.
    if (GetCurSel() >= 0 && Intersects(S, P) && S.left > 0) {
        dc.FillSolidRect(S, kPage);
        DrawItem(dc, GetCurSel(), S);
        DrawTabBorder(dc, S, 3);
        if (m_focused)
            DrawFocus(dc);
    }
}

void CSkinTabCtrl::DrawItem(CDC& dc, int item, const CRect& rect)
{
    CRect r = rect;
    r.OffsetRect(1, 4);
    unsigned format = DT_SINGLELINE | DT_TOP | DT_CENTER;
    if (!m_upDownArea.IsRectEmpty() && rect.right >= m_upDownArea.left) {
        // Takes back the 3 pixels by which SelectedRect widened the tab, so the text hardly shifts
        // when it is selected.
        if (item == GetCurSel() && item != LeftmostTab())
            r.left += 3;
        r.right = m_upDownArea.left - 5;
        r.left += 4;
        format = DT_SINGLELINE | DT_TOP | DT_LEFT;
    }
    dc.SetTextColor(0xFFFFFF);
    dc.SetBkMode(TRANSPARENT);
    dc.SelectFont(kMenuFont);
    dc.DrawText(GetItemText(item), r, format);
}

void CSkinTabCtrl::DrawTabBorder(CDC& dc, CRect t, unsigned flags)
{
    t.bottom -= 1;
    if (t.left <= 0)
        return;
    const bool selected = (flags & 2) != 0;
    dc.SelectPenColor(kLine);
    dc.MoveTo(t.left, t.bottom);
    dc.LineTo(t.left, t.top + 2);
    dc.LineTo(t.left + 2, t.top);
    if (!m_upDownArea.IsRectEmpty() && t.right >= m_upDownArea.left) {
        // Cut short before the arrows with a torn edge.
        const int x = m_upDownArea.left - 4;
        const int h = t.bottom - t.top;
        dc.LineTo(x, t.top);
        int cx = x;
        // With t.top 0 and h = 20, y runs 6, 12, 16 and 20; the last has reached the bottom and
        // ends the loop, leaving cx at x for the final line down.
        int y = t.top + h / 5 + 2;
        for (auto [dy, to] : {std::pair{0, x + 1}, {h / 3, x - 1}, {h / 5, x}, {h / 5, x + 1}}) {
            y += dy;
            if (y >= t.bottom)
                break;
            dc.LineTo(to, y);
            cx = to;
        }
        dc.LineTo(cx, selected ? t.bottom + 2 : t.bottom);
        return;
    }
    dc.LineTo(t.right - 2, t.top);
    dc.LineTo(t.right, t.top + 2);
    dc.LineTo(t.right, selected ? t.bottom + 1 : t.bottom);
}

void CSkinTabCtrl::DrawFocus(CDC& dc)
{
    CRect s = SelectedRect(false);
    if (s.left < 0)
        return;
    if (m_upDownArea.IsRectEmpty() || s.right < m_upDownArea.left) {
        s.DeflateRect(3, 0);
    } else {
        s.right = m_upDownArea.left - 6;
        s.left += 3;
    }
    s.top += 1;
    dc.SelectPen(PS_DOT, 1, 0xFFFFFF);
    dc.MoveTo(s.left, s.top);
    dc.LineTo(s.right - 1, s.top);
    dc.LineTo(s.right - 1, s.bottom - 1);
    dc.LineTo(s.left, s.bottom - 1);
    dc.LineTo(s.left, s.top);
    // The dotted pen would otherwise stay selected in the DC.
    dc.SelectPen(PS_SOLID, 1, kLine);
}
