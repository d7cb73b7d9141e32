#include "imaging/PyramidKernels.h"

#include "imaging/kit/Simd.h"
#include "imaging/kit/WorkerPool.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace pyramid {

namespace {

bool UseAvx2() { return simd::Avx2(); }

#define CORVALA_INLINE __attribute__((always_inline)) inline

CORVALA_INLINE std::int16_t Saturate16(int v) { return static_cast<std::int16_t>(std::clamp(v, -32768, 32767)); }

// ---- REDUCE ---------------------------------------------------------------------------------

// Output rows y0 .. y1 - 1. The vertical 1-4-6-4-1 sums of the five clamped input rows go into
// a row of int32 padded by two repeated pixels at each end; the horizontal taps then read it at
// a step of two pixels. v holds (width + 4) × C values.
template <typename T, int C>
CORVALA_INLINE void ReduceRowsBody(const T* src, int width, int height, T* dst, int y0, int y1, std::int32_t* v)
{
    const int outWidth = (width + 1) / 2;
    const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(width) * C;
    const int n = width * C;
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
        T* __restrict out = dst + static_cast<std::ptrdiff_t>(y) * outWidth * C;
        for (int x = 0; x < outWidth; ++x) {
            const std::int32_t* p = v + 2 * x * C;
            for (int k = 0; k < C; ++k) {
                const std::int32_t s = p[k] + 4 * (p[C + k] + p[3 * C + k]) + 6 * p[2 * C + k] + p[4 * C + k];
                out[x * C + k] = static_cast<T>(s / 256);
            }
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
    CWorkerPool::Instance().ParallelFor(outHeight, minChunk, [&](int y0, int y1) {
        std::vector<std::int32_t> v(static_cast<std::size_t>(width + 4) * C);
        if (avx2)
            ReduceRowsAvx2<T, C>(src, width, height, dst, y0, y1, v.data());
        else
            ReduceRowsPlain<T, C>(src, width, height, dst, y0, y1, v.data());
    });
}

// ---- EXPAND ---------------------------------------------------------------------------------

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

// Applies sums s (K per fine pixel) divided by Div (0: by div) to fine pixels n0 .. n1 - 1.
template <int K, int P, int Mode, int Div>
CORVALA_INLINE void ApplyRange(std::int16_t* __restrict fine, const std::int32_t* __restrict s, int n0, int n1, int div)
{
    if constexpr (K == P) {
        for (int t = n0 * K; t < n1 * K; ++t)
            Apply<Mode>(fine[t], Div ? s[t] / Div : s[t] / div);
    } else {
        for (int n = n0; n < n1; ++n)
            for (int k = 0; k < K; ++k)
                Apply<Mode>(fine[n * P + k], Div ? s[n * K + k] / Div : s[n * K + k] / div);
    }
}

// Fine rows y0 .. y1 - 1. The vertical taps of each fine row go to the even pixels of a
// zero-stuffed row u (two zero pixels of padding at each end, odd pixels always zero), so that
// the horizontal taps of every fine pixel are the plain 1-4-6-4-1 over u: missing taps read 0.
// u holds (2 × coarseWidth + 4) × K values, s fineWidth × K.
template <int K, int P, int Mode>
CORVALA_INLINE void ExpandRowsBody(const std::int16_t* coarse, int cw, int ch, std::int16_t* fine, int fw, int y0,
                                   int y1, std::int32_t* u, std::int32_t* s)
{
    const std::ptrdiff_t coarseStride = static_cast<std::ptrdiff_t>(cw) * P;
    for (int y = y0; y < y1; ++y) {
        const int i = y >> 1;
        const std::int16_t* rows[3];
        int weights[3];
        int taps = 0;
        if (y & 1) {
            rows[taps] = coarse + i * coarseStride, weights[taps++] = 4;
            if (i + 1 < ch)
                rows[taps] = coarse + (i + 1) * coarseStride, weights[taps++] = 4;
        } else {
            if (i >= 1)
                rows[taps] = coarse + (i - 1) * coarseStride, weights[taps++] = 1;
            rows[taps] = coarse + i * coarseStride, weights[taps++] = 6;
            if (i + 1 < ch)
                rows[taps] = coarse + (i + 1) * coarseStride, weights[taps++] = 1;
        }
        const int sy = weights[0] + (taps > 1 ? weights[1] : 0) + (taps > 2 ? weights[2] : 0);

        std::int32_t* even = u + 2 * K;
        for (int j = 0; j < cw; ++j) {
            for (int k = 0; k < K; ++k) {
                std::int32_t sum = weights[0] * rows[0][j * P + k];
                for (int t = 1; t < taps; ++t)
                    sum += weights[t] * rows[t][j * P + k];
                even[2 * j * K + k] = sum;
            }
        }
        const int n = fw * K;
        for (int t = 0; t < n; ++t)
            s[t] = u[t] + 4 * (u[t + K] + u[t + 3 * K]) + 6 * u[t + 2 * K] + u[t + 4 * K];

        std::int16_t* row = fine + static_cast<std::ptrdiff_t>(y) * fw * P;
        // Pixels 1 .. 2cw - 3 have all horizontal taps; the first and the last two do not.
        const int inner0 = std::min(1, fw), inner1 = std::max(inner0, std::min(fw, 2 * cw - 2));
        if (sy == 8)
            ApplyRange<K, P, Mode, 64>(row, s, inner0, inner1, 64);
        else
            ApplyRange<K, P, Mode, 0>(row, s, inner0, inner1, sy * 8);
        for (int x : {0, inner1, inner1 + 1}) {
            if (x < fw && (x == 0 || x >= inner1))
                ApplyRange<K, P, Mode, 0>(row, s, x, x + 1, sy * AxisSum(x, cw));
        }
    }
}

#define CORVALA_EXPAND_VARIANT(name, attr)                                                                     \
    template <int K, int P, int Mode>                                                                          \
    attr void name(const std::int16_t* coarse, int cw, int ch, std::int16_t* fine, int fw, int y0, int y1,     \
                   std::int32_t* u, std::int32_t* s)                                                           \
    {                                                                                                          \
        ExpandRowsBody<K, P, Mode>(coarse, cw, ch, fine, fw, y0, y1, u, s);                                    \
    }

CORVALA_EXPAND_VARIANT(ExpandRowsPlain, )
#if defined(__x86_64__) || defined(__i386__)
CORVALA_EXPAND_VARIANT(ExpandRowsAvx2, __attribute__((target("avx2"))))
#else
CORVALA_EXPAND_VARIANT(ExpandRowsAvx2, )
#endif

template <int K, int P, int Mode>
void ExpandAll(const std::int16_t* coarse, int cw, int ch, std::int16_t* fine, int fw, int fh)
{
    const bool avx2 = UseAvx2();
    const int minChunk = std::max(1, 65536 / std::max(1, fw * P));
    CWorkerPool::Instance().ParallelFor(fh, minChunk, [&](int y0, int y1) {
        std::vector<std::int32_t> u(static_cast<std::size_t>(2 * cw + 4) * K, 0);
        std::vector<std::int32_t> s(static_cast<std::size_t>(fw) * K);
        if (avx2)
            ExpandRowsAvx2<K, P, Mode>(coarse, cw, ch, fine, fw, y0, y1, u.data(), s.data());
        else
            ExpandRowsPlain<K, P, Mode>(coarse, cw, ch, fine, fw, y0, y1, u.data(), s.data());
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
