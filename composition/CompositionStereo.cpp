// CComposition: the second eye's picture (tilt warp, depth shift, pseudo relief) and the red-cyan
// anaglyph. Pixels are 4 bytes (blue, green, red, alpha), rows bottom-up; alpha is never changed
// by the shifts or the combine.
#include "composition/Composition.h"
#include "imaging/BlurFilter.h"
#include "imaging/PerspectiveWarp.h"
#include "imaging/kit/WorkerPool.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Rows go to the worker pool in chunks of this size. No row reads another row's output, so the
// split does not affect the picture.
constexpr int kRowChunk = 16;
constexpr std::uint32_t kAlphaMask = 0xFF000000u;

// Size factor of the stereo filters: one per thousand pixels of the longer side, at least 1.
double StereoScale(int width, int height) { return std::max(1.0, std::max(width, height) * 0.001); }

// Warps a picture onto the tilted quadrilateral into a picture of the same size.
void TiltWarp(const std::uint8_t* source, std::uint8_t* destination, int width, int height, int tiltH, int tiltV)
{
    const double k = StereoScale(width, height);
    // The tilt becomes a fraction of the width: at 1000 x 800, k is 1 and a tiltH of 10 gives a =
    // 0.002, so both left corners move in; -10 gives b = 0.002 and both right corners move out to
    // 1.002. tiltV shears instead: v is subtracted from the x of the corners at y = 0 and added at
    // y = 1.
    double a = static_cast<int>(k * tiltH) * 0.2 / width;
    double b = 0.0;
    if (a < 0.0) {
        b = -a;
        a = 0.0;
    }
    const double v = static_cast<int>(k * tiltV) * 0.2 / width;
    CPerspectiveWarp warp;
    warp.Warp(source, width, height, 0, 0, destination, width, height, static_cast<float>(a - v), 0.0f,
              static_cast<float>(1.0 - v + b), 0.0f, static_cast<float>(v + a), 1.0f, static_cast<float>(v + b + 1.0),
              1.0f, 0.0, 0.0);
}

// Copies blue, green and red of source pixel columns[i] into destination pixel i, keeping the
// destination's alpha.
inline void GatherColour(std::uint32_t* destination, const std::uint32_t* source, const int* columns, int width)
{
    // Source and destination rows must not overlap, since a column may be read after it would have
    // been overwritten. Every entry of columns must lie in 0 .. width - 1; nothing is checked
    // here.
    for (int i = 0; i < width; ++i)
        destination[i] = (destination[i] & kAlphaMask) | (source[columns[i]] & ~kAlphaMask);
}

inline std::uint8_t Truncate255(double v)
{
    // Only the top needs a limit, because the callers pass sums with non-negative weights: 0.8 *
    // 255 + 0.2 * 510 = 306 becomes 255.
    return static_cast<std::uint8_t>(v >= 255.0 ? 255 : static_cast<int>(v));
}

inline std::uint8_t Clamp255(double v)
{
    // The Dubois weights include negative ones, so a sum can fall below 0: a left eye of pure
    // green 255 over a black right eye gives green -9.69, stored as 0.
    return static_cast<std::uint8_t>(v <= 0.0 ? 0 : v >= 255.0 ? 255 : static_cast<int>(v));
}

// Dubois' least-squares anaglyph for red-cyan glasses: rows red, green, blue; columns the eye's
// red, green, blue.
constexpr double kDuboisLeft[3][3] = {{0.456, 0.500, 0.176}, {-0.040, -0.038, -0.016}, {-0.015, -0.021, -0.005}};
// The two matrices work as a pair and their weights nearly cancel out to 1 per output row. For
// red, 1.132 from the left and -0.133 from the right make 0.999, so white in both eyes gives 254.
constexpr double kDuboisRight[3][3] = {{-0.043, -0.088, -0.002}, {0.378, 0.734, -0.018}, {-0.072, -0.113, 1.226}};

// One anaglyph pixel. l and r point at blue, green, red; out receives blue, green, red.
inline void AnaglyphPixel(int mode, const std::uint8_t* l, const std::uint8_t* r, std::uint8_t* out)
{
    // All six channels are read before anything is written, because CombineAnaglyph passes the
    // same pixel as r and out.
    const double lr = l[2], lg = l[1], lb = l[0];
    const double rr = r[2], rg = r[1], rb = r[0];
    if (mode == 1) {
        out[2] = Truncate255(0.299 * lr + 0.587 * lg + 0.114 * lb);
        out[1] = r[1];
        out[0] = r[0];
    } else if (mode == 2) {
        double o[3];
        for (int c = 0; c < 3; ++c) {
            const double left = kDuboisLeft[c][0] * lr + kDuboisLeft[c][1] * lg + kDuboisLeft[c][2] * lb;
            const double right = kDuboisRight[c][0] * rr + kDuboisRight[c][1] * rg + kDuboisRight[c][2] * rb;
            o[c] = left + right;
        }
        out[2] = Clamp255(o[0]);
        out[1] = Clamp255(o[1]);
        out[0] = Clamp255(o[2]);
    } else {
        // Red comes from the left eye, green and blue from the right, each mixed with a little of
        // that eye's other channels. A pure red left pixel thus keeps 204 of its 255.
        out[2] = Truncate255(0.8 * lr + 0.2 * (lg + lb));
        out[1] = Truncate255(0.8 * rg + 0.2 * rr);
        out[0] = Truncate255(0.9 * rb + 0.1 * rr);
    }
}

} // namespace

void CComposition::BeginStereoMode()
{
    // The second eye starts as a copy of the main picture, which also gives it the equal size that
    // CombineAnaglyph insists on.
    m_bSkipAnaglyphOnce = 0;
    m_secondEye.Copy(m_main);
}

void CComposition::EndStereoMode()
{
    m_bSkipAnaglyphOnce = 0;
    m_secondEye.Free();
}

void CComposition::MakeObjectStereoView(std::uint8_t* destination, const std::uint8_t* image, int width, int height,
                                        int tiltH, int tiltV)
{
    // With no tilt the destination is left untouched, not filled with a copy, so the caller must
    // not expect a picture in it.
    if ((tiltH == 0 && tiltV == 0) || !destination || !image || width <= 0 || height <= 0)
        return;
    TiltWarp(image, destination, width, height, tiltH, tiltV);
}

void CComposition::MakeBackdropStereoView(std::uint8_t* secondEye, const std::uint8_t* main, int width, int height,
                                          int depth, int tiltH, int tiltV)
{
    if ((depth == 0 && tiltH == 0 && tiltV == 0) || !secondEye || !main || width <= 0 || height <= 0)
        return;
    const double k = StereoScale(width, height);
    // The shift reads from the tilted picture when there is one (then in the second-eye block,
    // one row at a time), else straight from the main picture.
    const bool tilted = static_cast<int>(k * tiltV) != 0 || static_cast<int>(k * tiltH) != 0;
    if (tilted)
        TiltWarp(main, secondEye, width, height, tiltH, tiltV);
    // k is at least 1, so any depth other than 0 gives a shift of at least one pixel.
    const int s = static_cast<int>(k * depth);
    if (s == 0) {
        if (!tilted)
            std::memcpy(secondEye, main, static_cast<std::size_t>(width) * height * 4);
        return;
    }
    // Source column of every column: |i - s|, mirrored at the right edge, kept inside the picture
    // whatever the shift.
    std::vector<int> columns(static_cast<std::size_t>(width));
    for (int i = 0; i < width; ++i) {
        // With a width of 100 and s = 10, column 0 reads 10, column 10 reads 0 and column 99 reads
        // 89. With s = -10, column 95 gives 105, which mirrors to 94. A shift of 250 mirrors
        // column 0 to -51, which the clamp brings to 0. The wider type keeps these sums from
        // overflowing.
        long long l = std::llabs(static_cast<long long>(i) - s);
        if (l > width - 1)
            l = 2LL * width - l - 1;
        columns[i] = static_cast<int>(std::clamp<long long>(l, 0, width - 1));
    }
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    CWorkerPool::Instance().ParallelFor(height, kRowChunk, [&](int y0, int y1) {
        std::vector<std::uint32_t> row(tilted ? static_cast<std::size_t>(width) : 0);
        for (int y = y0; y < y1; ++y) {
            auto* d = reinterpret_cast<std::uint32_t*>(secondEye + rowBytes * y);
            const std::uint32_t* src;
            if (tilted) {
                // The tilted row is both source and destination, so it is copied first; otherwise
                // the shift would read columns it had already replaced. The buffer belongs to one
                // chunk, so workers do not share it.
                std::memcpy(row.data(), d, rowBytes);
                src = row.data();
            } else {
                // GatherColour keeps the destination's alpha, so the row is copied first to bring
                // over the main picture's alpha.
                std::memcpy(d, main + rowBytes * y, rowBytes);
                src = reinterpret_cast<const std::uint32_t*>(main + rowBytes * y);
            }
            GatherColour(d, src, columns.data(), width);
        }
    });
}

void CComposition::SynthesizeDepthView(std::uint8_t* pixels, int width, int height, int relief)
{
    // Works in place: the brightness of the pixels becomes a depth map, the map is blurred, and
    // each pixel then takes its colour from a column moved sideways by its depth.
    if (relief == 0 || !pixels || width <= 0 || height <= 0)
        return;
    const double k = StereoScale(width, height);
    const std::size_t count = static_cast<std::size_t>(width) * height;
    std::vector<std::uint8_t> depth(count);
    CWorkerPool::Instance().ParallelFor(height, kRowChunk, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const std::uint8_t* p = pixels + static_cast<std::size_t>(width) * 4 * y;
            std::uint8_t* d = depth.data() + static_cast<std::size_t>(width) * y;
            for (int x = 0; x < width; ++x, p += 4) {
                int v = static_cast<int>(std::min(255.0, 0.587 * p[1] + 0.299 * p[2] + 0.114 * p[0]));
                // Very bright and very dark tones are swapped to the opposite end, leaving 64 ..
                // 192: 200 becomes 65 and 30 becomes 192, while 100 stays. The bright case gives
                // 65, which the second test does not catch and turn back.
                if (v > 192)
                    v = 65;
                if (v < 64)
                    v = 192;
                d[x] = static_cast<std::uint8_t>(v);
            }
        }
    });
    // The blur evens out fine detail, so that neighbouring pixels move by similar amounts. Its
    // radius grows with the picture: 30 up to 1000 pixels on the longer side, 90 at 3000.
    const unsigned radius = static_cast<unsigned>(k * 30);
    CBlurFilter::StackBlur(depth.data(), static_cast<unsigned>(width), static_cast<unsigned>(height), radius, radius);

    const bool reverse = relief < 0;
    const double strength = std::abs(relief);
    double shift[256];
    // The shift grows with the distance from the middle depth 128, on either side alike. With
    // relief 50 and k = 1, depth 64 gives 50 * 0.01 * 0.2 * 64 = 6.4 pixels and depth 128 gives
    // none. The sign of relief only picks the direction, through reverse.
    for (int d = 0; d < 256; ++d)
        shift[d] = strength * 0.01 * 0.2 * k * std::abs(128 - d);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    CWorkerPool::Instance().ParallelFor(height, kRowChunk, [&](int y0, int y1) {
        std::vector<std::uint32_t> row(static_cast<std::size_t>(width));
        for (int y = y0; y < y1; ++y) {
            auto* p = reinterpret_cast<std::uint32_t*>(pixels + rowBytes * y);
            const std::uint8_t* d = depth.data() + static_cast<std::size_t>(width) * y;
            std::memcpy(row.data(), p, rowBytes);
            for (int i = 0; i < width; ++i) {
                const double h = shift[d[i]];
                const double target = reverse ? i - h : i + h;
                // Columns past an edge repeat the edge pixel: at width 100, column 95 with a shift
                // of 6.4 reads 99. In reverse, column 10 reads 3.6, cut to 3.
                const int l = target >= width - 1 ? width - 1 : target <= 0.0 ? 0 : static_cast<int>(target);
                p[i] = (p[i] & kAlphaMask) | (row[l] & ~kAlphaMask);
            }
        }
    });
}

void CComposition::CombineAnaglyph(std::uint8_t* mainPixels, int mainWidth, int mainHeight,
                                   const std::uint8_t* secondPixels, int secondWidth, int secondHeight) const
{
    // The main picture is the right eye and also receives the result; the second picture is the
    // left eye and is only read. If the sizes differ, the main picture stays as it is.
    if (!mainPixels || !secondPixels || mainWidth != secondWidth || mainHeight != secondHeight || mainWidth < 1 ||
        mainHeight < 1)
        return;
    // Any other stored mode falls back to the mixed-channel formula of mode 0.
    const int mode = (m_nAnaglyphMode == 1 || m_nAnaglyphMode == 2) ? m_nAnaglyphMode : 0;
    const std::size_t rowBytes = static_cast<std::size_t>(mainWidth) * 4;
    CWorkerPool::Instance().ParallelFor(mainHeight, kRowChunk, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            std::uint8_t* r = mainPixels + rowBytes * y;
            const std::uint8_t* l = secondPixels + rowBytes * y;
            for (int x = 0; x < mainWidth; ++x, r += 4, l += 4)
                AnaglyphPixel(mode, l, r, r);
        }
    });
}
