/*
 * Turns a click on a 32-bit image into changes of its alpha bytes, leaving the colour bytes as
 * they are. The hue pick tests the whole image against the colour around the click, while the two
 * fills share one breadth-first flood and differ in their join test. All three turn the 0..100
 * tolerance into their own limit through MixByTolerance. The hair-stroke step takes no click: it
 * filters a stroke bitmap by colour and adds what remains to the alpha.
 */
#include "masking/ColourSelection.h"

#include "imaging/Dib32.h"
#include "imaging/GrayBuffer.h"
#include "imaging/kit/WorkerPool.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <utility>
#include <vector>

namespace colourselect {

namespace {

int ClampTolerance(int tolerance) { return std::clamp(tolerance, 0, 100); }

int TruncatedHue(const std::uint8_t* bgra)
{
    float hue, saturation, lightness;
    RgbToHsl(bgra[2], bgra[1], bgra[0], hue, saturation, lightness);
    return static_cast<int>(hue);
}

// Visits a 4-connected area from the click, first in, first out. `visit` decides for a taken
// position whether it joins (and changes it); the neighbours of a joining pixel are queued
// when `admit` accepts them, in the order: next memory row, previous memory row, next column,
// previous column.
template <typename Visit, typename Admit>
void FloodFrom(int w, int h, int x, int row, Visit visit, Admit admit)
{
    // A position can be queued several times before its turn comes, since nothing marks it on
    // entry. The flood therefore ends only because `visit` changes a joining pixel so that it is
    // refused the next time. The start is not checked against the bounds; the neighbours are.
    std::deque<std::pair<int, int>> queue;
    queue.emplace_back(x, row);
    while (!queue.empty()) {
        const auto [px, py] = queue.front();
        queue.pop_front();
        if (!visit(px, py))
            continue;
        const std::pair<int, int> neighbours[4] = {{px, py + 1}, {px, py - 1}, {px + 1, py}, {px - 1, py}};
        for (const auto& [nx, ny] : neighbours)
            if (nx >= 0 && ny >= 0 && nx < w && ny < h && admit(nx, ny))
                queue.emplace_back(nx, ny);
    }
}

} // namespace

int MixByTolerance(int a, int b, int tolerance)
{
    // With tolerance 20, the limits used below come out as 20 for (0, 100), 44 for (5, 200) and
    // 2000 for (500, 8000).
    const double q = ClampTolerance(tolerance) * 0.01;
    const double left = (1.0 - q) * a;
    const double right = q * b;
    return static_cast<int>(left + right);
}

void RgbToHsl(float red, float green, float blue, float& hue, float& saturation, float& lightness)
{
    const float mx = std::max(red, std::max(green, blue));
    const float mn = std::min(red, std::min(green, blue));
    lightness = ((mx + mn) * 360.0f + 255.0f) / 510.0f;
    // Grey has no hue, and d would be 0 in the divisions below. Past this point mx > mn, so
    // neither saturation divisor can be 0 for channels in 0..255.
    if (mx == mn) {
        saturation = 0.0f;
        hue = 240.0f;
        return;
    }
    const float d = mx - mn;
    if (lightness <= 180.0f)
        saturation = (d * 360.0f + (mx + mn) / 2.0f) / (mx + mn);
    else
        saturation = (d * 360.0f + (510.0f - mx - mn) / 2.0f) / (510.0f - mx - mn);
    // Each delta is the channel's distance below the maximum, scaled to 60 degrees; the d / 2
    // terms cancel when two deltas are subtracted. Orange (255, 128, 0) has red as maximum, with
    // bDelta 60.5 and gDelta about 30.4, so its hue is about 30.
    const float rDelta = ((mx - red) * 60.0f + d / 2.0f) / d;
    const float gDelta = ((mx - green) * 60.0f + d / 2.0f) / d;
    const float bDelta = ((mx - blue) * 60.0f + d / 2.0f) / d;
    if (red == mx)
        hue = bDelta - gDelta;
    else if (green == mx)
        hue = 120.0f + rDelta - bDelta;
    else
        hue = 240.0f + gDelta - rDelta;
    // Happens when red is the maximum and blue exceeds green, as in hues between magenta and red.
    if (hue < 0.0f)
        hue += 360.0f;
    if (hue > 360.0f)
        hue -= 360.0f;
}

std::uint32_t PixelColour(const std::uint8_t* bgra)
{
    return (static_cast<std::uint32_t>(bgra[2]) << 16) | (static_cast<std::uint32_t>(bgra[1]) << 8) | bgra[0];
}

std::uint32_t RgbDistanceSquared(std::uint32_t a, std::uint32_t b)
{
    if (a == b)
        return 0;
    std::uint32_t sum = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        // The channels are subtracted as signed ints, since an unsigned difference would wrap. The
        // largest sum is 3 × 255² = 195075.
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        sum += static_cast<std::uint32_t>(d * d);
    }
    return sum;
}

bool RgbWithin(std::uint32_t a, std::uint32_t b, std::uint32_t limit)
{
    if (a == b)
        return true;
    if (limit == 0)
        return false;
    return RgbDistanceSquared(a, b) <= limit;
}

void SelectByHue(CDib32& source, int x, int row, int subtract, int tolerance)
{
    const int w = source.GetWidth(), h = source.GetHeight();
    std::uint8_t* bits = source.GetBits();
    const std::size_t stride = 4 * static_cast<std::size_t>(w);
    int sum[3] = {0, 0, 0};
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            // Reads one pixel to each side of the click without a bounds check, which is why the
            // click must lie inside the border.
            const std::uint8_t* p = bits + (row + dy) * stride + 4 * static_cast<std::size_t>(x + dx);
            for (int c = 0; c < 3; ++c)
                sum[c] += p[c];
        }
    const std::uint8_t mean[4] = {static_cast<std::uint8_t>(sum[0] / 9), static_cast<std::uint8_t>(sum[1] / 9),
                                  static_cast<std::uint8_t>(sum[2] / 9), 0};
    const int picked = TruncatedHue(mean);
    const int g = MixByTolerance(0, 100, tolerance);
    // Without this exit lo would equal hi, the wrapped test below would apply, and nearly all hues
    // would count as selected.
    if (g == 0)
        return;
    const std::uint8_t value = subtract ? 0 : 255;
    // The rows can be split among workers because a pixel's result depends on its own colour and
    // on `picked`, and only its own alpha is written.
    CWorkerPool::Instance().ParallelFor(h, 32, [&](int rowBegin, int rowEnd) {
        for (int r = rowBegin; r < rowEnd; ++r) {
            std::uint8_t* p = bits + r * stride;
            for (int c = 0; c < w; ++c, p += 4) {
                const int hue = TruncatedHue(p);
                int lo = hue - g;
                if (lo < 0)
                    lo += 360;
                int hi = hue + g;
                if (hi > 360)
                    hi -= 360;
                // The interval is centred on the pixel's hue and excludes both ends. When it
                // crosses 0 it splits in two: hue 350 with g = 20 gives lo = 330 and hi = 10,
                // which accepts a picked hue of 331..360 or 0..9.
                const bool selected = lo < hi ? (lo < picked && picked < hi)
                                              : ((0 <= picked && picked < hi) || (lo < picked && picked <= 360));
                if (selected)
                    p[3] = value;
            }
        }
    });
}

void FillHoles(CDib32& source, int x, int row, int subtract, int tolerance)
{
    const int w = source.GetWidth(), h = source.GetHeight();
    std::uint8_t* bits = source.GetBits();
    const int target = subtract ? 0 : 255;
    // A higher tolerance fills less. When adding, tolerance 20 gives 44, so alphas below 211 join;
    // tolerance 100 gives 200, so only alphas below 55 do.
    const int limit = MixByTolerance(5, 200, tolerance);
    auto alpha = [&](int px, int py) -> std::uint8_t& {
        return bits[(static_cast<std::size_t>(py) * w + px) * 4 + 3];
    };
    FloodFrom(
        w, h, x, row,
        [&](int px, int py) {
            std::uint8_t& a = alpha(px, py);
            const bool join = limit == 0 ? a != target : std::abs(a - target) > limit;
            // At the target value the distance is 0, so a second visit to this pixel is refused.
            if (join)
                a = static_cast<std::uint8_t>(target);
            return join;
        },
        [](int, int) { return true; });
}

void SelectRegion(CDib32& source, int x, int row, int subtract, int tolerance)
{
    const int w = source.GetWidth(), h = source.GetHeight();
    std::uint8_t* bits = source.GetBits();
    auto pixel = [&](int px, int py) { return bits + (static_cast<std::size_t>(py) * w + px) * 4; };
    // Taken once, before the flood, and compared with each visited pixel. Comparing neighbours
    // with each other instead would let the area creep along a gradient.
    const std::uint32_t seed = PixelColour(pixel(x, row));
    // At tolerance 20 the limit is 2000: a difference of 25 in all three channels passes (1875),
    // one of 26 does not (2028).
    const auto limit = static_cast<std::uint32_t>(MixByTolerance(500, 8000, tolerance));
    // The alpha doubles as the visited mark, so the match is exact: a partly masked pixel stops
    // the flood, and a click on one selects nothing.
    const std::uint8_t unvisited = subtract ? 255 : 0;
    const std::uint8_t value = subtract ? 0 : 255;
    FloodFrom(
        w, h, x, row,
        [&](int px, int py) {
            std::uint8_t* p = pixel(px, py);
            if (p[3] != unvisited || !RgbWithin(PixelColour(p), seed, limit))
                return false;
            p[3] = value;
            return true;
        },
        [&](int px, int py) { return pixel(px, py)[3] == unvisited; });
}

void AddHairStrokes(CDib32& source, const CGrayBuffer& strokes)
{
    const int w = source.GetWidth(), h = source.GetHeight();
    if (strokes.GetWidth() != w || strokes.GetHeight() != h || !source.IsValid())
        return;
    std::uint8_t* bits = source.GetBits();
    const std::uint8_t* s = strokes.GetBits();
    const std::size_t sStride = static_cast<std::size_t>(strokes.GetWidth()); // one byte per pixel
    // Results are collected apart from the source because the loop tests neighbours for alpha 0;
    // adding strengths at once would change that test for later pixels.
    std::vector<std::uint8_t> kept(static_cast<std::size_t>(w) * h, 0);
    // The outermost rows and columns are skipped, as they lack some diagonal neighbours; strokes
    // there add nothing.
    for (int r = 1; r <= h - 2; ++r) {
        for (int c = 1; c <= w - 2; ++c) {
            const std::uint8_t strength = s[r * sStride + c];
            if (strength <= 10)
                continue;
            int sum[3] = {0, 0, 0}, count = 0;
            for (int dy = -1; dy <= 1; dy += 2)
                for (int dx = -1; dx <= 1; dx += 2) {
                    const std::uint8_t* p = bits + (static_cast<std::size_t>(r + dy) * w + (c + dx)) * 4;
                    if (s[(r + dy) * sStride + c + dx] > 2 && p[3] == 0) {
                        for (int ch = 0; ch < 3; ++ch)
                            sum[ch] += p[ch];
                        ++count;
                    }
                }
            // With no unmasked stroked neighbour there is no background to compare with, so the
            // stroke stays.
            bool keep = count == 0;
            if (!keep) {
                const std::uint8_t mean[3] = {static_cast<std::uint8_t>(sum[0] / count),
                                              static_cast<std::uint8_t>(sum[1] / count),
                                              static_cast<std::uint8_t>(sum[2] / count)};
                // Against a mean of grey 100, a pixel of grey 105 is dropped (3 × 25 = 75) and one
                // of grey 106 is kept (108).
                keep = RgbDistanceSquared(PixelColour(mean), PixelColour(bits + (static_cast<std::size_t>(r) * w + c) * 4)) >
                       100;
            }
            if (keep)
                kept[static_cast<std::size_t>(r) * w + c] = strength;
        }
    }
    const std::size_t n = static_cast<std::size_t>(w) * h;
    for (std::size_t i = 0; i < n; ++i)
        bits[4 * i + 3] = static_cast<std::uint8_t>(std::min(255, bits[4 * i + 3] + kept[i]));
}

} // namespace colourselect
