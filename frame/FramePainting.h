#pragma once

#include <QColor>
#include <QPainter>
#include <QRect>

// A frame one pixel wide along the inside of r, as the themes draw their borders.
inline void PaintFrame1(QPainter& p, const QRect& r, const QColor& c)
{
    p.fillRect(r.left(), r.top(), r.width(), 1, c);
    p.fillRect(r.left(), r.bottom(), r.width(), 1, c);
    p.fillRect(r.left(), r.top(), 1, r.height(), c);
    p.fillRect(r.right(), r.top(), 1, r.height(), c);
}
