/*
 * Binds a painter to a widget or picture and hands it to the base class, with the font set last
 * because Attach selects its own.
 */
#include "platform/qt/PaintDC.h"

#include <QPaintEvent>
#include <QWidget>

namespace {
// QRect(10, 0, 5, 5) has right() 14; CRect needs the exclusive 15.
CRect FromQRect(const QRect& r) { return CRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height()); }
} // namespace

CPaintDC::CPaintDC(QWidget* widget, const QPaintEvent* event) : m_painter(widget)
{
    Attach(&m_painter, event ? FromQRect(event->rect()) : FromQRect(widget->rect()));
    SetQFont(widget->font());
}

CPaintDC::CPaintDC(QWidget* widget, QPaintDevice* device) : m_painter(device)
{
    Attach(&m_painter, FromQRect(widget->rect()));
    SetQFont(widget->font());
}
