/*
 * Converts pixels between 1-bit, 8-bit, RGB and RGBA rows and reduces RGB to a palette. The plain
 * whole-picture conversions split their rows among the workers, while palette matching and
 * dithering go row by row on the calling thread. QuantizeRgbTo8Bit keeps the colours as they are
 * when they fit; otherwise it builds a palette by median cut and leaves the pixels to
 * RgbTo8BitWithPalette. Pixels are red first, palette entries blue first.
 */
#include "imaging/kit/ColorConvert.h"

#include "imaging/kit/ColorMatcher.h"
#include "imaging/kit/KitState.h"
#include "imaging/kit/WorkerPool.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace kit {

void EightBitToRgb(const std::uint8_t* src, int width, int height, std::size_t srcRow, std::uint8_t* dst,
                   std::size_t dstRow, const KitPaletteEntry* palette, int count)
{
    // All 256 entries exist, so any byte is a valid index; those past count show as black.
    std::uint8_t table[256][3] = {};
    for (int i = 0; i < std::clamp(count, 0, 256); ++i) {
        table[i][0] = palette[i].red;
        table[i][1] = palette[i].green;
        table[i][2] = palette[i].blue;
    }
    CWorkerPool::Instance().ParallelFor(height, 64, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const std::uint8_t* s = src + srcRow * y;
            std::uint8_t* d = dst + dstRow * y;
            for (int x = 0; x < width; ++x, d += 3)
                std::memcpy(d, table[s[x]], 3);
        }
    });
}

void ImageToGray(const std::uint8_t* src, int width, int height, int bytesPerPixel, std::size_t srcRow,
                 std::uint8_t* dst, std::size_t dstRow)
{
    CWorkerPool::Instance().ParallelFor(height, 64, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const std::uint8_t* s = src + srcRow * y;
            std::uint8_t* d = dst + dstRow * y;
            // The weights add up to 1000, so white stays 255; the division rounds down, and pure
            // red gives 76. Only the first three bytes of a pixel are read, so bytesPerPixel may
            // be 3 or 4.
            for (int x = 0; x < width; ++x, s += bytesPerPixel)
                d[x] = static_cast<std::uint8_t>((299 * s[0] + 587 * s[1] + 114 * s[2]) / 1000);
        }
    });
}

void RgbToRgba(const std::uint8_t* src, int width, int height, std::size_t srcRow, std::uint8_t* dst,
               std::size_t dstRow)
{
    CWorkerPool::Instance().ParallelFor(height, 64, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const std::uint8_t* s = src + srcRow * y;
            std::uint8_t* d = dst + dstRow * y;
            for (int x = 0; x < width; ++x, s += 3, d += 4) {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
                d[3] = 255;
            }
        }
    });
}

void RgbaToRgb(const std::uint8_t* src, int width, int height, std::size_t srcRow, std::uint8_t* dst,
               std::size_t dstRow)
{
    CWorkerPool::Instance().ParallelFor(height, 64, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const std::uint8_t* s = src + srcRow * y;
            std::uint8_t* d = dst + dstRow * y;
            // Alpha is dropped, not blended: a transparent pixel keeps its stored colour.
            for (int x = 0; x < width; ++x, s += 4, d += 3) {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
            }
        }
    });
}

void PackRowTo1Bit(const std::uint8_t* src, int width, std::uint8_t* dst)
{
    if (width <= 0)
        return;
    const int bytes = (width + 7) / 8;
    // Bits are only OR-ed in below, so the row must start cleared. At width 10, pixel 9 is bit
    // 0x40 of byte 1 and the six unused low bits stay 0.
    std::memset(dst, 0, static_cast<std::size_t>(bytes));
    for (int x = 0; x < width; ++x)
        if (src[x])
            dst[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
}

void UnpackRowTo8Bit(const std::uint8_t* src, int width, std::uint8_t* dst)
{
    // Gives 0 or 1, not 0 or 255, so the result works as indices into a two-entry palette.
    for (int x = 0; x < width; ++x)
        dst[x] = (src[x >> 3] >> (7 - (x & 7))) & 1;
}

void GrayTo1Bit(const std::uint8_t* src, int width, int height, std::size_t srcRow, std::uint8_t* dst,
                std::size_t dstRow, int threshold)
{
    CWorkerPool::Instance().ParallelFor(height, 64, [&](int y0, int y1) {
        std::vector<std::uint8_t> bits(static_cast<std::size_t>(width));
        for (int y = y0; y < y1; ++y) {
            const std::uint8_t* s = src + srcRow * y;
            // The threshold itself counts as set: 0 sets every pixel, 256 none.
            for (int x = 0; x < width; ++x)
                bits[x] = s[x] >= threshold;
            PackRowTo1Bit(bits.data(), width, dst + dstRow * y);
        }
    });
}

bool ColorCompare(COLORREF a, COLORREF b, long tolerance)
{
    // tolerance is a squared distance: 100 allows 10 in one channel, or 6 and 8 in two.
    const long dr = GetRValue(a) - GetRValue(b), dg = GetGValue(a) - GetGValue(b), db = GetBValue(a) - GetBValue(b);
    return dr * dr + dg * dg + db * db <= tolerance;
}

namespace {

// Floyd-Steinberg error diffusion onto a palette. Row by row, so the result is the same on any
// number of threads.
void DiffuseRows(const std::uint8_t* src, int width, int height, std::size_t srcRow, std::uint8_t* dst,
                 std::size_t dstRow, const KitPaletteEntry* palette, CColorMatcher& matcher)
{
    // Two rows of three-channel errors in sixteenths of a level. Pixel x sits in cell x + 1, and
    // the spare cell at each end takes what falls outside the picture, so the edges need no tests.
    std::vector<int> errors(static_cast<std::size_t>(width + 2) * 3 * 2, 0);
    int* cur = errors.data();
    int* next = errors.data() + static_cast<std::size_t>(width + 2) * 3;
    for (int y = 0; y < height; ++y) {
        // After a swap this row still holds errors already used, so it is cleared first.
        std::fill(next, next + static_cast<std::size_t>(width + 2) * 3, 0);
        const std::uint8_t* s = src + srcRow * y;
        std::uint8_t* d = dst + dstRow * y;
        for (int x = 0; x < width; ++x) {
            int want[3];
            // The clamp keeps the search within 0 to 255 and limits how much error builds up where
            // the palette has no near colour.
            for (int c = 0; c < 3; ++c)
                want[c] = std::clamp(s[3 * x + c] + cur[3 * (x + 1) + c] / 16, 0, 255);
            const int index = matcher.FindClosest(want[0], want[1], want[2]);
            d[x] = static_cast<std::uint8_t>(index);
            const int got[3] = {palette[index].red, palette[index].green, palette[index].blue};
            for (int c = 0; c < 3; ++c) {
                // With want 100 and got 84, e is 16: the right neighbour gains 7 levels, and the
                // row below gains 3, 5 and 1. The weights add up to 16, so the whole error is
                // handed on.
                const int e = want[c] - got[c];
                cur[3 * (x + 2) + c] += e * 7;
                next[3 * x + c] += e * 3;
                next[3 * (x + 1) + c] += e * 5;
                next[3 * (x + 2) + c] += e;
            }
        }
        std::swap(cur, next);
    }
}

// A block of histogram bins with inclusive bounds from 0 to 31 a channel, and the number of pixels
// in it.
struct Box {
    int lo[3], hi[3];
    std::uint64_t population;
};

} // namespace

int RgbTo8BitWithPalette(const std::uint8_t* src, int width, int height, std::size_t srcRow, std::uint8_t* dst,
                         std::size_t dstRow, const KitPaletteEntry* palette, int count, bool dither)
{
    if (!src || !dst || !palette || count <= 0 || width <= 0 || height <= 0)
        return Fail(kKitErrArgument);
    CColorMatcher matcher(palette, count);
    if (dither) {
        DiffuseRows(src, width, height, srcRow, dst, dstRow, palette, matcher);
    } else {
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* s = src + srcRow * y;
            std::uint8_t* d = dst + dstRow * y;
            for (int x = 0; x < width; ++x, s += 3)
                d[x] = static_cast<std::uint8_t>(matcher.FindClosest(s[0], s[1], s[2]));
        }
    }
    return Fail(kKitOk);
}

int QuantizeRgbTo8Bit(const std::uint8_t* src, int width, int height, std::size_t srcRow, std::uint8_t* dst,
                      std::size_t dstRow, int maxColors, KitPaletteEntry* palette, int& count)
{
    count = 0;
    if (!src || !dst || !palette || width <= 0 || height <= 0)
        return Fail(kKitErrArgument);
    // At most 256 colours, so each index fits a byte; palette needs room for the clamped number.
    maxColors = std::clamp(maxColors, 2, 256);

    // Few colours: keep them exactly, in ascending order of their value.
    std::unordered_map<std::uint32_t, std::uint8_t> exact;
    bool fits = true;
    for (int y = 0; y < height && fits; ++y) {
        const std::uint8_t* s = src + srcRow * y;
        // No 24-bit key has this value, so the first pixel of a row is looked up; after that, runs
        // of one colour skip the lookup.
        std::uint32_t last = 0xFFFFFFFFu;
        for (int x = 0; x < width; ++x, s += 3) {
            const std::uint32_t key = (std::uint32_t(s[0]) << 16) | (std::uint32_t(s[1]) << 8) | s[2];
            if (key == last)
                continue;
            last = key;
            // Only a new colour can pass the limit, and the scan ends at the first one too many.
            if (exact.emplace(key, 0).second && static_cast<int>(exact.size()) > maxColors) {
                fits = false;
                break;
            }
        }
    }
    if (fits) {
        std::vector<std::uint32_t> keys;
        for (const auto& kv : exact)
            keys.push_back(kv.first);
        // The map's own order is unspecified; sorting makes the indices depend on the colours
        // alone.
        std::sort(keys.begin(), keys.end());
        for (std::size_t i = 0; i < keys.size(); ++i) {
            exact[keys[i]] = static_cast<std::uint8_t>(i);
            // The key has red on top and the entry starts with blue: 0x102030 becomes blue 0x30,
            // green 0x20, red 0x10.
            palette[i] = {static_cast<std::uint8_t>(keys[i] & 0xFF), static_cast<std::uint8_t>((keys[i] >> 8) & 0xFF),
                          static_cast<std::uint8_t>(keys[i] >> 16), 0};
        }
        count = static_cast<int>(keys.size());
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* s = src + srcRow * y;
            std::uint8_t* d = dst + dstRow * y;
            for (int x = 0; x < width; ++x, s += 3)
                d[x] = exact[(std::uint32_t(s[0]) << 16) | (std::uint32_t(s[1]) << 8) | s[2]];
        }
        return Fail(kKitOk);
    }

    // Median cut over a histogram of 5 bits a channel.
    struct Bin {
        // Sums of the full 8-bit values, so that the final averages aren't limited to 5-bit steps.
        std::uint64_t n = 0, r = 0, g = 0, b = 0;
    };
    std::vector<Bin> hist(32768);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* s = src + srcRow * y;
        for (int x = 0; x < width; ++x, s += 3) {
            // (255, 128, 0) gives 31, 16, 0 and so bin 31744 + 512 = 32256.
            Bin& bin = hist[((s[0] >> 3) << 10) | ((s[1] >> 3) << 5) | (s[2] >> 3)];
            ++bin.n;
            bin.r += s[0];
            bin.g += s[1];
            bin.b += s[2];
        }
    }
    auto binAt = [&](int r, int g, int b) -> const Bin& { return hist[(r << 10) | (g << 5) | b]; };
    // Pulls the bounds in to the occupied bins and recounts the population. The split relies on
    // this: both end slabs of a shrunk box hold pixels.
    auto shrink = [&](Box& box) {
        int lo[3] = {31, 31, 31}, hi[3] = {0, 0, 0};
        box.population = 0;
        for (int r = box.lo[0]; r <= box.hi[0]; ++r)
            for (int g = box.lo[1]; g <= box.hi[1]; ++g)
                for (int b = box.lo[2]; b <= box.hi[2]; ++b) {
                    const std::uint64_t n = binAt(r, g, b).n;
                    if (!n)
                        continue;
                    box.population += n;
                    const int v[3] = {r, g, b};
                    for (int c = 0; c < 3; ++c) {
                        lo[c] = std::min(lo[c], v[c]);
                        hi[c] = std::max(hi[c], v[c]);
                    }
                }
        if (box.population)
            for (int c = 0; c < 3; ++c) {
                box.lo[c] = lo[c];
                box.hi[c] = hi[c];
            }
    };
    std::vector<Box> boxes{{{0, 0, 0}, {31, 31, 31}, 0}};
    shrink(boxes[0]);
    while (static_cast<int>(boxes.size()) < maxColors) {
        // Split the box with the largest population times extent.
        int pick = -1;
        std::uint64_t bestScore = 0;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const Box& b = boxes[i];
            const int extent = std::max({b.hi[0] - b.lo[0], b.hi[1] - b.lo[1], b.hi[2] - b.lo[2]});
            const std::uint64_t score = b.population * static_cast<std::uint64_t>(extent);
            // A box of a single bin can't be split. When no other kind is left, pick stays -1 and
            // the palette ends up smaller than maxColors.
            if (extent > 0 && score > bestScore) {
                bestScore = score;
                pick = static_cast<int>(i);
            }
        }
        if (pick < 0)
            break;
        Box box = boxes[pick];
        int axis = 0;
        // The longest side is cut; on a tie the earlier channel wins, red before green before
        // blue.
        for (int c = 1; c < 3; ++c)
            if (box.hi[c] - box.lo[c] > box.hi[axis] - box.lo[axis])
                axis = c;
        // The plane where half the population lies below.
        std::vector<std::uint64_t> slab(32, 0);
        for (int r = box.lo[0]; r <= box.hi[0]; ++r)
            for (int g = box.lo[1]; g <= box.hi[1]; ++g)
                for (int b = box.lo[2]; b <= box.hi[2]; ++b) {
                    const int v[3] = {r, g, b};
                    slab[v[axis]] += binAt(r, g, b).n;
                }
        std::uint64_t acc = 0;
        int cut = box.lo[axis];
        // Ends below hi, so the upper part isn't empty. With 10, 20 and 70 pixels in slabs 4, 5
        // and 6, half isn't reached by 5, so the cut is 5 and the parts hold 30 and 70.
        for (int v = box.lo[axis]; v < box.hi[axis]; ++v) {
            acc += slab[v];
            cut = v;
            if (acc * 2 >= box.population)
                break;
        }
        Box a = box, b = box;
        a.hi[axis] = cut;
        b.lo[axis] = cut + 1;
        shrink(a);
        shrink(b);
        boxes[pick] = a;
        boxes.push_back(b);
    }
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        std::uint64_t n = 0, r = 0, g = 0, bl = 0;
        const Box& box = boxes[i];
        for (int rr = box.lo[0]; rr <= box.hi[0]; ++rr)
            for (int gg = box.lo[1]; gg <= box.hi[1]; ++gg)
                for (int bb = box.lo[2]; bb <= box.hi[2]; ++bb) {
                    const Bin& bin = binAt(rr, gg, bb);
                    n += bin.n;
                    r += bin.r;
                    g += bin.g;
                    bl += bin.b;
                }
        if (n == 0)
            n = 1;
        // Adding n / 2 rounds to nearest: a sum of 25 over 10 pixels gives 3.
        palette[i] = {static_cast<std::uint8_t>((bl + n / 2) / n), static_cast<std::uint8_t>((g + n / 2) / n),
                      static_cast<std::uint8_t>((r + n / 2) / n), 0};
    }
    count = static_cast<int>(boxes.size());
    // Pixels are matched against the palette anew, so one may get another box's colour when that
    // is closer or when dithering shifts it.
    return RgbTo8BitWithPalette(src, width, height, srcRow, dst, dstRow, palette, count, true);
}

} // namespace kit
