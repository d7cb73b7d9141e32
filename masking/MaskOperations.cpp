#include "masking/MaskOperations.h"

#include "imaging/BlurFilter.h"
#include "imaging/BlurKernels.h"
#include "imaging/kit/Simd.h"
#include "imaging/GrayBuffer.h"
#include "imaging/kit/WorkerPool.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <type_traits>
#include <vector>
#include <immintrin.h>

namespace maskops {

namespace {

constexpr int kRowChunk = 16;

bool Usable(const std::uint8_t* pixels, int width, int height)
{
    return pixels && width > 0 && height > 0;
}

std::uint8_t* Row(std::uint8_t* pixels, int width, int y)
{
    return pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4;
}

// Runs fn(y0, y1) over row ranges on the worker pool.
template <class Fn> void ForRows(int height, Fn&& fn)
{
    CWorkerPool::Instance().ParallelFor(height, kRowChunk, [&](int y0, int y1) { fn(y0, y1); });
}

// Byte `index` of each of `count` 4-byte pixels into dst.
void GatherByte(const std::uint8_t* px, std::uint8_t* dst, int count, int index)
{
    int x = 0;
    const __m128i shift = _mm_cvtsi32_si128(index * 8);
    const __m128i low = _mm_set1_epi32(0xFF);
    for (; x + 16 <= count; x += 16) {
        const __m128i* src = reinterpret_cast<const __m128i*>(px + 4 * x);
        __m128i a = _mm_and_si128(_mm_srl_epi32(_mm_loadu_si128(src), shift), low);
        __m128i b = _mm_and_si128(_mm_srl_epi32(_mm_loadu_si128(src + 1), shift), low);
        __m128i c = _mm_and_si128(_mm_srl_epi32(_mm_loadu_si128(src + 2), shift), low);
        __m128i d = _mm_and_si128(_mm_srl_epi32(_mm_loadu_si128(src + 3), shift), low);
        const __m128i ab = _mm_packs_epi32(a, b);
        const __m128i cd = _mm_packs_epi32(c, d);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_packus_epi16(ab, cd));
    }
    for (; x < count; ++x)
        dst[x] = px[4 * x + index];
}

// The alpha bytes of the whole groups of 32 pixels into dst; returns the pixels done.
__attribute__((target("avx2"))) int GatherAlphaAvx2(const std::uint8_t* px, std::uint8_t* dst, int count)
{
    // Load k puts its alphas at bytes 4k .. 4k + 3 of each 128-bit lane; the lanes are then
    // interleaved dword by dword back into pixel order.
    static constexpr auto kPick = [] {
        std::array<std::array<std::int8_t, 32>, 4> m{};
        for (int k = 0; k < 4; ++k)
            for (int i = 0; i < 32; ++i) {
                const int pos = i % 16;
                m[k][i] = pos >= 4 * k && pos < 4 * k + 4 ? static_cast<std::int8_t>(4 * (pos - 4 * k) + 3) : -1;
            }
        return m;
    }();
    __m256i pick[4];
    for (int k = 0; k < 4; ++k)
        pick[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kPick[k].data()));
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    int x = 0;
    for (; x + 32 <= count; x += 32) {
        const __m256i* src = reinterpret_cast<const __m256i*>(px + 4 * x);
        __m256i v = _mm256_shuffle_epi8(_mm256_loadu_si256(src), pick[0]);
        for (int k = 1; k < 4; ++k)
            v = _mm256_or_si256(v, _mm256_shuffle_epi8(_mm256_loadu_si256(src + k), pick[k]));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), _mm256_permutevar8x32_epi32(v, order));
    }
    return x;
}

// src bytes into byte `index` of each of `count` 4-byte pixels.
void ScatterByte(const std::uint8_t* src, std::uint8_t* px, int count, int index)
{
    int x = 0;
    const __m128i shift = _mm_cvtsi32_si128(index * 8);
    const __m128i keep = _mm_set1_epi32(~(0xFF << (index * 8)));
    const __m128i zero = _mm_setzero_si128();
    for (; x + 16 <= count; x += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
        const __m128i lo = _mm_unpacklo_epi8(v, zero);
        const __m128i hi = _mm_unpackhi_epi8(v, zero);
        const __m128i parts[4] = {_mm_unpacklo_epi16(lo, zero), _mm_unpackhi_epi16(lo, zero),
                                  _mm_unpacklo_epi16(hi, zero), _mm_unpackhi_epi16(hi, zero)};
        __m128i* dst = reinterpret_cast<__m128i*>(px + 4 * x);
        for (int k = 0; k < 4; ++k) {
            const __m128i old = _mm_and_si128(_mm_loadu_si128(dst + k), keep);
            _mm_storeu_si128(dst + k, _mm_or_si128(old, _mm_sll_epi32(parts[k], shift)));
        }
    }
    for (; x < count; ++x)
        px[4 * x + index] = src[x];
}

struct MinOp {
    static constexpr std::uint8_t kNeutral = 255;
    static __m128i Vec(__m128i a, __m128i b) { return _mm_min_epu8(a, b); }
    __attribute__((target("avx2"))) static __m256i Vec(__m256i a, __m256i b) { return _mm256_min_epu8(a, b); }
    static std::uint8_t One(std::uint8_t a, std::uint8_t b) { return a < b ? a : b; }
};

struct MaxOp {
    static constexpr std::uint8_t kNeutral = 0;
    static __m128i Vec(__m128i a, __m128i b) { return _mm_max_epu8(a, b); }
    __attribute__((target("avx2"))) static __m256i Vec(__m256i a, __m256i b) { return _mm256_max_epu8(a, b); }
    static std::uint8_t One(std::uint8_t a, std::uint8_t b) { return a > b ? a : b; }
};

// dst[i] = op(a[i], b[i]) for i < n.
template <class Op> void Combine(std::uint8_t* dst, const std::uint8_t* a, const std::uint8_t* b, int n)
{
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), Op::Vec(va, vb));
    }
    for (; i < n; ++i)
        dst[i] = Op::One(a[i], b[i]);
}

// The disc extreme of plane `src` written into byte `index` of the pixels (all three colour bytes
// for `meanOfColours`); see DiscFilter.
template <class Op>
void FilterFromPlane(const std::uint8_t* src, std::uint8_t* pixels, int width, int height, int radius, int index,
                     bool meanOfColours)
{
    const std::vector<int> hw = DiscKernel(radius);
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t stride = w + 2 * static_cast<std::size_t>(radius);
    ForRows(height, [&](int y0, int y1) {
        std::vector<std::uint8_t> lines(stride * static_cast<std::size_t>(radius + 1), Op::kNeutral);
        std::vector<std::uint8_t> out(w);
        auto line = [&](int l) { return lines.data() + stride * static_cast<std::size_t>(l) + radius; };
        auto srcRow = [&](int y) { return src + static_cast<std::size_t>(std::clamp(y, 0, height - 1)) * w; };
        for (int y = y0; y < y1; ++y) {
            std::copy(srcRow(y), srcRow(y) + w, line(0));
            for (int l = 1; l <= radius; ++l) {
                Combine<Op>(line(l), line(l - 1), srcRow(y - l), width);
                Combine<Op>(line(l), line(l), srcRow(y + l), width);
            }
            std::copy(line(hw[0]) - radius, line(hw[0]) - radius + w, out.data());
            for (int k = 1; k <= 2 * radius; ++k)
                Combine<Op>(out.data(), out.data(), line(hw[k]) - radius + k, width);
            std::uint8_t* px = Row(pixels, width, y);
            if (meanOfColours) {
                for (int x = 0; x < width; ++x)
                    px[4 * x] = px[4 * x + 1] = px[4 * x + 2] = out[x];
            } else {
                ScatterByte(out.data(), px, width, index);
            }
        }
    });
}

// The disc minimum or maximum. The channel is first copied into a plane so that rows can be
// filtered in parallel and written straight back. For each output row, line l holds the column
// extremes over rows y - l .. y + l (rows beyond the image repeat the edge row, which cannot
// change an extreme), padded with `radius` neutral bytes on both sides; the result is the
// extreme over dx of line hw(dx) shifted by dx.
template <class Op> void DiscFilter(std::uint8_t* pixels, int width, int height, int radius, int channel)
{
    if (!Usable(pixels, width, height) || radius <= 0)
        return;
    const bool meanOfColours = channel == 0;
    const int index = channel > 3 ? 3 : (channel < 0 ? 0 : channel);
    // A disc of radius width + height covers the whole image from any pixel, as does every larger
    // one; this keeps the scratch lines bounded.
    radius = std::min({radius, width + height, kMaxDiscRadius});

    CGrayBuffer plane;
    plane.Create(width, height);
    std::uint8_t* const src = plane.GetBits();
    const std::size_t w = static_cast<std::size_t>(width);
    ForRows(height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const std::uint8_t* px = Row(pixels, width, y);
            std::uint8_t* dst = src + static_cast<std::size_t>(y) * w;
            if (meanOfColours) {
                for (int x = 0; x < width; ++x) {
                    const std::uint8_t* p = px + 4 * x;
                    dst[x] = static_cast<std::uint8_t>((p[0] + p[1] + p[2]) * 0.3333333333333333);
                }
            } else {
                GatherByte(px, dst, width, index);
            }
        }
    });

    FilterFromPlane<Op>(src, pixels, width, height, radius, index, meanOfColours);
}

// Quotients n / count for the colour sums of one to four neighbours (n up to 4 × 255), so the mean
// needs no division.
struct MeanTable {
    std::uint8_t q[5][4 * 255 + 1] = {};
    constexpr MeanTable()
    {
        for (int count = 1; count <= 4; ++count)
            for (int n = 0; n <= 4 * 255; ++n)
                q[count][n] = static_cast<std::uint8_t>(n / count);
    }
};

// Whether the pixel's colour lies within squared distance `limit` of the mean colour of its
// diagonal neighbours whose mask value (rows y - 1 and y + 1 of a mask plane, given as
// maskBelow and maskAbove) is above 200; false when no neighbour counts. The four neighbours are
// summed without branches: in the ragged rim of a mask which of them count is anyone's guess.
constexpr MeanTable kMeanTable;

[[gnu::always_inline]] inline bool NearMaskedDiagonals(const std::uint8_t* pixels, int width, int x, int y,
                                                       int limit, const std::uint8_t* maskBelow,
                                                       const std::uint8_t* maskAbove)
{
    const MeanTable& table = kMeanTable;
    const int m0 = maskBelow[x - 1] > 200, m1 = maskBelow[x + 1] > 200;
    const int m2 = maskAbove[x - 1] > 200, m3 = maskAbove[x + 1] > 200;
    const int count = m0 + m1 + m2 + m3;
    if (count == 0)
        return false;
    const std::uint8_t* below = Row(const_cast<std::uint8_t*>(pixels), width, y - 1) + 4 * (x - 1);
    const std::uint8_t* above = Row(const_cast<std::uint8_t*>(pixels), width, y + 1) + 4 * (x - 1);
    int mean[3];
    for (int c = 0; c < 3; ++c)
        mean[c] = table.q[count][m0 * below[c] + m1 * below[8 + c] + m2 * above[c] + m3 * above[8 + c]];
    return RgbWithin(Row(const_cast<std::uint8_t*>(pixels), width, y) + 4 * x, mean, limit);
}

// Copies the alpha into a new plane.
CGrayBuffer CopyAlpha(const std::uint8_t* pixels, int width, int height)
{
    CGrayBuffer plane;
    plane.CreateForOverwrite(width, height);
    const bool avx2 = simd::Avx2();
    ForRows(height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const std::uint8_t* px = pixels + static_cast<std::size_t>(y) * width * 4;
            std::uint8_t* dst = plane.GetBits() + static_cast<std::size_t>(y) * width;
            const int done = avx2 ? GatherAlphaAvx2(px, dst, width) : 0;
            GatherByte(px + 4 * done, dst + done, width - done, 3);
        }
    });
    return plane;
}

void WriteAlpha(const CGrayBuffer& plane, std::uint8_t* pixels, int width, int height)
{
    ForRows(height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            ScatterByte(plane.GetBits() + static_cast<std::size_t>(y) * width,
                        pixels + static_cast<std::size_t>(y) * width * 4, width, 3);
    });
}

// The table applied to the alphas of the whole groups of 32 pixels of a row; returns the pixels
// done. The alphas of four loads are packed into one vector (in an order the unpacking undoes),
// looked up 16 entries at a time by their low nibble, each result kept where the high nibble
// matches, and put back.
__attribute__((target("avx2"))) int MapAlphaRowAvx2(std::uint8_t* px, int count, const std::uint8_t* table)
{
    __m256i part[16];
    for (int h = 0; h < 16; ++h)
        part[h] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16 * h)));
    const __m256i lowNibble = _mm256_set1_epi8(0x0F);
    const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i zero = _mm256_setzero_si256();
    int x = 0;
    for (; x + 32 <= count; x += 32) {
        __m256i* p = reinterpret_cast<__m256i*>(px + 4 * x);
        const __m256i v[4] = {_mm256_loadu_si256(p), _mm256_loadu_si256(p + 1), _mm256_loadu_si256(p + 2),
                              _mm256_loadu_si256(p + 3)};
        const __m256i a = _mm256_packus_epi16(
            _mm256_packus_epi32(_mm256_srli_epi32(v[0], 24), _mm256_srli_epi32(v[1], 24)),
            _mm256_packus_epi32(_mm256_srli_epi32(v[2], 24), _mm256_srli_epi32(v[3], 24)));
        const __m256i lo = _mm256_and_si256(a, lowNibble);
        const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(a, 4), lowNibble);
        __m256i r = _mm256_shuffle_epi8(part[0], lo);
        for (int h = 1; h < 16; ++h)
            r = _mm256_blendv_epi8(r, _mm256_shuffle_epi8(part[h], lo),
                                   _mm256_cmpeq_epi8(hi, _mm256_set1_epi8(static_cast<char>(h))));
        const __m256i r01 = _mm256_unpacklo_epi8(r, zero), r23 = _mm256_unpackhi_epi8(r, zero);
        const __m256i alpha[4] = {_mm256_unpacklo_epi16(r01, zero), _mm256_unpackhi_epi16(r01, zero),
                                  _mm256_unpacklo_epi16(r23, zero), _mm256_unpackhi_epi16(r23, zero)};
        for (int k = 0; k < 4; ++k)
            _mm256_storeu_si256(p + k, _mm256_or_si256(_mm256_and_si256(v[k], colour), _mm256_slli_epi32(alpha[k], 24)));
    }
    return x;
}

#define CORVALA_AVX512_VBMI __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))

// As MapAlphaRowAvx2 for the whole groups of 16 pixels: every byte of a load is looked up in the
// 256-byte table (two 128-byte permutes chosen by the index's top bit) and only the alphas are
// written back.
CORVALA_AVX512_VBMI int MapAlphaRowAvx512(std::uint8_t* px, int count, const std::uint8_t* table)
{
    const __m512i t0 = _mm512_loadu_si512(table), t1 = _mm512_loadu_si512(table + 64);
    const __m512i t2 = _mm512_loadu_si512(table + 128), t3 = _mm512_loadu_si512(table + 192);
    const __mmask64 alphas = 0x8888888888888888ull;
    int x = 0;
    for (; x + 16 <= count; x += 16) {
        std::uint8_t* p = px + 4 * x;
        const __m512i v = _mm512_loadu_si512(p);
        const __m512i low = _mm512_permutex2var_epi8(t0, v, t1);
        const __m512i high = _mm512_permutex2var_epi8(t2, v, t3);
        const __m512i mapped = _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), low, high);
        _mm512_storeu_si512(p, _mm512_mask_blend_epi8(alphas, v, mapped));
    }
    return x;
}

// Applies a 256-entry table to the alpha of every pixel.
void MapAlphaRows(std::uint8_t* pixels, int width, int height, const std::uint8_t* table)
{
    const bool avx512 = simd::Avx512(), avx2 = simd::Avx2();
    ForRows(height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            std::uint8_t* px = Row(pixels, width, y);
            const int done = avx512 ? MapAlphaRowAvx512(px, width, table)
                             : avx2 ? MapAlphaRowAvx2(px, width, table)
                                    : 0;
            for (int x = done; x < width; ++x)
                px[4 * x + 3] = table[px[4 * x + 3]];
        }
    });
}

// One row of the 5 x 5 median from five padded rows.
void MedianRowSse2(const std::uint8_t* rows, std::size_t padded, std::uint8_t* out, std::size_t w)
{
    const __m128i twelve = _mm_set1_epi8(12);
    for (std::size_t x = 0; x < w; x += 16) {
        __m128i v[25];
        for (int k = 0; k < 5; ++k)
            for (int d = 0; d < 5; ++d)
                v[k * 5 + d] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows + padded * k + x + d));
        // Most windows of a mask hold one or two levels (flat areas, hard edges): then the median
        // is the upper level when at least 13 of the 25 values hold it, else the lower one.
        __m128i lo = v[0], hi = v[0];
        for (int i = 1; i < 25; ++i) {
            lo = _mm_min_epu8(lo, v[i]);
            hi = _mm_max_epu8(hi, v[i]);
        }
        __m128i m = lo;
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(lo, hi)) != 0xFFFF) {
            __m128i count = _mm_setzero_si128(), between = _mm_setzero_si128();
            for (const __m128i& value : v) {
                const __m128i atHi = _mm_cmpeq_epi8(value, hi);
                count = _mm_sub_epi8(count, atHi);
                between = _mm_or_si128(between, _mm_andnot_si128(_mm_or_si128(atHi, _mm_cmpeq_epi8(value, lo)),
                                                                  _mm_set1_epi8(-1)));
            }
            if (_mm_movemask_epi8(between) == 0) {
                const __m128i upper = _mm_cmpgt_epi8(count, twelve);
                m = _mm_or_si128(_mm_and_si128(upper, hi), _mm_andnot_si128(upper, lo));
            } else {
                // The largest m with at least 13 of the 25 values >= m, found bit by bit.
                m = _mm_setzero_si128();
                for (int bit = 128; bit > 0; bit >>= 1) {
                    const __m128i t = _mm_or_si128(m, _mm_set1_epi8(static_cast<char>(bit)));
                    count = _mm_setzero_si128();
                    for (const __m128i& value : v)
                        count = _mm_sub_epi8(count, _mm_cmpeq_epi8(_mm_max_epu8(value, t), value));
                    m = _mm_or_si128(m, _mm_and_si128(t, _mm_cmpgt_epi8(count, twelve)));
                }
            }
        }
        alignas(16) std::uint8_t lane[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(lane), m);
        std::copy(lane, lane + std::min<std::size_t>(16, w - x), out + x);
    }
}

__attribute__((target("avx2"))) void MedianRowAvx2(const std::uint8_t* rows, std::size_t padded,
                                                  std::uint8_t* out, std::size_t w)
{
    const __m256i twelve = _mm256_set1_epi8(12);
    for (std::size_t x = 0; x < w; x += 32) {
        __m256i v[25];
        for (int k = 0; k < 5; ++k)
            for (int d = 0; d < 5; ++d)
                v[k * 5 + d] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows + padded * k + x + d));
        __m256i lo = v[0], hi = v[0];
        for (int i = 1; i < 25; ++i) {
            lo = _mm256_min_epu8(lo, v[i]);
            hi = _mm256_max_epu8(hi, v[i]);
        }
        __m256i m = lo;
        if (static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(lo, hi))) != 0xFFFFFFFFu) {
            __m256i count = _mm256_setzero_si256(), between = _mm256_setzero_si256();
            const __m256i all = _mm256_set1_epi8(-1);
            for (const __m256i& value : v) {
                const __m256i atHi = _mm256_cmpeq_epi8(value, hi);
                count = _mm256_sub_epi8(count, atHi);
                between = _mm256_or_si256(
                    between, _mm256_andnot_si256(_mm256_or_si256(atHi, _mm256_cmpeq_epi8(value, lo)), all));
            }
            if (_mm256_testz_si256(between, between)) {
                m = _mm256_blendv_epi8(lo, hi, _mm256_cmpgt_epi8(count, twelve));
            } else {
                m = _mm256_setzero_si256();
                for (int bit = 128; bit > 0; bit >>= 1) {
                    const __m256i t = _mm256_or_si256(m, _mm256_set1_epi8(static_cast<char>(bit)));
                    count = _mm256_setzero_si256();
                    for (const __m256i& value : v)
                        count = _mm256_sub_epi8(count, _mm256_cmpeq_epi8(_mm256_max_epu8(value, t), value));
                    m = _mm256_or_si256(m, _mm256_and_si256(t, _mm256_cmpgt_epi8(count, twelve)));
                }
            }
        }
        alignas(32) std::uint8_t lane[32];
        _mm256_store_si256(reinterpret_cast<__m256i*>(lane), m);
        std::copy(lane, lane + std::min<std::size_t>(32, w - x), out + x);
    }
}

// Calls fn(x) for every x < n where a[x] != b[x].
template <class Fn> void ForEachDifference(const std::uint8_t* a, const std::uint8_t* b, int n, Fn&& fn)
{
    const auto equal16 = [&](int at) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at));
        return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(va, vb))));
    };
    int x = 0;
    // 64 bytes a round: mostly nothing differs, and one test covers them all.
    for (; x + 64 <= n; x += 64) {
        std::uint64_t bits =
            ~(equal16(x) | equal16(x + 16) << 16 | equal16(x + 32) << 32 | equal16(x + 48) << 48);
        for (; bits; bits &= bits - 1)
            fn(x + __builtin_ctzll(bits));
    }
    for (; x + 16 <= n; x += 16) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        unsigned bits = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(va, vb))) & 0xFFFFu;
        for (; bits; bits &= bits - 1)
            fn(x + __builtin_ctz(bits));
    }
    for (; x < n; ++x)
        if (a[x] != b[x])
            fn(x);
}

// The 5 x 5 median of every row of a plane (edge pixels repeated outside it), handed row by row
// to sink(y, row) on the worker pool.
template <class Sink> void Median5x5Rows(const std::uint8_t* src, int width, int height, Sink&& sink)
{
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t padded = w + 4 + 32;
    const bool avx2 = simd::Avx2();
    ForRows(height, [&](int y0, int y1) {
        // Five source rows with the edge bytes repeated two to the left and right (and zeros past
        // that, so a whole vector can be loaded at the row's end).
        std::vector<std::uint8_t> rows(padded * 5, 0);
        std::vector<std::uint8_t> out(w + 32);
        for (int y = y0; y < y1; ++y) {
            for (int k = 0; k < 5; ++k) {
                const std::uint8_t* s = src + static_cast<std::size_t>(std::clamp(y + k - 2, 0, height - 1)) * w;
                std::uint8_t* r = rows.data() + padded * k;
                r[0] = r[1] = s[0];
                std::copy(s, s + w, r + 2);
                r[w + 2] = r[w + 3] = s[w - 1];
            }
            if (avx2)
                MedianRowAvx2(rows.data(), padded, out.data(), w);
            else
                MedianRowSse2(rows.data(), padded, out.data(), w);
            sink(y, out.data());
        }
    });
}

// The 3 x 3 extreme of three rows (the rows below and above the row, or the row itself at the
// plane's edge; columns outside the plane neutral) into out; vert is scratch of width + 2 bytes.
// Returns the columns done with 32-byte vectors; the caller finishes the row.
__attribute__((target("avx2"))) inline __m256i Load32(const std::uint8_t* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

template <class Op>
__attribute__((target("avx2"))) int Extreme3x3RowAvx2(const std::uint8_t* r0, const std::uint8_t* r1,
                                                     const std::uint8_t* r2, int width, std::uint8_t* vert,
                                                     std::uint8_t* out)
{
    int x = 0;
    for (; x + 32 <= width; x += 32)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(vert + 1 + x),
                            Op::Vec(Op::Vec(Load32(r0 + x), Load32(r1 + x)), Load32(r2 + x)));
    for (int i = x; i < width; ++i)
        vert[1 + i] = Op::One(Op::One(r0[i], r1[i]), r2[i]);
    for (x = 0; x + 32 <= width; x += 32)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x),
                            Op::Vec(Op::Vec(Load32(vert + x), Load32(vert + x + 1)), Load32(vert + x + 2)));
    return x;
}

template <class Op>
void Extreme3x3Row(const std::uint8_t* r0, const std::uint8_t* r1, const std::uint8_t* r2, int width,
                   std::uint8_t* vert, std::uint8_t* out, bool avx2)
{
    vert[0] = vert[static_cast<std::size_t>(width) + 1] = Op::kNeutral;
    int x = 0;
    if (avx2) {
        x = Extreme3x3RowAvx2<Op>(r0, r1, r2, width, vert, out);
    } else {
        for (; x + 16 <= width; x += 16) {
            const auto load = [](const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
            _mm_storeu_si128(reinterpret_cast<__m128i*>(vert + 1 + x),
                             Op::Vec(Op::Vec(load(r0 + x), load(r1 + x)), load(r2 + x)));
        }
        for (int i = x; i < width; ++i)
            vert[1 + i] = Op::One(Op::One(r0[i], r1[i]), r2[i]);
        for (x = 0; x + 16 <= width; x += 16) {
            const auto load = [](const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                             Op::Vec(Op::Vec(load(vert + x), load(vert + x + 1)), load(vert + x + 2)));
        }
    }
    for (; x < width; ++x)
        out[x] = Op::One(Op::One(vert[x], vert[x + 1]), vert[x + 2]);
}

// Fuzzy shrink (MinOp) and expand (MaxOp): the 3 x 3 extreme of the alpha, kept only where the
// pixel's colour lies within `limit` of the mean colour of its masked diagonal neighbours (border
// pixels always keep it). A neighbour counts as masked by its alpha after the filter when
// shrinking, before it when expanding. The filtered rows are made per row from the old alpha and
// only the alphas that change are written.
template <class Op> void FuzzyFilter(std::uint8_t* pixels, int width, int height, int limit)
{
    if (!Usable(pixels, width, height))
        return;
    constexpr bool maskedAfter = std::is_same_v<Op, MinOp>;
    const std::size_t w = static_cast<std::size_t>(width);
    // Fixed bands of rows, each read and written by one thread. A band reads the old alpha of the
    // two rows beyond each of its edges, which the neighbouring band may already have changed:
    // the rows around every cut are copied first. Within its own rows a band gathers each row's
    // alpha two rows before it changes any alpha of it.
    constexpr int kBand = 32;
    const int bands = (height + kBand - 1) / kBand;
    std::vector<std::uint8_t> cuts(static_cast<std::size_t>(bands) * 4 * w);
    auto cutRow = [&](int band, int yy) {  // rows band × kBand - 2 .. band × kBand + 1
        return cuts.data() + (static_cast<std::size_t>(band) * 4 + static_cast<std::size_t>(yy - (band * kBand - 2))) * w;
    };
    ForRows(bands, [&](int b0, int b1) {
        for (int band = std::max(b0, 1); band < b1; ++band)
            for (int yy = band * kBand - 2; yy < band * kBand + 2; ++yy)
                GatherByte(Row(pixels, width, std::min(yy, height - 1)), cutRow(band, yy), width, 3);
    });
    CWorkerPool::Instance().ParallelFor(bands, 1, [&](int b0, int b1) {
        // Old alpha rows by row number modulo 8 (rows y - 2 .. y + 2 are in use), filtered rows
        // y - 1, y and y + 1 (the outer two only when shrinking).
        std::vector<std::uint8_t> scratch(8 * w + (w + 2) + 3 * w);
        std::uint8_t* ring = scratch.data();
        std::uint8_t* vert = ring + 8 * w;
        std::uint8_t* ext[3] = {vert + w + 2, vert + w + 2 + w, vert + w + 2 + 2 * w};
        const bool avx2 = simd::Avx2();
        for (int band = b0; band < b1; ++band) {
            const int y0 = band * kBand, y1 = std::min(height, y0 + kBand);
            const std::uint8_t* slot[8] = {};
            int loaded = y0 - 3;  // rows up to this one are in place
            auto load = [&](int upTo) {
                for (upTo = std::min(upTo, height - 1); loaded < upTo;) {
                    const int yy = ++loaded;
                    if (yy < 0)
                        continue;
                    const int k = yy & 7;
                    if (yy < y0 || yy >= y1) {
                        slot[k] = cutRow(yy < y0 ? band : band + 1, yy);
                    } else {
                        std::uint8_t* dst = ring + static_cast<std::size_t>(k) * w;
                        const std::uint8_t* px = Row(pixels, width, yy);
                        const int done = avx2 ? GatherAlphaAvx2(px, dst, width) : 0;
                        GatherByte(px + 4 * done, dst + done, width - done, 3);
                        slot[k] = dst;
                    }
                }
            };
            auto oldRow = [&](int yy) { return slot[std::clamp(yy, 0, height - 1) & 7]; };
            auto filterRow = [&](int yy, std::uint8_t* out) {
                Extreme3x3Row<Op>(oldRow(yy - 1), oldRow(yy), oldRow(yy + 1), width, vert, out, avx2);
            };
            if (maskedAfter) {
                load(y0 + 1);
                if (y0 > 0)
                    filterRow(y0 - 1, ext[1]);
                filterRow(y0, ext[2]);
            }
            for (int y = y0; y < y1; ++y) {
                load(y + 2);
                if (maskedAfter) {
                    std::rotate(ext, ext + 1, ext + 3);
                    if (y + 1 < height)
                        filterRow(y + 1, ext[2]);
                } else {
                    filterRow(y, ext[1]);
                }
                const std::uint8_t* filtered = ext[1];
                const std::uint8_t* before = oldRow(y);
                std::uint8_t* px = Row(pixels, width, y);
                const bool borderRow = y == 0 || y == height - 1;
                const std::uint8_t* maskBelow = nullptr;
                const std::uint8_t* maskAbove = nullptr;
                if (!borderRow) {
                    maskBelow = maskedAfter ? ext[0] : oldRow(y - 1);
                    maskAbove = maskedAfter ? ext[2] : oldRow(y + 1);
                }
                ForEachDifference(filtered, before, width, [&](int x) {
                    if (borderRow || x == 0 || x == width - 1 ||
                        NearMaskedDiagonals(pixels, width, x, y, limit, maskBelow, maskAbove))
                        px[4 * x + 3] = filtered[x];
                });
            }
        }
    });
}

// Alpha from intensity, the double sum 0.11 B + 0.30 R + 0.59 G truncated.
std::uint8_t IntensityOf(const std::uint8_t* p)
{
    const double sum = 0.11 * p[0] + 0.30 * p[2] + 0.59 * p[1];
    return static_cast<std::uint8_t>(std::clamp(static_cast<int>(sum), 0, 255));
}

// The truncated double sums 0.11 B + 0.30 R + 0.59 G of four pixels, as IntensityOf.
__attribute__((target("avx2"))) __m128i IntensitySumsAvx2(__m128i b, __m128i g, __m128i r)
{
    const __m256d s = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(b), _mm256_set1_pd(0.11)),
                                                  _mm256_mul_pd(_mm256_cvtepi32_pd(r), _mm256_set1_pd(0.30))),
                                    _mm256_mul_pd(_mm256_cvtepi32_pd(g), _mm256_set1_pd(0.59)));
    return _mm256_cvttpd_epi32(s);
}

// Alpha from intensity for the whole groups of 8 pixels of a row; returns the pixels done.
// N = 11 B + 59 G + 30 R is 100 times the exact intensity, and N / 100 is the truncated double
// sum except where N is a non-zero multiple of 100: there the double sum may fall just below the
// integer, so such groups are summed in doubles the same way as IntensityOf.
__attribute__((target("avx2"))) int IntensityRowAvx2(std::uint8_t* px, int width)
{
    const __m256i weights = _mm256_set1_epi32(0x001E3B0B);  // bytes 11, 59, 30, 0
    const __m256i ones = _mm256_set1_epi16(1);
    const __m256i reciprocal = _mm256_set1_epi32(41944);  // 2^22 / 100 rounded up: exact for N <= 25500
    const __m256i hundred = _mm256_set1_epi32(100);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i byteMask = _mm256_set1_epi32(0xFF);
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        __m256i* p = reinterpret_cast<__m256i*>(px + 4 * x);
        const __m256i v = _mm256_loadu_si256(p);
        const __m256i n = _mm256_madd_epi16(_mm256_maddubs_epi16(v, weights), ones);
        __m256i q = _mm256_srli_epi32(_mm256_mulhi_epu16(n, reciprocal), 6);
        const __m256i multiple =
            _mm256_andnot_si256(_mm256_cmpeq_epi32(n, zero), _mm256_cmpeq_epi32(_mm256_mullo_epi16(q, hundred), n));
        if (!_mm256_testz_si256(multiple, multiple)) {
            const __m256i b = _mm256_and_si256(v, byteMask);
            const __m256i g = _mm256_and_si256(_mm256_srli_epi32(v, 8), byteMask);
            const __m256i r = _mm256_and_si256(_mm256_srli_epi32(v, 16), byteMask);
            q = _mm256_set_m128i(IntensitySumsAvx2(_mm256_extracti128_si256(b, 1), _mm256_extracti128_si256(g, 1),
                                                   _mm256_extracti128_si256(r, 1)),
                                 IntensitySumsAvx2(_mm256_castsi256_si128(b), _mm256_castsi256_si128(g),
                                                   _mm256_castsi256_si128(r)));
        }
        _mm256_storeu_si256(p, _mm256_or_si256(_mm256_and_si256(v, colour), _mm256_slli_epi32(q, 24)));
    }
    return x;
}

} // namespace

std::vector<int> DiscKernel(int radius)
{
    std::vector<int> hw;
    if (radius <= 0 || radius > kMaxDiscRadius)
        return hw;
    hw.resize(static_cast<std::size_t>(2 * radius + 1));
    const double r2 = static_cast<double>(radius) * radius;
    for (int dx = -radius; dx <= radius; ++dx) {
        int h = radius;
        if (dx != 0) {
            const double d = std::abs(dx) - 0.5;
            h = static_cast<int>(std::floor(std::sqrt(r2 - d * d) + 0.5));
        }
        hw[static_cast<std::size_t>(dx + radius)] = h;
    }
    return hw;
}

void ShrinkMask(std::uint8_t* pixels, int width, int height, int radius, int channel)
{
    DiscFilter<MinOp>(pixels, width, height, radius, channel);
}

void ExpandMask(std::uint8_t* pixels, int width, int height, int radius, int channel)
{
    DiscFilter<MaxOp>(pixels, width, height, radius, channel);
}

// The bytes of copying the alpha into a plane, StackBlur with radius 2 and writing it back, in two
// passes over the picture instead of four: the rows are blurred as they are taken out of the
// pixels, the columns as they are put back (blur::StackTaps, the stack blur's direct form).
void FeatherAlpha(std::uint8_t* pixels, int width, int height)
{
    if (!Usable(pixels, width, height))
        return;
    constexpr unsigned r = 2;
    static_assert(r <= blur::kStackDirectMaxRadius);
    CGrayBuffer plane;
    plane.CreateForOverwrite(width, height);
    std::uint8_t* const bits = plane.GetBits();
    const bool avx2 = simd::Avx2();
    ForRows(height, [&](int y0, int y1) {
        std::vector<std::uint8_t> padded(static_cast<std::size_t>(width) + 2 * r);
        const std::uint8_t* taps[2 * r + 1];
        for (unsigned i = 0; i <= 2 * r; ++i)
            taps[i] = padded.data() + i;
        for (int y = y0; y < y1; ++y) {
            const std::uint8_t* px = pixels + static_cast<std::size_t>(y) * width * 4;
            std::uint8_t* alpha = padded.data() + r;
            const int done = avx2 ? GatherAlphaAvx2(px, alpha, width) : 0;
            GatherByte(px + 4 * done, alpha + done, width - done, 3);
            std::fill_n(padded.data(), r, alpha[0]);
            std::fill_n(alpha + width, r, alpha[width - 1]);
            blur::StackTaps(taps, width, r, bits + static_cast<std::size_t>(y) * width);
        }
    });
    ForRows(height, [&](int y0, int y1) {
        std::vector<std::uint8_t> row(static_cast<std::size_t>(width));
        const std::uint8_t* taps[2 * r + 1];
        for (int y = y0; y < y1; ++y) {
            for (unsigned i = 0; i <= 2 * r; ++i)
                taps[i] = bits + static_cast<std::size_t>(std::clamp(y + static_cast<int>(i) - static_cast<int>(r), 0,
                                                                     height - 1)) * width;
            blur::StackTaps(taps, width, r, row.data());
            ScatterByte(row.data(), pixels + static_cast<std::size_t>(y) * width * 4, width, 3);
        }
    });
}

void BlurAlpha(std::uint8_t* pixels, int width, int height)
{
    if (!Usable(pixels, width, height))
        return;
    CGrayBuffer plane = CopyAlpha(pixels, width, height);
    CBlurFilter filter;
    filter.GaussianBlur(plane.GetBits(), width, height, 8.0);
    // The contrast stretch as the plane's own, looked up on the workers once the alpha is back.
    std::uint8_t table[256];
    const bool stretch = plane.StretchTable(table);
    WriteAlpha(plane, pixels, width, height);
    if (stretch)
        MapAlphaRows(pixels, width, height, table);
}

void MapAlpha(std::uint8_t* pixels, int width, int height, const std::uint8_t* table)
{
    if (Usable(pixels, width, height) && table)
        MapAlphaRows(pixels, width, height, table);
}

void InvertAlpha(std::uint8_t* pixels, int width, int height)
{
    std::uint8_t table[256];
    for (int v = 0; v < 256; ++v)
        table[v] = static_cast<std::uint8_t>(255 - v);
    MapAlpha(pixels, width, height, table);
}

void SharpenAlpha(std::uint8_t* pixels, int width, int height)
{
    std::uint8_t table[256];
    for (int v = 0; v < 256; ++v)
        table[v] = v < 128 ? 0 : 255;
    MapAlpha(pixels, width, height, table);
}

void MedianFilter5x5Plane(const std::uint8_t* src, std::uint8_t* dst, int width, int height)
{
    if (!src || !dst || width < 1 || height < 1)
        return;
    Median5x5Rows(src, width, height, [&](int y, const std::uint8_t* row) {
        std::copy(row, row + width, dst + static_cast<std::size_t>(y) * static_cast<std::size_t>(width));
    });
}

void RemoveSpecksAlpha(std::uint8_t* pixels, int width, int height)
{
    if (!Usable(pixels, width, height))
        return;
    // Only the alphas the median changes are written back.
    const CGrayBuffer in = CopyAlpha(pixels, width, height);
    const std::uint8_t* before = in.GetBits();
    Median5x5Rows(before, width, height, [&](int y, const std::uint8_t* row) {
        std::uint8_t* px = Row(pixels, width, y);
        ForEachDifference(row, before + static_cast<std::size_t>(y) * static_cast<std::size_t>(width), width,
                          [&](int x) { px[4 * x + 3] = row[x]; });
    });
}

void FuzzyExpandAlpha(std::uint8_t* pixels, int width, int height)
{
    FuzzyFilter<MaxOp>(pixels, width, height, 500);
}

void FuzzyShrinkAlpha(std::uint8_t* pixels, int width, int height)
{
    FuzzyFilter<MinOp>(pixels, width, height, 200);
}

void AlphaFromIntensity(std::uint8_t* pixels, int width, int height)
{
    if (!Usable(pixels, width, height))
        return;
    const bool avx2 = simd::Avx2();
    ForRows(height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            std::uint8_t* px = Row(pixels, width, y);
            const int done = avx2 ? IntensityRowAvx2(px, width) : 0;
            for (int x = done; x < width; ++x)
                px[4 * x + 3] = IntensityOf(px + 4 * x);
        }
    });
}

} // namespace maskops
