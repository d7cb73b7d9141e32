/*
 * Resizes, turns and flips raw pixel blocks that the caller owns, each described by a pointer, a
 * size and a row stride in bytes. Resizing builds weight tables for both axes and filters rows
 * first, then columns; 1-bit pictures are unpacked to bytes for it, and palette pictures pick
 * nearest pixels unless the palette is a grey ramp. Free-angle turns compute a source position for
 * each output row and step through it in fixed point, with scalar, SSE2 and AVX2 forms of the same
 * sums. Quarter and half turns copy whole pixels in bands, so that they can be cancelled between
 * two bands.
 */
#include "imaging/kit/Geometry.h"

#include "imaging/kit/BufferPool.h"
#include "imaging/kit/ColorConvert.h"
#include "imaging/kit/DecodeProgress.h"
#include "imaging/kit/KitState.h"
#include "imaging/kit/Simd.h"
#include "imaging/kit/WorkerPool.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace kit {
namespace {

// Resize weights are integers in which 16384 stands for 1.0. A full sum is at most 255 × 16384 =
// 4177920, far inside an int.
constexpr int kWeightBits = 14;

// For each destination position: the first source position and `stride` fixed-point weights.
struct Weights {
    std::vector<int> first;
    // The weights of position i start at i × stride. Entries that would lie past the last source
    // pixel are zero, but still take up their place.
    std::vector<int> weights;
    int stride = 0;
};

// Builds a triangle filter: a source pixel counts less the further it lies from the centre of the
// destination pixel. When shrinking, the triangle widens with the scale so that no source pixel is
// skipped; when enlarging, it stays one pixel wide on each side, which is plain linear
// interpolation. Both lengths must be above zero.
Weights BuildWeights(int srcLen, int dstLen)
{
    Weights w;
    const double scale = static_cast<double>(srcLen) / dstLen;
    const double support = std::max(scale, 1.0);
    w.stride = static_cast<int>(std::ceil(support)) * 2 + 1;
    w.first.resize(static_cast<std::size_t>(dstLen));
    w.weights.assign(static_cast<std::size_t>(dstLen) * w.stride, 0);
    std::vector<double> tmp(static_cast<std::size_t>(w.stride));
    for (int i = 0; i < dstLen; ++i) {
        // Pixel centres lie at half positions, hence the two halves. Going from 4 pixels to 2, the
        // scale is 2 and position 0 has its centre at 0.5, midway between source pixels 0 and 1.
        const double center = (i + 0.5) * scale - 0.5;
        // The first pixel strictly inside the triangle. For the centre 0.5 and a support of 2 that
        // is -1, raised to 0 on the next line; the part cut off is made up for by dividing by the
        // sum.
        int lo = static_cast<int>(std::floor(center - support)) + 1;
        lo = std::max(lo, 0);
        double sum = 0;
        int n = 0;
        for (int k = 0; k < w.stride; ++k) {
            const int s = lo + k;
            double v = 0;
            if (s < srcLen)
                v = std::max(0.0, 1.0 - std::fabs(s - center) / support);
            tmp[k] = v;
            sum += v;
            if (v > 0)
                n = k + 1;
        }
        if (sum <= 0) {
            // Past the edge: take the nearest pixel.
            lo = std::clamp(static_cast<int>(std::floor(center + 0.5)), 0, srcLen - 1);
            tmp.assign(tmp.size(), 0.0);
            tmp[0] = 1.0;
            sum = 1.0;
            n = 1;
        }
        (void)n;
        w.first[i] = lo;
        int* dst = &w.weights[static_cast<std::size_t>(i) * w.stride];
        int total = 0, biggest = 0;
        for (int k = 0; k < w.stride; ++k) {
            // In the example of 4 pixels to 2, position 0 has the raw weights 0.75, 0.75 and 0.25
            // with the sum 1.75, which become 7022, 7022 and 2341.
            dst[k] = static_cast<int>(std::floor(tmp[k] / sum * (1 << kWeightBits) + 0.5));
            total += dst[k];
            if (dst[k] > dst[biggest])
                biggest = k;
        }
        // Rounding can miss the exact total: 7022 + 7022 + 2341 is 16385, so the first weight
        // drops to 7021. With a sum of exactly 16384 a plain area keeps its value; without this
        // step it could shift by a level.
        dst[biggest] += (1 << kWeightBits) - total;
    }
    return w;
}

std::uint8_t Clamp8(int v)
{
    // Adds one half before the shift, so the result is rounded to the nearest level instead of cut
    // off.
    v = (v + (1 << (kWeightBits - 1))) >> kWeightBits;
    return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Filters in two passes, which costs the sum of both strides per pixel instead of their product.
// The source and destination must not overlap the plane between them, which holds srcHeight rows
// of the new width. Throws std::bad_alloc when memory runs out, which ResizeImage turns into an
// error code.
void ResizeRows(const std::uint8_t* src, int srcWidth, int srcHeight, std::size_t srcRow, std::uint8_t* dst,
                int dstWidth, int dstHeight, std::size_t dstRow, int channels)
{
    const Weights wx = BuildWeights(srcWidth, dstWidth);
    const Weights wy = BuildWeights(srcHeight, dstHeight);
    // Horizontal pass into a packed plane of srcHeight rows, then the vertical pass.
    const std::size_t midRow = static_cast<std::size_t>(dstWidth) * channels;
    std::unique_ptr<std::uint8_t[]> mid(new (std::nothrow) std::uint8_t[midRow * srcHeight]);
    if (!mid)
        throw std::bad_alloc();
    // Each call writes its own rows of the middle plane and shares nothing else but the read-only
    // tables, so the rows can be split among threads freely.
    CWorkerPool::Instance().ParallelFor(srcHeight, 16, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const std::uint8_t* s = src + srcRow * y;
            std::uint8_t* d = mid.get() + midRow * y;
            for (int x = 0; x < dstWidth; ++x) {
                const int* w = &wx.weights[static_cast<std::size_t>(x) * wx.stride];
                const int first = wx.first[x];
                // Near the right edge first + stride can point past the row. The weights there are
                // zero, but the pixels must not be read either.
                const int n = std::min(wx.stride, srcWidth - first);
                for (int c = 0; c < channels; ++c) {
                    int acc = 0;
                    for (int k = 0; k < n; ++k)
                        acc += w[k] * s[(first + k) * channels + c];
                    d[x * channels + c] = Clamp8(acc);
                }
            }
        }
    });
    // Reads rows that the first pass wrote, possibly by other threads, so it relies on the first
    // ParallelFor having finished all its rows before it returned.
    CWorkerPool::Instance().ParallelFor(dstHeight, 16, [&](int y0, int y1) {
        // One accumulator row per call, because the rows of a band are summed one after another
        // and threads must not share it.
        std::vector<int> acc(midRow);
        for (int y = y0; y < y1; ++y) {
            const int* w = &wy.weights[static_cast<std::size_t>(y) * wy.stride];
            const int first = wy.first[y];
            const int n = std::min(wy.stride, srcHeight - first);
            std::fill(acc.begin(), acc.end(), 0);
            for (int k = 0; k < n; ++k) {
                // A zero weight would cost a run over a whole row without changing the sum.
                if (!w[k])
                    continue;
                const std::uint8_t* s = mid.get() + midRow * (first + k);
                // Walks along each source row rather than down each column, so memory is read in
                // sequence.
                for (std::size_t i = 0; i < midRow; ++i)
                    acc[i] += w[k] * s[i];
            }
            std::uint8_t* d = dst + dstRow * y;
            for (std::size_t i = 0; i < midRow; ++i)
                d[i] = Clamp8(acc[i]);
        }
    });
}

// Fractional bits of the fixed-point source positions of RotateImage.
constexpr int kTurnFrac = 20;
// The factor ToFixed applies: a position of 1.5 pixels becomes 1572864.
constexpr double kTurnOne = 1 << kTurnFrac;

// Bilinear weights of RotateImage: 7 bits, so a horizontal sum (at most 255 × 128) fits a signed
// 16-bit lane and the vertical one a 32-bit lane.
constexpr int kTurnWeightBits = 7;
constexpr int kTurnWeightOne = 1 << kTurnWeightBits;
// The horizontal and the vertical weight each add 7 bits, so 14 bits have to go at the end. White
// stays white: 255 × 128 × 128 = 4177920, plus the rounding half 8192, shifted by 14 gives 255
// again.
constexpr int kTurnShift = 2 * kTurnWeightBits;
constexpr int kTurnRound = 1 << (kTurnShift - 1);

#if defined(__SSE2__)
// One 4-byte pixel from its four neighbours, the same sums as the scalar loop in 16- and 32-bit lanes.
inline void TurnPixelSse2(const std::uint8_t* p00, const std::uint8_t* p01, const std::uint8_t* p10,
                          const std::uint8_t* p11, int wx, int wy, std::uint8_t* d)
{
    // Copying through an integer allows pixels at any address, since a pixel in a row with an odd
    // stride need not be aligned to four bytes.
    const auto load = [](const std::uint8_t* p) {
        std::int32_t v;
        std::memcpy(&v, p, 4);
        return _mm_cvtsi32_si128(v);
    };
    const __m128i zero = _mm_setzero_si128();
    // Puts the left pixel in the low four 16-bit lanes and the right one in the high four, one
    // lane per channel.
    const __m128i upper = _mm_unpacklo_epi8(_mm_unpacklo_epi32(load(p00), load(p01)), zero);
    const __m128i lower = _mm_unpacklo_epi8(_mm_unpacklo_epi32(load(p10), load(p11)), zero);
    const short left = static_cast<short>(kTurnWeightOne - wx), right = static_cast<short>(wx);
    // _mm_set_epi16 takes the highest lane first, so the left weights, written last, land on the
    // left pixel.
    const __m128i horizontal = _mm_set_epi16(right, right, right, right, left, left, left, left);
    __m128i top = _mm_mullo_epi16(upper, horizontal);
    __m128i bottom = _mm_mullo_epi16(lower, horizontal);
    // Folds the right pixel's products onto the left's. The two weights add up to 128, so a lane
    // holds at most 32640 and does not overflow; eight-bit weights would.
    top = _mm_add_epi16(top, _mm_srli_si128(top, 8));
    bottom = _mm_add_epi16(bottom, _mm_srli_si128(bottom, 8));
    // Each 32-bit lane pairs the weight of the upper row (low half) with that of the lower row
    // (high half). This order has to match the interleaving of top and bottom below, as
    // _mm_madd_epi16 multiplies half by half and adds the two products.
    const __m128i vertical = _mm_set1_epi32(static_cast<int>((static_cast<unsigned>(wy) << 16) |
                                                             static_cast<unsigned>(kTurnWeightOne - wy)));
    __m128i v = _mm_madd_epi16(_mm_unpacklo_epi16(top, bottom), vertical);
    v = _mm_srli_epi32(_mm_add_epi32(v, _mm_set1_epi32(kTurnRound)), kTurnShift);
    v = _mm_packus_epi16(_mm_packs_epi32(v, v), zero);
    const std::int32_t out = _mm_cvtsi128_si32(v);
    std::memcpy(d, &out, 4);
}
#endif

#if defined(__x86_64__)
// Eight 4-byte pixels whose source positions all lie in [0, width - 1) × [0, height - 1), so that
// no clamping applies: the sums of TurnPixelSse2 in vector lanes. offset holds y0 × srcRow + x0 × 4
// of each pixel, pairX and pairY its horizontal and vertical weights as 16-bit pairs
// (128 − w, w).
__attribute__((target("avx2"))) inline void TurnGroup8Avx2(const std::uint8_t* src, int srcRow, __m256i offset,
                                                          __m256i pairX, __m256i pairY, std::uint8_t* d)
{
    // Each 64-bit lane: the pixel and its right neighbour; pixels 0, 1 | 2, 3 and 4, 5 | 6, 7. Eight
    // plain loads, not gather instructions: they take a quarter less time for the whole turn.
    alignas(32) std::int32_t at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), offset);
    // Reads a pixel and its right neighbour in one go, which is why x0 may be at most width - 2:
    // from the last column the load would run into what follows the row.
    const auto pair = [src](std::ptrdiff_t o) {
        long long v;
        std::memcpy(&v, src + o, 8);
        return v;
    };
    __m256i top[2], bottom[2];
    for (int g = 0; g < 2; ++g) {
        const std::ptrdiff_t a = at[4 * g], b = at[4 * g + 1], c = at[4 * g + 2], e = at[4 * g + 3];
        top[g] = _mm256_setr_epi64x(pair(a), pair(b), pair(c), pair(e));
        bottom[g] = _mm256_setr_epi64x(pair(a + srcRow), pair(b + srcRow), pair(c + srcRow), pair(e + srcRow));
    }
    // Brings the same channel of left and right neighbour side by side, so one multiply-add per
    // channel does the horizontal step. The byte shuffle works within each 128-bit half, so the
    // index list appears twice.
    const __m256i interleave = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, 0, 4, 1, 5, 2,
                                                6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    const __m256i pairUp = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0, 1, 8, 9, 2, 3,
                                            10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i round = _mm256_set1_epi32(kTurnRound);
    __m256i result[2][2];
    for (int g = 0; g < 2; ++g) {
        const __m256i t = _mm256_shuffle_epi8(top[g], interleave);
        const __m256i b = _mm256_shuffle_epi8(bottom[g], interleave);
        for (int h = 0; h < 2; ++h) {
            // Pixels 4g + h (low lane) and 4g + h + 2 (high lane).
            const __m256i lanes = _mm256_setr_epi32(4 * g + h, 4 * g + h, 4 * g + h, 4 * g + h, 4 * g + h + 2,
                                                    4 * g + h + 2, 4 * g + h + 2, 4 * g + h + 2);
            // Repeats a pixel's weight pair across the four channels of its half. For g = 1 and h
            // = 0 the low half gets the weights of pixel 4 and the high half those of pixel 6.
            const __m256i wx = _mm256_permutevar8x32_epi32(pairX, lanes);
            const __m256i wy = _mm256_permutevar8x32_epi32(pairY, lanes);
            const __m256i tt = h ? _mm256_unpackhi_epi8(t, zero) : _mm256_unpacklo_epi8(t, zero);
            const __m256i bb = h ? _mm256_unpackhi_epi8(b, zero) : _mm256_unpacklo_epi8(b, zero);
            const __m256i upper = _mm256_madd_epi16(tt, wx), lower = _mm256_madd_epi16(bb, wx);
            // Packs the upper and lower sums to 16 bits, which their maximum of 32640 allows, then
            // pairs them channel by channel for the vertical multiply-add.
            const __m256i pairs = _mm256_shuffle_epi8(_mm256_packs_epi32(upper, lower), pairUp);
            result[g][h] = _mm256_srli_epi32(_mm256_add_epi32(_mm256_madd_epi16(pairs, wy), round), kTurnShift);
        }
    }
    // Bytes of pixels 0 1 4 5 | 2 3 6 7, then back into order.
    const __m256i packed = _mm256_packus_epi16(_mm256_packs_epi32(result[0][0], result[0][1]),
                                               _mm256_packs_epi32(result[1][0], result[1][1]));
    // The packing above works within 128-bit halves and leaves the pixel pairs in the order 0 1, 4
    // 5, 2 3, 6 7; the constant 0xD8 swaps the two middle pairs.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_permute4x64_epi64(packed, 0xD8));
}

// The groups of eight pixels of a 4-byte row that lie wholly inside the picture (vector sums) or
// wholly outside it (background); returns false for a group that needs the per-pixel path.
struct TurnGroups {
    int width, height, srcRow;
    // Filled in by Turn's constructor. A step is at most one whole pixel in size, so 7 × 2^20 is
    // the largest entry and fits 32 bits.
    __m256i stepsX, stepsY;  // k × step for lanes k = 0..7

    __attribute__((target("avx2"))) bool Run(const std::uint8_t* src, const std::uint8_t* background,
                                             std::int64_t fx, std::int64_t fy, std::uint8_t* d) const
    {
        // Positions relative to the group's first whole source pixel, so 32-bit lanes suffice.
        const std::int64_t wholeX = fx >> kTurnFrac, wholeY = fy >> kTurnFrac;
        // Takes the whole pixels off before narrowing to 32 bits; they are added back as integers
        // once the fraction has been shifted out. The right shifts round down for negative
        // positions too, so -0.25 belongs to pixel -1.
        const __m256i relX = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(fx - (wholeX << kTurnFrac))), stepsX);
        const __m256i relY = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(fy - (wholeY << kTurnFrac))), stepsY);
        const __m256i x0 = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(wholeX)), _mm256_srai_epi32(relX, kTurnFrac));
        const __m256i y0 = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(wholeY)), _mm256_srai_epi32(relY, kTurnFrac));
        const __m256i minus1 = _mm256_set1_epi32(-1);
        // A whole position below -1 or above width - 1 is more than half a pixel outside for
        // certain. At -1 itself it is still open: -0.4 takes the edge pixel and -0.8 the
        // background, so such a group is left to the per-pixel path.
        const __m256i outside = _mm256_or_si256(
            _mm256_or_si256(_mm256_cmpgt_epi32(minus1, x0), _mm256_cmpgt_epi32(x0, _mm256_set1_epi32(width - 1))),
            _mm256_or_si256(_mm256_cmpgt_epi32(minus1, y0), _mm256_cmpgt_epi32(y0, _mm256_set1_epi32(height - 1))));
        // The mask is -1 when all eight lanes are outside. A group with just some lanes outside
        // falls through to the next test and fails it.
        if (_mm256_movemask_epi8(outside) == -1) {
            std::uint32_t bg;
            std::memcpy(&bg, background, 4);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_set1_epi32(static_cast<int>(bg)));
            return true;
        }
        const __m256i zero = _mm256_setzero_si256();
        const __m256i notInside = _mm256_or_si256(
            _mm256_or_si256(_mm256_cmpgt_epi32(zero, x0), _mm256_cmpgt_epi32(x0, _mm256_set1_epi32(width - 2))),
            _mm256_or_si256(_mm256_cmpgt_epi32(zero, y0), _mm256_cmpgt_epi32(y0, _mm256_set1_epi32(height - 2))));
        // One lane without a right or lower neighbour inside the picture is enough to refuse the
        // group, because TurnGroup8Avx2 reads both without checking. A picture one pixel wide or
        // high therefore never takes the vector path.
        if (!_mm256_testz_si256(notInside, notInside))
            return false;
        const __m256i mask = _mm256_set1_epi32(kTurnWeightOne - 1);
        const __m256i one = _mm256_set1_epi32(kTurnWeightOne);
        // Keeps the top 7 bits of the fraction. Taking whole pixels off earlier did not touch
        // these bits, so the weights equal those TurnRow computes from the full position.
        const __m256i wx = _mm256_and_si256(_mm256_srai_epi32(relX, kTurnFrac - kTurnWeightBits), mask);
        const __m256i wy = _mm256_and_si256(_mm256_srai_epi32(relY, kTurnFrac - kTurnWeightBits), mask);
        const __m256i pairX = _mm256_or_si256(_mm256_slli_epi32(wx, 16), _mm256_sub_epi32(one, wx));
        const __m256i pairY = _mm256_or_si256(_mm256_slli_epi32(wy, 16), _mm256_sub_epi32(one, wy));
        // Byte offsets in 32-bit lanes; TurnRow calls Run only when the whole source block is
        // below 2^31 bytes, so they cannot overflow.
        const __m256i offset = _mm256_add_epi32(_mm256_mullo_epi32(y0, _mm256_set1_epi32(srcRow)), _mm256_slli_epi32(x0, 2));
        TurnGroup8Avx2(src, srcRow, offset, pairX, pairY, d);
        return true;
    }
};
#else
struct TurnGroups {};
#endif

// One output row of RotateImage: bilinear with 7-bit weights, background where the source position
// falls more than half a pixel outside the picture, edge pixels repeated within that half pixel.
// groups (AVX2) and sse2 choose the vector forms of 4-byte pixels; all forms give the same bytes.
template <int N>
void TurnRow(const std::uint8_t* src, std::size_t srcRow, int width, int height, const std::uint8_t* background,
             std::uint8_t* d, int dstWidth, std::int64_t fx, std::int64_t fy, std::int64_t stepX,
             std::int64_t stepY, const TurnGroups* groups, [[maybe_unused]] bool sse2)
{
    constexpr std::int64_t half = std::int64_t{1} << (kTurnFrac - 1);
    // The picture spans -0.5 to width - 0.5 in pixel positions, both ends included. Turn::Row
    // solves the same limits for x, so a change here has to be made there as well.
    const std::int64_t highX = (static_cast<std::int64_t>(width) << kTurnFrac) - half;
    const std::int64_t highY = (static_cast<std::int64_t>(height) << kTurnFrac) - half;
    const std::int64_t lastX = static_cast<std::int64_t>(width - 1) << kTurnFrac;
    const std::int64_t lastY = static_cast<std::int64_t>(height - 1) << kTurnFrac;
#if defined(__x86_64__)
    if constexpr (N == 4) {
        // Groups of eight where the whole group is inside or outside the picture; 32-bit offsets.
        if (groups && srcRow * static_cast<std::size_t>(height) < (std::size_t(1) << 31)) {
            // A group that Run refuses goes through this function again with groups set to null,
            // which keeps the call from repeating itself. The loop header advances d, fx and fy,
            // so the loop below carries on where the groups end: of 19 pixels, two groups take 16
            // and 3 are left.
            int x = 0;
            for (; x + 8 <= dstWidth; x += 8, d += 32, fx += 8 * stepX, fy += 8 * stepY)
                if (!groups->Run(src, background, fx, fy, d))
                    TurnRow<4>(src, srcRow, width, height, background, d, 8, fx, fy, stepX, stepY, nullptr, sse2);
            dstWidth -= x;
        }
    }
#endif
    for (int x = 0; x < dstWidth; ++x, d += N, fx += stepX, fy += stepY) {
        if (fx < -half || fy < -half || fx > highX || fy > highY) {
            std::memcpy(d, background, N);
            continue;
        }
        // Positions in the outer half pixel are pulled to the edge: -0.3 becomes 0 with weight 0
        // and so copies the edge pixel unchanged.
        const std::int64_t cx = std::clamp<std::int64_t>(fx, 0, lastX);
        const std::int64_t cy = std::clamp<std::int64_t>(fy, 0, lastY);
        const int x0 = static_cast<int>(cx >> kTurnFrac), yy0 = static_cast<int>(cy >> kTurnFrac);
        // The top 7 bits of the fraction: position 2.75 gives x0 = 2 and wx = 96, so the right
        // neighbour counts 96 of 128.
        const int wx = static_cast<int>((cx >> (kTurnFrac - kTurnWeightBits)) & (kTurnWeightOne - 1));
        const int wy = static_cast<int>((cy >> (kTurnFrac - kTurnWeightBits)) & (kTurnWeightOne - 1));
        // In the last column and row the neighbour would lie outside, so the pixel serves as its
        // own neighbour.
        const int x1 = std::min(x0 + 1, width - 1), yy1 = std::min(yy0 + 1, height - 1);
        const std::uint8_t* r0 = src + srcRow * yy0;
        const std::uint8_t* r1 = src + srcRow * yy1;
        const std::uint8_t* p00 = r0 + static_cast<std::size_t>(x0) * N;
        const std::uint8_t* p01 = r0 + static_cast<std::size_t>(x1) * N;
        const std::uint8_t* p10 = r1 + static_cast<std::size_t>(x0) * N;
        const std::uint8_t* p11 = r1 + static_cast<std::size_t>(x1) * N;
#if defined(__SSE2__)
        if constexpr (N == 4) {
            if (sse2) {
                TurnPixelSse2(p00, p01, p10, p11, wx, wy, d);
                continue;
            }
        }
#endif
        for (int k = 0; k < N; ++k) {
            const int top = p00[k] * (kTurnWeightOne - wx) + p01[k] * wx;
            const int bottom = p10[k] * (kTurnWeightOne - wx) + p11[k] * wx;
            d[k] = static_cast<std::uint8_t>((top * (kTurnWeightOne - wy) + bottom * wy + kTurnRound) >> kTurnShift);
        }
    }
}

bool ValidSizes(const void* src, int sw, int sh, const void* dst, int dw, int dh)
{
    return src && dst && sw > 0 && sh > 0 && dw > 0 && dh > 0;
}

} // namespace

// Estimates what ResizeImage allocates, so it has to follow any change to BuildWeights or
// ResizeRows. It adds up both weight tables, the middle plane and one accumulator row per worker
// thread. Sizes that are not positive give 0.
std::uint64_t ResizeWorkingBytes(int srcWidth, int srcHeight, int dstWidth, int dstHeight, int channels)
{
    if (srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0 || channels <= 0)
        return 0;
    // BuildWeights: a first position and a stride of weights per destination position, and one
    // stride of scratch.
    auto weights = [](std::uint64_t src, std::uint64_t dst) {
        // The integer form of BuildWeights' stride. From 4000 pixels to 1000 it is 2 × 4 + 1 = 9,
        // and with 4-byte ints the table and scratch take 1000 × 4 × 10 + 9 × 8 = 40072 bytes.
        // Enlarging gives 3.
        const std::uint64_t stride = 2 * ((src + dst - 1) / dst) + 1;
        return dst * sizeof(int) * (stride + 1) + stride * sizeof(double);
    };
    const auto midRow = static_cast<std::uint64_t>(dstWidth) * static_cast<std::uint64_t>(channels);
    const auto threads = static_cast<std::uint64_t>(std::max(1, CWorkerPool::Instance().GetThreadCount()));
    return weights(static_cast<std::uint64_t>(srcWidth), static_cast<std::uint64_t>(dstWidth)) +
           weights(static_cast<std::uint64_t>(srcHeight), static_cast<std::uint64_t>(dstHeight)) +
           midRow * static_cast<std::uint64_t>(srcHeight) + threads * midRow * sizeof(int);
}

int ResizeImage(const std::uint8_t* src, int srcWidth, int srcHeight, std::size_t srcRow, std::uint8_t* dst,
                int dstWidth, int dstHeight, std::size_t dstRow, int channels)
{
    if (!ValidSizes(src, srcWidth, srcHeight, dst, dstWidth, dstHeight) || channels < 1 || channels > 4)
        return Fail(kKitErrArgument);
    // ResizeRows reports lack of memory by throwing; callers of this function expect an error code
    // instead.
    try {
        ResizeRows(src, srcWidth, srcHeight, srcRow, dst, dstWidth, dstHeight, dstRow, channels);
    } catch (const std::bad_alloc&) {
        return Fail(kKitErrMemory);
    }
    return Fail(kKitOk);
}

// Palette indices cannot be averaged: halfway between entries 10 and 20 lies entry 15, which may
// be any colour. Nearest pixels are therefore picked, except where each index equals its own grey
// level and can be filtered like a grey picture. A null palette also means nearest pixels.
int ResizeImage8(const std::uint8_t* src, int srcWidth, int srcHeight, std::size_t srcRow, std::uint8_t* dst,
                 int dstWidth, int dstHeight, std::size_t dstRow, const KitPaletteEntry* palette, int count)
{
    if (!ValidSizes(src, srcWidth, srcHeight, dst, dstWidth, dstHeight))
        return Fail(kKitErrArgument);
    bool greyRamp = palette && count == 256;
    for (int i = 0; greyRamp && i < 256; ++i)
        greyRamp = palette[i].red == i && palette[i].green == i && palette[i].blue == i;
    if (greyRamp)
        return ResizeImage(src, srcWidth, srcHeight, srcRow, dst, dstWidth, dstHeight, dstRow, 1);
    // The source column for each destination column, worked out once for all rows. The pixel
    // centre is mapped in integers: from 10 columns to 4 this picks 1, 3, 6 and 8. The result
    // stays below srcWidth, as 2x + 1 is less than 2 × dstWidth.
    std::vector<int> column(static_cast<std::size_t>(dstWidth));
    for (int x = 0; x < dstWidth; ++x)
        column[x] = static_cast<int>((static_cast<std::int64_t>(x) * 2 + 1) * srcWidth / (2 * dstWidth));
    CWorkerPool::Instance().ParallelFor(dstHeight, 64, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const int sy = static_cast<int>((static_cast<std::int64_t>(y) * 2 + 1) * srcHeight / (2 * dstHeight));
            const std::uint8_t* s = src + srcRow * sy;
            std::uint8_t* d = dst + dstRow * y;
            for (int x = 0; x < dstWidth; ++x)
                d[x] = s[column[x]];
        }
    });
    return Fail(kKitOk);
}

namespace {

// Unpacks a 1-bit image to one byte a pixel, 0 or 255.
std::unique_ptr<std::uint8_t[]> UnpackToLevels(const std::uint8_t* src, int width, int height, std::size_t srcRow)
{
    // Takes one byte for each pixel, so eight times the packed size or slightly less. Null means
    // no memory, and callers must test for it.
    std::unique_ptr<std::uint8_t[]> plane(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(width) * height]);
    if (!plane)
        return plane;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* d = plane.get() + static_cast<std::size_t>(width) * y;
        UnpackRowTo8Bit(src + srcRow * y, width, d);
        // Spreads the two values over the full range, so that the filter yields usable grey levels
        // between them.
        for (int x = 0; x < width; ++x)
            d[x] = d[x] ? 255 : 0;
    }
    return plane;
}

} // namespace

// Filters in grey and returns to 1 bit at the end, so a thin line can survive shrinking as a grey
// that the threshold decides on, where picking single pixels might miss it. It needs two byte
// planes, one at the old size and one at the new.
int ResizeImage1(const std::uint8_t* src, int srcWidth, int srcHeight, std::size_t srcRow, std::uint8_t* dst,
                 int dstWidth, int dstHeight, std::size_t dstRow, int threshold)
{
    if (!ValidSizes(src, srcWidth, srcHeight, dst, dstWidth, dstHeight))
        return Fail(kKitErrArgument);
    auto levels = UnpackToLevels(src, srcWidth, srcHeight, srcRow);
    std::unique_ptr<std::uint8_t[]> grey(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(dstWidth) * dstHeight]);
    if (!levels || !grey)
        return Fail(kKitErrMemory);
    // Counts on kKitOk being zero; an error code has already been through Fail and is passed on as
    // it is.
    if (const int e = ResizeImage(levels.get(), srcWidth, srcHeight, static_cast<std::size_t>(srcWidth), grey.get(),
                                  dstWidth, dstHeight, static_cast<std::size_t>(dstWidth), 1))
        return e;
    GrayTo1Bit(grey.get(), dstWidth, dstHeight, static_cast<std::size_t>(dstWidth), dst, dstRow, threshold);
    return Fail(kKitOk);
}

int ResizeImage1To8Gray(const std::uint8_t* src, int srcWidth, int srcHeight, std::size_t srcRow,
                        std::uint8_t* dst, int dstWidth, int dstHeight, std::size_t dstRow)
{
    if (!ValidSizes(src, srcWidth, srcHeight, dst, dstWidth, dstHeight))
        return Fail(kKitErrArgument);
    auto levels = UnpackToLevels(src, srcWidth, srcHeight, srcRow);
    if (!levels)
        return Fail(kKitErrMemory);
    // The filtered levels are the result here, so they go straight into the caller's rows without
    // a second plane.
    return ResizeImage(levels.get(), srcWidth, srcHeight, static_cast<std::size_t>(srcWidth), dst, dstWidth,
                       dstHeight, dstRow, 1);
}

void GetOneBitHistogram(const std::uint8_t* src, int width, int height, std::size_t srcRow,
                        std::uint64_t counts[2])
{
    counts[0] = counts[1] = 0;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* s = src + srcRow * y;
        // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted by 5. Only width
        // pixels are counted, so the padding bits at the end of a row stay out of the totals.
        for (int x = 0; x < width; ++x)
            ++counts[(s[x >> 3] >> (7 - (x & 7))) & 1];
    }
}

// Code 0 turns clockwise, 1 by half a turn and 2 anticlockwise. For codes 0 and 2 the output is
// height pixels wide and width rows high, and dstRow must suit that. The source and destination
// must not overlap, since an output row draws on source rows that would already be overwritten.
// Two bytes per pixel are refused.
int QuickRotate(const std::uint8_t* src, int width, int height, std::size_t srcRow, std::uint8_t* dst,
                std::size_t dstRow, int code, int bytesPerPixel)
{
    if (!src || !dst || width <= 0 || height <= 0 || code < 0 || code > 2 ||
        (bytesPerPixel != 1 && bytesPerPixel != 3 && bytesPerPixel != 4))
        return Fail(kKitErrArgument);
    const int bpp = bytesPerPixel;
    const int outHeight = code == 1 ? height : width;
    const auto turnRows = [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            std::uint8_t* d = dst + dstRow * y;
            if (code == 1) {
                // Half a turn takes the rows from the bottom up and each row from right to left.
                const std::uint8_t* s = src + srcRow * (height - 1 - y);
                for (int x = 0; x < width; ++x)
                    std::memcpy(d + x * bpp, s + (width - 1 - x) * bpp, bpp);
            } else if (code == 0) {
                // Clockwise: output row y is source column y read from the bottom up.
                for (int x = 0; x < height; ++x)
                    std::memcpy(d + x * bpp, src + srcRow * (height - 1 - x) + static_cast<std::size_t>(y) * bpp, bpp);
            } else {
                // Anticlockwise: output row y is source column width - 1 - y read from the top
                // down.
                for (int x = 0; x < height; ++x)
                    std::memcpy(d + x * bpp, src + srcRow * x + static_cast<std::size_t>(width - 1 - y) * bpp, bpp);
            }
        }
    };
    // Band by band: after each the thread's decode progress counts its rows and its cancel check
    // is asked, so a turn of a picture of a hundred million pixels is stopped within a band.
    constexpr int kBand = 4 * CDecodeProgress::kBandRows;
    for (int first = 0; first < outHeight; first += kBand) {
        const int last = std::min(outHeight, first + kBand);
        // The pool counts from 0 within the band, so first is added to get the picture's own rows.
        CWorkerPool::Instance().ParallelFor(last - first, 32, [&](int a, int b) { turnRows(first + a, first + b); });
        if (CDecodeProgress* progress = GetDecodeProgress())
            progress->SetRows(last, outHeight);
        // After a cancel the bands already turned remain in dst, so its content is not a usable
        // picture.
        if (CancelRequested())
            return Fail(kKitErrCancelled);
    }
    return Fail(kKitOk);
}

// Works on a block without row padding, before and after the turn. The block keeps its size in
// bytes, but for codes 0 and 2 width and height change places and the caller has to swap its own.
int QuickRotateInPlace(std::uint8_t* block, int width, int height, int code, int bytesPerPixel)
{
    if (!block || width <= 0 || height <= 0)
        return Fail(kKitErrArgument);
    const std::size_t bytes = static_cast<std::size_t>(width) * height * bytesPerPixel;
    // The copy is a whole picture: a block of the buffer pool.
    const std::unique_ptr<std::uint8_t, void (*)(std::uint8_t*)> copy(
        CBufferPool::Instance().Allocate(bytes), [](std::uint8_t* p) { CBufferPool::Instance().Release(p); });
    if (!copy)
        return Fail(kKitErrMemory);
    // The copy in bands too, each followed by the thread's cancel check.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * bytesPerPixel;
    constexpr int kCopyBand = 4 * CDecodeProgress::kBandRows;
    for (int first = 0; first < height; first += kCopyBand) {
        const int rows = std::min(height - first, kCopyBand);
        std::memcpy(copy.get() + rowBytes * first, block + rowBytes * first, rowBytes * rows);
        // A cancel during the copy leaves the caller's block as it was; once QuickRotate has
        // started writing, a cancel leaves it partly turned.
        if (CancelRequested())
            return Fail(kKitErrCancelled);
    }
    const std::size_t outRow = static_cast<std::size_t>(code == 1 ? width : height) * bytesPerPixel;
    return QuickRotate(copy.get(), width, height, static_cast<std::size_t>(width) * bytesPerPixel, block, outRow,
                       code, bytesPerPixel);
}

// Pixels within a byte have no address of their own, so the picture is unpacked to one byte per
// pixel, turned by QuickRotate and packed again. This takes two planes of width × height bytes.
int QuickRotate1Bit(const std::uint8_t* src, int width, int height, std::size_t srcRow, std::uint8_t* dst,
                    std::size_t dstRow, int code)
{
    if (!src || !dst || width <= 0 || height <= 0 || code < 0 || code > 2)
        return Fail(kKitErrArgument);
    const std::size_t count = static_cast<std::size_t>(width) * height;
    std::unique_ptr<std::uint8_t[]> a(new (std::nothrow) std::uint8_t[count]);
    std::unique_ptr<std::uint8_t[]> b(new (std::nothrow) std::uint8_t[count]);
    if (!a || !b)
        return Fail(kKitErrMemory);
    for (int y = 0; y < height; ++y)
        UnpackRowTo8Bit(src + srcRow * y, width, a.get() + static_cast<std::size_t>(width) * y);
    const int outWidth = code == 1 ? width : height;
    const int outHeight = code == 1 ? height : width;
    if (const int e = QuickRotate(a.get(), width, height, static_cast<std::size_t>(width), b.get(),
                                  static_cast<std::size_t>(outWidth), code, 1))
        return e;
    for (int y = 0; y < outHeight; ++y)
        PackRowTo1Bit(b.get() + static_cast<std::size_t>(outWidth) * y, outWidth, dst + dstRow * y);
    return Fail(kKitOk);
}

// Gives the smallest whole-pixel box around the turned picture, at least one pixel each way. The
// absolute values make the direction of the turn irrelevant. A picture of 100 × 100 at 45 degrees
// needs 141.42 pixels, so 142; one of 100 × 50 at 90 degrees gives 50 × 100.
void GetRotatedPixelSize(int width, int height, double degrees, int& outWidth, int& outHeight)
{
    const double a = degrees * 3.14159265358979323846 / 180.0;
    const double c = std::fabs(std::cos(a)), s = std::fabs(std::sin(a));
    // A hair under a whole pixel is rounding noise of the trigonometry, not a new column.
    outWidth = std::max(1, static_cast<int>(std::ceil(width * c + height * s - 1e-6)));
    outHeight = std::max(1, static_cast<int>(std::ceil(width * s + height * c - 1e-6)));
}

namespace {

// floor(a / b) and ceil(a / b) for b != 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b)
{
    // Integer division cuts towards zero, which is one too high for a negative quotient with a
    // remainder: -7 / 2 gives -3 and is lowered to -4.
    const std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
// The counterpart for rounding up: 7 / 2 gives 3 and is raised to 4, while -7 / 2 is already right
// at -3.
std::int64_t CeilDiv(std::int64_t a, std::int64_t b)
{
    const std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) == (b < 0))) ? q + 1 : q;
}

// What every row of one RotateImage call shares: the fixed-point steps and the vector forms.
struct Turn {
    const std::uint8_t* src;
    int width, height;
    std::size_t srcRow;
    int n;
    const std::uint8_t* background;
    int dstWidth, dstHeight;
    // Cosine and sine of the angle, then the centres of source and destination; the turn maps one
    // centre onto the other.
    double c, s, cxs, cys, cxd, cyd;
    std::int64_t stepX, stepY;
    // Null, or a pointer to this object's own avx2Groups. A copied Turn would still point into the
    // first one, so an object is built once and shared by reference.
    const TurnGroups* groups = nullptr;
    bool sse2 = false;
#if defined(__x86_64__)
    TurnGroups avx2Groups{};
#endif

    // Rounding to the nearest step matters at quarter turns: the cosine of 90 degrees comes out
    // near 6e-17 instead of 0 and is rounded to a step of exactly 0.
    static std::int64_t ToFixed(double v) { return static_cast<std::int64_t>(std::llround(v * kTurnOne)); }

    Turn(const std::uint8_t* src_, int width_, int height_, std::size_t srcRow_, int n_, double degrees,
         const std::uint8_t* background_, int dstWidth_, int dstHeight_)
        : src(src_), width(width_), height(height_), srcRow(srcRow_), n(n_), background(background_),
          dstWidth(dstWidth_), dstHeight(dstHeight_)
    {
        const double a = degrees * 3.14159265358979323846 / 180.0;
        c = std::cos(a);
        s = std::sin(a);
        cxs = width / 2.0;
        cys = height / 2.0;
        cxd = dstWidth / 2.0;
        cyd = dstHeight / 2.0;
        // Source positions in fixed point: each row starts from its own double-precision position
        // and steps by the rounded per-pixel increment, so a row's result does not depend on which
        // thread ran the rows before it. Quarter turns land on whole pixels and copy them exactly.
        stepX = ToFixed(c);
        stepY = ToFixed(-s);
#if defined(__x86_64__)
        if (n == 4 && simd::Avx2()) {
            avx2Groups.width = width;
            avx2Groups.height = height;
            // The cap keeps the cast in range. A larger stride passes TurnRow's size test only for
            // a picture one row high, and for that Run never gets as far as using the stride.
            avx2Groups.srcRow = static_cast<int>(std::min<std::size_t>(srcRow, std::size_t(1) << 30));
            alignas(32) std::int32_t kx[8], ky[8];
            for (int k = 0; k < 8; ++k) {
                kx[k] = static_cast<std::int32_t>(k * stepX);
                ky[k] = static_cast<std::int32_t>(k * stepY);
            }
            // Copied as bytes because this constructor is not compiled for AVX2, unlike the
            // methods that use the vectors.
            std::memcpy(&avx2Groups.stepsX, kx, sizeof kx);
            std::memcpy(&avx2Groups.stepsY, ky, sizeof ky);
            groups = &avx2Groups;
        }
#endif
        sse2 = simd::Sse2();
    }

    // The background into pixels [x0, x1) of a row.
    void Fill(std::uint8_t* d, int x0, int x1) const
    {
        // Callers pass empty ranges when the picture reaches the row's edge.
        if (x1 <= x0)
            return;
        bool uniform = true;
        for (int k = 1; k < n; ++k)
            uniform = uniform && background[k] == background[0];
        // A background whose bytes are all equal, such as white or black, can be set in one go;
        // others are copied pixel by pixel.
        if (uniform) {
            std::memset(d + static_cast<std::size_t>(x0) * n, background[0], static_cast<std::size_t>(x1 - x0) * n);
            return;
        }
        for (int x = x0; x < x1; ++x)
            std::memcpy(d + static_cast<std::size_t>(x) * n, background, static_cast<std::size_t>(n));
    }

    // Row y: the pixels whose source position lies within half a pixel of the picture are
    // [begin, end) (TurnRow's own test, solved for x on the same fixed-point positions); the rest
    // is background.
    void Row(int y, std::uint8_t* d, int& begin, int& end) const
    {
        // Inverse of a clockwise turn (y grows downwards), at the row's first pixel centre.
        const double dx = 0.5 - cxd, dy = y + 0.5 - cyd;
        // The halves convert between pixel indices and pixel centres. Turning a 4 × 2 picture
        // clockwise by 90 degrees into 2 × 4, row 0 starts at source (0, 1), the bottom left
        // pixel, and steps up to (0, 0).
        const std::int64_t fx = ToFixed(c * dx + s * dy + cxs - 0.5);
        const std::int64_t fy = ToFixed(-s * dx + c * dy + cys - 0.5);
        constexpr std::int64_t half = std::int64_t{1} << (kTurnFrac - 1);
        std::int64_t lo = 0, hi = dstWidth - 1;
        // lo <= x <= hi where low <= f + x * step <= high.
        const auto limit = [&](std::int64_t f, std::int64_t step, std::int64_t low, std::int64_t high) {
            // With no step along this axis the position is the same for the whole row, so the row
            // is either untouched by this limit or empty.
            if (step == 0) {
                if (f < low || f > high)
                    hi = -1;
            } else if (step > 0) {
                // The lower limit is rounded up and the upper one down, so both ends stay inside.
                // In pixels, with width 4, f = -2 and step 1, the limits -0.5 and 3.5 give x from
                // 2 to 5, which are source positions 0 to 3. For a negative step the two limits
                // change places.
                lo = std::max(lo, CeilDiv(low - f, step));
                hi = std::min(hi, FloorDiv(high - f, step));
            } else {
                lo = std::max(lo, CeilDiv(high - f, step));
                hi = std::min(hi, FloorDiv(low - f, step));
            }
        };
        limit(fx, stepX, -half, (static_cast<std::int64_t>(width) << kTurnFrac) - half);
        limit(fy, stepY, -half, (static_cast<std::int64_t>(height) << kTurnFrac) - half);
        // Testing this before the casts below matters, as lo may be too large for an int when the
        // row misses the picture.
        if (hi < lo) {
            begin = end = 0;
            Fill(d, 0, dstWidth);
            return;
        }
        begin = static_cast<int>(lo);
        end = static_cast<int>(hi) + 1;
        Fill(d, 0, begin);
        Fill(d, end, dstWidth);
        std::uint8_t* first = d + static_cast<std::size_t>(begin) * n;
        // The same position that stepping from the start of the row would reach, since the steps
        // are whole fixed-point numbers and add up without rounding.
        const std::int64_t x0 = fx + lo * stepX, y0 = fy + lo * stepY;
        const int count = end - begin;
        // Turns the pixel size into a template argument, so the inner loop runs with a fixed
        // count. ValidTurn admits 1 to 4, so the default case means 4.
        switch (n) {
        case 1: TurnRow<1>(src, srcRow, width, height, background, first, count, x0, y0, stepX, stepY, groups, sse2); break;
        case 2: TurnRow<2>(src, srcRow, width, height, background, first, count, x0, y0, stepX, stepY, groups, sse2); break;
        case 3: TurnRow<3>(src, srcRow, width, height, background, first, count, x0, y0, stepX, stepY, groups, sse2); break;
        default: TurnRow<4>(src, srcRow, width, height, background, first, count, x0, y0, stepX, stepY, groups, sse2); break;
        }
    }
};

bool ValidTurn(const std::uint8_t* src, int width, int height, int bytesPerPixel, const std::uint8_t* background,
               const std::uint8_t* dst, int dstWidth, int dstHeight)
{
    return src && dst && background && width > 0 && height > 0 && dstWidth > 0 && dstHeight > 0 &&
           bytesPerPixel >= 1 && bytesPerPixel <= 4;
}

} // namespace

int RotateImage(const std::uint8_t* src, int width, int height, std::size_t srcRow, int bytesPerPixel,
                double degrees, const std::uint8_t* background, std::uint8_t* dst, int dstWidth, int dstHeight,
                std::size_t dstRow)
{
    if (!ValidTurn(src, width, height, bytesPerPixel, background, dst, dstWidth, dstHeight))
        return Fail(kKitErrArgument);
    // One read-only object serves all threads, and each row writes to its own part of dst. The
    // source must not overlap it.
    const Turn turn(src, width, height, srcRow, bytesPerPixel, degrees, background, dstWidth, dstHeight);
    CWorkerPool::Instance().ParallelFor(dstHeight, 16, [&](int y0, int y1) {
        int begin = 0, end = 0;
        for (int y = y0; y < y1; ++y)
            turn.Row(y, dst + dstRow * y, begin, end);
    });
    return Fail(kKitOk);
}

// Computes some rows of the same turn that RotateImage would produce, byte for byte, on the
// calling thread. dst points to the place for firstRow, not to the top of the picture. If spans is
// given it needs room for two ints per row: the first pixel taken from the source and the one
// after the last, or 0 and 0 for a row of background.
int RotateImageRows(const std::uint8_t* src, int width, int height, std::size_t srcRow, int bytesPerPixel,
                    double degrees, const std::uint8_t* background, int dstWidth, int dstHeight, int firstRow,
                    int rowCount, std::uint8_t* dst, std::size_t dstRow, int* spans)
{
    // Subtracting firstRow instead of adding rowCount to it keeps the check from overflowing.
    if (!ValidTurn(src, width, height, bytesPerPixel, background, dst, dstWidth, dstHeight) || firstRow < 0 ||
        rowCount < 0 || rowCount > dstHeight - firstRow)
        return Fail(kKitErrArgument);
    const Turn turn(src, width, height, srcRow, bytesPerPixel, degrees, background, dstWidth, dstHeight);
    for (int k = 0; k < rowCount; ++k) {
        int begin = 0, end = 0;
        turn.Row(firstRow + k, dst + dstRow * k, begin, end);
        if (spans) {
            spans[2 * k] = begin;
            spans[2 * k + 1] = end;
        }
    }
    return Fail(kKitOk);
}

void HorizontalFlip(std::uint8_t* block, int width, int height, int bytesPerPixel, std::size_t row)
{
    CWorkerPool::Instance().ParallelFor(height, 64, [&](int y0, int y1) {
        // Holds one pixel, so bytesPerPixel may be at most 4. It is local to the call so that
        // threads do not share it.
        std::uint8_t tmp[4];
        for (int y = y0; y < y1; ++y) {
            std::uint8_t* r = block + row * y;
            // Swaps from both ends inwards; with an odd width the middle pixel stays where it is.
            for (int x = 0, z = width - 1; x < z; ++x, --z) {
                std::memcpy(tmp, r + x * bytesPerPixel, bytesPerPixel);
                std::memcpy(r + x * bytesPerPixel, r + z * bytesPerPixel, bytesPerPixel);
                std::memcpy(r + z * bytesPerPixel, tmp, bytesPerPixel);
            }
        }
    });
}

// Swaps whole rows through one spare row, padding included, so pixel size and width do not matter.
// With 5 rows, 0 and 4 change places, then 1 and 3, and row 2 stays.
void VerticalFlip(std::uint8_t* block, std::size_t row, int height)
{
    std::vector<std::uint8_t> tmp(row);
    for (int y = 0, z = height - 1; y < z; ++y, --z) {
        std::memcpy(tmp.data(), block + row * y, row);
        std::memcpy(block + row * y, block + row * z, row);
        std::memcpy(block + row * z, tmp.data(), row);
    }
}

// Reversing bytes and bits alone would not do: with a width of 10 the 6 padding bits would end up
// at the front of the row. Unpacking exactly width pixels leaves the padding out.
void HorizontalFlip1Bit(std::uint8_t* block, int width, int height, std::size_t row)
{
    std::vector<std::uint8_t> a(static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        UnpackRowTo8Bit(block + row * y, width, a.data());
        std::reverse(a.begin(), a.end());
        PackRowTo1Bit(a.data(), width, block + row * y);
    }
}

} // namespace kit
