/*
 * Smears a mask by pulling each pixel's alpha from another place in a saved copy. A drag runs
 * BeginStroke, which saves the alpha, then ContinueStroke, which cuts the line into short steps,
 * and ResetField at the release. Each WarpStep composes its push with the displacement field
 * inside one disc, rewrites the alpha there from the saved copy and has RefreshDisplay redraw the
 * same rectangle. Field, saved alpha and image must agree in size, as they share one pixel index;
 * WarpStep checks this before it writes.
 */
#include "masking/MaskPushPull.h"

#include "imaging/Dib32.h"
#include "masking/MaskPlanes.h"
#include "platform/base/MemoryException.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

namespace {

// Stroke positions are held within this distance of the origin, far beyond any real pointer
// position, so that the segment arithmetic stays well inside the int range.
constexpr int kCoordLimit = 1 << 20;

// Cells start as zero because of the trailing (), which for the field means that each pixel takes
// its own value. A failed allocation comes back as null from the nothrow form and leaves here as
// CMemoryException.
std::unique_ptr<brush::Cell[]> AllocCells(std::size_t count)
{
    std::unique_ptr<brush::Cell[]> cells(new (std::nothrow) brush::Cell[count]());
    if (!cells)
        throw CMemoryException();
    return cells;
}

int ClampCoord(int v) { return std::clamp(v, -kCoordLimit, kCoordLimit); }

} // namespace

CMaskPushPull::CMaskPushPull() { brush::FillFalloff(m_falloff); }

CMaskPushPull::~CMaskPushPull() { Release(); }

void CMaskPushPull::Attach(CDib32* image, CDib32* display, int blueTint)
{
    // Releasing first means that an unusable image leaves no field behind, and without a field
    // BeginStroke and ContinueStroke return at once.
    Release();
    if (!image || !image->IsValid())
        return;
    m_image = image;
    m_display = display;
    m_blueTint = blueTint;
    m_savedAlpha.FromAlpha(image->GetBits(), image->GetWidth(), image->GetHeight());
    AllocateField(image->GetWidth(), image->GetHeight());
    m_scratch = AllocCells(static_cast<std::size_t>(brush::kScratchSide) * brush::kScratchSide);
}

void CMaskPushPull::AllocateField(int width, int height)
{
    // The old field and its size go before the new allocation, so a throw leaves a null field of
    // size 0 x 0 and not a size that no longer fits the memory.
    m_field.reset();
    m_fieldWidth = m_fieldHeight = 0;
    if (width <= 0 || height <= 0)
        return;
    m_field = AllocCells(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    m_fieldWidth = width;
    m_fieldHeight = height;
}

void CMaskPushPull::SetSize(int size)
{
    // Going back to the set strength first undoes the small-brush override: with 0.6 set, size 3
    // pushes with 0.9 and a later size 10 with 0.6 again.
    m_strengthInUse = m_strengthSet;
    m_size = std::clamp(size, 2, brush::kMaxRadius);
    if (m_size < 4)
        m_strengthInUse = 0.9;
}

void CMaskPushPull::SetStrength(double strength)
{
    if (!std::isfinite(strength))
        return;
    // The value is remembered even while a small brush overrides it, so that SetSize can bring it
    // back.
    m_strengthSet = m_strengthInUse = strength;
    if (m_size < 4)
        m_strengthInUse = 0.9;
}

void CMaskPushPull::BeginStroke(int x, int y, CDib32* image, const CMaskPlanes* planes)
{
    if (!m_field)
        return;
    if (image && image->IsValid()) {
        m_image = image;
        // The field is not zeroed here when the size is unchanged, so ResetField must have run
        // since the last drag; otherwise the old displacements would be applied a second time to
        // alpha that already contains them.
        m_savedAlpha.FromAlpha(image->GetBits(), image->GetWidth(), image->GetHeight());
        // The field covers the edited image pixel for pixel.
        if (image->GetWidth() != m_fieldWidth || image->GetHeight() != m_fieldHeight)
            AllocateField(image->GetWidth(), image->GetHeight());
        m_planes = planes;
    }
    m_startX = ClampCoord(x);
    // Flips y to memory rows, after any reallocation because the height may have changed: in a
    // field 100 rows high, y = 0 becomes row 99.
    m_startY = m_fieldHeight - ClampCoord(y) - 1;
}

void CMaskPushPull::ContinueStroke(int x, int y)
{
    if (!m_field)
        return;
    // The start point stays at the press and is not moved on, so each call pushes along the whole
    // line from there, on top of what the field already holds.
    StrokeSegment(ClampCoord(x), m_fieldHeight - ClampCoord(y) - 1, m_startX, m_startY);
}

void CMaskPushPull::EndStroke(int, int) {}

void CMaskPushPull::ResetField()
{
    if (!m_field)
        return;
    // The field's memory is kept for the next drag. With the saved alpha gone, strokes have
    // nothing to sample until a BeginStroke with an image saves it again.
    std::fill_n(m_field.get(), static_cast<std::size_t>(m_fieldWidth) * m_fieldHeight, brush::Cell{0.0f, 0.0f});
    m_savedAlpha.Free();
}

void CMaskPushPull::Release()
{
    m_field.reset();
    m_fieldWidth = m_fieldHeight = 0;
    m_scratch.reset();
    m_savedAlpha.Free();
    m_planes = nullptr;
}

bool CMaskPushPull::ImageMatchesField() const
{
    return m_field && m_scratch && m_image && m_image->IsValid() && m_image->GetWidth() == m_fieldWidth &&
           m_image->GetHeight() == m_fieldHeight && m_savedAlpha.GetWidth() == m_fieldWidth &&
           m_savedAlpha.GetHeight() == m_fieldHeight;
}

int CMaskPushPull::StrokeSegment(int x1, int y1, int x0, int y0)
{
    if (!m_savedAlpha.IsValid())
        return 0;
    const double dx = static_cast<double>(x1) - x0, dy = static_cast<double>(y1) - y0;
    const double length = std::sqrt(dx * dx + dy * dy);
    // Steps of at most half the radius.
    const std::int64_t n = 1 + static_cast<std::int64_t>(2.0 * length / m_size);
    const double stepX = dx / n, stepY = dy / n;
    double px = x0 + stepX, py = y0 + stepY;
    // The vector is the negative of the motion: a cell tells where its pixel takes its value
    // from, so content moves forward along the drag.
    for (std::int64_t i = 0; i < n; ++i) {
        WarpStep(static_cast<int>(px), static_cast<int>(py), -stepX, -stepY);
        px += stepX;
        py += stepY;
    }
    return static_cast<int>(n);
}

void CMaskPushPull::WarpStep(int cx, int cy, double vx, double vy)
{
    // The workspace may have replaced the image since the press.
    if (!ImageMatchesField())
        return;
    const int w = m_fieldWidth, h = m_fieldHeight, r = m_size;
    const brush::Disc disc = brush::ClipDisc(cx, cy, r, w, h);
    if (disc.Empty())
        return; // the disc misses the image
    const auto [xLow, xHigh, yLow, yHigh] = disc;
    const double edge = 0.2 * r;
    const int side = 2 * r + 1;
    brush::Cell* field = m_field.get();
    brush::Cell* scratch = m_scratch.get();
    std::uint8_t* pixels = m_image->GetBits();

    for (int dy = yLow; dy <= yHigh; ++dy) {
        const int y = cy + dy;
        for (int dx = xLow; dx <= xHigh; ++dx) {
            const std::int64_t k = brush::FalloffIndex(dx, dy, r);
            if (k >= brush::kFalloffEntries)
                continue;
            const int x = cx + dx;
            const double f = m_falloff[k] * m_strengthInUse;
            // Displacement fades to nothing at the image border.
            const double damp = brush::BorderDamping(x, y, w, h, edge);
            const double ax = damp * f * vx, ay = damp * f * vy;
            double sx, sy;
            // Composes the new push with the old ones: the pixel looks up where the place it pulls
            // from was itself pulled from. With a push of -8 and an old displacement of -5 found
            // at x - 8, the sum is -13, so the alpha comes from 13 pixels to the left in the saved
            // copy.
            brush::SampleCells(field, w, h, x + ax, y + ay, sx, sy);
            double qx = sx + ax, qy = sy + ay;
            brush::KeepInside(x, y, w, h, qx, qy);
            // The scratch square is packed to the current radius with the disc's centre in its
            // middle: for r = 30 a row has 61 cells and the centre is cell 30 * 61 + 30 = 1860.
            brush::Cell& cell = scratch[static_cast<std::size_t>(r + dy) * side + r + dx];
            cell = {brush::ClampToFloat(qx), brush::ClampToFloat(qy)};
            pixels[(static_cast<std::size_t>(y) * w + x) * 4 + 3] =
                static_cast<std::uint8_t>(SampleSavedAlpha(x + double(cell.dx), y + double(cell.dy)));
        }
    }
    // The new displacements replace the old only after the whole disc has read the old ones.
    brush::CommitDisc(scratch, cx, cy, r, disc, field, w);
    RefreshDisplay(std::max(cx + xLow, 0), std::max(cy + yLow, 0), std::min(cx + xHigh + 1, w),
                   std::min(cy + yHigh + 1, h));
}

void CMaskPushPull::SampleField(double x, double y, double& dx, double& dy) const
{
    brush::SampleCells(m_field.get(), m_fieldWidth, m_fieldHeight, x, y, dx, dy);
}

int CMaskPushPull::SampleSavedAlpha(double x, double y) const
{
    const int w = m_savedAlpha.GetWidth(), h = m_savedAlpha.GetHeight();
    if (!m_savedAlpha.IsValid())
        return 0;
    // Positions come from displacements that point inside the image; the clamp only keeps a
    // stray value from reaching outside the plane.
    x = std::isnan(x) ? 0.0 : std::clamp(x, -1.0, double(w));
    y = std::isnan(y) ? 0.0 : std::clamp(y, -1.0, double(h));
    const int ix = static_cast<int>(x), iy = static_cast<int>(y);
    const double fx = x - ix, fy = y - iy;
    const std::uint8_t* plane = m_savedAlpha.GetBits();
    auto at = [&](int px, int py) {
        // Neighbours outside the plane repeat the edge pixel, so ix + 1 and iy + 1 may run past
        // the last column or row.
        return double(plane[static_cast<std::size_t>(std::clamp(py, 0, h - 1)) * w + std::clamp(px, 0, w - 1)]);
    };
    // Bilinear mix of the four neighbours: halfway between a column of 0 and one of 255 both rows
    // give 127.5, and the cast returns 127.
    const double a = at(ix, iy), b = at(ix + 1, iy), c = at(ix, iy + 1), d = at(ix + 1, iy + 1);
    const double top = a + (b - a) * fx;
    const double bottom = c + (d - c) * fx;
    return std::clamp(static_cast<int>(top + (bottom - top) * fy), 0, 255);
}

void CMaskPushPull::FetchPlanes(const CGrayBuffer*& limit, const CGrayBuffer*& kept) const
{
    // Both planes come out or neither, so a caller that finds the limit set may read the kept mask
    // too. The sizes must match because both are read with the image's pixel index.
    limit = kept = nullptr;
    if (!m_planes || !m_image)
        return;
    const CGrayBuffer* l = m_planes->GetLimitPlane();
    const CGrayBuffer* k = m_planes->GetKeptMask();
    const int w = m_image->GetWidth(), h = m_image->GetHeight();
    if (l && k && l->IsValid() && k->IsValid() && l->GetWidth() == w && l->GetHeight() == h &&
        k->GetWidth() == w && k->GetHeight() == h) {
        limit = l;
        kept = k;
    }
}

// Besides drawing, this writes the kept mask back into the image's own alpha where the limit is 0.
// WarpStep recomputes alpha without looking at the limit, so its refresh has to come after its
// writes and cover the same pixels.
void CMaskPushPull::RefreshDisplay(int left, int top, int right, int bottom)
{
    if (!m_display || !m_image || !m_image->IsValid())
        return;
    const int w = m_image->GetWidth(), h = m_image->GetHeight();
    if (m_display->GetWidth() != w || m_display->GetHeight() != h)
        m_display->Create(w, h);
    if (!m_display->IsValid())
        return;
    if (left == 0 && top == 0 && right == 0 && bottom == 0) {
        right = w;
        bottom = h;
    }
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, w);
    bottom = std::min(bottom, h);

    // Asked afresh at every refresh: the workspace may have dropped or replaced the planes.
    const CGrayBuffer *limit, *kept;
    FetchPlanes(limit, kept);
    const int tintBlue = m_blueTint ? 255 : 0, tintRed = m_blueTint ? 0 : 255;
    std::uint8_t* src = m_image->GetBits();
    std::uint8_t* dst = m_display->GetBits();
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            std::uint8_t* s = src + i * 4;
            // The mask outside the selection cannot change.
            if (limit && limit->GetBits()[i] == 0)
                s[3] = kept->GetBits()[i];
            // Half the alpha is the tint's weight; weight and keep add up to 256, so the sums stay
            // within 255 * 256 before the shift. For alpha 255 the weight is 127 and keep is 129:
            // under a red tint, colour bytes of 200 become 227 in red and 100 in green and blue.
            const int weight = s[3] >> 1, keep = 256 - weight;
            std::uint8_t* d = dst + i * 4;
            d[0] = static_cast<std::uint8_t>((s[0] * keep + weight * tintBlue) >> 8);
            d[1] = static_cast<std::uint8_t>((s[1] * keep) >> 8);
            d[2] = static_cast<std::uint8_t>((s[2] * keep + weight * tintRed) >> 8);
        }
    }
}
