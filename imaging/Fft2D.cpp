/*
 * Computes one- and two-dimensional FFTs in place by reordering each line into bit-reversed order
 * and then running butterfly passes of doubling span. Transform2D checks the sizes and calls
 * TransformLines once for the rows and once for the columns. TransformLines takes blocks of 16 or
 * 8 lines through an interleaved scratch buffer when the processor allows it, and sends the lines
 * left over through Transform1D. The constructor fills the step and twiddle tables, and the const
 * transforms only read them afterwards. Both routes must keep the same recurrence and the same
 * butterfly arithmetic, or lines of one image would differ in their last bits.
 */
#include "imaging/Fft2D.h"

#include "imaging/kit/Simd.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define CORVALA_X86 1
#endif

namespace {

// Twiddles are cached for transforms up to this many levels; longer ones run the recurrence.
constexpr int kMaxCachedLevels = 16;

// Moves the lowest bit of i into r on each turn, so the first bit taken ends up highest. With 3
// bits, 1 (001) becomes 4 (100) and 6 (110) becomes 3 (011).
int BitReverse(int i, int bits)
{
    int r = 0;
    for (int b = 0; b < bits; ++b, i >>= 1)
        r = (r << 1) | (i & 1);
    return r;
}

bool HaveAvx2() { return simd::Avx2(); }

} // namespace

void FftBitReverse(int n, float* re, float* im)
{
    const int bits = CFft2D::Log2(n);
    // Log2 gives −1 for a length that is not a power of two and 0 for length 1; in both cases the
    // arrays stay as they are.
    if (bits <= 0)
        return;
    for (int i = 0; i < n; ++i) {
        const int j = BitReverse(i, bits);
        // Reversal is its own inverse, so each pair turns up twice, as (i, j) and (j, i). Swapping
        // only when i < j keeps the second visit from undoing the first.
        if (i < j) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
}

CFft2D::CFft2D(int levels) : m_levels(std::max(0, levels))
{
    m_halfSine.resize(m_levels);
    m_cosineStep.resize(m_levels);
    m_sine.resize(m_levels);
    for (int i = 0; i < m_levels; ++i) {
        // Level i joins halves of 2^i elements, so its angle step is −2π / 2^(i+1): −π at level 0,
        // −π/2 at level 1.
        const double theta = -2.0 * M_PI / std::ldexp(1.0, i + 1);
        const double hs = std::sin(theta / 2.0);
        m_halfSine[i] = static_cast<float>(hs);
        // This is cos θ − 1 written as −2 sin²(θ/2). For small angles the direct subtraction would
        // cancel most of the significant digits.
        m_cosineStep[i] = static_cast<float>(-2.0 * hs * hs);
        m_sine[i] = static_cast<float>(std::sin(theta));
    }
    const int cached = std::min(m_levels, kMaxCachedLevels);
    for (int d = 0; d < 2; ++d) {
        const float direction = d == 0 ? 1.0f : -1.0f;
        // Level s needs 2^s twiddles and starts at 2^s − 1, so the levels lie end to end: level 0
        // at 0, level 1 at 1..2, level 2 at 3..6. Together they take one entry less than the size
        // given here.
        m_twiddleRe[d].resize((std::size_t(1) << cached));
        m_twiddleIm[d].resize((std::size_t(1) << cached));
        for (int s = 0; s < cached; ++s) {
            const int half = 1 << s;
            const float wpr = m_cosineStep[s], wpi = direction * m_sine[s];
            float wr = 1.0f, wi = 0.0f;
            for (int m = 0; m < half; ++m) {
                m_twiddleRe[d][half - 1 + m] = wr;
                m_twiddleIm[d][half - 1 + m] = wi;
                // Multiplies w by the step (1 + wpr, wpi). The old real part is kept in t because
                // the imaginary update still needs it. Butterflies runs the same statements, and a
                // change to one has to be made in the other.
                const float t = wr;
                wr = wr + wr * wpr - wi * wpi;
                wi = wi + wi * wpr + t * wpi;
            }
        }
    }
}

int CFft2D::Log2(int n)
{
    // A power of two has a single bit set, so n & (n − 1) is zero: 8 & 7 = 0, but 6 & 5 = 4.
    if (n <= 0 || (n & (n - 1)) != 0)
        return -1;
    int k = 0;
    while ((1 << k) < n)
        ++k;
    return k;
}

void CFft2D::Butterflies(int n, int levels, int direction, float* re, float* im) const
{
    // The step tables hold m_levels entries, so a larger request is cut to that.
    levels = std::min(levels, m_levels);
    for (int s = 0; s < levels; ++s) {
        const int half = 1 << s;
        const float wpr = m_cosineStep[s];
        const float wpi = static_cast<float>(direction) * m_sine[s];
        float wr = 1.0f, wi = 0.0f;
        for (int m = 0; m < half; ++m) {
            // Elements m and m + half of every group of 2 × half share one twiddle, so the inner
            // loop visits all groups before w advances. At level 1 with n = 8 and m = 0 it pairs 0
            // with 2 and 4 with 6.
            for (int i = m; i < n; i += 2 * half) {
                const int j = i + half;
                const float tr = wr * re[j] - wi * im[j];
                const float ti = wr * im[j] + wi * re[j];
                re[j] = re[i] - tr;
                im[j] = im[i] - ti;
                re[i] = re[i] + tr;
                im[i] = im[i] + ti;
            }
            const float t = wr;
            wr = wr + wr * wpr - wi * wpi;
            wi = wi + wi * wpr + t * wpi;
        }
    }
    if (direction == -1) {
        const float scale = 1.0f / static_cast<float>(n);
        for (int i = 0; i < n; ++i) {
            re[i] *= scale;
            im[i] *= scale;
        }
    }
}

void CFft2D::Transform1D(float* re, float* im, int levels, int n, int forward) const
{
    FftBitReverse(n, re, im);
    Butterflies(n, levels, forward ? 1 : -1, re, im);
}

void CFft2D::CopyFloats(const float* src, int srcIndex, float* dst, int dstIndex, int count)
{
    // memmove lets the two ranges overlap; a count of zero or less copies nothing.
    if (count > 0)
        std::memmove(dst + dstIndex, src + srcIndex, static_cast<std::size_t>(count) * sizeof(float));
}

#ifdef CORVALA_X86
namespace {

// Transposes an 8 × 8 block in place. The unpack and shuffle steps work within 128-bit halves and
// collect four values of each column; the final permutes join the low halves into r0..r3 and the
// high halves into r4..r7.
__attribute__((target("avx2"))) inline void Transpose8(__m256& r0, __m256& r1, __m256& r2, __m256& r3,
                                                       __m256& r4, __m256& r5, __m256& r6, __m256& r7)
{
    const __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpackhi_ps(r0, r1);
    const __m256 t2 = _mm256_unpacklo_ps(r2, r3), t3 = _mm256_unpackhi_ps(r2, r3);
    const __m256 t4 = _mm256_unpacklo_ps(r4, r5), t5 = _mm256_unpackhi_ps(r4, r5);
    const __m256 t6 = _mm256_unpacklo_ps(r6, r7), t7 = _mm256_unpackhi_ps(r6, r7);
    const __m256 s0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 s1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 s2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 s3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 s4 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 s5 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 s6 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 s7 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(3, 2, 3, 2));
    r0 = _mm256_permute2f128_ps(s0, s4, 0x20);
    r1 = _mm256_permute2f128_ps(s1, s5, 0x20);
    r2 = _mm256_permute2f128_ps(s2, s6, 0x20);
    r3 = _mm256_permute2f128_ps(s3, s7, 0x20);
    r4 = _mm256_permute2f128_ps(s0, s4, 0x31);
    r5 = _mm256_permute2f128_ps(s1, s5, 0x31);
    r6 = _mm256_permute2f128_ps(s2, s6, 0x31);
    r7 = _mm256_permute2f128_ps(s3, s7, 0x31);
}

// W (8 or 16) lines of one plane into the lane-interleaved scratch (element k of line l at
// W × rev[k] + l), bit-reversed on the way. Lines are `step` apart, their elements `stride`.
template <int W>
__attribute__((target("avx2"))) void GatherLines(const float* src, int n, int stride, int step, const int* rev,
                                                 float* scratch)
{
    // With step 1 the lines are neighbouring columns, so W floats in a row of memory are already
    // element k of W lines and no transpose is needed.
    if (step == 1) {
        for (int k = 0; k < n; ++k)
            for (int h = 0; h < W; h += 8)
                _mm256_store_ps(scratch + W * rev[k] + h, _mm256_loadu_ps(src + static_cast<std::size_t>(k) * stride + h));
        return;
    }
    // Here the elements of a line must be adjacent, as stride is not used. Eight lines are read
    // eight elements at a time and transposed, so n has to be a multiple of 8. The aligned stores
    // need scratch on a 32-byte boundary.
    for (int h = 0; h < W; h += 8)
        for (int k = 0; k < n; k += 8) {
            __m256 r[8];
            for (int l = 0; l < 8; ++l)
                r[l] = _mm256_loadu_ps(src + static_cast<std::size_t>(h + l) * step + k);
            Transpose8(r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7]);
            for (int e = 0; e < 8; ++e)
                _mm256_store_ps(scratch + W * rev[k + e] + h, r[e]);
        }
}

// The way back from GatherLines, with the same two layouts. Elements are taken in plain order
// because the butterflies leave the result in natural order. The scale is applied here since
// ButterfliesBody, unlike CFft2D::Butterflies, does not divide by n.
template <int W>
__attribute__((target("avx2"))) void ScatterLines(const float* scratch, int n, int stride, int step, float scale,
                                                  bool scaled, float* dst)
{
    const __m256 f = _mm256_set1_ps(scale);
    if (step == 1) {
        for (int k = 0; k < n; ++k)
            for (int h = 0; h < W; h += 8) {
                __m256 v = _mm256_load_ps(scratch + W * k + h);
                if (scaled)
                    v = _mm256_mul_ps(v, f);
                _mm256_storeu_ps(dst + static_cast<std::size_t>(k) * stride + h, v);
            }
        return;
    }
    for (int h = 0; h < W; h += 8)
        for (int k = 0; k < n; k += 8) {
            __m256 r[8];
            for (int e = 0; e < 8; ++e) {
                r[e] = _mm256_load_ps(scratch + W * (k + e) + h);
                if (scaled)
                    r[e] = _mm256_mul_ps(r[e], f);
            }
            Transpose8(r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7]);
            for (int l = 0; l < 8; ++l)
                _mm256_storeu_ps(dst + static_cast<std::size_t>(h + l) * step + k, r[l]);
        }
}

// Only ever inlined into the callers below, whose targets have these vectors: no call passes one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

template <class V>
struct Lanes {
    // One complex element index across W lines, with one line in each vector lane.
    V re, im;
};

template <class V>
__attribute__((always_inline)) inline V LoadVector(const float* p)
{
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class V>
__attribute__((always_inline)) inline void Butterfly(Lanes<V>& a, Lanes<V>& b, V wr, V wi)
{
    // Both products are formed before b is overwritten, and the operations follow the scalar loop
    // in CFft2D::Butterflies.
    const V tr = wr * b.re - wi * b.im;
    const V ti = wr * b.im + wi * b.re;
    b.re = a.re - tr;
    b.im = a.im - ti;
    a.re = a.re + tr;
    a.im = a.im + ti;
}

template <class V>
__attribute__((always_inline)) inline Lanes<V> LoadLanes(const float* re, const float* im, int k)
{
    constexpr int W = sizeof(V) / sizeof(float);
    return {LoadVector<V>(re + W * k), LoadVector<V>(im + W * k)};
}

template <class V>
__attribute__((always_inline)) inline void StoreLanes(float* re, float* im, int k, const Lanes<V>& v)
{
    constexpr int W = sizeof(V) / sizeof(float);
    std::memcpy(re + W * k, &v.re, sizeof(V));
    std::memcpy(im + W * k, &v.im, sizeof(V));
}

// Levels s and s + 1 run together on four elements held in registers (a, a + half, a + 2 half,
// a + 3 half: the two level-s butterflies, then the two of level s + 1), which does every
// butterfly of the two levels with the same operands as level by level, so the same bits, in half
// the passes over the scratch.
template <class V>
__attribute__((always_inline)) inline void ButterfliesBody(float* re, float* im, int n, int levels, const float* twr,
                                                          const float* twi)
{
    const V zero{};
    int s = 0;
    for (; s + 1 < levels; s += 2) {
        const int half = 1 << s;
        const float* wr0 = twr + (half - 1);
        const float* wi0 = twi + (half - 1);
        const float* wr1 = twr + (2 * half - 1);
        const float* wi1 = twi + (2 * half - 1);
        for (int m = 0; m < half; ++m) {
            // Adding a scalar to the zero vector spreads it over all lanes, since every line uses
            // the same twiddle.
            const V ar = zero + wr0[m], ai = zero + wi0[m];
            const V br = zero + wr1[m], bi = zero + wi1[m];
            // In a group of level s + 1, x1 sits at position m + half, so its butterfly with x3
            // takes that twiddle, while x0 and x2 take the one at m.
            const V cr = zero + wr1[m + half], ci = zero + wi1[m + half];
            for (int a = m; a < n; a += 4 * half) {
                Lanes<V> x0 = LoadLanes<V>(re, im, a), x1 = LoadLanes<V>(re, im, a + half);
                Lanes<V> x2 = LoadLanes<V>(re, im, a + 2 * half), x3 = LoadLanes<V>(re, im, a + 3 * half);
                Butterfly(x0, x1, ar, ai);
                Butterfly(x2, x3, ar, ai);
                Butterfly(x0, x2, br, bi);
                Butterfly(x1, x3, cr, ci);
                StoreLanes(re, im, a, x0);
                StoreLanes(re, im, a + half, x1);
                StoreLanes(re, im, a + 2 * half, x2);
                StoreLanes(re, im, a + 3 * half, x3);
            }
        }
    }
    // An odd number of levels leaves one over: with 5 levels the pairs are 0–1 and 2–3, and level
    // 4 runs here.
    for (; s < levels; ++s) {
        const int half = 1 << s;
        for (int m = 0; m < half; ++m) {
            const V wr = zero + twr[half - 1 + m], wi = zero + twi[half - 1 + m];
            for (int a = m; a < n; a += 2 * half) {
                Lanes<V> x0 = LoadLanes<V>(re, im, a), x1 = LoadLanes<V>(re, im, a + half);
                Butterfly(x0, x1, wr, wi);
                StoreLanes(re, im, a, x0);
                StoreLanes(re, im, a + half, x1);
            }
        }
    }
}

#pragma GCC diagnostic pop

using Floats8 = float __attribute__((vector_size(32)));
using Floats16 = float __attribute__((vector_size(64)));

// The wrapper gives the inlined body its instruction set and a signature without vector types, so
// TransformBlocks can call it through a pointer.
__attribute__((target("avx2"))) void ButterfliesLanes8(float* re, float* im, int n, int levels, const float* twr,
                                                       const float* twi)
{
    ButterfliesBody<Floats8>(re, im, n, levels, twr, twi);
}

__attribute__((target("avx512f"))) void ButterfliesLanes16(float* re, float* im, int n, int levels,
                                                           const float* twr, const float* twi)
{
    ButterfliesBody<Floats16>(re, im, n, levels, twr, twi);
}

// Transforms the whole blocks of W lines among lines first .. lines − 1 through the scratch
// (2 × W × n floats at sre); returns the first line not done.
template <int W>
int TransformBlocks(void (*butterflies)(float*, float*, int, int, const float*, const float*), float* re, float* im,
                    int n, int levels, int first, int lines, int stride, int step, int direction, const int* rev,
                    float* sre, const float* twr, const float* twi)
{
    // The imaginary half follows the real one. W × n is at least 64 floats, so it keeps the
    // 64-byte alignment of sre.
    float* sim = sre + W * n;
    const float scale = 1.0f / static_cast<float>(n);
    const int end = first + (lines - first) / W * W;
    for (; first < end; first += W) {
        const std::size_t at = static_cast<std::size_t>(first) * step;
        GatherLines<W>(re + at, n, stride, step, rev, sre);
        GatherLines<W>(im + at, n, stride, step, rev, sim);
        butterflies(sre, sim, n, levels, twr, twi);
        ScatterLines<W>(sre, n, stride, step, scale, direction == -1, re + at);
        ScatterLines<W>(sim, n, stride, step, scale, direction == -1, im + at);
    }
    return first;
}

} // namespace
#endif

void CFft2D::TransformLines(float* re, float* im, int n, int lines, int stride, int step, int direction) const
{
    const int levels = Log2(n);
    int first = 0;
#ifdef CORVALA_X86
    // Longer transforms have no complete twiddle table, and the row layout of GatherLines loads
    // eight elements at once, so other sizes take the scalar loop.
    if (HaveAvx2() && levels <= kMaxCachedLevels && n >= 8) {
        // Each thread keeps its own scratch between calls, so concurrent transforms do not share
        // it and repeated calls rarely allocate.
        thread_local std::vector<float> scratch;
        thread_local std::vector<int> rev;
        // Two planes of 16 lines take 32 × n floats; the 16 extra floats leave room to move the
        // start up to a 64-byte boundary.
        scratch.resize(static_cast<std::size_t>(n) * 32 + 16);
        rev.resize(n);
        for (int k = 0; k < n; ++k)
            rev[k] = BitReverse(k, levels);
        // The gap in bytes is divided by 4 to give floats: an address 16 past a boundary skips 48
        // bytes, or 12 floats, and an aligned one skips none.
        float* sre = scratch.data() + ((64 - reinterpret_cast<std::uintptr_t>(scratch.data()) % 64) % 64) / 4;
        const int d = direction == 1 ? 0 : 1;
        const float* twr = m_twiddleRe[d].data();
        const float* twi = m_twiddleIm[d].data();
        // Sixteen lines at a time with AVX-512, then eight.
        if (simd::Avx512())
            first = TransformBlocks<16>(ButterfliesLanes16, re, im, n, levels, first, lines, stride, step, direction,
                                        rev.data(), sre, twr, twi);
        first = TransformBlocks<8>(ButterfliesLanes8, re, im, n, levels, first, lines, stride, step, direction,
                                   rev.data(), sre, twr, twi);
    }
#endif
    // The remaining lines are copied out so that Transform1D sees adjacent elements whatever the
    // stride, then written back to their places.
    std::vector<float> lineRe(n), lineIm(n);
    for (int l = first; l < lines; ++l) {
        const std::size_t at = static_cast<std::size_t>(l) * step;
        for (int k = 0; k < n; ++k) {
            lineRe[k] = re[at + static_cast<std::size_t>(k) * stride];
            lineIm[k] = im[at + static_cast<std::size_t>(k) * stride];
        }
        Transform1D(lineRe.data(), lineIm.data(), levels, n, direction == 1);
        for (int k = 0; k < n; ++k) {
            re[at + static_cast<std::size_t>(k) * stride] = lineRe[k];
            im[at + static_cast<std::size_t>(k) * stride] = lineIm[k];
        }
    }
}

void CFft2D::Transform2D(float* re, float* im, int width, int height, int forward) const
{
    const int lw = Log2(width), lh = Log2(height);
    // Both sides are checked before either pass, so a rejected size leaves the arrays untouched
    // rather than half transformed.
    if (lw < 0 || lh < 0 || lw > m_levels || lh > m_levels)
        return;
    const int direction = forward ? 1 : -1;
    // Rows have adjacent elements and start width apart; columns are the reverse. On the inverse
    // each pass divides by its own length, which gives width × height in total.
    TransformLines(re, im, width, height, 1, width, direction);
    TransformLines(re, im, height, width, width, 1, direction);
}
