/*
 * Draws two arrow buttons and steps a position between 0 and a maximum by one per left click.
 * SetPos clamps and repaints without a message; only a click that really changes the position
 * informs the parent.
 */
#include "platform/qt/SpinButtonCtrl.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

CSpinButtonCtrl::CSpinButtonCtrl(QWidget* parent) : CWnd(parent) { SetClassName("msctls_updown32"); }

void CSpinButtonCtrl::SetRange(int maximum)
{
    m_max = std::max(maximum, 0);
    // Setting the position again pulls it under a lowered maximum.
    SetPos(m_pos);
}

void CSpinButtonCtrl::SetPos(int pos)
{
    m_pos = std::clamp(pos, 0, m_max);
    update();
}

void CSpinButtonCtrl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int half = width() / 2;
    for (int i = 0; i < 2; ++i) {
        // The right half takes the odd pixel: width 41 splits into 20 and 21.
        const QRect r(i * half, 0, i ? width() - half : half, height());
        p.fillRect(r, palette().button());
        p.setPen(palette().dark().color());
        p.drawRect(r.adjusted(0, 0, -1, -1));
        const bool enabled = i ? m_pos < m_max : m_pos > 0;
        p.setPen(Qt::NoPen);
        p.setBrush(enabled ? palette().buttonText() : palette().mid());
        const QPoint c = r.center();
        const int s = std::max(2, std::min(r.width(), r.height()) / 4);
        // For a 20 by 20 right half s is 5: the tip lies 2 pixels right of the centre, the base 3
        // left of it.
        const QPoint tip = i ? QPoint(c.x() + s / 2, c.y()) : QPoint(c.x() - s / 2, c.y());
        const int back = i ? tip.x() - s : tip.x() + s;
        const QPoint arrow[3] = {tip, QPoint(back, c.y() - s), QPoint(back, c.y() + s)};
        p.drawPolygon(arrow, 3);
    }
}

void CSpinButtonCtrl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int pos = std::clamp(m_pos + (event->position().x() < width() / 2 ? -1 : 1), 0, m_max);
    if (pos == m_pos)
        return;
    // The position is stored before sending, so a handler that calls GetPos reads the new value.
    SetPos(pos);
    SendNotify(WM_HSCROLL, SB_THUMBPOSITION, pos);
    SendNotify(WM_HSCROLL, SB_ENDSCROLL, pos);
}
