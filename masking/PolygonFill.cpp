#include "masking/PolygonFill.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace PolygonFill {

namespace {
struct Edge {
    double x0, y0; // lower end point
    double dxdy;   // change of x per row
    int lastRow;   // last row whose centre the edge crosses
    // x where the edge crosses the centre line of row y, computed afresh so no error accumulates.
    double XAt(int y) const { return x0 + (y + 0.5 - y0) * dxdy; }
};
} // namespace

void FillEvenOdd(const std::vector<CCurvePath::Figure>& figures, std::uint8_t* plane, int width, int height,
                 std::uint8_t value)
{
    if (!plane || width < 1 || height < 1)
        return;
    // Edges bucketed by the first row whose centre (y + 0.5) they cross: y0 <= y + 0.5 < y1.
    std::vector<std::vector<Edge>> starts(static_cast<std::size_t>(height));
    for (const auto& fig : figures) {
        const auto& v = fig.vertices;
        for (std::size_t i = 0; i < v.size(); ++i) {
            const CPoint a = v[i];
            const CPoint b = v[(i + 1) % v.size()];
            if (a.y == b.y)
                continue;
            const CPoint lo = a.y < b.y ? a : b;
            const CPoint hi = a.y < b.y ? b : a;
            int first = static_cast<int>(std::ceil(lo.y - 0.5));
            const int last = static_cast<int>(std::ceil(hi.y - 0.5)) - 1;
            if (last < 0 || first >= height || last < first)
                continue;
            const double dxdy = double(hi.x - lo.x) / double(hi.y - lo.y);
            if (first < 0)
                first = 0;
            starts[static_cast<std::size_t>(first)].push_back(
                {double(lo.x), double(lo.y), dxdy, std::min(last, height - 1)});
        }
    }
    std::vector<Edge> active;
    std::vector<double> xs;
    for (int y = 0; y < height; ++y) {
        for (const Edge& e : starts[static_cast<std::size_t>(y)])
            active.push_back(e);
        if (active.empty())
            continue;
        xs.clear();
        for (const Edge& e : active)
            xs.push_back(e.XAt(y));
        std::sort(xs.begin(), xs.end());
        std::uint8_t* row = plane + static_cast<std::size_t>(y) * width;
        for (std::size_t k = 0; k + 1 < xs.size(); k += 2) {
            // Pixels whose centre x + 0.5 lies in [xs[k], xs[k + 1]).
            const double a = std::ceil(xs[k] - 0.5), b = std::ceil(xs[k + 1] - 0.5);
            const int x0 = static_cast<int>(std::max(0.0, a));
            const int x1 = static_cast<int>(std::min(double(width), b));
            if (x1 > x0)
                std::memset(row + x0, value, static_cast<std::size_t>(x1 - x0));
        }
        // Drop the edges that end on this row.
        std::size_t keep = 0;
        for (const Edge& e : active)
            if (e.lastRow > y)
                active[keep++] = e;
        active.resize(keep);
    }
}

} // namespace PolygonFill

#include "imaging/BlurFilter.h"

namespace PolygonFill {

void Feather(std::uint8_t* plane, int width, int height, double sigma)
{
    // The blur of one plane gives the same bytes as each channel of the interleaved blur of a
    // grey picture, at a third of the work.
    CBlurFilter blur;
    blur.GaussianBlur(plane, width, height, sigma);
}

} // namespace PolygonFill
