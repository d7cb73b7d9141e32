/*
 * Warps a picture through a field of cells, each telling how far from its own pixel the colour is
 * fetched. Mouse handlers turn window positions into cell positions, the tools rewrite the cells
 * under the brush disc, and the touched pixels are drawn again from m_source into m_display;
 * strokes leave m_source itself unchanged, so repeated warping does not blur it. A source must be
 * set first, since that allocates the cells and the scratch disc. A freeze mask of the picture's
 * size shields cells from the brush. Zoom changes set m_zoom, then recompute the offsets and the
 * scroll bars from it.
 */
#include "masking/LiquifyModel.h"

#include "platform/base/MemoryException.h"
#include "platform/base/WinDefs.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Conversion to int by truncation toward zero, held to the int range (NaN gives 0).
int Trunc(double v)
{
    // NaN has to be caught first: it fails both comparisons below, and casting it to int is
    // undefined.
    if (std::isnan(v))
        return 0;
    if (v >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (v <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(v);
}

// The truncation is toward zero, so 2.5 gives 3 while -2.7 becomes -2.2 and gives -2.
int Round(double v) { return Trunc(v + 0.5); }

// Window positions are held this close to the origin so that cell arithmetic stays in range.
constexpr int kCoordLimit = 1 << 20;
int ClampCoord(int v) { return std::clamp(v, -kCoordLimit, kCoordLimit); }

// The trailing parentheses zero the cells, which means no displacement anywhere. The non-throwing
// new lets a failure be reported as CMemoryException.
std::unique_ptr<brush::Cell[]> AllocCells(std::size_t count)
{
    std::unique_ptr<brush::Cell[]> cells(new (std::nothrow) brush::Cell[count]());
    if (!cells)
        throw CMemoryException();
    return cells;
}

} // namespace

// One table serves every brush size, because the radius enters through the falloff index.
CLiquifyModel::CLiquifyModel() { brush::FillFalloff(m_falloff); }

CLiquifyModel::~CLiquifyModel() = default;

void CLiquifyModel::SetBlankSource(int width, int height, COLORREF colour)
{
    if (width <= 0 || height <= 0)
        return;
    m_source.Create(width, height);
    m_source.Fill(colour, 255);
    std::uint8_t* p = m_source.GetBits();
    // Black lines on every tenth column and row make the warp visible on a plain colour: a width
    // of 25 gets them at 0, 10 and 20.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (x % 10 == 0 || y % 10 == 0) {
                std::uint8_t* px = p + (static_cast<std::size_t>(y) * width + x) * 4;
                px[0] = px[1] = px[2] = 0;
            }
    m_colourSource = 0;
    SourceSet(nullptr);
}

// Shows the mask as a gray picture, opaque as black: alpha 255 gives gray 0 and alpha 0 gives 255.
// `cells`, when given, must hold width x height entries, as SourceSet copies that many.
void CLiquifyModel::SetMaskSource(const std::uint8_t* pixels, int width, int height, const brush::Cell* cells)
{
    if (!pixels || width <= 0 || height <= 0)
        return;
    m_source.Create(width, height);
    std::uint8_t* d = m_source.GetBits();
    const std::size_t n = static_cast<std::size_t>(width) * height;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t alpha = pixels[i * 4 + 3];
        const std::uint8_t gray = static_cast<std::uint8_t>(255 - alpha);
        d[i * 4] = d[i * 4 + 1] = d[i * 4 + 2] = gray;
        d[i * 4 + 3] = alpha;
    }
    m_colourSource = 0;
    SourceSet(cells);
}

void CLiquifyModel::SetColourSource(const std::uint8_t* pixels, int width, int height, const brush::Cell* cells)
{
    if (!pixels || width <= 0 || height <= 0)
        return;
    m_source.Create(width, height);
    std::uint8_t* d = m_source.GetBits();
    const std::size_t n = static_cast<std::size_t>(width) * height;
    for (std::size_t i = 0; i < n; ++i) {
        // Three bytes are copied and the alpha is set to opaque, so the caller's own mask has no
        // influence on what is shown.
        std::memcpy(d + i * 4, pixels + i * 4, 3);
        d[i * 4 + 3] = 255;
    }
    m_colourSource = 1;
    SourceSet(cells);
}

// Common end of the three setters. The sizes are stored before CentreSource, which reads them, and
// the display starts as a copy of the source, so that only a given displacement needs rendering.
void CLiquifyModel::SourceSet(const brush::Cell* cells)
{
    const int w = m_source.GetWidth(), h = m_source.GetHeight();
    m_imageWidth = w;
    m_imageHeight = h;
    m_display.Copy(m_source);
    // The source may be loaded before its window has a size (the copies of a large picture are
    // made while the window is not there yet): centred for no width it would open off centre.
    m_centrePending = m_clientWidth <= 0 || m_clientHeight <= 0;
    CentreSource();
    const std::size_t n = static_cast<std::size_t>(w) * h;
    m_cells = AllocCells(n);
    m_cellsWidth = w;
    m_cellsHeight = h;
    if (!m_scratch)
        m_scratch = AllocCells(static_cast<std::size_t>(brush::kScratchSide) * brush::kScratchSide);
    // Without given cells the new field stays zero and the copied display is already right.
    if (cells) {
        std::copy_n(cells, n, m_cells.get());
        RenderPreview();
    }
}

// A client 800 wide and a picture of 600 at zoom 1 start from an offset of 100; UpdateScrollBars
// then holds the offset to the scroll range when the picture is too large.
void CLiquifyModel::CentreSource()
{
    m_offsetX = Trunc((m_clientWidth - m_imageWidth * m_zoom) * 0.5);
    m_offsetY = Trunc((m_clientHeight - m_imageHeight * m_zoom) * 0.5);
    UpdateScrollBars();
}

// A number outside the tool range keeps the current tool, but any call ends a zoom mode.
void CLiquifyModel::SetTool(int tool)
{
    if (tool >= kMagnify && tool <= kEraseFreeze)
        m_tool = tool;
    m_viewMode = kToolMode;
}

int CLiquifyModel::GetToolState() const
{
    if (m_viewMode == kZoomInMode)
        return 100;
    if (m_viewMode == kZoomOutMode)
        return 200;
    return m_tool;
}

// Commands 0 and 1 only arm a mode for the next left press, while 2 acts at once; other numbers do
// nothing.
void CLiquifyModel::ZoomCommand(int command)
{
    if (command == 0)
        m_viewMode = kZoomInMode;
    else if (command == 1)
        m_viewMode = kZoomOutMode;
    else if (command == 2)
        SetZoom(1.0);
}

void CLiquifyModel::SetZoom(double zoom)
{
    if (!std::isfinite(zoom))
        return;
    int ix, iy;
    // The picture point at the window's centre must be read before m_zoom changes, since the
    // conversion divides by it.
    WindowToImage(m_clientWidth / 2, m_clientHeight / 2, ix, iy);
    m_zoom = Round(std::clamp(zoom, 0.01, 40.0) * 10) * 0.1;
    ZoomAbout(ix, iy);
}

void CLiquifyModel::ZoomToFit()
{
    int ix, iy;
    WindowToImage(m_clientWidth / 2, m_clientHeight / 2, ix, iy);
    FitAbout(ix, iy);
}

void CLiquifyModel::FitAbout(int ix, int iy)
{
    // Nothing to fit into an empty window, and nothing to fit before a source is set.
    if (m_clientWidth <= 0 || m_clientHeight <= 0 || m_imageWidth <= 0 || m_imageHeight <= 0)
        return;
    // The smaller ratio lets both sides fit, with 15 picture pixels of margin: 800 x 600 for a
    // picture of 385 x 585 gives min(2, 1) = 1. The result is not rounded to tenths as in SetZoom.
    m_zoom = std::min(double(m_clientWidth) / (m_imageWidth + 15), double(m_clientHeight) / (m_imageHeight + 15));
    ZoomAbout(ix, iy);
}

// A radius of 0 or less would divide by zero in the falloff index and the move steps.
void CLiquifyModel::SetBrushSize(int size) { m_brushSize = std::clamp(size, 1, brush::kMaxRadius); }

void CLiquifyModel::SetBrushStrength(double strength)
{
    // A NaN or infinity would spread through the falloff product into the cells.
    if (std::isfinite(strength))
        m_brushStrength = strength;
}

// `out` must have room for one cell per picture pixel.
void CLiquifyModel::GetDisplacement(brush::Cell* out) const
{
    if (out && m_cells)
        std::copy_n(m_cells.get(), static_cast<std::size_t>(m_cellsWidth) * m_cellsHeight, out);
}

// Cell rows run bottom-up while window y runs down, so y is flipped. At zoom 2, offsets 10 and 0
// and a height of 100, the window point (110, 20) gives cx = 55 - 5 = 50 and cy = 100 - 10 - 1 =
// 89.
void CLiquifyModel::WindowToCell(int x, int y, int& cx, int& cy) const
{
    cx = Trunc(Round(x / m_zoom) - m_offsetX / m_zoom);
    cy = Trunc((m_imageHeight - Round(y / m_zoom) - 1) + m_offsetY / m_zoom);
}

// Top-down picture coordinates, without the flip of WindowToCell. They are for the zoom code and
// must not index cells.
void CLiquifyModel::WindowToImage(int x, int y, int& ix, int& iy) const
{
    ix = Round((static_cast<double>(x) - m_offsetX) / m_zoom);
    iy = Round((static_cast<double>(y) - m_offsetY) / m_zoom);
}

// Puts the picture point at the window's centre, using the new zoom: a client 800 wide, ix = 300
// and zoom 2 give 400 - 600 = -200.
void CLiquifyModel::ZoomAbout(int ix, int iy)
{
    m_offsetX = Trunc(m_clientWidth / 2 - ix * m_zoom);
    m_offsetY = Trunc(m_clientHeight / 2 - iy * m_zoom);
    UpdateScrollBars();
}

// Keeps offset and bar in step on each axis. d is how far the picture, plus room for a bar,
// exceeds the window. Below 0 the picture is centred and the bar hidden; otherwise the offset is
// held to -d..0, so with d = 300 an offset of -350 becomes -300 and the bar stands at 300.
void CLiquifyModel::UpdateScrollBars()
{
    auto update = [](int imageSize, double zoom, int clientSize, int& offset, ScrollBar& bar) {
        int d = Trunc(imageSize * zoom - clientSize + kBarSize);
        if (d < 0) {
            offset = Trunc((clientSize - imageSize * zoom) * 0.5);
            d = 0;
        } else {
            offset = std::clamp(offset, -d, 0);
        }
        bar.max = d;
        bar.position = -offset;
        bar.visible = d > 0;
    };
    update(m_imageWidth, m_zoom, m_clientWidth, m_offsetX, m_horz);
    update(m_imageHeight, m_zoom, m_clientHeight, m_offsetY, m_vert);
}

void CLiquifyModel::SetClientSize(int clientWidth, int clientHeight)
{
    m_clientWidth = std::max(clientWidth, 0);
    m_clientHeight = std::max(clientHeight, 0);
    // Carries out the centring that SourceSet put off, once, at the first size that is not empty.
    if (m_centrePending && m_clientWidth > 0 && m_clientHeight > 0) {
        m_centrePending = false;
        CentreSource();
    }
}

void CLiquifyModel::OnSize(int clientWidth, int clientHeight)
{
    // The fit is about the picture's point at the centre of the window as it was: taken with the
    // new size, the point would move by half the change, and the picture with it.
    const bool sized = m_clientWidth > 0 && m_clientHeight > 0;
    int ix = 0, iy = 0;
    if (sized)
        WindowToImage(m_clientWidth / 2, m_clientHeight / 2, ix, iy);
    SetClientSize(clientWidth, clientHeight);
    // Before the first real size there was no centre to keep, so the point is taken now, after
    // SetClientSize may have centred the picture.
    if (!sized)
        WindowToImage(m_clientWidth / 2, m_clientHeight / 2, ix, iy);
    FitAbout(ix, iy);
    // FitAbout returns early for an empty window or picture; the bars still have to follow the new
    // size.
    UpdateScrollBars();
}

void CLiquifyModel::OnScroll(bool horizontal, int code, int position)
{
    ScrollBar& bar = horizontal ? m_horz : m_vert;
    int pos = bar.position;
    switch (code) {
    case SB_LINEUP: pos -= 5; break;
    case SB_LINEDOWN: pos += 5; break;
    case SB_PAGEUP: pos -= 20; break;
    case SB_PAGEDOWN: pos += 20; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: pos = position; break;
    default: return;
    }
    // The clamp covers the thumb position as well as the steps. The offset is the negated
    // position, as UpdateScrollBars also has it.
    pos = std::clamp(pos, 0, bar.max);
    bar.position = pos;
    (horizontal ? m_offsetX : m_offsetY) = -pos;
}

bool CLiquifyModel::FreezeMatches() const
{
    // A mask of another size counts as no mask, so its bytes are not read with this picture's
    // indices.
    return m_freeze.IsValid() && m_freeze.GetWidth() == m_imageWidth && m_freeze.GetHeight() == m_imageHeight;
}

void CLiquifyModel::TintPixel(std::uint8_t* pixel, int freezeByte) const
{
    // Halving the byte keeps the picture visible under the tint: a full 255 gives m = 127, and a
    // green of 100 becomes (100 * 129 + 255 * 127) >> 8 = 176. A byte of 0 changes nothing.
    const int m = freezeByte >> 1;
    pixel[1] = static_cast<std::uint8_t>((pixel[1] * (256 - m) + 255 * m) >> 8);
}

// Works from the source instead of the pixel already shown, so the tint does not build up when a
// pixel is drawn again. x and y must lie inside the picture.
void CLiquifyModel::PreviewPixel(int x, int y, double dx, double dy)
{
    const std::size_t i = static_cast<std::size_t>(y) * m_imageWidth + x;
    std::uint8_t* d = m_display.GetBits() + i * 4;
    std::uint8_t sample[4];
    SampleSource(x + dx, y + dy, sample);
    d[0] = sample[0];
    d[1] = sample[1];
    d[2] = sample[2];
    d[3] = 0;
    if (FreezeMatches())
        TintPixel(d, m_freeze.GetBits()[i]);
}

void CLiquifyModel::SampleSource(double x, double y, std::uint8_t out[4]) const
{
    const int w = m_source.GetWidth(), h = m_source.GetHeight();
    if (!m_source.IsValid()) {
        std::memset(out, 0, 4);
        return;
    }
    // Cells point inside the image; the clamp only keeps a stray value near it.
    x = std::isnan(x) ? 0.0 : std::clamp(x, -1.0, double(w));
    y = std::isnan(y) ? 0.0 : std::clamp(y, -1.0, double(h));
    const int ix = static_cast<int>(x), iy = static_cast<int>(y);
    const double fx = x - ix, fy = y - iy;
    const std::uint8_t* bits = m_source.GetBits();
    // Neighbours beyond the border repeat the border pixel, so the last row and column need no
    // special case.
    auto at = [&](int px, int py) {
        return bits + (static_cast<std::size_t>(std::clamp(py, 0, h - 1)) * w + std::clamp(px, 0, w - 1)) * 4;
    };
    const std::uint8_t *a = at(ix, iy), *b = at(ix + 1, iy), *c = at(ix, iy + 1), *d = at(ix + 1, iy + 1);
    // Blends along x in both rows, then along y: with 100 and 200 side by side in both rows and fx
    // = 0.25 the result is 125.
    for (int k = 0; k < 4; ++k) {
        const double top = a[k] + (double(b[k]) - a[k]) * fx;
        const double bottom = c[k] + (double(d[k]) - c[k]) * fx;
        // Between -1 and 0 truncation gives index 0 and a negative fraction, so the blend can
        // leave the byte range; the clamp keeps the cast from wrapping.
        out[k] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(top + (bottom - top) * fy), 0, 255));
    }
}

// Applies one dab. The range test relies on the order of the tool numbers and turns the freeze
// tools away. vx and vy matter to the moving tool alone; the others derive their vector from the
// offset to the disc's centre.
void CLiquifyModel::ApplyBrush(int cx, int cy, double vx, double vy)
{
    if (!m_cells || !m_scratch || m_tool < kMagnify || m_tool > kRotateCCW || !m_display.IsValid())
        return;
    const int w = m_cellsWidth, h = m_cellsHeight, r = m_brushSize;
    cx = ClampCoord(cx);
    cy = ClampCoord(cy);
    const brush::Disc disc = brush::ClipDisc(cx, cy, r, w, h);
    if (disc.Empty())
        return; // the disc misses the image
    const auto [xLow, xHigh, yLow, yHigh] = disc;
    const double edge = 0.2 * r;
    const int side = 2 * r + 1;
    const bool frozen = FreezeMatches();
    const std::uint8_t* freeze = frozen ? m_freeze.GetBits() : nullptr;
    brush::Cell* cells = m_cells.get();
    brush::Cell* scratch = m_scratch.get();

    for (int dy = yLow; dy <= yHigh; ++dy) {
        const int y = cy + dy;
        for (int dx = xLow; dx <= xHigh; ++dx) {
            // The loops cover a square; its corners fall past the end of the falloff table and are
            // left out.
            const std::int64_t k = brush::FalloffIndex(dx, dy, r);
            if (k >= brush::kFalloffEntries)
                continue;
            const int x = cx + dx;
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            const double f = m_falloff[k] * m_brushStrength;
            // The scratch is a square of side 2r + 1 with the centre at (r, r): for r = 2 the
            // centre is entry 2 * 5 + 2 = 12.
            brush::Cell& out = scratch[static_cast<std::size_t>(r + dy) * side + r + dx];
            if (freeze && freeze[i] != 0) {
                // A frozen cell is still written, since its scratch entry would otherwise hold
                // what an earlier dab left there.
                out = cells[i];
            } else if (m_tool == kRevert) {
                // At f = 1 each dab halves the displacement, 8 to 4 to 2, so repeated dabs bring
                // the original back gradually.
                out = {brush::ClampToFloat(cells[i].dx * (1.0 - f * 0.5)),
                       brush::ClampToFloat(cells[i].dy * (1.0 - f * 0.5))};
            } else {
                double ax, ay;
                switch (m_tool) {
                // Pointing toward the centre enlarges: 10 pixels to the right at f = 1 the pixel
                // takes its colour from 1 pixel nearer the centre.
                case kMagnify: ax = -0.1 * f * dx; ay = -0.1 * f * dy; break;
                case kMinify: ax = 0.1 * f * dx; ay = 0.1 * f * dy; break;
                // Swapping dx and dy and negating one turns the offset by a right angle, which
                // makes the content circle the centre.
                case kRotateCW: ax = -0.1 * f * dy; ay = 0.1 * f * dx; break;
                case kRotateCCW: ax = 0.1 * f * dy; ay = -0.1 * f * dx; break;
                default: ax = f * vx; ay = f * vy; break;
                }
                // Displacement fades to nothing at the image border.
                const double damp = brush::BorderDamping(x, y, w, h, edge);
                ax *= damp;
                ay *= damp;
                double sx, sy;
                // The step is composed with the warp already there: the old displacement is read
                // where the step leads and the step is added. A step of -2 to a place displaced by
                // 5 gives 3.
                brush::SampleCells(cells, w, h, x + ax, y + ay, sx, sy);
                double qx = sx + ax, qy = sy + ay;
                brush::KeepInside(x, y, w, h, qx, qy);
                out = {brush::ClampToFloat(qx), brush::ClampToFloat(qy)};
            }
            PreviewPixel(x, y, out.dx, out.dy);
        }
    }
    // The new cells replace the old only after the whole disc has read the old ones.
    brush::CommitDisc(scratch, cx, cy, r, disc, cells, w);
}

void CLiquifyModel::MoveSegment(int x1, int y1)
{
    x1 = ClampCoord(x1);
    y1 = ClampCoord(y1);
    // The start is clamped like the end, so a far window position cannot make the step count
    // explode.
    const int x0 = ClampCoord(m_lastX), y0 = ClampCoord(m_lastY);
    const double dx = static_cast<double>(x1) - x0, dy = static_cast<double>(y1) - y0;
    const double length = std::sqrt(dx * dx + dy * dy);
    // Steps of at most half the radius.
    const std::int64_t n = 1 + static_cast<std::int64_t>(2.0 * length / m_brushSize);
    // A radius of 20 and a drag of 50 give n = 1 + 5 = 6 steps of about 8.3. Without motion n is
    // still 1, so there is no division by zero.
    const double stepX = dx / n, stepY = dy / n;
    // Starts one step past the old point, which the previous segment ended on, so the last dab
    // falls on the new point.
    double px = x0 + stepX, py = y0 + stepY;
    // The vector is the negative of the motion: a cell tells where its pixel takes its value
    // from, so content moves forward along the drag.
    for (std::int64_t i = 0; i < n; ++i) {
        ApplyBrush(Trunc(px), Trunc(py), -stepX, -stepY);
        px += stepX;
        py += stepY;
    }
}

void CLiquifyModel::FreezeSegment(int x1, int y1)
{
    if (!m_source.IsValid() || !m_display.IsValid() || (m_tool != kAddFreeze && m_tool != kEraseFreeze))
        return;
    const int w = m_imageWidth, h = m_imageHeight;
    // The mask is made at the first freeze stroke, or anew when the picture's size has changed,
    // and starts with nothing frozen.
    if (!FreezeMatches()) {
        m_freeze.Create(w, h);
        m_freeze.Clear();
    }
    x1 = ClampCoord(x1);
    y1 = ClampCoord(y1);
    const int x0 = ClampCoord(m_lastX), y0 = ClampCoord(m_lastY);
    // One dab for each pixel along the longer axis, and at least one, so a stroke that stays in
    // place still paints.
    const int n = std::max({std::abs(x1 - x0), std::abs(y1 - y0), 1});
    const float stepX = static_cast<float>(x1 - x0) / n, stepY = static_cast<float>(y1 - y0) / n;
    const int size = m_brushSize;
    // The dab's square reaches 80 percent of the brush size: 40 for a size of 50.
    const int rf = Trunc(size * 0.8);
    const bool add = m_tool == kAddFreeze;
    std::uint8_t* mask = m_freeze.GetBits();
    const brush::Cell* cells = m_cells.get();
    for (int t = 0; t < n; ++t) {
        int px = Trunc(x0 + t * double(stepX)), py = Trunc(y0 + t * double(stepY));
        // The steps stop one short of the end and carry float rounding; the last dab is therefore
        // set on the end point exactly.
        if (t == n - 1) {
            px = x1;
            py = y1;
        }
        // Cuts the square to the picture: at py = 3 with rf = 40, dy starts at -3. A dab wholly
        // outside gets a low bound above the high one and the loops do not run.
        const int yLow = std::max(-rf, -py), yHigh = std::min(rf, h - 1 - py);
        const int xLow = std::max(-rf, -px), xHigh = std::min(rf, w - 1 - px);
        for (int dy = yLow; dy <= yHigh; ++dy) {
            for (int dx = xLow; dx <= xHigh; ++dx) {
                const std::int64_t k = brush::FalloffIndex(dx, dy, size);
                if (k >= brush::kFalloffEntries)
                    continue;
                const int m = m_falloff[k] > 0.8 ? 255 : 0;
                const int x = px + dx, y = py + dy;
                const std::size_t i = static_cast<std::size_t>(y) * w + x;
                // Where m is 0 both tools leave the byte as it was. Where m is 255 adding gives
                // 255 and erasing gives min(mask, 0) = 0.
                mask[i] = static_cast<std::uint8_t>(add ? std::max<int>(mask[i], m) : std::min<int>(mask[i], 255 - m));
                const double cdx = cells ? cells[i].dx : 0.0, cdy = cells ? cells[i].dy : 0.0;
                // The mask byte is written first, because the preview reads it for the tint.
                PreviewPixel(x, y, cdx, cdy);
            }
        }
    }
}

void CLiquifyModel::RenderPreview()
{
    if (!m_source.IsValid() || !m_cells)
        return;
    const int w = m_imageWidth, h = m_imageHeight;
    if (m_display.GetWidth() != w || m_display.GetHeight() != h)
        m_display.Create(w, h);
    const std::uint8_t* src = m_source.GetBits();
    std::uint8_t* dst = m_display.GetBits();
    const brush::Cell* cells = m_cells.get();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            double dx, dy;
            brush::SampleCells(cells, w, h, x, y, dx, dy);
            // An undisplaced pixel is copied with its alpha; a displaced one gets alpha 0, as in
            // PreviewPixel.
            if (dx == 0.0 && dy == 0.0) {
                std::memcpy(dst + i * 4, src + i * 4, 4);
            } else {
                std::uint8_t sample[4];
                SampleSource(x + dx, y + dy, sample);
                std::memcpy(dst + i * 4, sample, 3);
                dst[i * 4 + 3] = 0;
            }
        }
    }
    // The tint comes last, over pixels just rebuilt from the source, so rendering twice gives the
    // same picture.
    if (FreezeMatches()) {
        const std::uint8_t* mask = m_freeze.GetBits();
        const std::size_t n = static_cast<std::size_t>(w) * h;
        for (std::size_t i = 0; i < n; ++i)
            if (mask[i])
                TintPixel(dst + i * 4, mask[i]);
    }
}

void CLiquifyModel::OnLeftDown(int x, int y)
{
    // Cleared first because a zoom-out click finishes on the press and leaves no release to wait
    // for.
    m_leftPressed = false;
    if (m_viewMode == kZoomInMode) {
        m_dragLeft = m_dragRight = x;
        m_dragTop = m_dragBottom = y;
        m_dragging = true;
        m_leftPressed = true;
    } else if (m_viewMode == kZoomOutMode) {
        int ix, iy;
        WindowToImage(x, y, ix, iy);
        // Steps down in tenths with a floor of 0.1: 1.0 goes to 0.8, then 0.64 rounds to 0.6.
        m_zoom = std::max(Round(m_zoom * 0.8 * 10) * 0.1, 0.1);
        ZoomAbout(ix, iy);
    } else {
        // Also during a right-button drag: the stroke goes on from this point.
        m_dragging = true;
        m_leftPressed = true;
        // The press only records the start; the first dab comes with the next move or the release.
        WindowToCell(x, y, m_lastX, m_lastY);
    }
}

void CLiquifyModel::OnMouseMove(int x, int y)
{
    if (!m_dragging)
        return;
    if (m_viewMode == kZoomInMode) {
        m_dragRight = x;
        m_dragBottom = y;
        return;
    }
    int cx, cy;
    WindowToCell(x, y, cx, cy);
    // The moving and freezing tools fill the path from the last point. The others put one dab at
    // each reported position, so their effect grows with the number of moves.
    if (m_tool == kMove)
        MoveSegment(cx, cy);
    else if (m_tool == kAddFreeze || m_tool == kEraseFreeze)
        FreezeSegment(cx, cy);
    else
        ApplyBrush(cx, cy, 0.0, 0.0);
    // Updated after the stroke, since both segment methods start from the old point.
    m_lastX = cx;
    m_lastY = cy;
}

void CLiquifyModel::OnLeftUp(int x, int y)
{
    // A release whose press the window never saw does nothing.
    const bool pressed = m_leftPressed;
    m_leftPressed = false;
    if (!m_dragging || !pressed)
        return;
    m_dragging = false;
    if (m_viewMode == kZoomInMode) {
        m_dragRight = x;
        m_dragBottom = y;
        ZoomInRelease();
        return;
    }
    int cx, cy;
    WindowToCell(x, y, cx, cy);
    // The moving tool still has the piece up to the release point to do. The freeze tools add no
    // dab here and redraw the whole preview instead.
    if (m_tool == kMove)
        MoveSegment(cx, cy);
    else if (m_tool == kAddFreeze || m_tool == kEraseFreeze)
        RenderPreview();
    else
        ApplyBrush(cx, cy, 0.0, 0.0);
}

void CLiquifyModel::ZoomInRelease()
{
    const int l = std::min(m_dragLeft, m_dragRight), r = std::max(m_dragLeft, m_dragRight);
    const int t = std::min(m_dragTop, m_dragBottom), b = std::max(m_dragTop, m_dragBottom);
    int ix, iy;
    // More than 2 pixels both ways counts as a drawn rectangle, anything smaller as a click.
    if (r - l > 2 && b - t > 2) {
        WindowToImage((l + r) / 2, (t + b) / 2, ix, iy);
        // The rectangle is enlarged until it fills the window one way: a client of 799 x 599 and a
        // rectangle of 200 x 100 give min(4, 6) = 4.
        const double factor = std::min(double(m_clientWidth + 1) / (r - l),
                                       double(static_cast<float>(m_clientHeight + 1) / static_cast<float>(b - t)));
        m_zoom = std::clamp(Round(factor * m_zoom * 10) * 0.1, 0.1, 20.0);
    } else {
        WindowToImage(l, t, ix, iy);
        // A click enlarges by 1.4 about the clicked point, up to 20, without rounding to tenths.
        m_zoom = std::clamp(m_zoom * 1.4, 0.1, 20.0);
    }
    ZoomAbout(ix, iy);
}

void CLiquifyModel::OnRightDown(int x, int y)
{
    // Also during a left-button drag: the drag goes on as Revert from this point.
    m_savedTool = m_tool;
    m_tool = kRevert;
    // A right press also ends a zoom mode; the release brings back the tool, not that mode.
    m_viewMode = kToolMode;
    m_dragging = true;
    m_rightPressed = true;
    WindowToCell(x, y, m_lastX, m_lastY);
}

void CLiquifyModel::OnRightUp(int, int)
{
    // Without a press seen here m_savedTool would be stale, and restoring it would change the
    // tool.
    if (!m_rightPressed)
        return;
    m_dragging = false;
    m_rightPressed = false;
    m_tool = m_savedTool;
}

// Gives the corners in the order they were dragged, so left may exceed right. On false the
// arguments are untouched.
bool CLiquifyModel::GetZoomRect(int& left, int& top, int& right, int& bottom) const
{
    if (!m_dragging || m_viewMode != kZoomInMode)
        return false;
    left = m_dragLeft;
    top = m_dragTop;
    right = m_dragRight;
    bottom = m_dragBottom;
    return true;
}

int CLiquifyModel::GetCursorId() const
{
    if (m_viewMode == kZoomInMode)
        return kCursorZoomIn;
    if (m_viewMode == kZoomOutMode)
        return kCursorZoomOut;
    if (m_tool == kMagnify)
        return kCursorMagnify;
    if (m_tool == kMinify)
        return kCursorMinify;
    return kCursorBrush;
}

// Finds the window rectangle to repaint and the picture rectangle it shows. The clip is widened to
// blocks of 10 picture pixels, so that a partial repaint lines up with a full one: at zoom 0.5 and
// offset 0 a block is 5 wide, a clip of 12..33 grows to 10..35, and the picture part is 20..70.
bool CLiquifyModel::StretchRects(int clipLeft, int clipTop, int clipRight, int clipBottom, int& dl, int& dt, int& dr,
                                 int& db, int& sl, int& st, int& sr, int& sb) const
{
    if (!m_display.IsValid() || m_zoom <= 0.0)
        return false;
    const double block = 10.0 * m_zoom;
    const double scaledW = m_imageWidth * m_zoom, scaledH = m_imageHeight * m_zoom;
    const double l = std::max(std::floor((clipLeft - m_offsetX) / block) * block, 0.0);
    const double t = std::max(std::floor((clipTop - m_offsetY) / block) * block, 0.0);
    const double r = std::min(std::ceil((clipRight - m_offsetX) / block) * block, scaledW);
    const double b = std::min(std::ceil((clipBottom - m_offsetY) / block) * block, scaledH);
    // True when the clip misses the picture altogether.
    if (r <= l || b <= t)
        return false;
    // The offset is added after truncation, so rounding is the same wherever the picture is
    // scrolled.
    dl = Trunc(l) + m_offsetX;
    dt = Trunc(t) + m_offsetY;
    dr = Trunc(r) + m_offsetX;
    db = Trunc(b) + m_offsetY;
    sl = std::clamp(Round(l / m_zoom), 0, m_imageWidth);
    st = std::clamp(Round(t / m_zoom), 0, m_imageHeight);
    sr = std::clamp(Round(r / m_zoom), 0, m_imageWidth);
    sb = std::clamp(Round(b / m_zoom), 0, m_imageHeight);
    return sr > sl && sb > st;
}
