#include "composition/DisplacementMap.h"

#include "imaging/GrayBuffer.h"
#include "imaging/kit/KitPicture.h"
#include "imaging/kit/WorkerPool.h"
#include "platform/base/Archive.h"
#include "platform/base/MemoryException.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {

std::vector<DisplacementCell> AllocCells(int width, int height)
{
    try {
        return std::vector<DisplacementCell>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    } catch (const std::bad_alloc&) {
        throw CMemoryException();
    } catch (const std::length_error&) {
        throw CMemoryException();
    }
}

// Cubic convolution weights (a = -1) of the taps at offsets -1, 0, 1, 2 for fraction t.
void CubicWeights(double t, double w[4])
{
    const double u = 1.0 - t;
    w[0] = -t * u * u;
    w[1] = 1.0 - 2.0 * t * t + t * t * t;
    w[2] = t * (1.0 + t - t * t);
    w[3] = -t * t * u;
}

// The four tap indices around v in 0 .. size - 1, repeating the last index at the far edge.
void CubicTaps(double v, int size, int taps[4])
{
    const int i = static_cast<int>(v);
    taps[0] = v < 1.0 ? 0 : i - 1;
    taps[1] = v < size - 1 ? i : size - 1;
    taps[2] = v < size - 2 ? i + 1 : taps[1];
    taps[3] = v < size - 3 ? i + 2 : taps[2];
}

// The longest move a cell of a width x height grid keeps. A move beyond the picture's longer side
// lands past its edge from every pixel and is taken at the edge anyway; the cells keep twice that,
// which warps nothing differently at their size and keeps them finite when they are rescaled.
double Reach(int width, int height) { return 2.0 * (width > height ? width : height); }

// A move as a cell keeps it: 0 when it is not a number, within the reach otherwise.
float Bounded(double v, double reach)
{
    if (!std::isfinite(v))
        return 0.0f;
    return static_cast<float>(v < -reach ? -reach : (v > reach ? reach : v));
}

} // namespace

CDisplacementMap::~CDisplacementMap() = default;

void CDisplacementMap::Init(int width, int height, const CDib32& image)
{
    if (HasCells() || width <= 0 || height <= 0)
        return;
    m_cells = AllocCells(width, height);
    m_width = width;
    m_height = height;
    m_original.Copy(image);
}

int CDisplacementMap::IsActive() const
{
    if (m_width <= 0 || m_height <= 0 || m_cells.empty())
        return 0;
    for (const DisplacementCell& c : m_cells)
        if (c.dx != 0.0f || c.dy != 0.0f)
            return 1;
    return 0;
}

void CDisplacementMap::CopyCellsFrom(const CDisplacementMap* other)
{
    if (!other || other == this)
        return;
    m_cells.clear();
    m_cells.shrink_to_fit();
    m_width = 0;
    m_height = 0;
    if (other->HasCells()) {
        m_cells = other->m_cells;
        m_width = other->m_width;
        m_height = other->m_height;
    }
}

void CDisplacementMap::SampleCell(const DisplacementCell* cells, int width, int height, double x, double y,
                                  double& dx, double& dy)
{
    dx = 0.0;
    dy = 0.0;
    if (!(x >= 0.0 && x < width - 1 && y >= 0.0 && y < height - 1))
        return;
    const int ix = static_cast<int>(x);
    const int iy = static_cast<int>(y);
    const double fx = x - ix;
    const double fy = y - iy;
    const DisplacementCell& c00 = cells[static_cast<std::size_t>(iy) * width + ix];
    const DisplacementCell& c10 = cells[static_cast<std::size_t>(iy) * width + ix + 1];
    const DisplacementCell& c01 = cells[static_cast<std::size_t>(iy + 1) * width + ix];
    const DisplacementCell& c11 = cells[static_cast<std::size_t>(iy + 1) * width + ix + 1];
    double top = c00.dx + (static_cast<double>(c10.dx) - c00.dx) * fx;
    double bottom = c01.dx + (static_cast<double>(c11.dx) - c01.dx) * fx;
    dx = top + (bottom - top) * fy;
    top = c00.dy + (static_cast<double>(c10.dy) - c00.dy) * fx;
    bottom = c01.dy + (static_cast<double>(c11.dy) - c01.dy) * fx;
    dy = top + (bottom - top) * fy;
}

void CDisplacementMap::BicubicSample(const std::uint8_t* pixels, int width, int height, double x, double y,
                                     std::uint8_t out[4])
{
    // A position that is not a number is taken at 0.
    x = !(x > 0.0) ? 0.0 : (x > width - 1 ? width - 1 : x);
    y = !(y > 0.0) ? 0.0 : (y > height - 1 ? height - 1 : y);
    int cols[4], rows[4];
    CubicTaps(x, width, cols);
    CubicTaps(y, height, rows);
    double cw[4], rw[4];
    CubicWeights(x - std::floor(x), cw);
    CubicWeights(y - std::floor(y), rw);
    for (int b = 0; b < 3; ++b) {
        double sum = 0.0;
        for (int j = 0; j < 4; ++j) {
            const std::uint8_t* row = pixels + static_cast<std::size_t>(rows[j]) * width * 4;
            for (int i = 0; i < 4; ++i)
                sum += cw[i] * rw[j] * row[static_cast<std::size_t>(cols[i]) * 4 + b];
        }
        const int v = static_cast<int>(sum + 0.5);
        out[b] = static_cast<std::uint8_t>(v >= 255 ? 255 : (v <= 0 ? 0 : v));
    }
    out[3] = 255;
}

void CDisplacementMap::WarpWith(const DisplacementCell* cells, std::uint8_t* pixels, int width, int height)
{
    const std::size_t bytes = static_cast<std::size_t>(width) * height * 4;
    CDib32 copy;
    copy.Create(width, height);
    std::memcpy(copy.GetBits(), pixels, bytes);
    const std::uint8_t* src = copy.GetBits();
    CWorkerPool::Instance().ParallelFor(height, 8, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            std::uint8_t* d = pixels + static_cast<std::size_t>(y) * width * 4;
            // The last row and the last column sample outside the cell grid: they never move.
            if (y >= height - 1)
                continue;
            const DisplacementCell* row = cells + static_cast<std::size_t>(y) * width;
            for (int x = 0; x < width - 1; ++x) {
                // At whole-pixel positions the bilinear cell value is the cell itself.
                const double dx = row[x].dx;
                const double dy = row[x].dy;
                // A move that is not a finite number moves nothing.
                if (!std::isfinite(dx) || !std::isfinite(dy))
                    continue;
                if (std::fabs(dx) > 0.0 || std::fabs(dy) > 0.0) {
                    std::uint8_t c[4];
                    BicubicSample(src, width, height, x + dx, y + dy, c);
                    d[x * 4 + 0] = c[0];
                    d[x * 4 + 1] = c[1];
                    d[x * 4 + 2] = c[2];
                }
            }
        }
    });
}

void CDisplacementMap::Warp(std::uint8_t* pixels, int width, int height) const
{
    if (!HasCells() || !pixels || width <= 0 || height <= 0)
        return;
    if (width == m_width && height == m_height) {
        WarpWith(m_cells.data(), pixels, width, height);
        return;
    }
    std::vector<DisplacementCell> cells = AllocCells(width, height);
    ResampleCells(cells.data(), width, height);
    WarpWith(cells.data(), pixels, width, height);
}

void CDisplacementMap::ResampleCells(DisplacementCell* out, int newWidth, int newHeight) const
{
    if (!HasCells() || !out || newWidth <= 0 || newHeight <= 0)
        return;
    CCellResampler resampler;
    resampler.Rescale(m_cells.data(), m_width, m_height, out, newWidth, newHeight);
    const double fx = static_cast<double>(newWidth) / m_width;
    const double fy = static_cast<double>(newHeight) / m_height;
    const double reach = Reach(newWidth, newHeight);
    const std::size_t n = static_cast<std::size_t>(newWidth) * newHeight;
    for (std::size_t i = 0; i < n; ++i) {
        out[i].dx = Bounded(out[i].dx * fx, reach);
        out[i].dy = Bounded(out[i].dy * fy, reach);
    }
}

void CDisplacementMap::Rebase(CDib32& image)
{
    if (!HasCells() || !image.IsValid())
        return;
    const int w = image.GetWidth();
    const int h = image.GetHeight();
    if (w != m_width || h != m_height) {
        std::vector<DisplacementCell> cells = AllocCells(w, h);
        ResampleCells(cells.data(), w, h);
        m_cells = std::move(cells);
        m_width = w;
        m_height = h;
    }
    m_original.Copy(image);
    WarpWith(m_cells.data(), image.GetBits(), w, h);
}

void CDisplacementMap::FitCellsToOriginal()
{
    const int w = m_original.GetWidth();
    const int h = m_original.GetHeight();
    if (!HasCells() || !m_original.IsValid() || (w == m_width && h == m_height))
        return;
    std::vector<DisplacementCell> cells = AllocCells(w, h);
    ResampleCells(cells.data(), w, h);
    m_cells = std::move(cells);
    m_width = w;
    m_height = h;
}

void CDisplacementMap::Remove(CDib32& image)
{
    if (!HasCells())
        return;
    image.Copy(m_original);
    m_original.Free();
    m_cells.clear();
    m_cells.shrink_to_fit();
    m_width = 0;
    m_height = 0;
}

void CDisplacementMap::SwapWithOriginal(CDib32& image)
{
    // An original of another size could not take the image's alpha: leave both alone.
    if (!HasCells() || !image.IsValid() || !m_original.IsValid() ||
        m_original.GetWidth() != image.GetWidth() || m_original.GetHeight() != image.GetHeight())
        return;
    CDib32 previous;
    previous.Copy(image);
    image.Copy(m_original);
    CGrayBuffer alpha;
    alpha.FromAlpha(previous.GetBits(), previous.GetWidth(), previous.GetHeight());
    alpha.ToAlpha(image.GetBits(), image.GetWidth(), image.GetHeight());
    m_original = std::move(previous);
}

void CDisplacementMap::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        const bool cells = HasCells() && m_width > 0 && m_height > 0;
        ar << static_cast<std::int32_t>(cells ? m_width : 0) << static_cast<std::int32_t>(cells ? m_height : 0);
        if (cells)
            for (const DisplacementCell& c : m_cells)
                ar << c.dx << c.dy;
        ar << static_cast<std::int32_t>(0);
        return;
    }
    std::int32_t width = 0, height = 0, end = 0;
    ar >> width >> height;
    if (width > 0 && height > 0) {
        const std::uint64_t count = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
        if (count > kKitMaxPixels)
            throw CArchiveException(CArchiveException::badValue, "liquify map too large");
        ar.CheckCount(static_cast<std::int64_t>(count), 2 * sizeof(float));
        std::vector<DisplacementCell> cells = AllocCells(width, height);
        // A cell that is not a number moves nothing and a longer move than the map's reach is
        // brought within it: the rest of the map is kept.
        const double reach = Reach(width, height);
        for (DisplacementCell& c : cells) {
            ar >> c.dx >> c.dy;
            if (!std::isfinite(c.dx) || !std::isfinite(c.dy))
                c = DisplacementCell{};
            c.dx = Bounded(c.dx, reach);
            c.dy = Bounded(c.dy, reach);
        }
        ar >> end;
        m_cells = std::move(cells);
        m_width = width;
        m_height = height;
        return;
    }
    // A record without cells (a size of 0 or below) leaves the map as it was.
    ar >> end;
}
