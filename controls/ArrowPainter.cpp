/*
 * Samples a cubic Bezier curve into points, derives a triangular head from them and draws both
 * through the device context. The horizontal and vertical variants only choose control points and
 * hand over to DrawArrow. The head's direction comes from a sample on the curve, so it follows the
 * bend near the tip.
 */
#include "controls/ArrowPainter.h"

#include "platform/base/DC.h"
#include "platform/base/Point.h"

#include <cmath>
#include <cstdlib>
#include <vector>

void CArrowPainter::DrawArrow(CDC& dc, int x1, int y1, int x2, int y2, int c1x, int c1y, int c2x, int c2y,
                              COLORREF colour)
{
    if (std::abs(x1 - x2) < 2 && std::abs(y1 - y2) < 2)
        return;
    // The raised value is written back to the field; at least 4 samples leave inner points for the
    // head's base to be chosen from.
    if (m_samples < 4)
        m_samples = 4;
    const int n = m_samples;
    std::vector<CPoint> points(static_cast<std::size_t>(n));
    // Dividing by n - 1 puts the first sample on the start and the last on the tip.
    const double step = 1.0 / (n - 1);
    double t = 0.0;
    for (int i = 0; i < n; ++i, t += step) {
        const double u = 1.0 - t;
        const double a = u * u * u, b = 3.0 * t * u * u, c = 3.0 * t * t * u, d = t * t * t;
        points[static_cast<std::size_t>(i)] =
            CPoint(static_cast<int>(a * x1 + b * c1x + c * c2x + d * x2),
                   static_cast<int>(a * y1 + b * c1y + c * c2y + d * y2));
    }

    // The head's base: the sample whose distance to the tip comes closest to the head's length,
    // walking back from the tip.
    const double length = m_headWidth / (2.0 * std::tan(m_headAngle / 2.0));
    auto distance = [&](const CPoint& p) { return std::hypot(static_cast<double>(p.x - x2), static_cast<double>(p.y - y2)); };
    int base = n - 2;
    // Starting from the full length lets the walk pass samples that lie on the tip, whose
    // difference is exactly that length. It stops as soon as the difference grows again.
    double best = length;
    for (int i = n - 2; i >= 1; --i) {
        const double d = std::fabs(length - distance(points[static_cast<std::size_t>(i)]));
        if (d > best)
            break;
        best = d;
        base = i;
    }
    const CPoint b = points[static_cast<std::size_t>(base)];
    const double baseDistance = distance(b);
    // A base on the tip (a very short arrow) has no direction: the head is left out.
    const bool head = baseDistance > 0.0;
    // Scales the base-to-tip vector, turned by 90 degrees, to half the head's width. With a width
    // of 10, the base at (90, 50) and the tip at (100, 50), s is 0.5 and the corners are (90, 55)
    // and (90, 45).
    const double s = head ? m_headWidth / (2.0 * baseDistance) : 0.0;
    const CPoint triangle[3] = {
        CPoint(x2, y2),
        CPoint(static_cast<int>(b.x + s * (b.y - y2)), static_cast<int>(b.y + s * (x2 - b.x))),
        CPoint(static_cast<int>(b.x + s * (y2 - b.y)), static_cast<int>(b.y + s * (b.x - x2))),
    };

    const int saved = dc.SaveDC();
    dc.SelectPen(PS_SOLID, 1, colour);
    if (m_filled)
        dc.SelectSolidBrush(colour);
    else
        dc.SelectHollowBrush();
    dc.MoveTo(points[0].x, points[0].y);
    for (int i = 1; i < n; ++i)
        dc.LineTo(points[static_cast<std::size_t>(i)].x, points[static_cast<std::size_t>(i)].y);
    if (head)
        dc.Polygon(triangle, 3);
    dc.Ellipse(x1 - 5, y1 - 5, x1 + 5, y1 + 5);
    dc.RestoreDC(saved);
}

void CArrowPainter::DrawHorizontalArrow(CDC& dc, int x1, int y1, int x2, int y2, COLORREF colour)
{
    // Each control point lies level with its own end, which makes the curve horizontal there: from
    // (0, 0) to (100, 40) they are (50, 0) and (50, 40).
    const int xm = x1 + (x2 - x1) / 2;
    DrawArrow(dc, x1, y1, x2, y2, xm, y1, xm, y2, colour);
}

void CArrowPainter::DrawVerticalArrow(CDC& dc, int x1, int y1, int x2, int y2, COLORREF colour)
{
    const int ym = y1 + (y2 - y1) / 2;
    DrawArrow(dc, x1, y1, x2, y2, x1, ym, x2, ym, colour);
}
