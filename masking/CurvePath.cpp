/*
 * Keeps a list of points that describes an outline and turns it into hit tests, screen drawing and
 * mask coverage. TraceOutline is the shared centre: Draw sends its vertices to a device context,
 * while Rasterise fills them into a coverage bitmap that Combine merges into an alpha or grey
 * target. A closed path normally repeats its first point at the end, and code that walks the
 * corners has to leave that copy out. Point coordinates count y from the top, whereas the mask
 * targets are stored bottom-up.
 */
#include "masking/CurvePath.h"

#include "masking/PolygonFill.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// The comparisons are negated so that NaN fails the first one and yields the minimum. A plain cast
// of NaN or of a value outside the int range would be undefined.
int Trunc(double v)
{
    // Truncation toward zero, with values far outside the int range pinned to it.
    if (!(v > -2147483648.0))
        return std::numeric_limits<int>::min();
    if (!(v < 2147483647.0))
        return std::numeric_limits<int>::max();
    return static_cast<int>(v);
}
} // namespace

void CCurvePath::AddPoint(double x, double y)
{
    // Drops a point equal to the one before it, so no segment added here has zero length.
    if (!m_points.empty() && m_points.back().x == x && m_points.back().y == y)
        return;
    m_points.push_back({x, y});
}

int CCurvePath::RemoveLastPoint()
{
    if (!m_points.empty())
        m_points.pop_back();
    return GetPointCount();
}

void CCurvePath::RemoveAll() { m_points.clear(); }

int CCurvePath::Close()
{
    if (!m_points.empty()) {
        const Point first = m_points.front();
        // AddPoint ignores the copy when the last point already equals the first, so closing twice
        // does not lengthen the path.
        AddPoint(first.x, first.y);
        closed = 1;
    }
    return 0;
}

void CCurvePath::CopyFrom(const CCurvePath& other)
{
    // Copying onto itself would clear the very points about to be read.
    if (&other == this)
        return;
    closed = other.closed;
    curvature = other.curvature;
    m_points.clear();
    for (const Point& p : other.m_points)
        AddPoint(p.x, p.y);
}

void CCurvePath::MovePoint(int i, int x, int y)
{
    if (i < 0 || i >= GetPointCount())
        return;
    m_points[static_cast<std::size_t>(i)] = {double(x), double(y)};
    // The last point of a closed path is a copy of the first and has to move with it, or the
    // outline would open.
    if (closed && i == 0 && m_points.size() > 1)
        m_points.back() = m_points.front();
}

void CCurvePath::SetRectangleTo(double x, double y)
{
    if (m_points.empty())
        return;
    const Point p0 = m_points.front();
    // The corners run around the rectangle, which puts the dragged corner at index 2, opposite the
    // fixed one at 0. GetRectCorners relies on this order.
    m_points = {p0, {p0.x, y}, {x, y}, {x, p0.y}};
}

void CCurvePath::GetRectCorners(int& x0, int& y0, int& x1, int& y1) const
{
    // With fewer than three points the outputs keep the caller's values.
    if (m_points.size() < 3)
        return;
    x0 = Trunc(m_points[0].x);
    y0 = Trunc(m_points[0].y);
    x1 = Trunc(m_points[2].x);
    y1 = Trunc(m_points[2].y);
}

void CCurvePath::RemoveNearPoints(double d)
{
    if (m_points.size() < 3)
        return;
    // The first point is never removed. Points at x = 0, 1, 2, 3 on one row with d = 2.5 end as 0
    // and 2: 1 is erased, 2 slides into its place unchecked, and 3 is then measured against 2.
    for (std::size_t i = 1; i < m_points.size(); ++i) {
        const Point& prev = m_points[i - 1];
        const Point& cur = m_points[i];
        if (prev.x - d < cur.x && cur.x < prev.x + d && prev.y - d < cur.y && cur.y < prev.y + d)
            m_points.erase(m_points.begin() + static_cast<std::ptrdiff_t>(i));
        // The point that slid into place i is not compared in this pass.
    }
}

int CCurvePath::HitRadius(double zoom)
{
    // A zoom that is not positive would divide by zero: such a view shows nothing to hit closely.
    if (!(zoom > 0.0))
        return 3;
    // Converts 8 screen pixels to image units, with a minimum of 3: zoom 0.5 gives 16, while zoom
    // 4 gives 2 and is raised to 3.
    const int r = Trunc(8.0 / zoom);
    return r < 3 ? 3 : r;
}

int CCurvePath::IsNearFirstPoint(int x, int y, double zoom) const
{
    if (m_points.empty())
        return 0;
    const int r = HitRadius(zoom);
    const Point& f = m_points.front();
    return (f.x - r < x && x < f.x + r && f.y - r < y && y < f.y + r) ? 1 : 0;
}

int CCurvePath::HitTestPoint(int x, int y, double zoom) const
{
    const int r = HitRadius(zoom);
    const int n = MarkerCount();
    int best = -1;
    long long bestDist = 0;
    for (int i = 0; i < n; ++i) {
        const int px = Trunc(m_points[static_cast<std::size_t>(i)].x);
        const int py = Trunc(m_points[static_cast<std::size_t>(i)].y);
        if (!(px - r < x && x < px + r && py - r < y && y < py + r))
            continue;
        const long long dx = x - px, dy = y - py;
        const long long dist = dx * dx + dy * dy;
        // The strict comparison lets the lower index win a tie; -1 comes back when no point is
        // within reach.
        if (best < 0 || dist < bestDist) {
            best = i;
            bestDist = dist;
        }
    }
    return best;
}

int CCurvePath::GetFirstPointScreen(int& x, int& y, int offsetX, int offsetY, double zoom) const
{
    if (m_points.empty())
        return 0;
    x = Trunc(zoom * m_points.front().x + offsetX);
    y = Trunc(zoom * m_points.front().y + offsetY);
    return 1;
}

int CCurvePath::IsClockwise() const
{
    if (m_points.size() < 3)
        return 0;
    // Leaves out the repeated first point. The modulo below then joins the ends, so an open path
    // is judged as if it were closed.
    const std::size_t n = m_points.size() - (closed ? 1 : 0);
    double sum = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        const Point& p = m_points[k];
        const Point& q = m_points[(k + 1) % n];
        const Point& r = m_points[(k + 2) % n];
        // Adds the cross product of each pair of successive edges; with y pointing down, a right
        // turn is positive. The square (0,0), (10,0), (10,10), (0,10) gives 4 × 100 and counts as
        // clockwise.
        sum += (q.x - p.x) * (r.y - q.y) - (q.y - p.y) * (r.x - q.x);
    }
    return sum > 0.0 ? 1 : 0;
}

std::vector<CCurvePath::Figure> CCurvePath::TraceOutline(int ox, int oy, double sx, double sy, int straight) const
{
    std::vector<Figure> figures;
    if (m_points.empty())
        return figures;
    const int count = GetPointCount();
    Figure fig;
    // Gives the figure a first vertex even when the path is a single point; Draw reads vertices[0]
    // without a check.
    fig.vertices.push_back({Trunc(sx * m_points[0].x + ox), Trunc(sy * m_points[0].y + oy)});

    if (straight) {
        // A move to the rounded first point, then lines to the rounded positions of the others.
        fig.vertices.back() = {Trunc(sx * m_points[0].x + ox + 0.5), Trunc(sy * m_points[0].y + oy + 0.5)};
        for (int i = 1; i < count; ++i) {
            const Point& p = m_points[static_cast<std::size_t>(i)];
            fig.vertices.push_back({Trunc(sx * p.x + ox + 0.5), Trunc(sy * p.y + oy + 0.5)});
        }
        figures.push_back(std::move(fig));
        return figures;
    }

    // Sets the tension of the cardinal spline below: curvature 0 gives s = 0.5, the Catmull-Rom
    // curve. Curvature 1 gives s = 0, which cancels the outer two weights and leaves straight
    // segments.
    const double s = (1.0 - curvature) / 2.0;
    auto map = [&](const Point& p) {
        return Point{static_cast<float>(sx * p.x + ox), static_cast<float>(sy * p.y + oy)};
    };
    auto toInt = [](double v, int offset, double scale) {
        int i = Trunc(v);
        if (i <= offset)
            i = Trunc(v + 0.5);
        if (i >= offset + scale)
            i = Trunc(v - 0.5);
        return i;
    };
    for (int i = 0; i + 1 < count; ++i) {
        const Point& a = m_points[static_cast<std::size_t>(i)];
        const Point& b = m_points[static_cast<std::size_t>(i + 1)];
        Point p0, p3;
        // The spline needs a point on either side of the segment from a to b. In a closed path the
        // last entry repeats the first, so the point before index 0 is count - 2 and the one after
        // the end is index 1. An open path doubles its end point instead.
        if (i > 0)
            p0 = m_points[static_cast<std::size_t>(i - 1)];
        else if (closed && count >= 2)
            p0 = m_points[static_cast<std::size_t>(count - 2)];
        else
            p0 = a;
        if (i + 2 < count)
            p3 = m_points[static_cast<std::size_t>(i + 2)];
        else if (closed && count > 1)
            p3 = m_points[1];
        else
            p3 = b;
        const Point P0 = map(p0), P1 = map(a), P2 = map(b), P3 = map(p3);
        if (i == 0)
            fig.vertices.back() = {Trunc(P1.x), Trunc(P1.y)};
        const double step = 1.0 / 99.0;
        // Starts one step in because the segment's start is already covered by the preceding
        // vertex.
        for (double t = step; t <= 1.0; t += step) {
            const double t2 = t * t, t3 = t2 * t;
            // The four weights add up to 1 for any t. At t = 0 only c1 remains and at t = 1 only
            // c2, so the curve passes through the path's own points.
            const double c0 = -s * t3 + 2 * s * t2 - s * t;
            const double c1 = (2 - s) * t3 + (s - 3) * t2 + 1;
            const double c2 = (s - 2) * t3 + (3 - 2 * s) * t2 + s * t;
            const double c3 = s * t3 - s * t2;
            const double X = P0.x * c0 + P1.x * c1 + P2.x * c2 + P3.x * c3;
            const double Y = P0.y * c0 + P1.y * c1 + P2.y * c2 + P3.y * c3;
            fig.vertices.push_back({toInt(X, ox, sx), toInt(Y, oy, sy)});
        }
    }
    figures.push_back(std::move(fig));
    return figures;
}

std::vector<std::uint8_t> CCurvePath::Rasterise(int width, int height, double sigma, int straight) const
{
    std::vector<std::uint8_t> cover(static_cast<std::size_t>(width) * height, 0);
    // Traced at scale 1 without offset, so the vertices are image pixels.
    PolygonFill::FillEvenOdd(TraceOutline(0, 0, 1.0, 1.0, straight), cover.data(), width, height, 255);
    if (sigma > 0.0)
        PolygonFill::Feather(cover.data(), width, height, sigma);
    return cover;
}

template <int Stride, int Offset>
void CCurvePath::Combine(std::uint8_t* pixels, int width, int height, double sigma, int subtract, int outside,
                         int straight) const
{
    // Stride is the distance in bytes between pixels and Offset the byte to change within each, so
    // the other channels of a 32-bit target stay as they are.
    if (!pixels || width < 1 || height < 1)
        return;
    const std::vector<std::uint8_t> cover = Rasterise(width, height, sigma, straight);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* g = cover.data() + static_cast<std::size_t>(y) * width;
        // Coverage rows are top-down; the target's rows are bottom-up.
        std::uint8_t* a = pixels + static_cast<std::size_t>(height - 1 - y) * width * Stride + Offset;
        for (int x = 0; x < width; ++x, a += Stride) {
            const int v = *a, c = g[x];
            int r;
            // Outside mode uses 255 - c as the coverage. For v = 100 and c = 200, adding gives
            // 300, clamped to 255, and subtracting gives -100, clamped to 0; outside, they give
            // 155 and 45.
            if (!outside)
                r = subtract ? v - c : v + c;
            else
                r = subtract ? v + c - 255 : v + 255 - c;
            *a = static_cast<std::uint8_t>(r < 0 ? 0 : (r > 255 ? 255 : r));
        }
    }
}

void CCurvePath::FillIntoAlpha(std::uint8_t* pixels, int width, int height, double sigma, int subtract,
                               int outside, int straight) const
{
    Combine<4, 3>(pixels, width, height, sigma, subtract, outside, straight);
}

void CCurvePath::FillIntoGray(std::uint8_t* pixels, int width, int height, double sigma, int subtract,
                              int outside, int straight) const
{
    Combine<1, 0>(pixels, width, height, sigma, subtract, outside, straight);
}

#include "platform/base/DC.h"

void CCurvePath::Draw(CDC& dc, int ox, int oy, double sx, double sy, int drawPoints, int straight) const
{
    if (m_points.empty())
        return;
    const std::size_t markers = static_cast<std::size_t>(MarkerCount());
    if (drawPoints) {
        for (std::size_t i = 0; i < markers; ++i) {
            const float X = static_cast<float>(sx * m_points[i].x + ox);
            const float Y = static_cast<float>(sy * m_points[i].y + oy);
            dc.Ellipse(Trunc(X - 4), Trunc(Y - 4), Trunc(X + 4), Trunc(Y + 4));
            if (i == 0)
                dc.MoveTo(Trunc(X), Trunc(Y));
        }
    }
    // No pen or brush is selected in this method, so the outline and markers take whatever the
    // caller has set in the context.
    dc.MoveTo(Trunc(sx * m_points[0].x + ox), Trunc(sy * m_points[0].y + oy));
    for (const Figure& fig : TraceOutline(ox, oy, sx, sy, straight)) {
        dc.MoveTo(fig.vertices[0].x, fig.vertices[0].y);
        for (std::size_t i = 1; i < fig.vertices.size(); ++i)
            dc.LineTo(fig.vertices[i].x, fig.vertices[i].y);
    }
}

void CCurvePath::DrawPoints(CDC& dc, int ox, int oy, double zoom, int highlighted, CRect& extent) const
{
    const int n = MarkerCount();
    if (n <= 0)
        return;
    const int saved = dc.SaveDC();
    dc.SelectPen(PS_SOLID, 1, RGB(0, 0, 0));
    dc.SelectSolidBrush(RGB(255, 255, 255));
    // Starts inside out so that the first marker sets all four sides.
    CRect box(std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), std::numeric_limits<int>::min(),
              std::numeric_limits<int>::min());
    for (int i = 0; i < n; ++i) {
        const int cx = Trunc(zoom * m_points[static_cast<std::size_t>(i)].x + ox);
        const int cy = Trunc(zoom * m_points[static_cast<std::size_t>(i)].y + oy);
        const int r = i == highlighted ? 5 : 4;
        dc.Ellipse(cx - r, cy - r, cx + r, cy + r);
        // The box covers the marker centres only. A caller that repaints from `extent` has to
        // widen it by the radius, up to 5. Without markers the early return leaves `extent`
        // unchanged.
        box.left = std::min(box.left, cx);
        box.top = std::min(box.top, cy);
        box.right = std::max(box.right, cx);
        box.bottom = std::max(box.bottom, cy);
    }
    dc.RestoreDC(saved);
    extent = box;
}

void CCurvePath::DrawDirectionArrows(CDC& dc, int ox, int oy, double zoom, int colourFlag, int sideFlag,
                                     int arrowLength, int everyOther) const
{
    // A closed triangle has four entries, counting the repeated first point.
    if (m_points.size() < 4)
        return;
    // Makes the side independent of the direction in which the path was drawn: 0 points the arrows
    // outwards and nonzero inwards.
    if (!IsClockwise())
        sideFlag = !sideFlag;
    const int saved = dc.SaveDC();
    dc.SelectPen(PS_SOLID, 1, colourFlag ? RGB(15, 60, 115) : RGB(128, 0, 0));
    const int n = GetPointCount() - (closed ? 1 : 0);
    auto screen = [&](int j) {
        const Point& p = m_points[static_cast<std::size_t>(j)];
        return CPoint(Trunc(zoom * p.x + ox), Trunc(zoom * p.y + oy));
    };
    const double halfPi = 1.57079632679;
    int toggle = 1;
    for (int j = 0; j < n; ++j) {
        // The ends of an open path lack a neighbour on one side, so they have no direction to
        // derive an arrow from.
        if (!closed && (j == 0 || j == n - 1))
            continue;
        // Flipped before the test, so the first candidate is skipped and the second drawn. Paths
        // of more than 50 points are thinned this way even without everyOther.
        if (n > 50 || everyOther)
            toggle = !toggle;
        if (!toggle)
            continue;
        const CPoint V = screen(j);
        const CPoint A = screen(j == 0 ? n - 1 : j - 1);
        const CPoint B = screen(j + 1 < n ? j + 1 : 0);
        // Turns the line between the two neighbours by a quarter. On a clockwise square at V =
        // (10,0), with A = (0,0) and B = (10,10), the angle is -135 degrees; adding 90 gives -45,
        // which points up and to the right, away from the square.
        const double a = std::atan2(double(A.y - B.y), double(A.x - B.x)) + (sideFlag ? -halfPi : halfPi);
        const double ux = std::cos(a), uy = std::sin(a);
        const CPoint T(Trunc(V.x + arrowLength * ux), Trunc(V.y + arrowLength * uy));
        dc.MoveTo(Trunc(V.x + 10 * ux), Trunc(V.y + 10 * uy));
        dc.LineTo(T.x, T.y);
        dc.MoveTo(T.x, T.y);
        // The two strokes of the arrowhead run 6 pixels back along the shaft and 3 to either side;
        // the 0.5 is for rounding.
        dc.LineTo(Trunc(T.x - 6 * ux + 3 * uy + 0.5), Trunc(T.y - 6 * uy - 3 * ux + 0.5));
        dc.MoveTo(T.x, T.y);
        dc.LineTo(Trunc(T.x - 6 * ux - 3 * uy + 0.5), Trunc(T.y - 6 * uy + 3 * ux + 0.5));
    }
    dc.RestoreDC(saved);
}
