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
    if (bits <= 0)
        return;
    for (int i = 0; i < n; ++i) {
        const int j = BitReverse(i, bits);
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
        const double theta = -2.0 * M_PI / std::ldexp(1.0, i + 1);
        const double hs = std::sin(theta / 2.0);
        m_halfSine[i] = static_cast<float>(hs);
        m_cosineStep[i] = static_cast<float>(-2.0 * hs * hs);
        m_sine[i] = static_cast<float>(std::sin(theta));
    }
    const int cached = std::min(m_levels, kMaxCachedLevels);
    for (int d = 0; d < 2; ++d) {
        const float direction = d == 0 ? 1.0f : -1.0f;
        m_twiddleRe[d].resize((std::size_t(1) << cached));
        m_twiddleIm[d].resize((std::size_t(1) << cached));
        for (int s = 0; s < cached; ++s) {
            const int half = 1 << s;
            const float wpr = m_cosineStep[s], wpi = direction * m_sine[s];
            float wr = 1.0f, wi = 0.0f;
            for (int m = 0; m < half; ++m) {
                m_twiddleRe[d][half - 1 + m] = wr;
                m_twiddleIm[d][half - 1 + m] = wi;
                const float t = wr;
                wr = wr + wr * wpr - wi * wpi;
                wi = wi + wi * wpr + t * wpi;
            }
        }
    }
}

int CFft2D::Log2(int n)
{
    if (n <= 0 || (n & (n - 1)) != 0)
        return -1;
    int k = 0;
    while ((1 << k) < n)
        ++k;
    return k;
}

void CFft2D::Butterflies(int n, int levels, int direction, float* re, float* im) const
{
    levels = std::min(levels, m_levels);
    for (int s = 0; s < levels; ++s) {
        const int half = 1 << s;
        const float wpr = m_cosineStep[s];
        const float wpi = static_cast<float>(direction) * m_sine[s];
        float wr = 1.0f, wi = 0.0f;
        for (int m = 0; m < half; ++m) {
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
    if (count > 0)
        std::memmove(dst + dstIndex, src + srcIndex, static_cast<std::size_t>(count) * sizeof(float));
}

#ifdef CORVALA_X86
namespace {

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

// Eight lines of one plane into the lane-interleaved scratch (element k of line l at
// 8 × rev[k] + l), bit-reversed on the way. Lines are `step` apart, their elements `stride`.
__attribute__((target("avx2"))) void GatherLines(const float* src, int n, int stride, int step, const int* rev,
                                                 float* scratch)
{
    if (step == 1) {
        for (int k = 0; k < n; ++k)
            _mm256_store_ps(scratch + 8 * rev[k], _mm256_loadu_ps(src + static_cast<std::size_t>(k) * stride));
        return;
    }
    for (int k = 0; k < n; k += 8) {
        __m256 r[8];
        for (int l = 0; l < 8; ++l)
            r[l] = _mm256_loadu_ps(src + static_cast<std::size_t>(l) * step + k);
        Transpose8(r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7]);
        for (int e = 0; e < 8; ++e)
            _mm256_store_ps(scratch + 8 * rev[k + e], r[e]);
    }
}

__attribute__((target("avx2"))) void ScatterLines(const float* scratch, int n, int stride, int step, float scale,
                                                  bool scaled, float* dst)
{
    const __m256 f = _mm256_set1_ps(scale);
    if (step == 1) {
        for (int k = 0; k < n; ++k) {
            __m256 v = _mm256_load_ps(scratch + 8 * k);
            if (scaled)
                v = _mm256_mul_ps(v, f);
            _mm256_storeu_ps(dst + static_cast<std::size_t>(k) * stride, v);
        }
        return;
    }
    for (int k = 0; k < n; k += 8) {
        __m256 r[8];
        for (int e = 0; e < 8; ++e) {
            r[e] = _mm256_load_ps(scratch + 8 * (k + e));
            if (scaled)
                r[e] = _mm256_mul_ps(r[e], f);
        }
        Transpose8(r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7]);
        for (int l = 0; l < 8; ++l)
            _mm256_storeu_ps(dst + static_cast<std::size_t>(l) * step + k, r[l]);
    }
}

// One butterfly of eight transforms at once: t = w × x_j, x_j = x_i − t, x_i = x_i + t, the
// float operations of CFft2D::Butterflies.
struct Lanes {
    __m256 re, im;
};

__attribute__((target("avx2"), always_inline)) inline void Butterfly(Lanes& a, Lanes& b, __m256 wr, __m256 wi)
{
    const __m256 tr = _mm256_sub_ps(_mm256_mul_ps(wr, b.re), _mm256_mul_ps(wi, b.im));
    const __m256 ti = _mm256_add_ps(_mm256_mul_ps(wr, b.im), _mm256_mul_ps(wi, b.re));
    b.re = _mm256_sub_ps(a.re, tr);
    b.im = _mm256_sub_ps(a.im, ti);
    a.re = _mm256_add_ps(a.re, tr);
    a.im = _mm256_add_ps(a.im, ti);
}

__attribute__((target("avx2"), always_inline)) inline Lanes LoadLanes(const float* re, const float* im, int k)
{
    return {_mm256_load_ps(re + 8 * k), _mm256_load_ps(im + 8 * k)};
}

__attribute__((target("avx2"), always_inline)) inline void StoreLanes(float* re, float* im, int k, const Lanes& v)
{
    _mm256_store_ps(re + 8 * k, v.re);
    _mm256_store_ps(im + 8 * k, v.im);
}

// The butterflies of eight transforms at once, one per lane, with the cached twiddles. Levels s
// and s + 1 run together on four elements held in registers (a, a + half, a + 2 half, a + 3 half:
// the two level-s butterflies, then the two of level s + 1), which does every butterfly of the two
// levels with the same operands as level by level, so the same bits, in half the passes over the
// scratch.
__attribute__((target("avx2"))) void ButterfliesLanes(float* re, float* im, int n, int levels, const float* twr,
                                                      const float* twi)
{
    int s = 0;
    for (; s + 1 < levels; s += 2) {
        const int half = 1 << s;
        const float* wr0 = twr + (half - 1);
        const float* wi0 = twi + (half - 1);
        const float* wr1 = twr + (2 * half - 1);
        const float* wi1 = twi + (2 * half - 1);
        for (int m = 0; m < half; ++m) {
            const __m256 ar = _mm256_set1_ps(wr0[m]), ai = _mm256_set1_ps(wi0[m]);
            const __m256 br = _mm256_set1_ps(wr1[m]), bi = _mm256_set1_ps(wi1[m]);
            const __m256 cr = _mm256_set1_ps(wr1[m + half]), ci = _mm256_set1_ps(wi1[m + half]);
            for (int a = m; a < n; a += 4 * half) {
                Lanes x0 = LoadLanes(re, im, a), x1 = LoadLanes(re, im, a + half);
                Lanes x2 = LoadLanes(re, im, a + 2 * half), x3 = LoadLanes(re, im, a + 3 * half);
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
    for (; s < levels; ++s) {
        const int half = 1 << s;
        for (int m = 0; m < half; ++m) {
            const __m256 wr = _mm256_set1_ps(twr[half - 1 + m]), wi = _mm256_set1_ps(twi[half - 1 + m]);
            for (int a = m; a < n; a += 2 * half) {
                Lanes x0 = LoadLanes(re, im, a), x1 = LoadLanes(re, im, a + half);
                Butterfly(x0, x1, wr, wi);
                StoreLanes(re, im, a, x0);
                StoreLanes(re, im, a + half, x1);
            }
        }
    }
}

} // namespace
#endif

void CFft2D::TransformLines(float* re, float* im, int n, int lines, int stride, int step, int direction) const
{
    const int levels = Log2(n);
    int first = 0;
#ifdef CORVALA_X86
    if (HaveAvx2() && levels <= kMaxCachedLevels && n >= 8) {
        thread_local std::vector<float> scratch;
        thread_local std::vector<int> rev;
        scratch.resize(static_cast<std::size_t>(n) * 16 + 8);
        rev.resize(n);
        for (int k = 0; k < n; ++k)
            rev[k] = BitReverse(k, levels);
        float* sre = scratch.data() + ((32 - reinterpret_cast<std::uintptr_t>(scratch.data()) % 32) % 32) / 4;
        float* sim = sre + 8 * n;
        const int d = direction == 1 ? 0 : 1;
        const float scale = 1.0f / static_cast<float>(n);
        for (; first + 8 <= lines; first += 8) {
            const std::size_t at = static_cast<std::size_t>(first) * step;
            GatherLines(re + at, n, stride, step, rev.data(), sre);
            GatherLines(im + at, n, stride, step, rev.data(), sim);
            ButterfliesLanes(sre, sim, n, levels, m_twiddleRe[d].data(), m_twiddleIm[d].data());
            ScatterLines(sre, n, stride, step, scale, direction == -1, re + at);
            ScatterLines(sim, n, stride, step, scale, direction == -1, im + at);
        }
    }
#endif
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
    if (lw < 0 || lh < 0 || lw > m_levels || lh > m_levels)
        return;
    const int direction = forward ? 1 : -1;
    TransformLines(re, im, width, height, 1, width, direction);
    TransformLines(re, im, height, width, width, 1, direction);
}
