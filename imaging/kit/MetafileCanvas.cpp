/*
 * Draws vector shapes and bitmaps into a white 24-bit picture. Render creates the canvas, lets the
 * caller's function draw on it, and hands the picture over only if that succeeded within the work
 * limit. Shapes arrive in logical coordinates, pass through ToPixel, and end in FillPixels or
 * StrokePixels; bitmaps are sampled backwards, from each covered pixel to its source pixel. The
 * pixel loops add their cost to m_work, and passing m_workLimit sets m_overBudget, which is how
 * methods without a result report it to Render.
 */
#include "imaging/kit/MetafileCanvas.h"

#include "imaging/kit/CodecSupport.h"
#include "imaging/kit/MemoryBudget.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kEllipseSteps = 64;

// Rounds and clamps to a range that integer pixel loops can hold.
int ToInt(double v, int lo, int hi)
{
    // The negated test also catches NaN, which compares false with everything: it becomes lo and
    // never reaches the cast, where it would be undefined.
    if (!(v > lo))
        return lo;
    if (!(v < hi))
        return hi;
    // Floor rather than plain truncation keeps -0.3 at -1, off the picture, instead of moving it
    // into column 0.
    return static_cast<int>(std::floor(v));
}

// Narrows [t0, t1] to the part of the segment a-b inside the picture (with a pixel of margin).
// Returns false when nothing is inside.
bool ClipRange(CMetafileCanvas::Point a, CMetafileCanvas::Point b, int width, int height, double& t0, double& t1)
{
    const double d[2] = {b.x - a.x, b.y - a.y};
    const double p0[2] = {a.x, a.y};
    const double hi[2] = {width + 1.0, height + 1.0};
    for (int k = 0; k < 2; ++k) {
        // A segment parallel to this axis has no crossing to divide for: it lies wholly within the
        // limits or wholly outside.
        if (d[k] == 0) {
            if (p0[k] < -1.0 || p0[k] > hi[k])
                return false;
            continue;
        }
        // Where the line crosses the two limits, as fractions of the segment. From x = -51 to 149
        // over a width of 100, ta is 50 / 200 = 0.25 and tb is 152 / 200 = 0.76.
        double ta = (-1.0 - p0[k]) / d[k], tb = (hi[k] - p0[k]) / d[k];
        if (ta > tb)
            std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
    }
    // Each axis has only shrunk the range, so t0 past t1 means the two axes share no part of the
    // segment.
    return t0 <= t1;
}

bool ClipSegment(CMetafileCanvas::Point a, CMetafileCanvas::Point b, int width, int height)
{
    double t0 = 0.0, t1 = 1.0;
    return ClipRange(a, b, width, height, t0, t1);
}

// Pixels x0 to x1 - 1 of a 24-bit row: the first one set, then doubled by block copies.
void FillSpan(std::uint8_t* row, int x0, int x1, const std::uint8_t* rgb)
{
    if (x1 <= x0)
        return;
    std::uint8_t* d = row + static_cast<std::size_t>(x0) * 3;
    const std::size_t total = static_cast<std::size_t>(x1 - x0) * 3;
    std::memcpy(d, rgb, 3);
    // For 5 pixels (15 bytes) the filled part grows 3, 6, 12, 15. A copy is never longer than what
    // is already filled, so source and target do not overlap, as memcpy requires.
    for (std::size_t done = 3; done < total;) {
        const std::size_t n = std::min(done, total - done);
        std::memcpy(d + done, d, n);
        done += n;
    }
}

} // namespace

int CMetafileCanvas::CheckSize(std::int64_t width, std::int64_t height)
{
    if (const int err = kit::codec::CheckDimensions(width, height))
        return err;
    return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxPixels ? kKitErrTooLarge : kKitOk;
}

// Sets the size and depth only, without allocating pixels; the depth must match the one Create
// asks StartPicture for.
void CMetafileCanvas::Describe(int width, int height, KitPicture& out)
{
    out.width = width;
    out.height = height;
    out.bitsPerPixel = 24;
}

// Leaves `out` untouched on every failure, and an error from `play` takes precedence over an
// exceeded work limit.
int CMetafileCanvas::Render(int width, int height, const std::function<int(CMetafileCanvas&)>& play, KitPicture& out)
{
    CMetafileCanvas canvas;
    if (const int err = canvas.Create(width, height))
        return err;
    if (const int err = play(canvas))
        return err;
    if (canvas.m_overBudget)
        return kKitErrTooComplex;
    out = canvas.TakePicture();
    return kKitOk;
}

int CMetafileCanvas::Create(int width, int height)
{
    if (const int err = CheckSize(width, height))
        return err;
    if (const int err = kit::codec::StartPicture(m_picture, width, height, 24))
        return err;
    std::memset(m_picture.pixels.get(), 255, m_picture.BufferSize());
    m_state = State{};
    m_saved.clear();
    m_work = 0;
    // At 3 bytes a pixel this allows 8 units of work per pixel: 100 x 100 pixels are 30,000 bytes
    // and give 80,000 units, before the clamp.
    m_workLimit = std::clamp<std::uint64_t>(8 * m_picture.BufferSize() / 3, kMinWork, kMaxWork);
    m_overBudget = false;
    return kKitOk;
}

// Saves beyond 1024 levels are dropped silently, so a long run of them cannot grow the stack
// without end.
void CMetafileCanvas::Save()
{
    if (m_saved.size() < 1024)
        m_saved.push_back(m_state);
}

// A negative number counts back from the newest save, a positive one is a level counted from 1.
// With three saves, -1 picks index 2 and 1 picks index 0. Zero or a level that does not exist
// changes nothing.
void CMetafileCanvas::Restore(int relative)
{
    std::size_t level = 0;
    if (relative < 0) {
        // Widened before the sign change, because the lowest int has no positive counterpart.
        const std::size_t back = static_cast<std::size_t>(-static_cast<long long>(relative));
        if (back > m_saved.size())
            return;
        level = m_saved.size() - back;
    } else {
        level = static_cast<std::size_t>(relative) - 1;
        if (relative == 0 || level >= m_saved.size())
            return;
    }
    m_state = m_saved[level];
    // The restored level goes too, along with every later one, so the next -1 reaches the save
    // before it.
    m_saved.resize(level);
}

// Applies the world transform first, then the window to viewport scaling, then subtracts the
// picture's origin. With an identity transform and zero origins, a window extent of 200 and a
// viewport extent of 100 take x = 50 to 25. A window extent of 0 scales by 1 instead of dividing
// by zero.
CMetafileCanvas::Point CMetafileCanvas::ToPixel(Point p) const
{
    const Mapping& m = m_state.map;
    const double wx = p.x * m.m11 + p.y * m.m21 + m.dx;
    const double wy = p.x * m.m12 + p.y * m.m22 + m.dy;
    const double ex = m.windowExtX != 0 ? m.viewportExtX / m.windowExtX : 1.0;
    const double ey = m.windowExtY != 0 ? m.viewportExtY / m.windowExtY : 1.0;
    return {m.viewportOrgX + (wx - m.windowOrgX) * ex - m_originX, m.viewportOrgY + (wy - m.windowOrgY) * ey - m_originY};
}

// The length in pixels of one logical unit along x. Taking the difference of two mapped points
// cancels the origins. Under uneven scaling the x direction alone decides the pen's width.
double CMetafileCanvas::PixelScale() const
{
    const Point a = ToPixel({0, 0}), b = ToPixel({1, 0});
    return std::hypot(b.x - a.x, b.y - a.y);
}

// Callers rely on this bounds test: StrokePixels clamps coordinates to -1 or the picture's size to
// mean outside.
void CMetafileCanvas::Plot(int x, int y, const std::uint8_t* rgb)
{
    if (x < 0 || y < 0 || x >= m_picture.width || y >= m_picture.height)
        return;
    std::memcpy(m_picture.pixels.get() + (static_cast<std::size_t>(y) * m_picture.width + x) * 3, rgb, 3);
}

// Fills row by row: edges sorted by their top join the active list as the rows reach them, and the
// sorted crossings of each row bound the spans to paint. Points are in pixels, and each ring is
// closed from its last point to its first. `winding` chooses the nonzero rule, otherwise spans
// alternate.
void CMetafileCanvas::FillPixels(const std::vector<std::vector<Point>>& rings, bool winding, const std::uint8_t* rgb)
{
    // Edge table: a row is crossed by the edges whose span from top (included) to bottom
    // (excluded) holds the row's centre line. Edges enter in order of their top.
    struct Edge {
        double top, bottom, x, slope;
        int dir;
    };
    std::vector<Edge> edges;
    for (const auto& r : rings)
        for (std::size_t i = 0, n = r.size(); i < n; ++i) {
            const Point& a = r[i];
            const Point& b = r[(i + 1) % n];
            // Horizontal edges cross no centre line and would divide by zero in the slope. Edges
            // left or right of the picture must stay, since they still decide what is inside.
            if (!(a.y != b.y) || !(std::max(a.y, b.y) > 0.0) || !(std::min(a.y, b.y) < m_picture.height))
                continue;
            const Point& t = a.y < b.y ? a : b;
            edges.push_back({t.y, std::max(a.y, b.y), t.x, (b.x - a.x) / (b.y - a.y), b.y > a.y ? 1 : -1});
        }
    if (edges.empty())
        return;
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.top < b.top; });
    // The first row whose centre is not above the topmost edge: a top of 3.2 starts at row 3
    // (centre 3.5), 3.6 at row 4.
    const int y0 = ToInt(std::ceil(edges.front().top - 0.5), 0, m_picture.height);
    struct Cross {
        double x;
        int dir;
    };
    std::vector<Cross> xs;
    // Points into `edges`, which must not grow or be reordered from here on.
    std::vector<const Edge*> active;
    std::size_t next = 0;
    for (int y = y0; y < m_picture.height; ++y) {
        const double cy = y + 0.5;
        // Top included here and bottom excluded below make two edges that meet exactly on a centre
        // line count once. An edge lying between two centre lines enters and leaves in the same
        // pass.
        while (next < edges.size() && edges[next].top <= cy)
            active.push_back(&edges[next++]);
        std::erase_if(active, [cy](const Edge* e) { return e->bottom <= cy; });
        // An empty active list alone is not the end: another ring may start further down.
        if (active.empty() && next == edges.size())
            break;
        // The extra 1 charges for rows without edges too, so tall gaps are not free.
        m_work += active.size() + 1;
        if (m_work > m_workLimit) {
            m_overBudget = true;
            return;
        }
        xs.clear();
        for (const Edge* e : active)
            xs.push_back({e->x + (cy - e->top) * e->slope, e->dir});
        std::sort(xs.begin(), xs.end(), [](const Cross& a, const Cross& b) { return a.x < b.x; });
        int count = 0;
        std::uint8_t* row = m_picture.pixels.get() + static_cast<std::size_t>(y) * m_picture.width * 3;
        for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
            // For two nested rings of the same direction the winding count runs 1, 2, 1, 0 and
            // fills everything; the alternating count runs 1, 2, 3, 4 and leaves the inner ring as
            // a hole.
            count += winding ? xs[i].dir : 1;
            const bool inside = winding ? count != 0 : (count & 1);
            if (!inside)
                continue;
            // Pixels whose centre lies between the two crossings.
            const int x0 = ToInt(std::ceil(xs[i].x - 0.5), 0, m_picture.width);
            // The end is excluded: crossings at 2.3 and 5.5 fill pixels 2 to 4, and a neighbour
            // starting at 5.5 begins with pixel 5, so shapes sharing an edge neither overlap nor
            // leave a gap.
            const int x1 = ToInt(std::ceil(xs[i + 1].x - 0.5), 0, m_picture.width);
            FillSpan(row, x0, x1, rgb);
            m_work += static_cast<std::uint64_t>(std::max(0, x1 - x0));
        }
    }
}

// The points are already in pixels, while the pen's width is still logical and is scaled here.
// `closed` adds the segment from the last point back to the first.
void CMetafileCanvas::StrokePixels(const std::vector<Point>& px, bool closed)
{
    const Pen& pen = m_state.pen;
    if (!pen.visible || px.empty())
        return;
    const double width = pen.width * PixelScale();
    // The test for an empty list above keeps size() - 1 from wrapping round.
    const std::size_t segments = closed ? px.size() : px.size() - 1;
    if (width <= 1.5) {
        // Thin pen: one pixel a step along the longer axis, the last point left out as on Windows.
        for (std::size_t i = 0; i < segments; ++i) {
            const Point a = px[i], b = px[(i + 1) % px.size()];
            const double dx = b.x - a.x, dy = b.y - a.y;
            // A segment 10 across and 4 down takes 10 steps, moving 0.4 down at each, so the line
            // has no gaps.
            const double steps = std::ceil(std::max(std::fabs(dx), std::fabs(dy)));
            if (!(steps > 0) || !ClipSegment(a, b, m_picture.width, m_picture.height))
                continue;
            // Only the steps that fall inside the picture are walked.
            double t0 = 0.0, t1 = 1.0;
            ClipRange(a, b, m_picture.width, m_picture.height, t0, t1);
            // Rounded outwards so that no visible step is lost. With 200 steps and t0 = 0.25 the
            // walk starts at step 50, and only the steps walked are charged as work.
            const double s0 = std::floor(t0 * steps), s1 = std::min(std::ceil(t1 * steps), steps);
            m_work += static_cast<std::uint64_t>(s1 - s0) + 1;
            if (m_work > m_workLimit) {
                m_overBudget = true;
                return;
            }
            // Counted in double, since a segment reaching far outside the picture can have more
            // steps than an int holds.
            for (double s = s0; s < s1; s += 1.0) {
                const double t = s / steps;
                Plot(ToInt(a.x + dx * t, -1, m_picture.width), ToInt(a.y + dy * t, -1, m_picture.height), pen.rgb);
            }
        }
        return;
    }
    // Wide pen: each segment as a filled band, round joins as small discs.
    const double r = width / 2;
    for (std::size_t i = 0; i < segments; ++i) {
        const Point a = px[i], b = px[(i + 1) % px.size()];
        const double len = std::hypot(b.x - a.x, b.y - a.y);
        // A segment without length has no direction to build a band from; the disc at its point
        // still marks it.
        if (len > 0) {
            // The segment's normal, scaled to half the pen's width: a horizontal segment with a
            // pen 4 pixels wide gets a band reaching 2 pixels above and 2 below.
            const double nx = -(b.y - a.y) / len * r, ny = (b.x - a.x) / len * r;
            FillPixels({{{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}}}, true,
                       pen.rgb);
        }
    }
    // Every point gets a disc, including both ends of an open line, which therefore has round
    // ends.
    for (const Point& p : px) {
        std::vector<Point> disc(16);
        for (int k = 0; k < 16; ++k)
            disc[static_cast<std::size_t>(k)] = {p.x + r * std::cos(k * kPi / 8), p.y + r * std::sin(k * kPi / 8)};
        FillPixels({disc}, true, pen.rgb);
    }
}

// All rings go into a single fill, so an inner ring can cut a hole in an outer one. The outlines
// follow, one ring at a time, so that the fill does not cover them.
void CMetafileCanvas::Polygons(const std::vector<std::vector<Point>>& rings)
{
    std::vector<std::vector<Point>> px(rings.size());
    for (std::size_t i = 0; i < rings.size(); ++i)
        for (const Point& p : rings[i])
            px[i].push_back(ToPixel(p));
    if (m_state.brush.visible)
        FillPixels(px, m_state.winding, m_state.brush.rgb);
    for (const auto& r : px)
        StrokePixels(r, true);
}

void CMetafileCanvas::Polyline(const std::vector<Point>& points)
{
    std::vector<Point> px;
    for (const Point& p : points)
        px.push_back(ToPixel(p));
    StrokePixels(px, false);
}

void CMetafileCanvas::Rectangle(double l, double t, double r, double b)
{
    Polygons({{{l, t}, {r, t}, {r, b}, {l, b}}});
}

// Builds the ellipse as a polygon of kEllipseSteps corners in logical coordinates, so a rotated or
// skewed mapping turns it correctly. Corner 16 of 64 is a quarter turn, at (cx, cy + ry).
void CMetafileCanvas::Ellipse(double l, double t, double r, double b)
{
    std::vector<Point> ring(kEllipseSteps);
    const double cx = (l + r) / 2, cy = (t + b) / 2, rx = (r - l) / 2, ry = (b - t) / 2;
    for (int k = 0; k < kEllipseSteps; ++k)
        ring[static_cast<std::size_t>(k)] = {cx + rx * std::cos(2 * kPi * k / kEllipseSteps),
                                             cy + ry * std::sin(2 * kPi * k / kEllipseSteps)};
    Polygons({ring});
}

// The position moves even when the pen is invisible. It belongs to the saved state and stays
// logical, so a later change of mapping also moves where the next line starts.
void CMetafileCanvas::LineTo(Point to)
{
    Polyline({m_state.position, to});
    m_state.position = to;
}

// A given colour is painted whether or not the brush is visible; null means the brush's own
// colour. No outline is drawn.
void CMetafileCanvas::FillRect(double l, double t, double r, double b, const std::uint8_t* rgb)
{
    if (!rgb && !m_state.brush.visible)
        return;
    FillPixels({{ToPixel({l, t}), ToPixel({r, t}), ToPixel({r, b}), ToPixel({l, b})}}, false,
               rgb ? rgb : m_state.brush.rgb);
}

// Takes the nearest source pixel for each covered pixel. Only two opposite corners are mapped, so
// the target is always an upright rectangle; corners in reverse order mirror the picture.
void CMetafileCanvas::StretchPicture(const KitPicture& src, double x, double y, double w, double h, double sx,
                                     double sy, double sw, double sh)
{
    if (!src.pixels || sw == 0 || sh == 0)
        return;
    const Point a = ToPixel({x, y}), b = ToPixel({x + w, y + h});
    if (a.x == b.x || a.y == b.y)
        return;
    const int x0 = ToInt(std::ceil(std::min(a.x, b.x) - 0.5), 0, m_picture.width);
    const int x1 = ToInt(std::ceil(std::max(a.x, b.x) - 0.5), 0, m_picture.width);
    const int y0 = ToInt(std::ceil(std::min(a.y, b.y) - 0.5), 0, m_picture.height);
    const int y1 = ToInt(std::ceil(std::max(a.y, b.y) - 0.5), 0, m_picture.height);
    const std::size_t srcRow = src.RowBytes();
    std::vector<int> cols(static_cast<std::size_t>(std::max(0, x1 - x0)));
    for (int px = x0; px < x1; ++px) {
        // Sampled at the pixel's centre: 4 source columns drawn over 8 pixels from a.x = 0 give
        // pixel 5 the value 5.5 / 8 * 4 = 2.75, so column 2. Columns outside the source become -1
        // and leave the canvas as it was.
        const double u = sx + (px + 0.5 - a.x) / (b.x - a.x) * sw;
        cols[static_cast<std::size_t>(px - x0)] = u >= 0 && u < src.width ? static_cast<int>(u) : -1;
    }
    m_work += static_cast<std::uint64_t>(x1 - x0) * static_cast<std::uint64_t>(std::max(0, y1 - y0));
    if (m_work > m_workLimit) {
        m_overBudget = true;
        return;
    }
    for (int py = y0; py < y1; ++py) {
        const double v = sy + (py + 0.5 - a.y) / (b.y - a.y) * sh;
        if (!(v >= 0 && v < src.height))
            continue;
        const std::uint8_t* s = src.pixels.get() + static_cast<std::size_t>(v) * srcRow;
        std::uint8_t* d = m_picture.pixels.get() + static_cast<std::size_t>(py) * m_picture.width * 3;
        for (int px = x0; px < x1; ++px) {
            const int c = cols[static_cast<std::size_t>(px - x0)];
            if (c < 0)
                continue;
            std::uint8_t* o = d + static_cast<std::size_t>(px) * 3;
            const std::size_t sc = static_cast<std::size_t>(c);
            switch (src.bitsPerPixel) {
            case 1:
            case 8: {
                // The highest bit is the leftmost pixel: column 10 is in byte 1, shifted right by
                // 5.
                const unsigned idx = src.bitsPerPixel == 1 ? (s[sc >> 3] >> (7 - (sc & 7)) & 1) : s[sc];
                // An index past the palette's end draws a default entry instead of reading beyond
                // it.
                const KitPaletteEntry e = idx < src.palette.size() ? src.palette[idx] : KitPaletteEntry{};
                o[0] = e.red;
                o[1] = e.green;
                o[2] = e.blue;
                break;
            }
            case 24: std::memcpy(o, s + sc * 3, 3); break;
            case 32: std::memcpy(o, s + sc * 4, 3); break;
            default: break;
            }
        }
    }
}

// Paints a bitmap while it is being decoded, so no full decoded copy is held. The source rows and
// columns needed are worked out first, then each decoded row is copied to all the picture rows
// that show it. Returns the decoder's result or the error that stopped it earlier.
int CMetafileCanvas::DrawBitmap(const kit::dib::DibHeader& header, const std::uint8_t* bits, std::size_t size, double x,
                                double y, double w, double h, double sx, double sy, double sw, double sh)
{
    // A bitmap drawn nowhere is still checked: its stream read through, no column kept.
    const std::vector<int> none;
    if (sw == 0 || sh == 0)
        return kit::dib::DecodeRows(header, bits, size, {}, [](int, const std::uint8_t*) {}, &none);
    const Point a = ToPixel({x, y}), b = ToPixel({x + w, y + h});
    if (a.x == b.x || a.y == b.y)
        return kit::dib::DecodeRows(header, bits, size, {}, [](int, const std::uint8_t*) {}, &none);
    // The pixels the drawing samples, as StretchPicture samples a decoded bitmap: for each covered
    // column its source column, for each covered row its source row (top-down), or none.
    const double top = header.topDown ? sy : header.height - sy - sh;
    const int x0 = ToInt(std::ceil(std::min(a.x, b.x) - 0.5), 0, m_picture.width);
    const int x1 = ToInt(std::ceil(std::max(a.x, b.x) - 0.5), 0, m_picture.width);
    const int y0 = ToInt(std::ceil(std::min(a.y, b.y) - 0.5), 0, m_picture.height);
    const int y1 = ToInt(std::ceil(std::max(a.y, b.y) - 0.5), 0, m_picture.height);
    // Drawing costs the pixels covered; decoding each source row drawn costs its width, but a
    // run-length stream is read through whole instead, keeping only the columns drawn. All of it
    // is weighed before anything is decoded.
    struct Target {
        int source, row;
    };
    std::vector<Target> targets;
    std::vector<int> sourceRows;
    for (int py = y0; py < y1; ++py) {
        // `top` counts from the upper edge for either row order: in a bottom-up bitmap 100 high,
        // sy = 10 and sh = 20 give 70.
        const double v = top + (py + 0.5 - a.y) / (b.y - a.y) * sh;
        if (v >= 0 && v < header.height) {
            targets.push_back({static_cast<int>(v), py});
            // v moves one way as py grows, so repeats of a source row are neighbours and comparing
            // with the last one is enough.
            if (sourceRows.empty() || sourceRows.back() != targets.back().source)
                sourceRows.push_back(targets.back().source);
        }
    }
    const bool runLength = header.compression == 1 || header.compression == 2;
    // Covering 100 x 50 pixels from 20 source rows of 400 costs 5,000 + 8,000 = 13,000 units.
    m_work += static_cast<std::uint64_t>(x1 - x0) * static_cast<std::uint64_t>(std::max(0, y1 - y0)) +
              (runLength ? size : static_cast<std::uint64_t>(sourceRows.size()) * static_cast<std::uint64_t>(header.width));
    // Sets the flag as well as returning the error, so Render fails even if the caller's function
    // ignores the result.
    if (m_work > m_workLimit) {
        m_overBudget = true;
        return kKitErrTooComplex;
    }
    // One decoded row is all the bitmap holds (of a run-length stream, the columns drawn).
    const std::uint64_t rowBytes = kit::dib::DecodedRowBytes(header);
    // AvailableMemory can open several system files per call, so rows of up to 16 MiB are not
    // weighed.
    if (!runLength && rowBytes > (std::uint64_t(16) << 20) && !kit::FitsInMemory(rowBytes, 1, kit::AvailableMemory()))
        return kKitErrMemory;
    std::vector<int> cols(static_cast<std::size_t>(std::max(0, x1 - x0)));
    for (int px = x0; px < x1; ++px) {
        const double u = sx + (px + 0.5 - a.x) / (b.x - a.x) * sw;
        cols[static_cast<std::size_t>(px - x0)] = u >= 0 && u < header.width ? static_cast<int>(u) : -1;
    }
    // A run-length row comes with the columns drawn alone: each covered column reads its slot.
    std::vector<int> columns;
    if (runLength) {
        for (const int c : cols)
            if (c >= 0)
                columns.push_back(c);
        std::sort(columns.begin(), columns.end());
        columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
        // Turns source columns into slots of the shortened row: columns 5, 5, 9 and -1 leave
        // `columns` as 5, 9 and become 0, 0, 1 and -1.
        for (int& c : cols)
            if (c >= 0)
                c = static_cast<int>(std::lower_bound(columns.begin(), columns.end(), c) - columns.begin());
    }
    // The row callback finds its targets by binary search, which needs this order; a bitmap drawn
    // upside down lists them backwards.
    std::sort(targets.begin(), targets.end(), [](const Target& l, const Target& r) { return l.source < r.source; });
    const int depth = header.ResultDepth();
    const std::vector<KitPaletteEntry>& palette = header.palette;
    return kit::dib::DecodeRows(header, bits, size, sourceRows, [&](int source, const std::uint8_t* s) {
        const auto first = std::lower_bound(targets.begin(), targets.end(), source,
                                            [](const Target& t, int v) { return t.source < v; });
        // An enlarged bitmap shows one source row on several picture rows, and they are adjacent
        // after the sort.
        for (auto t = first; t != targets.end() && t->source == source; ++t) {
            std::uint8_t* d = m_picture.pixels.get() + static_cast<std::size_t>(t->row) * m_picture.width * 3;
            for (int px = x0; px < x1; ++px) {
                const int c = cols[static_cast<std::size_t>(px - x0)];
                if (c < 0)
                    continue;
                std::uint8_t* o = d + static_cast<std::size_t>(px) * 3;
                const std::size_t sc = static_cast<std::size_t>(c);
                if (depth <= 8) {
                    const unsigned idx = depth == 1 ? (s[sc >> 3] >> (7 - (sc & 7)) & 1) : s[sc];
                    const KitPaletteEntry e = idx < palette.size() ? palette[idx] : KitPaletteEntry{};
                    o[0] = e.red;
                    o[1] = e.green;
                    o[2] = e.blue;
                } else {
                    // The step is 3 bytes at depth 24 and 4 at depth 32, where the fourth byte is
                    // skipped.
                    std::memcpy(o, s + sc * static_cast<std::size_t>(depth / 8), 3);
                }
            }
        }
    }, runLength ? &columns : nullptr);
}
