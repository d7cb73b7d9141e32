/*
 * Lays out, paints and operates a row of tabs, with a spin button that scrolls them when they do
 * not fit. Layout measures the tabs and sets up the spin button; it must follow every change of
 * items, font or width, because m_widths runs parallel to m_items. GetItemRect derives positions
 * from those widths and m_first, and both painting and hit testing rely on it. Mouse and keys go
 * through SelectByUser, which asks the parent, while TCM_SETCURSEL selects silently.
 */
#include "platform/qt/TabCtrl.h"

#include "platform/qt/QtDC.h"
#include "platform/qt/SpinButtonCtrl.h"

#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {
constexpr int kPadding = 6;   // on each side of a tab's text
// Texts up to 30 pixels wide get this width: 30 + 2 * 6 = 42.
constexpr int kMinWidth = 42;
} // namespace

CTabCtrl::CTabCtrl(QWidget* parent) : CWnd(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // Made here and not in OnCreate, since Layout and HitTest use it without a null check.
    m_upDown = new CSpinButtonCtrl(this);
    m_upDown->hide();
}

void CTabCtrl::OnCreate() { Layout(); }

int CTabCtrl::InsertItem(int index, const std::string& text)
{
    index = std::clamp(index, 0, GetItemCount());
    m_items.insert(m_items.begin() + index, text);
    // The first tab becomes selected by itself. Otherwise an insertion at or before the selection
    // shifts it, so the same tab stays selected: with tab 1 selected, inserting at 0 makes it 2.
    if (m_sel < 0)
        m_sel = 0;
    else if (index <= m_sel && GetItemCount() > 1)
        ++m_sel;
    Layout();
    return index;
}

void CTabCtrl::DeleteAllItems()
{
    m_items.clear();
    m_sel = -1;
    m_first = 0;
    Layout();
}

std::string CTabCtrl::GetItemText(int index) const
{
    return index >= 0 && index < GetItemCount() ? m_items[static_cast<std::size_t>(index)] : std::string();
}

void CTabCtrl::Layout()
{
    const QFontMetrics metrics(font());
    m_tabHeight = metrics.height() + 6;
    m_widths.clear();
    int total = 0;
    for (const std::string& t : m_items) {
        const int w = std::max(kMinWidth, metrics.horizontalAdvance(StripMnemonic(QString::fromStdString(t))) + 2 * kPadding);
        m_widths.push_back(w);
        total += w;
    }
    // A margin of kTop is kept at both ends: five tabs of 42 need 210 pixels and overflow a width
    // of 200, which offers 196.
    const bool overflow = total > width() - 2 * kTop;
    if (overflow) {
        const int w = 2 * m_tabHeight;
        m_upDown->setGeometry(width() - w, kTop, w, m_tabHeight);
        m_upDown->SetRange(GetItemCount() - 1);
        m_upDown->show();
    } else {
        m_upDown->hide();
        m_upDown->SetRange(0);
    }
    // When all tabs fit, scrolling returns to the first one.
    m_first = std::clamp(m_first, 0, overflow ? std::max(GetItemCount() - 1, 0) : 0);
    // The range must be set before this, or SetPos would clamp to the old maximum. SetPos sends no
    // message, so OnHScroll does not run.
    m_upDown->SetPos(m_first);
    OnUpDownPlaced();
    update();
}

bool CTabCtrl::GetItemRect(int index, CRect* rect) const
{
    if (index < 0 || index >= GetItemCount() || !rect)
        return false;
    int x = kTop;
    // Scrolled-off tabs shift the start left. With widths 50, 60, 42 and m_first 1, tab 0 starts
    // at 2 - 50 = -48 and tab 1 at 2.
    for (int i = 0; i < m_first; ++i)
        x -= m_widths[static_cast<std::size_t>(i)];
    for (int i = 0; i < index; ++i)
        x += m_widths[static_cast<std::size_t>(i)];
    *rect = CRect(x, kTop, x + m_widths[static_cast<std::size_t>(index)], kTop + m_tabHeight);
    return true;
}

int CTabCtrl::HitTest(CPoint point) const
{
    // Tabs can run on beneath the arrows, so the strip from the arrows to the right edge belongs
    // to no tab.
    if (m_upDown->isVisible() && CRect(m_upDown->x(), 0, width(), RowHeight()).PtInRect(point))
        return -1;
    for (int i = 0; i < GetItemCount(); ++i) {
        CRect r;
        GetItemRect(i, &r);
        if (r.PtInRect(point))
            return i;
    }
    return -1;
}

LRESULT CTabCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case TCM_GETITEMCOUNT:
        return GetItemCount();
    case TCM_GETCURSEL:
        return m_sel;
    case TCM_SETCURSEL: {
        const int index = static_cast<int>(wParam);
        if (index < 0 || index >= GetItemCount())
            return -1;
        const int previous = m_sel;
        m_sel = index;
        update();
        return previous;
    }
    case TCM_GETITEMRECT:
        return GetItemRect(static_cast<int>(wParam), reinterpret_cast<CRect*>(lParam));
    case TCM_HITTEST:
        // lParam points straight to a CPoint in client coordinates; null gives -1.
        return lParam ? HitTest(*reinterpret_cast<const CPoint*>(lParam)) : -1;
    default:
        return CWnd::WindowProc(message, wParam, lParam);
    }
}

void CTabCtrl::SelectByUser(int index)
{
    // Callers rely on this test: HitTest passes -1 for a miss, and the arrow keys step past either
    // end.
    if (index < 0 || index >= GetItemCount() || index == m_sel)
        return;
    // m_sel still names the old tab while the parent decides, and already the new one when
    // TCN_SELCHANGE arrives.
    if (SendNotifyCode(TCN_SELCHANGING) != 0)
        return;
    m_sel = index;
    update();
    SendNotifyCode(TCN_SELCHANGE);
}

void CTabCtrl::OnHScroll(int code, int value, CWnd* sender)
{
    // The spin button follows each step with SB_ENDSCROLL, which is ignored here.
    if (sender != m_upDown || code != SB_THUMBPOSITION)
        return;
    m_first = std::clamp(value, 0, std::max(GetItemCount() - 1, 0));
    update();
}

void CTabCtrl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const QPoint q = event->position().toPoint();
        setFocus(Qt::MouseFocusReason);
        SelectByUser(HitTest(CPoint(q.x(), q.y())));
    }
    event->accept();
}

void CTabCtrl::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Left)
        SelectByUser(m_sel - 1);
    else if (event->key() == Qt::Key_Right)
        SelectByUser(m_sel + 1);
    else
        CWnd::keyPressEvent(event);
}

void CTabCtrl::resizeEvent(QResizeEvent* event)
{
    Layout();
    CWnd::resizeEvent(event);
}

void CTabCtrl::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        Layout();
    CWnd::changeEvent(event);
}

void CTabCtrl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    const int row = RowHeight();
    p.setPen(palette().dark().color());
    // The page frame goes first because its top line shares the last pixel row of the tabs, which
    // are painted over it.
    p.drawRect(QRect(0, row - 1, width() - 1, height() - row));
    for (int i = 0; i < GetItemCount(); ++i) {
        CRect r;
        GetItemRect(i, &r);
        QRect q(r.left, r.top, r.Width(), r.Height());
        // Only the drawing grows; hit testing keeps the plain rectangle. The 2 pixels upwards are
        // just the room that kTop leaves.
        if (i == m_sel)
            q.adjust(-2, -2, 2, 1);
        p.fillRect(q, i == m_sel ? palette().window() : palette().button());
        p.setPen(palette().dark().color());
        p.drawRect(q.adjusted(0, 0, -1, i == m_sel ? 0 : -1));
        p.setPen(palette().buttonText().color());
        p.drawText(q, Qt::AlignCenter, StripMnemonic(QString::fromStdString(m_items[static_cast<std::size_t>(i)])));
    }
}
