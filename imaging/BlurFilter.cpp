#include "imaging/BlurFilter.h"

#include "imaging/BlurKernels.h"
#include "imaging/kit/WorkerPool.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

// Both blurs run many lines side by side (see BlurKernels.h). Columns are blurred in place in
// strips of adjacent bytes, rows after a transpose of a block of rows into a staging block (the
// lines as its columns) and back. Lines never influence each other, so the bytes do not depend
// on how lines are grouped or on which thread takes a group.

namespace {

using blur::GaussCoefficients;

// Per-thread scratch, kept between calls so that no pass faults in fresh pages.
struct Scratch {
    std::vector<std::uint8_t> staging;
    std::vector<std::uint8_t> ring;
    std::vector<std::uint8_t> spare; // the target of rows past the end of a block
    std::vector<std::uint32_t> state;
    std::vector<double> doubles;
};

Scratch& ThreadScratch()
{
    thread_local Scratch s;
    return s;
}

template <class T>
T* Sized(std::vector<T>& v, std::size_t n)
{
    if (v.size() < n)
        v.resize(n);
    return v.data();
}

// Row pointers of a block of `count` rows from `first`: rows past the end read the last row and
// write to `spare`.
void BlockRows(std::uint8_t* base, std::ptrdiff_t rowBytes, int height, int first, int count,
               const std::uint8_t** src, std::uint8_t** dst, std::uint8_t* spare)
{
    for (int i = 0; i < count; ++i) {
        const int row = std::min(first + i, height - 1);
        src[i] = base + row * rowBytes;
        dst[i] = first + i < height ? base + row * rowBytes : spare;
    }
}

// Runs `lines(p, stride, bytes)` on every strip of `width` bytes of the columns of a block (`height`
// rows of rowBytes bytes), in place where a strip is `width` bytes wide; the last, narrower
// strip goes through a staging block.
template <class Lines>
void ForEachStrip(std::uint8_t* base, std::ptrdiff_t rowBytes, int height, int width, Lines lines)
{
    const int strips = static_cast<int>((rowBytes + width - 1) / width);
    CWorkerPool::Instance().ParallelFor(strips, 1, [&](int begin, int end) {
        for (int s = begin; s < end; ++s) {
            const std::ptrdiff_t c = static_cast<std::ptrdiff_t>(s) * width;
            const int bytes = static_cast<int>(std::min<std::ptrdiff_t>(width, rowBytes - c));
            if (bytes == width) {
                lines(base + c, rowBytes, width);
                continue;
            }
            std::uint8_t* t = Sized(ThreadScratch().staging, static_cast<std::size_t>(height) * width);
            for (int y = 0; y < height; ++y) {
                std::memcpy(t + y * width, base + y * rowBytes + c, bytes);
                std::memset(t + y * width + bytes, 0, width - bytes);
            }
            lines(t, width, bytes);
            for (int y = 0; y < height; ++y)
                std::memcpy(base + y * rowBytes + c, t + y * width, bytes);
        }
    });
}

// ---- stack blur -----------------------------------------------------------------------------

void StackRows(std::uint8_t* pixels, int w, int h, unsigned r)
{
    constexpr int G = blur::kStackGroup;
    CWorkerPool::Instance().ParallelFor((h + G - 1) / G, 1, [&](int begin, int end) {
        Scratch& s = ThreadScratch();
        std::uint8_t* t = Sized(s.staging, static_cast<std::size_t>(w) * G);
        std::uint8_t* ring = Sized(s.ring, static_cast<std::size_t>(2 * r + 1) * G);
        std::uint32_t* state = Sized(s.state, 3 * G);
        std::uint8_t* spare = Sized(s.spare, w);
        const std::uint8_t* src[G];
        std::uint8_t* dst[G];
        for (int b = begin; b < end; ++b) {
            BlockRows(pixels, w, h, b * G, G, src, dst, spare);
            blur::GatherRows16(src, w, t, G);
            blur::StackLines(t, G, 1, w, r, state, ring);
            blur::ScatterRows16(dst, w, t, G);
        }
    });
}

void StackColumns(std::uint8_t* pixels, int w, int h, unsigned r)
{
    constexpr int G = blur::kStackGroup, kStrip = 4 * G;
    ForEachStrip(pixels, w, h, kStrip, [&](std::uint8_t* p, std::ptrdiff_t stride, int bytes) {
        Scratch& s = ThreadScratch();
        const int groups = (bytes + G - 1) / G;
        std::uint8_t* ring = Sized(s.ring, static_cast<std::size_t>(2 * r + 1) * kStrip);
        std::uint32_t* state = Sized(s.state, 3 * kStrip);
        blur::StackLines(p, stride, groups, h, r, state, ring);
    });
}

// Small radii in direct form (blur::StackTaps): each row from a copy with its edges repeated;
// the columns in strips walked down the rows, the originals of the rows above kept in a ring of
// r + 1 rows, since each row is written over once its outputs are made.
void StackRowsDirect(std::uint8_t* pixels, int w, int h, unsigned r)
{
    CWorkerPool::Instance().ParallelFor(h, 16, [&](int begin, int end) {
        std::uint8_t* padded = Sized(ThreadScratch().spare, static_cast<std::size_t>(w) + 2 * r);
        const std::uint8_t* taps[2 * blur::kStackDirectMaxRadius + 1];
        for (unsigned i = 0; i <= 2 * r; ++i)
            taps[i] = padded + i;
        for (int y = begin; y < end; ++y) {
            std::uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y) * w;
            std::memset(padded, row[0], r);
            std::memcpy(padded + r, row, w);
            std::memset(padded + r + w, row[w - 1], r);
            blur::StackTaps(taps, w, r, row);
        }
    });
}

void StackColumnsDirect(std::uint8_t* pixels, int w, int h, unsigned r)
{
    constexpr int kStrip = 256;
    const int strips = (w + kStrip - 1) / kStrip;
    CWorkerPool::Instance().ParallelFor(strips, 1, [&](int begin, int end) {
        std::uint8_t* ring = Sized(ThreadScratch().ring, static_cast<std::size_t>(r + 1) * kStrip);
        const std::uint8_t* taps[2 * blur::kStackDirectMaxRadius + 1];
        for (int s = begin; s < end; ++s) {
            const int x = s * kStrip, bytes = std::min(kStrip, w - x);
            auto original = [&](int row) { return ring + static_cast<std::size_t>(row % (r + 1)) * kStrip; };
            for (int y = 0; y < h; ++y) {
                std::uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y) * w + x;
                std::memcpy(original(y), row, bytes);
                for (unsigned i = 0; i <= 2 * r; ++i) {
                    const int j = std::clamp(y + static_cast<int>(i) - static_cast<int>(r), 0, h - 1);
                    taps[i] = j <= y ? original(j) : pixels + static_cast<std::ptrdiff_t>(j) * w + x;
                }
                blur::StackTaps(taps, bytes, r, row);
            }
        }
    });
}

// ---- recursive Gaussian ---------------------------------------------------------------------

void GaussRows(std::uint8_t* pixels, int w, int h, const GaussCoefficients& g, int bpp)
{
    constexpr int L = blur::kGaussLanes;
    // Two groups a block, each transposed into a staging block of its own. Planes: 32 rows a
    // group, one lane each. Pixels: 8 rows a group, 3 lanes a pixel.
    const int lanes = bpp == 1 ? L : blur::kPixelLanes;
    const int perGroup = bpp == 1 ? L : blur::kPixelLanes / 3;
    const int perBlock = 2 * perGroup;
    const std::ptrdiff_t rowBytes = static_cast<std::ptrdiff_t>(w) * bpp;
    CWorkerPool::Instance().ParallelFor((h + perBlock - 1) / perBlock, 1, [&](int begin, int end) {
        Scratch& s = ThreadScratch();
        // Each staging block has room for the 4 bytes the pixel transposes write past it.
        const std::size_t groupBytes = static_cast<std::size_t>(w) * L + 4;
        std::uint8_t* t = Sized(s.staging, 2 * groupBytes);
        double* y = Sized(s.doubles, static_cast<std::size_t>(w) * 2 * L);
        std::uint8_t* spare = Sized(s.spare, rowBytes);
        const std::uint8_t* src[2 * L];
        std::uint8_t* dst[2 * L];
        std::uint8_t* groups[2] = {t, t + groupBytes};
        for (int b = begin; b < end; ++b) {
            BlockRows(pixels, rowBytes, h, b * perBlock, perBlock, src, dst, spare);
            for (int i = 0; i < 2; ++i) {
                const int r = i * perGroup;
                if (bpp == 1) {
                    blur::GatherRows16(src + r, w, groups[i], L);
                    blur::GatherRows16(src + r + 16, w, groups[i] + 16, L);
                } else {
                    blur::GatherPixels8(src + r, w, bpp, groups[i]);
                }
            }
            blur::GaussLines(groups, 2, lanes, lanes, w, g, y, false);
            for (int i = 0; i < 2; ++i) {
                const int r = i * perGroup;
                if (bpp == 1) {
                    blur::ScatterRows16(dst + r, w, groups[i], L);
                    blur::ScatterRows16(dst + r + 16, w, groups[i] + 16, L);
                } else {
                    blur::ScatterPixels8(dst + r, w, bpp, groups[i]);
                }
            }
        }
    });
}

void GaussColumns(std::uint8_t* pixels, int w, int h, const GaussCoefficients& g, int bpp)
{
    // Every byte of a row is a line, but the fourth of 4-byte pixels. Two groups a strip: of 32
    // bytes (eight 4-byte pixels) or of 24.
    const int group = bpp == 4 ? blur::kGaussLanes : blur::kPixelLanes;
    ForEachStrip(pixels, static_cast<std::ptrdiff_t>(w) * bpp, h, 2 * group, [&](std::uint8_t* p, std::ptrdiff_t stride, int) {
        double* y = Sized(ThreadScratch().doubles, static_cast<std::size_t>(h) * 2 * blur::kGaussLanes);
        std::uint8_t* groups[2] = {p, p + group};
        blur::GaussLines(groups, 2, stride, group, h, g, y, bpp == 4);
    });
}

// Rows, then columns, of the first three bytes of pixels of `bytesPerPixel` bytes (1: a plane).
void GaussBoth(std::uint8_t* pixels, int width, int height, double sigma, int bytesPerPixel)
{
    // Not below 0.62 (the coefficients need q > 0); NaN fails the test as well.
    if (!pixels || !(sigma >= 0.62) || width < 3 || height < 1)
        return;
    const GaussCoefficients g = blur::MakeGaussCoefficients(sigma);
    GaussRows(pixels, width, height, g, bytesPerPixel);
    // The vertical recursion needs three samples per column.
    if (height >= 3)
        GaussColumns(pixels, width, height, g, bytesPerPixel);
}

} // namespace

CBlurFilter::~CBlurFilter() = default;

void CBlurFilter::StackBlur(std::uint8_t* pixels, unsigned width, unsigned height, unsigned radiusX,
                            unsigned radiusY)
{
    if (!pixels || width == 0 || height == 0 || width > 0x7fffffffu || height > 0x7fffffffu)
        return;
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    radiusX = std::min(radiusX, blur::kMaxStackRadius);
    radiusY = std::min(radiusY, blur::kMaxStackRadius);
    if (radiusX > blur::kStackDirectMaxRadius)
        StackRows(pixels, w, h, radiusX);
    else if (radiusX > 0)
        StackRowsDirect(pixels, w, h, radiusX);
    if (radiusY > blur::kStackDirectMaxRadius)
        StackColumns(pixels, w, h, radiusY);
    else if (radiusY > 0)
        StackColumnsDirect(pixels, w, h, radiusY);
}

void CBlurFilter::GaussianBlur(std::uint8_t* pixels, int width, int height, double sigma)
{
    GaussBoth(pixels, width, height, sigma, 1);
}

void CBlurFilter::GaussianBlurInterleaved(std::uint8_t* pixels, int width, int height, double sigma,
                                          int bytesPerPixel)
{
    if (bytesPerPixel != 3 && bytesPerPixel != 4)
        return;
    GaussBoth(pixels, width, height, sigma, bytesPerPixel);
}
