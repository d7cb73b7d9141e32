#include "imaging/PyramidKernels.h"

#include "imaging/ScratchSlots.h"
#include "imaging/kit/Simd.h"
#include "imaging/kit/WorkerPool.h"

#include <algorithm>
#include <type_traits>
#include <cstddef>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace pyramid {

namespace {

bool UseAvx2() { return simd::Avx2(); }

#define CORVALA_INLINE __attribute__((always_inline)) inline

CORVALA_INLINE std::int16_t Saturate16(int v) { return static_cast<std::int16_t>(std::clamp(v, -32768, 32767)); }

// ---- REDUCE ---------------------------------------------------------------------------------

// Output rows y0 .. y1 - 1. The vertical 1-4-6-4-1 sums of the five clamped input rows go into
// a row of int32 padded by two repeated pixels at each end; its even and odd pixels are then
// put apart, so that the horizontal taps (padded pixels 2x .. 2x + 4 for output pixel x) read
// both at a step of one pixel. v holds (2 × (width + 4) + 1) × C values.
template <typename T, int C>
CORVALA_INLINE void ReduceRowsBody(const T* src, int width, int height, T* dst, int y0, int y1, std::int32_t* v)
{
    const int outWidth = (width + 1) / 2;
    const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(width) * C;
    const int n = width * C;
    const int padded = width + 4;
    std::int32_t* __restrict even = v + padded * C;
    std::int32_t* __restrict odd = even + (padded + 1) / 2 * C;
    for (int y = y0; y < y1; ++y) {
        const T* r[5];
        for (int i = 0; i < 5; ++i)
            r[i] = src + std::clamp(2 * y + i - 2, 0, height - 1) * stride;
        std::int32_t* __restrict m = v + 2 * C;
        const T* __restrict a = r[0];
        const T* __restrict b = r[1];
        const T* __restrict c = r[2];
        const T* __restrict d = r[3];
        const T* __restrict e = r[4];
        for (int i = 0; i < n; ++i)
            m[i] = a[i] + 4 * (b[i] + d[i]) + 6 * c[i] + e[i];
        for (int k = 0; k < C; ++k) {
            v[k] = v[C + k] = m[k];
            m[n + k] = m[n + C + k] = m[n - C + k];
        }
        const std::int32_t* __restrict pv = v;
        for (int j = 0; j < padded / 2; ++j)
            for (int k = 0; k < C; ++k) {
                even[j * C + k] = pv[2 * j * C + k];
                odd[j * C + k] = pv[(2 * j + 1) * C + k];
            }
        if (padded & 1)
            for (int k = 0; k < C; ++k)
                even[padded / 2 * C + k] = pv[(padded - 1) * C + k];
        T* __restrict out = dst + static_cast<std::ptrdiff_t>(y) * outWidth * C;
        for (int t = 0; t < outWidth * C; ++t) {
            const std::int32_t s = even[t] + 4 * (odd[t] + odd[t + C]) + 6 * even[t + C] + even[t + 2 * C];
            out[t] = static_cast<T>(s / 256);
        }
    }
}

template <typename T, int C>
void ReduceRowsPlain(const T* src, int w, int h, T* dst, int y0, int y1, std::int32_t* v)
{
    ReduceRowsBody<T, C>(src, w, h, dst, y0, y1, v);
}

#if defined(__x86_64__) || defined(__i386__)
template <typename T, int C>
__attribute__((target("avx2"))) void ReduceRowsAvx2(const T* src, int w, int h, T* dst, int y0, int y1,
                                                    std::int32_t* v)
{
    ReduceRowsBody<T, C>(src, w, h, dst, y0, y1, v);
}
#else
template <typename T, int C>
void ReduceRowsAvx2(const T* src, int w, int h, T* dst, int y0, int y1, std::int32_t* v)
{
    ReduceRowsBody<T, C>(src, w, h, dst, y0, y1, v);
}
#endif

template <typename T, int C>
void ReduceAll(const T* src, int width, int height, T* dst)
{
    const int outHeight = (height + 1) / 2;
    const bool avx2 = UseAvx2();
    const int minChunk = std::max(1, 65536 / std::max(1, width * C));
    CScratchSlots slots((static_cast<std::size_t>(width + 4) * 2 + 1) * C * sizeof(std::int32_t));
    CWorkerPool::Instance().ParallelFor(outHeight, minChunk, [&](int y0, int y1) {
        const CScratchSlots::Lease lease(slots);
        if (avx2)
            ReduceRowsAvx2<T, C>(src, width, height, dst, y0, y1, lease.As<std::int32_t>());
        else
            ReduceRowsPlain<T, C>(src, width, height, dst, y0, y1, lease.As<std::int32_t>());
    });
}

// ---- EXPAND ---------------------------------------------------------------------------------
//
// A fine sample is the sum of its taps, weight(x) × weight(y) × coarse, over the product of the
// weight sums present along each axis (truncating). Along an axis, fine index 2j takes coarse
// j - 1, j, j + 1 with weights 1, 6, 1 and fine index 2j + 1 takes j, j + 1 with 4, 4; taps past
// the edge are dropped. The two phases are computed directly: each coarse row needed is expanded
// horizontally once into a row of int32 sums at the fine width (kept in a ring of three), and each
// fine row is the weighted sum of two or three such rows, divided and applied.

// Weight sum of the taps present along an axis at fine index n over `coarse` samples.
int AxisSum(int n, int coarse)
{
    const int i = n >> 1;
    if (n & 1)
        return 4 + (i + 1 < coarse ? 4 : 0);
    return 6 + (i >= 1 ? 1 : 0) + (i + 1 < coarse ? 1 : 0);
}

template <int Mode>
CORVALA_INLINE void Apply(std::int16_t& sample, int value)
{
    if constexpr (Mode == 0)
        sample = Saturate16(sample - value);
    else if constexpr (Mode == 1)
        sample = Saturate16(sample + value);
    else
        sample = Saturate16(value);
}

// The horizontal sums of coarse pixel j's two fine pixels (2j, and 2j + 1 when it is inside the
// fine width), K channels of pixels P samples apart, with the taps past the edges dropped.
template <int K, int P>
CORVALA_INLINE void ExpandPixel(const std::int16_t* c, int cw, int fw, int j, std::int32_t* h)
{
    for (int k = 0; k < K; ++k) {
        const std::int32_t centre = c[j * P + k];
        const std::int32_t left = j >= 1 ? c[(j - 1) * P + k] : 0;
        const std::int32_t right = j + 1 < cw ? c[(j + 1) * P + k] : 0;
        h[2 * j * K + k] = left + 6 * centre + right;
        if (2 * j + 1 < fw)
            h[(2 * j + 1) * K + k] = 4 * (centre + right);
    }
}

// One fine row from its vertical taps: rows[t] (the horizontal sums of the coarse rows) weighed
// by weights[t], divided by sy × the horizontal weight sum of each pixel, applied to fine.
template <int K, int P, int Mode>
CORVALA_INLINE void FineRowScalar(const std::int32_t* const* rows, const int* weights, int taps, int sy,
                                  std::int16_t* fine, int cw, int n0, int n1)
{
    for (int n = n0; n < n1; ++n) {
        const int div = sy * AxisSum(n, cw);
        for (int k = 0; k < K; ++k) {
            const int t = n * K + k;
            std::int32_t sum = weights[0] * rows[0][t];
            for (int r = 1; r < taps; ++r)
                sum += weights[r] * rows[r][t];
            Apply<Mode>(fine[n * P + k], sum / div);
        }
    }
}

#if defined(__x86_64__) || defined(__i386__)
#define CORVALA_AVX2 __attribute__((target("avx2")))

// The horizontal sums of coarse pixels j0 .. j1 - 1, all of whose taps are inside (j0 >= 1,
// j1 <= cw - 1); returns the first pixel not done.
template <int K, int P>
CORVALA_AVX2 int ExpandCoarseRowAvx2(const std::int16_t* c, int j0, int j1, std::int32_t* h)
{
    int j = j0;
    if constexpr (K == 1 && P == 1) {
        // Eight coarse samples give eight even and eight odd fine sums, interleaved.
        for (; j + 8 <= j1; j += 8) {
            const __m256i l = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c + j - 1)));
            const __m256i m = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c + j)));
            const __m256i r = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c + j + 1)));
            const __m256i even = _mm256_add_epi32(_mm256_add_epi32(l, r),
                                                  _mm256_add_epi32(_mm256_slli_epi32(m, 2), _mm256_slli_epi32(m, 1)));
            const __m256i odd = _mm256_slli_epi32(_mm256_add_epi32(m, r), 2);
            const __m256i a = _mm256_unpacklo_epi32(even, odd), b = _mm256_unpackhi_epi32(even, odd);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(h + 2 * j), _mm256_permute2x128_si256(a, b, 0x20));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(h + 2 * j + 8), _mm256_permute2x128_si256(a, b, 0x31));
        }
    } else if constexpr (K == 3 && P == 3) {
        // One pixel a step: four samples read (the fourth is the next pixel's), the even sums
        // stored, then the odd ones over the even ones' fourth lane; the odd ones' fourth lane
        // is overwritten by the next pixel. The last pixel stops one short so that the reads
        // stay in the row and the stores before the next pixel's.
        for (; j + 1 < j1; ++j) {
            const __m128i l = _mm_cvtepi16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(c + 3 * (j - 1))));
            const __m128i m = _mm_cvtepi16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(c + 3 * j)));
            const __m128i r = _mm_cvtepi16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(c + 3 * (j + 1))));
            const __m128i even =
                _mm_add_epi32(_mm_add_epi32(l, r), _mm_add_epi32(_mm_slli_epi32(m, 2), _mm_slli_epi32(m, 1)));
            const __m128i odd = _mm_slli_epi32(_mm_add_epi32(m, r), 2);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(h + 6 * j), even);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(h + 6 * j + 3), odd);
        }
    }
    return j;
}

// Fine sums at samples t .. t + 7 of a row whose vertical weight sum is 8 (two taps 4, 4 or three
// taps 1, 6, 1), divided by 64 truncating toward zero.
CORVALA_AVX2 CORVALA_INLINE __m256i Quotients64Avx2(const std::int32_t* const* rows, int taps, int t)
{
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[0] + t));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[1] + t));
    __m256i s;
    if (taps == 2) {
        s = _mm256_slli_epi32(_mm256_add_epi32(a, b), 2);
    } else {
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[2] + t));
        s = _mm256_add_epi32(_mm256_add_epi32(a, c), _mm256_add_epi32(_mm256_slli_epi32(b, 2), _mm256_slli_epi32(b, 1)));
    }
    return _mm256_srai_epi32(_mm256_add_epi32(s, _mm256_srli_epi32(_mm256_srai_epi32(s, 31), 26)), 6);
}

// Fine samples t0 .. t1 - 1 (contiguous, of pixels whose horizontal weight sum is 8) of a row
// whose vertical weight sum is 8, sixteen at a time; returns the first sample not done. The
// quotients fit 16 bits, so the saturating 16-bit add and subtract give the clamped results.
template <int Mode>
CORVALA_AVX2 int FineRowAvx2(const std::int32_t* const* rows, int taps, std::int16_t* fine, int t0, int t1)
{
    int t = t0;
    for (; t + 16 <= t1; t += 16) {
        const __m256i v =
            _mm256_permute4x64_epi64(_mm256_packs_epi32(Quotients64Avx2(rows, taps, t), Quotients64Avx2(rows, taps, t + 8)), 0xD8);
        __m256i* out = reinterpret_cast<__m256i*>(fine + t);
        if constexpr (Mode == 0)
            _mm256_storeu_si256(out, _mm256_subs_epi16(_mm256_loadu_si256(out), v));
        else if constexpr (Mode == 1)
            _mm256_storeu_si256(out, _mm256_adds_epi16(_mm256_loadu_si256(out), v));
        else
            _mm256_storeu_si256(out, v);
    }
    return t;
}
#endif

// Fine rows y0 .. y1 - 1. ring holds three rows of (fw × K + 8) int32.
template <int K, int P, int Mode>
void ExpandRows(const std::int16_t* coarse, int cw, int ch, std::int16_t* fine, int fw, int y0, int y1,
                std::int32_t* ring, bool avx2)
{
    const std::ptrdiff_t coarseStride = static_cast<std::ptrdiff_t>(cw) * P;
    const std::ptrdiff_t ringStride = static_cast<std::ptrdiff_t>(fw) * K + 8;
    int held[3] = {-1, -1, -1};
    // The horizontal sums of coarse row i, made when not held.
    auto sums = [&](int i) -> const std::int32_t* {
        std::int32_t* h = ring + (i % 3) * ringStride;
        if (held[i % 3] == i)
            return h;
        held[i % 3] = i;
        const std::int16_t* c = coarse + i * coarseStride;
        int j = 0;
#if defined(__x86_64__) || defined(__i386__)
        if (avx2 && cw >= 3) {
            ExpandPixel<K, P>(c, cw, fw, 0, h);
            j = ExpandCoarseRowAvx2<K, P>(c, 1, cw - 1, h);
        }
#endif
        for (; j < cw; ++j)
            ExpandPixel<K, P>(c, cw, fw, j, h);
        return h;
    };
    // Pixels 1 .. 2cw - 3 have all horizontal taps; the first and the last two do not.
    const int inner0 = std::min(1, fw), inner1 = std::max(inner0, std::min(fw, 2 * cw - 2));
    for (int y = y0; y < y1; ++y) {
        const int i = y >> 1;
        const std::int32_t* rows[3];
        int weights[3];
        int taps = 0;
        if (y & 1) {
            rows[taps] = sums(i), weights[taps++] = 4;
            if (i + 1 < ch)
                rows[taps] = sums(i + 1), weights[taps++] = 4;
        } else {
            if (i >= 1)
                rows[taps] = sums(i - 1), weights[taps++] = 1;
            rows[taps] = sums(i), weights[taps++] = 6;
            if (i + 1 < ch)
                rows[taps] = sums(i + 1), weights[taps++] = 1;
        }
        const int sy = weights[0] + (taps > 1 ? weights[1] : 0) + (taps > 2 ? weights[2] : 0);
        std::int16_t* row = fine + static_cast<std::ptrdiff_t>(y) * fw * P;
        FineRowScalar<K, P, Mode>(rows, weights, taps, sy, row, cw, 0, inner0);
        if constexpr (K == P) {
            // The inner pixels' samples are contiguous and share one divisor.
            int t = inner0 * K;
            const int t1 = inner1 * K;
#if defined(__x86_64__) || defined(__i386__)
            if (avx2 && sy == 8)
                t = FineRowAvx2<Mode>(rows, taps, row, t, t1);
#endif
            auto rest = [&](auto div) {
                for (; t < t1; ++t) {
                    std::int32_t sum = weights[0] * rows[0][t];
                    for (int r = 1; r < taps; ++r)
                        sum += weights[r] * rows[r][t];
                    Apply<Mode>(row[t], sum / div);
                }
            };
            if (sy == 8)
                rest(std::integral_constant<int, 64>());
            else
                rest(sy * 8);
        } else {
            FineRowScalar<K, P, Mode>(rows, weights, taps, sy, row, cw, inner0, inner1);
        }
        FineRowScalar<K, P, Mode>(rows, weights, taps, sy, row, cw, inner1, fw);
    }
}

template <int K, int P, int Mode>
void ExpandAll(const std::int16_t* coarse, int cw, int ch, std::int16_t* fine, int fw, int fh)
{
    const bool avx2 = UseAvx2();
    const int minChunk = std::max(8, 65536 / std::max(1, fw * P));
    CScratchSlots slots((static_cast<std::size_t>(fw) * K + 8) * 3 * sizeof(std::int32_t));
    CWorkerPool::Instance().ParallelFor(fh, minChunk, [&](int y0, int y1) {
        const CScratchSlots::Lease lease(slots);
        ExpandRows<K, P, Mode>(coarse, cw, ch, fine, fw, y0, y1, lease.As<std::int32_t>(), avx2);
    });
}

template <int K, int P>
void ExpandMode(const std::int16_t* coarse, int cw, int ch, std::int16_t* fine, int fw, int fh, int mode)
{
    if (mode == 0)
        ExpandAll<K, P, 0>(coarse, cw, ch, fine, fw, fh);
    else if (mode == 1)
        ExpandAll<K, P, 1>(coarse, cw, ch, fine, fw, fh);
    else if (mode == 2)
        ExpandAll<K, P, 2>(coarse, cw, ch, fine, fw, fh);
}

} // namespace

void Reduce(const std::int16_t* src, int width, int height, std::int16_t* dst, int channels)
{
    if (channels == 3)
        ReduceAll<std::int16_t, 3>(src, width, height, dst);
    else if (channels == 1)
        ReduceAll<std::int16_t, 1>(src, width, height, dst);
}

void Reduce(const std::uint8_t* src, int width, int height, std::uint8_t* dst)
{
    ReduceAll<std::uint8_t, 1>(src, width, height, dst);
}

void Expand(const std::int16_t* coarse, int coarseWidth, int coarseHeight, std::int16_t* fine, int fineWidth,
            int fineHeight, int count, int stride, int mode)
{
    if (count == 3 && stride == 3)
        ExpandMode<3, 3>(coarse, coarseWidth, coarseHeight, fine, fineWidth, fineHeight, mode);
    else if (count == 1 && stride == 3)
        ExpandMode<1, 3>(coarse, coarseWidth, coarseHeight, fine, fineWidth, fineHeight, mode);
    else if (count == 1 && stride == 1)
        ExpandMode<1, 1>(coarse, coarseWidth, coarseHeight, fine, fineWidth, fineHeight, mode);
}

} // namespace pyramid
