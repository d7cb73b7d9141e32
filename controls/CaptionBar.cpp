/*
 * Paints a title bar in one of two orientations and turns left presses into changes of the public
 * state fields. A press only alters fields and invalidates; the paint handler reads them again
 * each time, so the new look comes with the next paint.
 */
#include "controls/CaptionBar.h"

#include "platform/qt/PaintDC.h"

#include <QMouseEvent>
#include <QPainter>

CCaptionBar::CCaptionBar(QWidget* parent) : CStatic(parent)
{
    // Qt then does not erase the background, so painting has to cover the whole client area; both
    // orientations fill it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CCaptionBar::OnCreate()
{
    // Painted here; the bar takes clicks whatever its static styles say.
}

void CCaptionBar::paintEvent(QPaintEvent* event)
{
    CPaintDC dc(this, event);
    if (m_vertical != 1) {
        PaintHorizontal(dc);
        return;
    }
    CRect r = GetClientRect();
    dc.FillSolidRect(r, m_color);
    r.left += 1;
    r.top += 1;
    r.bottom -= 1;
    if (m_verticalTitle.empty())
        return;
    // The title reads from bottom to top, centred along the bar, its top edge at the left.
    QPainter& p = dc.Painter();
    const QFont font = ToQFont(CFontDesc{"Arial", -10, FW_BOLD});
    const QString title = StripMnemonic(QString::fromStdString(m_verticalTitle));
    const QFontMetrics metrics(font);
    const int extent = metrics.horizontalAdvance(title);
    // The title's lower end. For top 1, bottom 99 and a 40-pixel title this gives 70, so the text
    // spans 70 up to 30.
    const int y = r.bottom - (r.bottom - extent - r.top) / 2;
    p.save();
    p.setFont(font);
    p.setPen(ToQColor(kVerticalText));
    p.translate(0, y);
    // After this turn the text's x axis points up and its y axis to the right, so the ascent
    // becomes the baseline's distance from the left edge.
    p.rotate(-90);
    p.drawText(QPoint(0, metrics.ascent()), title);
    p.restore();
}

void CCaptionBar::PaintHorizontal(CDC& dc)
{
    const CRect r = GetClientRect();
    COLORREF bar = kDisabledBar;
    if (m_enabled) {
        const DWORD style = GetStyle();
        // The alignment bits only pick the colour; the title is always centred.
        bar = (style & SS_RIGHT) ? 0xC08080 : (style & SS_CENTER) ? 0x8080C0 : m_color;
    }
    dc.FillSolidRect(r, bar);
    dc.SelectFont(CFontDesc{"Arial", -10, FW_BOLD});
    dc.SetTextColor(m_enabled ? 0xFFFFFF : kDisabledText);
    dc.SetBkMode(TRANSPARENT);
    std::string title = GetWindowText();
    if (m_toggle == 0)
        title += " (Disabled)";
    dc.DrawText(title, r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void CCaptionBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // Cleared by every left press, even on a disabled bar, so the owner has to read it before
        // the next one.
        m_clicked = FALSE;
        if (m_enabled) {
            // The test keeps -1, which marks a bar that is no switch, from turning into 2.
            if (m_toggle == 0 || m_toggle == 1)
                m_toggle = 1 - m_toggle;
            if (m_toggle >= 0)
                Invalidate();
            if (m_oneShot == 0) {
                m_oneShot = 1;
                m_clicked = TRUE;
                Invalidate();
            }
        }
    }
    event->accept();
}
