#include "imaging/BlurKernels.h"

#include "imaging/kit/Simd.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define CORVALA_BLUR_X86 1
#define AVX2 __attribute__((target("avx2")))
#define AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline
#endif

namespace blur {

namespace {

bool UseAvx2() { return simd::Avx2(); }

// Stack blur tables: mul[r] / 2^shift[r] ≈ 1 / (r + 1)², shift[r] = floor(log2(512 (r + 1)²)),
// mul[r] = ceil(2^shift[r] / (r + 1)²). The same tables as the published Stack Blur. The weighted
// window sum times mul[r] stays below 2^32 and the result below 256.
struct StackTables {
    std::uint32_t mul[kMaxStackRadius + 1];
    std::uint32_t shift[kMaxStackRadius + 1];
};

constexpr StackTables MakeStackTables()
{
    StackTables t{};
    for (unsigned r = 0; r <= kMaxStackRadius; ++r) {
        const std::uint64_t d = std::uint64_t(r + 1) * (r + 1);
        unsigned s = 0;
        while ((std::uint64_t(2) << s) <= 512 * d)
            ++s;
        t.shift[r] = s;
        t.mul[r] = static_cast<std::uint32_t>(((std::uint64_t(1) << s) + d - 1) / d);
    }
    return t;
}

constexpr StackTables kStack = MakeStackTables();
static_assert(kStack.mul[0] == 512 && kStack.mul[2] == 456 && kStack.mul[254] == 259);
static_assert(kStack.shift[1] == 11 && kStack.shift[254] == 24 && kStack.shift[181] == 24 && kStack.shift[180] == 23);

// The window walk of the stack blur: at step x the output sample, the sample entering the window,
// the ring slot it replaces (the one leaving) and the slot that moves from the incoming half to
// the outgoing half.
class StackWalk {
public:
    StackWalk(std::uint8_t* p, std::ptrdiff_t stride, int n, unsigned r, std::uint8_t* ring, int lanes)
        : m_p(p), m_stride(stride), m_n(n), m_r(r), m_div(2 * r + 1), m_sp(r), m_ring(ring), m_lanes(lanes)
    {
    }

    void Next(int x)
    {
        out = m_p + x * m_stride;
        in = m_p + std::min<int>(x + static_cast<int>(m_r) + 1, m_n - 1) * m_stride;
        unsigned leaving = m_sp + m_r + 1;
        if (leaving >= m_div)
            leaving -= m_div;
        if (++m_sp >= m_div)
            m_sp = 0;
        leave = m_ring + leaving * m_lanes;
        mid = m_ring + m_sp * m_lanes; // a different slot: r >= 1
    }

    std::uint8_t* out = nullptr;
    const std::uint8_t* in = nullptr;
    std::uint8_t* leave = nullptr;
    const std::uint8_t* mid = nullptr;

private:
    std::uint8_t* m_p;
    std::ptrdiff_t m_stride;
    int m_n;
    unsigned m_r, m_div, m_sp;
    std::uint8_t* m_ring;
    int m_lanes;
};

// ---- stack blur, scalar -------------------------------------------------------------------

// The start of the window: the first sample fills ring slots 0 to r, the next r samples (the last
// one repeated past the end) slots r + 1 to 2r; sum, sumIn and sumOut (lanes words each in state)
// are set to match.
void StackStart(const std::uint8_t* p, std::ptrdiff_t stride, int lanes, int n, unsigned r, std::uint32_t* state,
                std::uint8_t* ring)
{
    std::uint32_t* sum = state;
    std::uint32_t* sumIn = state + lanes;
    std::uint32_t* sumOut = state + 2 * lanes;
    const std::uint32_t startWeight = (r + 1) * (r + 2) / 2;
    for (int l = 0; l < lanes; ++l) {
        const std::uint32_t s0 = p[l];
        sum[l] = s0 * startWeight;
        sumOut[l] = (r + 1) * s0;
        sumIn[l] = 0;
    }
    for (unsigned i = 0; i <= r; ++i)
        std::memcpy(ring + i * lanes, p, lanes);
    for (unsigned i = 1; i <= r; ++i) {
        const std::uint8_t* src = p + std::min<int>(i, n - 1) * stride;
        std::uint8_t* slot = ring + (r + i) * lanes;
        const std::uint32_t w = r + 1 - i;
        for (int l = 0; l < lanes; ++l) {
            slot[l] = src[l];
            sumIn[l] += src[l];
            sum[l] += src[l] * w;
        }
    }
}

// The running sums follow the published algorithm step by step, so every output is exactly
// (Σ (r + 1 − |i|) × sample[clamp(x + i)] × mul[r]) >> shift[r].
void StackLinesPlain(std::uint8_t* p, std::ptrdiff_t stride, int lanes, int n, unsigned r, std::uint32_t* state,
                     std::uint8_t* ring)
{
    std::uint32_t* sum = state;
    std::uint32_t* sumIn = state + lanes;
    std::uint32_t* sumOut = state + 2 * lanes;
    const std::uint32_t mul = kStack.mul[r];
    const std::uint32_t shift = kStack.shift[r];
    StackStart(p, stride, lanes, n, r, state, ring);
    StackWalk w(p, stride, n, r, ring, lanes);
    for (int x = 0; x + 1 < n; ++x) {
        w.Next(x);
        for (int l = 0; l < lanes; ++l) {
            std::uint32_t s = sum[l];
            w.out[l] = static_cast<std::uint8_t>((s * mul) >> shift);
            s -= sumOut[l];
            std::uint32_t so = sumOut[l] - w.leave[l];
            const std::uint32_t v = w.in[l];
            w.leave[l] = static_cast<std::uint8_t>(v);
            std::uint32_t si = sumIn[l] + v;
            s += si;
            const std::uint32_t m = w.mid[l];
            so += m;
            si -= m;
            sum[l] = s;
            sumIn[l] = si;
            sumOut[l] = so;
        }
    }
    // The last output; what the algorithm reads after it is never used.
    std::uint8_t* out = p + static_cast<std::ptrdiff_t>(n - 1) * stride;
    for (int l = 0; l < lanes; ++l)
        out[l] = static_cast<std::uint8_t>((sum[l] * mul) >> shift);
}

void StackTapsPlain(const std::uint8_t* const* taps, int from, int n, unsigned r, std::uint8_t* out)
{
    const std::uint32_t mul = kStack.mul[r];
    const std::uint32_t shift = kStack.shift[r];
    for (int k = from; k < n; ++k) {
        std::uint32_t sum = 0;
        for (unsigned i = 0; i <= 2 * r; ++i)
            sum += (r + 1 - (i < r ? r - i : i - r)) * taps[i][k];
        out[k] = static_cast<std::uint8_t>((sum * mul) >> shift);
    }
}

// ---- recursive Gaussian, scalar ---------------------------------------------------------

inline double Step(const GaussCoefficients& g, double x, double y1, double y2, double y3)
{
    return g.B * x + g.c1 * y1 + g.c2 * y2 + g.c3 * y3; // the order of CBlurFilter::RecursionStep
}

// Lines l < lanes are bytes at[l] of every step.
void GaussLinesPlain(std::uint8_t* p, std::ptrdiff_t stride, int lanes, const int* at, int n,
                     const GaussCoefficients& g, double* y)
{
    const int L = lanes;
    // Forward: y[k] from x[k] and y[k − 1], y[k − 2], y[k − 3], the missing ones taken as y[0]
    // (and y[0] from x[0] alone).
    for (int l = 0; l < L; ++l) {
        const double x = p[at[l]];
        y[l] = Step(g, x, x, x, x);
    }
    for (int k = 1; k < n; ++k) {
        const std::uint8_t* xk = p + k * stride;
        double* yk = y + static_cast<std::ptrdiff_t>(k) * L;
        const double* yb = y + static_cast<std::ptrdiff_t>(std::max(k - 2, 0)) * L;
        const double* yc = y + static_cast<std::ptrdiff_t>(std::max(k - 3, 0)) * L;
        for (int l = 0; l < L; ++l)
            yk[l] = Step(g, xk[at[l]], yk[l - L], yb[l], yc[l]);
    }
    // Backward: z[k] replaces y[k]; the missing successors are taken as z[n − 1] (and z[n − 1]
    // from y[n − 1] alone). z is truncated toward zero and its low byte stored.
    auto put = [&](int k, const double* z) {
        std::uint8_t* out = p + k * stride;
        for (int l = 0; l < L; ++l)
            out[at[l]] = static_cast<std::uint8_t>(static_cast<int>(z[l]));
    };
    double* last = y + static_cast<std::ptrdiff_t>(n - 1) * L;
    for (int l = 0; l < L; ++l) {
        const double v = last[l];
        last[l] = Step(g, v, v, v, v);
    }
    put(n - 1, last);
    for (int k = n - 2; k >= 0; --k) {
        double* zk = y + static_cast<std::ptrdiff_t>(k) * L;
        const double* zb = y + static_cast<std::ptrdiff_t>(std::min(k + 2, n - 1)) * L;
        const double* zc = y + static_cast<std::ptrdiff_t>(std::min(k + 3, n - 1)) * L;
        for (int l = 0; l < L; ++l)
            zk[l] = Step(g, zk[l], zk[l + L], zb[l], zc[l]);
        put(k, zk);
    }
}

// ---- transposes, scalar -------------------------------------------------------------------

void GatherPixelsPlain(const std::uint8_t* const* rows, int from, int n, int bpp, std::uint8_t* t)
{
    for (int i = 0; i < 8; ++i)
        for (int k = from; k < n; ++k)
            std::memcpy(t + k * kPixelLanes + 3 * i, rows[i] + k * bpp, 3);
}

void ScatterPixelsPlain(std::uint8_t* const* rows, int from, int n, int bpp, const std::uint8_t* t)
{
    for (int i = 0; i < 8; ++i)
        for (int k = from; k < n; ++k)
            std::memcpy(rows[i] + k * bpp, t + k * kPixelLanes + 3 * i, 3);
}

#ifdef CORVALA_BLUR_X86

// ---- stack blur, AVX2 -----------------------------------------------------------------

AVX2_INLINE void Widen(__m128i v, __m256i& lo, __m256i& hi)
{
    lo = _mm256_cvtepu8_epi32(v);
    hi = _mm256_cvtepu8_epi32(_mm_srli_si128(v, 8));
}

// 16 words below 256 to 16 bytes, in order.
AVX2_INLINE __m128i Narrow(__m256i lo, __m256i hi)
{
    const __m256i w = _mm256_packus_epi32(lo, hi); // lo0-3 hi0-3 | lo4-7 hi4-7
    const __m128i b = _mm_packus_epi16(_mm256_castsi256_si128(w), _mm256_extracti128_si256(w, 1));
    return _mm_shuffle_epi32(b, _MM_SHUFFLE(3, 1, 2, 0));
}

// The scalar algorithm on G groups of 16 lanes, the running sums in registers (or on the stack
// when G is large): same integer operations, same order, so the same bytes. The start of the
// window is set up by the scalar code.
template <int G>
AVX2 void StackLinesAvx2(std::uint8_t* p, std::ptrdiff_t stride, int n, unsigned r, std::uint32_t* state,
                         std::uint8_t* ring)
{
    constexpr int L = 16 * G;
    const __m256i mul = _mm256_set1_epi32(static_cast<int>(kStack.mul[r]));
    const __m128i shift = _mm_cvtsi32_si128(static_cast<int>(kStack.shift[r]));
    StackStart(p, stride, L, n, r, state, ring);
    __m256i sum[2 * G], sumIn[2 * G], sumOut[2 * G];
    for (int i = 0; i < 2 * G; ++i) {
        sum[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(state + 8 * i));
        sumIn[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(state + L + 8 * i));
        sumOut[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(state + 2 * L + 8 * i));
    }
    StackWalk w(p, stride, n, r, ring, L);
    for (int x = 0; x + 1 < n; ++x) {
        w.Next(x);
#pragma GCC unroll 4
        for (int g = 0; g < G; ++g) {
            __m256i& s0 = sum[2 * g];
            __m256i& s1 = sum[2 * g + 1];
            __m256i& i0 = sumIn[2 * g];
            __m256i& i1 = sumIn[2 * g + 1];
            __m256i& o0 = sumOut[2 * g];
            __m256i& o1 = sumOut[2 * g + 1];
            _mm_storeu_si128(reinterpret_cast<__m128i*>(w.out + 16 * g),
                             Narrow(_mm256_srl_epi32(_mm256_mullo_epi32(s0, mul), shift),
                                    _mm256_srl_epi32(_mm256_mullo_epi32(s1, mul), shift)));
            s0 = _mm256_sub_epi32(s0, o0);
            s1 = _mm256_sub_epi32(s1, o1);
            __m256i lo, hi;
            Widen(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w.leave + 16 * g)), lo, hi);
            o0 = _mm256_sub_epi32(o0, lo);
            o1 = _mm256_sub_epi32(o1, hi);
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w.in + 16 * g));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(w.leave + 16 * g), v);
            Widen(v, lo, hi);
            i0 = _mm256_add_epi32(i0, lo);
            i1 = _mm256_add_epi32(i1, hi);
            s0 = _mm256_add_epi32(s0, i0);
            s1 = _mm256_add_epi32(s1, i1);
            Widen(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w.mid + 16 * g)), lo, hi);
            o0 = _mm256_add_epi32(o0, lo);
            o1 = _mm256_add_epi32(o1, hi);
            i0 = _mm256_sub_epi32(i0, lo);
            i1 = _mm256_sub_epi32(i1, hi);
        }
    }
    std::uint8_t* out = p + static_cast<std::ptrdiff_t>(n - 1) * stride;
#pragma GCC unroll 4
    for (int g = 0; g < G; ++g)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * g),
                         Narrow(_mm256_srl_epi32(_mm256_mullo_epi32(sum[2 * g], mul), shift),
                                _mm256_srl_epi32(_mm256_mullo_epi32(sum[2 * g + 1], mul), shift)));
}

// The direct form on 16-bit lanes: the weighted sum stays below 255 × 16² and shift[r] <= 16 for
// these radii, so (sum × mul) >> shift is the high half of sum × (mul << (16 − shift)).
static_assert(kStack.shift[kStackDirectMaxRadius] <= 16);

AVX2_INLINE __m256i Widen16(const std::uint8_t* q)
{
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q)));
}

AVX2 int StackTapsAvx2(const std::uint8_t* const* taps, int n, unsigned r, std::uint8_t* out)
{
    const __m256i mul = _mm256_set1_epi16(static_cast<short>(kStack.mul[r] << (16 - kStack.shift[r])));
    const __m256i centre = _mm256_set1_epi16(static_cast<short>(r + 1));
    int k = 0;
    for (; k + 16 <= n; k += 16) {
        __m256i sum = _mm256_mullo_epi16(Widen16(taps[r] + k), centre);
        for (unsigned i = 0; i < r; ++i) {
            const __m256i pair = _mm256_add_epi16(Widen16(taps[i] + k), Widen16(taps[2 * r - i] + k));
            sum = _mm256_add_epi16(sum, i == 0 ? pair : _mm256_mullo_epi16(pair, _mm256_set1_epi16(static_cast<short>(i + 1))));
        }
        const __m256i v = _mm256_mulhi_epu16(sum, mul);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k),
                         _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
    }
    return k;
}

// ---- recursive Gaussian, AVX2 -----------------------------------------------------------

struct Coefficients4 {
    __m256d B, c1, c2, c3;
};

// ((B x + c1 y1) + c2 y2) + c3 y3: the scalar order, separate multiplies and adds.
AVX2_INLINE __m256d Step4(const Coefficients4& c, __m256d x, __m256d y1, __m256d y2, __m256d y3)
{
    const __m256d a = _mm256_add_pd(_mm256_mul_pd(c.B, x), _mm256_mul_pd(c.c1, y1));
    return _mm256_add_pd(_mm256_add_pd(a, _mm256_mul_pd(c.c2, y2)), _mm256_mul_pd(c.c3, y3));
}

AVX2_INLINE __m256d Load4Bytes(const std::uint8_t* s)
{
    std::int32_t v;
    std::memcpy(&v, s, 4);
    return _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(v)));
}

// The first three bytes of eight 4-byte pixels: those of pixels 0-3 in bytes 0-11, of pixels 4-7
// in bytes 16-27.
AVX2_INLINE __m256i PackPixels4(const std::uint8_t* s)
{
    const __m256i idx = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6, 8, 9,
                                         10, 12, 13, 14, -1, -1, -1, -1);
    return _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)), idx);
}

// The samples of one step as V vectors of 4: 4V bytes, or (Pixels4) the first three bytes of
// eight 4-byte pixels.
template <int V, bool Pixels4>
AVX2_INLINE void LoadStep(const std::uint8_t* s, __m256d* x)
{
    if constexpr (Pixels4) {
        static_assert(V == 6);
        const __m256i packed = PackPixels4(s);
        const __m128i half[2] = {_mm256_castsi256_si128(packed), _mm256_extracti128_si256(packed, 1)};
        for (int h = 0; h < 2; ++h) {
            x[3 * h] = _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(half[h]));
            x[3 * h + 1] = _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_srli_si128(half[h], 4)));
            x[3 * h + 2] = _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_srli_si128(half[h], 8)));
        }
    } else {
        for (int v = 0; v < V; ++v)
            x[v] = Load4Bytes(s + 4 * v);
    }
}

// Truncates V × 4 values toward zero and stores their low bytes where LoadStep read them.
template <int V, bool Pixels4>
AVX2_INLINE void StoreStep(std::uint8_t* out, const __m256d* z)
{
    const __m128i low = _mm_set1_epi32(0xFF);
    __m128i w[V / 2];
    for (int i = 0; i < V / 2; ++i)
        w[i] = _mm_packus_epi32(_mm_and_si128(_mm256_cvttpd_epi32(z[2 * i]), low),
                                _mm_and_si128(_mm256_cvttpd_epi32(z[2 * i + 1]), low));
    if constexpr (V == 8) {
        const __m256i b = _mm256_set_m128i(_mm_packus_epi16(w[2], w[3]), _mm_packus_epi16(w[0], w[1]));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), b);
    } else if constexpr (!Pixels4) {
        static_assert(V == 6);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(w[0], w[1]));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm_packus_epi16(w[2], w[2]));
    } else {
        // 24 bytes, 12 to each half, spread to 4-byte pixels whose fourth bytes are kept.
        const __m128i b0 = _mm_packus_epi16(w[0], w[1]), b1 = _mm_packus_epi16(w[2], w[2]);
        const __m256i idx = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2, -1, 3, 4,
                                             5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
        const __m256i spread = _mm256_shuffle_epi8(_mm256_set_m128i(_mm_alignr_epi8(b1, b0, 12), b0), idx);
        const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
        __m256i* d = reinterpret_cast<__m256i*>(out);
        _mm256_storeu_si256(d, _mm256_blendv_epi8(spread, _mm256_loadu_si256(d), alpha));
    }
}

// One forward step of V vectors: y = f(x; prev, b, c), stored at yk and kept in prev.
template <int V, bool Pixels4>
AVX2_INLINE void Forward(const Coefficients4& c, const std::uint8_t* xk, __m256d* prev, const double* yb,
                         const double* yc, double* yk)
{
    __m256d x[V];
    LoadStep<V, Pixels4>(xk, x);
#pragma GCC unroll 8
    for (int v = 0; v < V; ++v) {
        prev[v] = Step4(c, x[v], prev[v], _mm256_loadu_pd(yb + 4 * v), _mm256_loadu_pd(yc + 4 * v));
        _mm256_storeu_pd(yk + 4 * v, prev[v]);
    }
}

// One backward step: z = f(y; prev, b, c) replaces y at zk, is kept in prev and stored as bytes.
template <int V, bool Pixels4>
AVX2_INLINE void Backward(const Coefficients4& c, double* zk, __m256d* prev, const double* zb, const double* zc,
                          std::uint8_t* out)
{
#pragma GCC unroll 8
    for (int v = 0; v < V; ++v) {
        prev[v] = Step4(c, _mm256_loadu_pd(zk + 4 * v), prev[v], _mm256_loadu_pd(zb + 4 * v), _mm256_loadu_pd(zc + 4 * v));
        _mm256_storeu_pd(zk + 4 * v, prev[v]);
    }
    StoreStep<V, Pixels4>(out, prev);
}

// 4V lines as V vectors: the dependency chain of each vector runs through the previous output
// only (kept in a register), so the V chains overlap.
template <int V, bool Pixels4>
AVX2 void GaussLinesAvx2(std::uint8_t* p, std::ptrdiff_t stride, int n, const GaussCoefficients& g, double* y)
{
    constexpr int L = 4 * V;
    const Coefficients4 c{_mm256_set1_pd(g.B), _mm256_set1_pd(g.c1), _mm256_set1_pd(g.c2), _mm256_set1_pd(g.c3)};
    __m256d prev[V];
    LoadStep<V, Pixels4>(p, prev);
#pragma GCC unroll 8
    for (int v = 0; v < V; ++v) {
        prev[v] = Step4(c, prev[v], prev[v], prev[v], prev[v]);
        _mm256_storeu_pd(y + 4 * v, prev[v]);
    }
    Forward<V, Pixels4>(c, p + stride, prev, y, y, y + L);
    Forward<V, Pixels4>(c, p + 2 * stride, prev, y, y, y + 2 * L);
    // A column strip walks down the picture with a stride the hardware prefetcher does not
    // follow: ask for the row a few steps ahead (and, going back up, the one a few steps above).
    constexpr int kAhead = 12;
    constexpr int kLast = (Pixels4 ? 32 : 4 * V) - 1; // the strip's last byte
    const std::uint8_t* xk = p + 3 * stride;
    double* yk = y + 3 * L;
    int k = 3;
    for (; k + kAhead < n; ++k, xk += stride, yk += L) {
        _mm_prefetch(reinterpret_cast<const char*>(xk + kAhead * stride), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(xk + kAhead * stride + kLast), _MM_HINT_T0);
        Forward<V, Pixels4>(c, xk, prev, yk - 2 * L, yk - 3 * L, yk);
    }
    for (; k < n; ++k, xk += stride, yk += L)
        Forward<V, Pixels4>(c, xk, prev, yk - 2 * L, yk - 3 * L, yk);

    double* last = y + static_cast<std::ptrdiff_t>(n - 1) * L;
    std::uint8_t* out = p + static_cast<std::ptrdiff_t>(n - 1) * stride;
#pragma GCC unroll 8
    for (int v = 0; v < V; ++v) {
        prev[v] = Step4(c, prev[v], prev[v], prev[v], prev[v]);
        _mm256_storeu_pd(last + 4 * v, prev[v]);
    }
    StoreStep<V, Pixels4>(out, prev);
    Backward<V, Pixels4>(c, last - L, prev, last, last, out - stride);
    Backward<V, Pixels4>(c, last - 2 * L, prev, last, last, out - 2 * stride);
    double* zk = last - 3 * L;
    out -= 3 * stride;
    for (k = n - 4; k >= kAhead; --k, zk -= L, out -= stride) {
        _mm_prefetch(reinterpret_cast<const char*>(out - kAhead * stride), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(out - kAhead * stride + kLast), _MM_HINT_T0);
        Backward<V, Pixels4>(c, zk, prev, zk + 2 * L, zk + 3 * L, out);
    }
    for (; k >= 0; --k, zk -= L, out -= stride)
        Backward<V, Pixels4>(c, zk, prev, zk + 2 * L, zk + 3 * L, out);
}

// ---- recursive Gaussian, AVX-512 ----------------------------------------------------------

#define AVX512_TARGET "avx512f,avx512bw,avx512dq,avx512vl,avx512vbmi"
#define AVX512 __attribute__((target(AVX512_TARGET)))
#define AVX512_INLINE __attribute__((target(AVX512_TARGET), always_inline)) inline
#define AVX512_INLINE_LAMBDA __attribute__((target(AVX512_TARGET), always_inline))

// g++ 12's AVX-512 headers start some conversions from an undefined register and warn about it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

struct Coefficients8 {
    __m512d B, c1, c2, c3;
};

// ((B x + c1 y1) + c2 y2) + c3 y3: the scalar order, separate multiplies and adds.
AVX512_INLINE __m512d Step8(const Coefficients8& c, __m512d x, __m512d y1, __m512d y2, __m512d y3)
{
    const __m512d a = _mm512_add_pd(_mm512_mul_pd(c.B, x), _mm512_mul_pd(c.c1, y1));
    return _mm512_add_pd(_mm512_add_pd(a, _mm512_mul_pd(c.c2, y2)), _mm512_mul_pd(c.c3, y3));
}

// Bytes and doubles are moved through 64-bit lanes: widening a byte to a quadword is one
// shuffle and vcvtqq2pd / vcvttpd2qq one add-pipe operation, where the 32-bit conversions cost
// about twice as much. The values are small integers, so every form gives the same numbers, and
// the low byte of a truncation is the same whether it is taken as 32 or 64 bits.

// For each of the three vectors of a pixels4 step, the byte of the step that lane i takes: sample
// s = 8v + i is byte s mod 3 of pixel s / 3, put at byte 8i (the low byte of lane i).
struct Pixels4Lanes {
    alignas(64) std::uint8_t idx[3][64];
};

constexpr Pixels4Lanes MakePixels4Lanes()
{
    Pixels4Lanes t{};
    for (int s = 0; s < 24; ++s)
        t.idx[s / 8][8 * (s % 8)] = static_cast<std::uint8_t>(4 * (s / 3) + s % 3);
    return t;
}

inline constexpr Pixels4Lanes kPixels4Lanes = MakePixels4Lanes();

// The samples of one step as V vectors of 8: 8V bytes, or (Pixels4) the first three bytes of
// eight 4-byte pixels (V = 3).
template <int V, bool Pixels4>
AVX512_INLINE void LoadStep8(const std::uint8_t* s, __m512d* x)
{
    if constexpr (Pixels4) {
        static_assert(V == 3);
        const __m512i bytes = _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)));
        for (int v = 0; v < 3; ++v)
            x[v] = _mm512_cvtepi64_pd(
                _mm512_maskz_permutexvar_epi8(0x0101010101010101ull, _mm512_load_si512(kPixels4Lanes.idx[v]), bytes));
    } else {
        for (int v = 0; v < V; ++v)
            x[v] = _mm512_cvtepi64_pd(_mm512_cvtepu8_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + 8 * v))));
    }
}

// Low bytes of the truncations toward zero of a and b: eight of each, in order.
AVX512_INLINE __m128i TruncatedBytes16(__m512d a, __m512d b)
{
    const __m512i lows = _mm512_setr_epi64(0x3830282018100800ll, 0x7870686058504840ll, 0, 0, 0, 0, 0, 0);
    return _mm512_castsi512_si128(_mm512_permutex2var_epi8(_mm512_cvttpd_epi64(a), lows, _mm512_cvttpd_epi64(b)));
}

// Truncates 24 values toward zero and stores their low bytes as the first three bytes of eight
// 4-byte pixels, whose fourth bytes are kept: byte 4j + c takes sample 3j + c, the low byte of
// quadword 3j + c of z[0], z[1] (from the first permute) or z[2] (samples 16-23, the second).
AVX512_INLINE void StorePixels4Step8(std::uint8_t* out, const __m512d* z)
{
    alignas(64) static constexpr std::uint8_t kFirst[64] = {
        0,  8,   16,  0, 24,  32, 40, 0, 48, 56, 64, 0, 72, 80, 88, 0,
        96, 104, 112, 0, 120, 0,  0,  0, 0,  0,  0,  0, 0,  0,  0,  0};
    alignas(64) static constexpr std::uint8_t kThird[64] = {
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 16, 24, 32, 0, 40, 48, 56, 0};
    const __m512i low = _mm512_permutex2var_epi8(_mm512_cvttpd_epi64(z[0]), _mm512_load_si512(kFirst),
                                                 _mm512_cvttpd_epi64(z[1]));
    // Bytes 21, 22, 24-26 and 28-30: samples 16 to 23.
    const __m512i pixels =
        _mm512_mask_permutexvar_epi8(low, 0x77600000ull, _mm512_load_si512(kThird), _mm512_cvttpd_epi64(z[2]));
    _mm256_mask_storeu_epi8(out, 0x77777777u, _mm512_castsi512_si256(pixels));
}

// Truncates the values of a step of both groups (z[0..W) and z[W..2W), the second group at
// out + second) toward zero and stores their low bytes where LoadStep8 read them. Bytes are
// narrowed two vectors at a time.
template <int W, bool Pixels4>
AVX512_INLINE void StoreSteps8(std::uint8_t* out, std::ptrdiff_t second, const __m512d* z)
{
    if constexpr (Pixels4) {
        static_assert(W == 3);
        StorePixels4Step8(out, z);
        StorePixels4Step8(out + second, z + W);
    } else if constexpr (W == 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), TruncatedBytes16(z[0], z[1]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), TruncatedBytes16(z[2], z[3]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + second), TruncatedBytes16(z[4], z[5]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + second + 16), TruncatedBytes16(z[6], z[7]));
    } else {
        static_assert(W == 3);
        // z[2] ends the first group and z[3] starts the second.
        const __m128i middle = TruncatedBytes16(z[2], z[3]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), TruncatedBytes16(z[0], z[1]));
        _mm_mask_storeu_epi8(out + 16, 0xFF, middle);
        _mm_mask_storeu_epi8(out + second - 8, 0xFF00, middle);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + second + 8), TruncatedBytes16(z[4], z[5]));
    }
}

// Asks for both groups of a step (their first and last bytes).
inline void Prefetch(const std::uint8_t* row, std::ptrdiff_t second, int groupBytes)
{
    _mm_prefetch(reinterpret_cast<const char*>(row), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(row + groupBytes - 1), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(row + second), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(row + second + groupBytes - 1), _MM_HINT_T0);
}

// One step, forward or backward, of the 2W vectors of two groups of lines. The caller keeps the
// three latest outputs in registers; a step writes its result over the oldest of them, so three
// steps in a row (the roles turning a, b, c -> c, a, b -> b, c, a) bring the roles back where
// they started and no register is copied.
template <int W, bool Pixels4>
struct GaussWalk8 {
    static constexpr int V = 2 * W, L = 8 * V;
    static constexpr int kGroupBytes = Pixels4 ? 32 : 8 * W;
    // A column strip walks down the picture with a stride the hardware prefetcher does not
    // follow: ask for the row a few steps ahead (and, going back up, the one a few steps above).
    static constexpr int kAhead = 12;

    Coefficients8 c;
    std::ptrdiff_t second; // from the first group to the second

    // y3 = f(x; y1, y2, y3) for the samples at xk, stored at yk.
    AVX512_INLINE void Forward(const std::uint8_t* xk, double* yk, const __m512d* y1, const __m512d* y2,
                               __m512d* y3) const
    {
        __m512d x[V];
        LoadStep8<W, Pixels4>(xk, x);
        LoadStep8<W, Pixels4>(xk + second, x + W);
#pragma GCC unroll 16
        for (int v = 0; v < V; ++v) {
            y3[v] = Step8(c, x[v], y1[v], y2[v], y3[v]);
            _mm512_storeu_pd(yk + 8 * v, y3[v]);
        }
    }

    // z3 = f(y at zk; z1, z2, z3), stored as bytes at out.
    AVX512_INLINE void Backward(const double* zk, std::uint8_t* out, const __m512d* z1, const __m512d* z2,
                                __m512d* z3) const
    {
#pragma GCC unroll 16
        for (int v = 0; v < V; ++v)
            z3[v] = Step8(c, _mm512_loadu_pd(zk + 8 * v), z1[v], z2[v], z3[v]);
        StoreSteps8<W, Pixels4>(out, second, z3);
    }
};

// Two groups of lines side by side (the bytes at groups[0] and groups[1] of every step), W
// vectors of 8 each. The chain of one step runs through the previous outputs only (multiply, then
// three adds), so the 2W vectors of a step overlap. The three previous outputs stay in registers;
// y keeps the forward outputs for the backward pass.
template <int W, bool Pixels4>
AVX512 void GaussLinesAvx512(std::uint8_t* const* groups, std::ptrdiff_t stride, int n, const GaussCoefficients& g,
                             double* y)
{
    using Walk = GaussWalk8<W, Pixels4>;
    constexpr int V = Walk::V, L = Walk::L, kAhead = Walk::kAhead;
    std::uint8_t* const p0 = groups[0];
    const Walk walk{{_mm512_set1_pd(g.B), _mm512_set1_pd(g.c1), _mm512_set1_pd(g.c2), _mm512_set1_pd(g.c3)},
                    groups[1] - groups[0]};
    const std::ptrdiff_t second = walk.second;
    __m512d a[V], b[V], c[V];
    LoadStep8<W, Pixels4>(p0, a);
    LoadStep8<W, Pixels4>(p0 + second, a + W);
    // Step 0 from x[0] alone; steps 1 and 2 take the missing outputs before step 0 as y[0].
#pragma GCC unroll 16
    for (int v = 0; v < V; ++v) {
        a[v] = b[v] = c[v] = Step8(walk.c, a[v], a[v], a[v], a[v]);
        _mm512_storeu_pd(y + 8 * v, a[v]);
    }
    const std::uint8_t* xk = p0 + stride;
    double* yk = y + L;
    int k = 1;
    for (; k + 3 <= n; k += 3, xk += 3 * stride, yk += 3 * L) {
        if (k + 2 + kAhead < n) {
            Prefetch(xk + kAhead * stride, second, Walk::kGroupBytes);
            Prefetch(xk + (kAhead + 1) * stride, second, Walk::kGroupBytes);
            Prefetch(xk + (kAhead + 2) * stride, second, Walk::kGroupBytes);
        }
        walk.Forward(xk, yk, a, b, c);
        walk.Forward(xk + stride, yk + L, c, a, b);
        walk.Forward(xk + 2 * stride, yk + 2 * L, b, c, a);
    }
    // Up to two steps are left; then the backward pass starts with the last output in all three.
    // z[n − 1] comes from y[n − 1] alone, and the missing successors are taken as z[n − 1].
    auto turn = [&](const __m512d* last) AVX512_INLINE_LAMBDA {
#pragma GCC unroll 16
        for (int v = 0; v < V; ++v) {
            const __m512d z = Step8(walk.c, last[v], last[v], last[v], last[v]);
            a[v] = b[v] = c[v] = z;
        }
    };
    if (k == n) {
        turn(a);
    } else if (k + 1 == n) {
        walk.Forward(xk, yk, a, b, c);
        turn(c);
    } else {
        walk.Forward(xk, yk, a, b, c);
        walk.Forward(xk + stride, yk + L, c, a, b);
        turn(b);
    }
    std::uint8_t* out = p0 + static_cast<std::ptrdiff_t>(n - 1) * stride;
    StoreSteps8<W, Pixels4>(out, second, a);
    const double* zk = y + static_cast<std::ptrdiff_t>(n - 2) * L;
    out -= stride;
    k = n - 2;
    for (; k >= 2; k -= 3, zk -= 3 * L, out -= 3 * stride) {
        if (k >= kAhead + 2) {
            Prefetch(out - kAhead * stride, second, Walk::kGroupBytes);
            Prefetch(out - (kAhead + 1) * stride, second, Walk::kGroupBytes);
            Prefetch(out - (kAhead + 2) * stride, second, Walk::kGroupBytes);
        }
        walk.Backward(zk, out, a, b, c);
        walk.Backward(zk - L, out - stride, c, a, b);
        walk.Backward(zk - 2 * L, out - 2 * stride, b, c, a);
    }
    if (k >= 0) {
        walk.Backward(zk, out, a, b, c);
        if (k >= 1)
            walk.Backward(zk - L, out - stride, c, a, b);
    }
}

// ---- pixel transposes, AVX-512 -----------------------------------------------------------

// Eight pixels of eight rows to eight steps of the staging block as byte permutations: the rows
// sit two to a register (row 2i at byte 0, row 2i + 1 at byte 32 of register i), the 192 staging
// bytes fill three registers (step k, row r, channel c at byte 24k + 3r + c). Staging register j
// comes from the rows' registers 0-1 (lo) and 2-3 (hi); hiBytes marks the bytes from rows 4-7.
// (The way back, with its 24- or 32-byte stores, runs no faster this way than on AVX2.)
struct PixelShuffles {
    alignas(64) std::uint8_t lo[3][64];
    alignas(64) std::uint8_t hi[3][64];
    std::uint64_t hiBytes[3];
};

constexpr PixelShuffles MakePixelShuffles(int bpp)
{
    PixelShuffles t{};
    for (int o = 0; o < 192; ++o) {
        const int k = o / 24, r = o % 24 / 3, c = o % 3;
        const int src = 64 * (r / 2) + 32 * (r % 2) + bpp * k + c; // in the rows' 256 bytes
        const int j = o / 64, b = o % 64;
        if (src < 128) {
            t.lo[j][b] = static_cast<std::uint8_t>(src);
        } else {
            t.hi[j][b] = static_cast<std::uint8_t>(src - 128);
            t.hiBytes[j] |= std::uint64_t(1) << b;
        }
    }
    return t;
}

inline constexpr PixelShuffles kPixelShuffles3 = MakePixelShuffles(3);
inline constexpr PixelShuffles kPixelShuffles4 = MakePixelShuffles(4);

AVX512 int GatherPixelsAvx512(const std::uint8_t* const* rows, int n, int bpp, std::uint8_t* t)
{
    const PixelShuffles& sh = bpp == 4 ? kPixelShuffles4 : kPixelShuffles3;
    // The loads of 3-byte pixels are masked to their 24 bytes, which may end the row.
    const __mmask32 used = bpp == 4 ? 0xFFFFFFFFu : 0x00FFFFFFu;
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        __m512i r[4];
        for (int i = 0; i < 4; ++i) {
            const __m256i a = _mm256_maskz_loadu_epi8(used, rows[2 * i] + k * bpp);
            const __m256i b = _mm256_maskz_loadu_epi8(used, rows[2 * i + 1] + k * bpp);
            r[i] = _mm512_inserti64x4(_mm512_castsi256_si512(a), b, 1);
        }
        for (int j = 0; j < 3; ++j) {
            const __m512i lo = _mm512_permutex2var_epi8(r[0], _mm512_load_si512(sh.lo[j]), r[1]);
            const __m512i hi = _mm512_permutex2var_epi8(r[2], _mm512_load_si512(sh.hi[j]), r[3]);
            _mm512_storeu_si512(t + k * kPixelLanes + 64 * j, _mm512_mask_blend_epi8(sh.hiBytes[j], lo, hi));
        }
    }
    return k;
}

#pragma GCC diagnostic pop

// ---- transposes, SSE2 / AVX2 ------------------------------------------------------------

// dst[j][0..15] = src[0..15][j]: a 16 × 16 byte transpose in four rounds of interleaving.
inline void Transpose16(const std::uint8_t* const* src, std::uint8_t* const* dst)
{
    __m128i a[16], b[16];
    for (int i = 0; i < 16; ++i)
        a[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src[i]));
    // Round 1: b[i] rows 2i, 2i+1 of columns 0-7; b[8 + i] of columns 8-15 (byte pairs).
    for (int i = 0; i < 8; ++i) {
        b[i] = _mm_unpacklo_epi8(a[2 * i], a[2 * i + 1]);
        b[8 + i] = _mm_unpackhi_epi8(a[2 * i], a[2 * i + 1]);
    }
    // Round 2: a[4h + 4q... ] quads of rows 4j..4j+3 for column groups of four.
    // a[G * 4 + j]: rows 4j..4j+3, columns 4G..4G+3.
    for (int h = 0; h < 2; ++h)
        for (int j = 0; j < 4; ++j) {
            a[(2 * h) * 4 + j] = _mm_unpacklo_epi16(b[8 * h + 2 * j], b[8 * h + 2 * j + 1]);
            a[(2 * h + 1) * 4 + j] = _mm_unpackhi_epi16(b[8 * h + 2 * j], b[8 * h + 2 * j + 1]);
        }
    // Round 3: b[P * 2 + jj]: rows 8jj..8jj+7, columns 2P, 2P+1.
    for (int G = 0; G < 4; ++G)
        for (int jj = 0; jj < 2; ++jj) {
            b[(2 * G) * 2 + jj] = _mm_unpacklo_epi32(a[G * 4 + 2 * jj], a[G * 4 + 2 * jj + 1]);
            b[(2 * G + 1) * 2 + jj] = _mm_unpackhi_epi32(a[G * 4 + 2 * jj], a[G * 4 + 2 * jj + 1]);
        }
    // Round 4: columns 2P and 2P+1 with all 16 rows.
    for (int P = 0; P < 8; ++P) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst[2 * P]), _mm_unpacklo_epi64(b[2 * P], b[2 * P + 1]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst[2 * P + 1]), _mm_unpackhi_epi64(b[2 * P], b[2 * P + 1]));
    }
}

// Eight rows of eight 32-bit values to eight columns.
AVX2_INLINE void Transpose8x8(__m256i* r)
{
    __m256i t[8], u[8];
    for (int i = 0; i < 4; ++i) {
        t[2 * i] = _mm256_unpacklo_epi32(r[2 * i], r[2 * i + 1]);
        t[2 * i + 1] = _mm256_unpackhi_epi32(r[2 * i], r[2 * i + 1]);
    }
    for (int h = 0; h < 2; ++h) {
        u[4 * h + 0] = _mm256_unpacklo_epi64(t[4 * h], t[4 * h + 2]);
        u[4 * h + 1] = _mm256_unpackhi_epi64(t[4 * h], t[4 * h + 2]);
        u[4 * h + 2] = _mm256_unpacklo_epi64(t[4 * h + 1], t[4 * h + 3]);
        u[4 * h + 3] = _mm256_unpackhi_epi64(t[4 * h + 1], t[4 * h + 3]);
    }
    for (int i = 0; i < 4; ++i) {
        r[i] = _mm256_permute2x128_si256(u[i], u[4 + i], 0x20);
        r[4 + i] = _mm256_permute2x128_si256(u[i], u[4 + i], 0x31);
    }
}

// Eight 3-byte pixels (28 readable bytes) to eight 4-byte ones, the fourth byte 0.
AVX2_INLINE __m256i Expand3(const std::uint8_t* s)
{
    const __m256i v = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(s + 12), reinterpret_cast<const __m128i*>(s));
    const __m256i idx = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2, -1, 3, 4, 5,
                                         -1, 6, 7, 8, -1, 9, 10, 11, -1);
    return _mm256_shuffle_epi8(v, idx);
}

// Eight 4-byte values (3 bytes each used) to 24 bytes at d; writes 28 bytes, the last four junk.
AVX2_INLINE void Compress3(std::uint8_t* d, __m256i v)
{
    const __m256i idx = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6, 8,
                                         9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i packed = _mm256_shuffle_epi8(v, idx);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm256_castsi256_si128(packed));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 12), _mm256_extracti128_si256(packed, 1));
}

// Whole runs of 8 pixels whose loads and stores (28 bytes for 3-byte pixels) stay in the row.
inline int VectorPixels(int n, int bpp) { return (bpp == 4 ? n : n - 2) / 8 * 8; }

AVX2 int GatherPixelsAvx2(const std::uint8_t* const* rows, int n, int bpp, std::uint8_t* t)
{
    const int end = VectorPixels(n, bpp);
    for (int k = 0; k < end; k += 8) {
        __m256i r[8];
        for (int i = 0; i < 8; ++i)
            r[i] = bpp == 4 ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[i] + k * 4))
                            : Expand3(rows[i] + k * 3);
        Transpose8x8(r);
        for (int j = 0; j < 8; ++j) // ascending: each store's junk is overwritten by the next
            Compress3(t + (k + j) * kPixelLanes, r[j]);
    }
    return end;
}

// The staging block has room past its last step, so the last Expand3 and Compress3 stay inside.
AVX2 int ScatterPixelsAvx2(std::uint8_t* const* rows, int n, int bpp, const std::uint8_t* t)
{
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const int end = VectorPixels(n, bpp);
    for (int k = 0; k < end; k += 8) {
        __m256i r[8];
        for (int j = 0; j < 8; ++j)
            r[j] = Expand3(t + (k + j) * kPixelLanes);
        Transpose8x8(r);
        for (int i = 0; i < 8; ++i) {
            if (bpp == 4) {
                __m256i* d = reinterpret_cast<__m256i*>(rows[i] + k * 4);
                _mm256_storeu_si256(d, _mm256_blendv_epi8(r[i], _mm256_loadu_si256(d), alpha));
            } else {
                // The four junk bytes land on the next pixel, which gets its own bytes back.
                std::uint8_t* d = rows[i] + k * 3;
                std::uint32_t next;
                std::memcpy(&next, d + 24, 4);
                Compress3(d, r[i]);
                std::memcpy(d + 24, &next, 4);
            }
        }
    }
    return end;
}

#endif // CORVALA_BLUR_X86

// Copies between 16 rows and a staging block: t[k × tStride + i] = rows[i][k] (gather) or back.
void MoveRows16(std::uint8_t* const* rows, int n, std::uint8_t* t, std::ptrdiff_t tStride, bool gather)
{
    int k = 0;
#ifdef CORVALA_BLUR_X86
    if (simd::Sse2()) {
        const std::uint8_t* src[16];
        std::uint8_t* dst[16];
        for (; k + 16 <= n; k += 16) {
            for (int i = 0; i < 16; ++i) {
                std::uint8_t* row = rows[i] + k;
                std::uint8_t* step = t + (k + i) * tStride;
                src[i] = gather ? row : step;
                dst[i] = gather ? step : row;
            }
            Transpose16(src, dst);
        }
    }
#endif
    for (int i = 0; i < 16; ++i)
        for (int j = k; j < n; ++j) {
            std::uint8_t& staged = t[j * tStride + i];
            if (gather)
                staged = rows[i][j];
            else
                rows[i][j] = staged;
        }
}

// One group of lines (32 or 24 bytes a step) on the AVX2 or the scalar path.
void GaussGroup(std::uint8_t* p, std::ptrdiff_t stride, int bytes, int n, const GaussCoefficients& g, double* y,
                bool pixels4)
{
#ifdef CORVALA_BLUR_X86
    if (UseAvx2()) {
        if (pixels4)
            return GaussLinesAvx2<6, true>(p, stride, n, g, y);
        if (bytes == kGaussLanes)
            return GaussLinesAvx2<8, false>(p, stride, n, g, y);
        return GaussLinesAvx2<6, false>(p, stride, n, g, y);
    }
#endif
    int at[kGaussLanes];
    int lanes = 0;
    for (int b = 0; b < bytes; ++b)
        if (!pixels4 || b % 4 != 3)
            at[lanes++] = b;
    GaussLinesPlain(p, stride, lanes, at, n, g, y);
}

} // namespace

GaussCoefficients MakeGaussCoefficients(double sigma)
{
    const double s = sigma * 0.5;
    const double q = s >= 2.5 ? 0.98711 * s - 0.9633 : 3.97156 - 4.14554 * std::sqrt(1.0 - 0.26891 * s);
    const double q2 = q * q, q3 = q2 * q;
    const double b0 = 1.57825 + 2.44413 * q + 1.4281 * q2 + 0.422205 * q3;
    const double b1 = 2.44413 * q + 2.85619 * q2 + 1.26661 * q3;
    const double b2 = -(1.4281 * q2 + 1.26661 * q3);
    const double b3 = 0.422205 * q3;
    return {1.0 - (b1 + b2 + b3) / b0, b1 / b0, b2 / b0, b3 / b0};
}

void StackLines(std::uint8_t* p, std::ptrdiff_t stride, int groups, int n, unsigned r, std::uint32_t* state,
                std::uint8_t* ring)
{
#ifdef CORVALA_BLUR_X86
    if (UseAvx2()) {
        switch (groups) {
        case 1: return StackLinesAvx2<1>(p, stride, n, r, state, ring);
        case 2: return StackLinesAvx2<2>(p, stride, n, r, state, ring);
        case 3: return StackLinesAvx2<3>(p, stride, n, r, state, ring);
        case 4: return StackLinesAvx2<4>(p, stride, n, r, state, ring);
        default: break;
        }
    }
#endif
    StackLinesPlain(p, stride, groups * kStackGroup, n, r, state, ring);
}

void StackTaps(const std::uint8_t* const* taps, int n, unsigned r, std::uint8_t* out)
{
    int k = 0;
#ifdef CORVALA_BLUR_X86
    if (UseAvx2())
        k = StackTapsAvx2(taps, n, r, out);
#endif
    StackTapsPlain(taps, k, n, r, out);
}

void GaussLines(std::uint8_t* const* groups, int groupCount, std::ptrdiff_t stride, int bytes, int n,
                const GaussCoefficients& g, double* y, bool pixels4)
{
#ifdef CORVALA_BLUR_X86
    if (groupCount == 2 && simd::Avx512()) {
        if (pixels4)
            return GaussLinesAvx512<3, true>(groups, stride, n, g, y);
        if (bytes == kGaussLanes)
            return GaussLinesAvx512<4, false>(groups, stride, n, g, y);
        return GaussLinesAvx512<3, false>(groups, stride, n, g, y);
    }
#endif
    for (int i = 0; i < groupCount; ++i)
        GaussGroup(groups[i], stride, bytes, n, g, y, pixels4);
}

void GatherRows16(const std::uint8_t* const* rows, int n, std::uint8_t* t, std::ptrdiff_t tStride)
{
    MoveRows16(const_cast<std::uint8_t* const*>(rows), n, t, tStride, true); // reads rows only
}

void ScatterRows16(std::uint8_t* const* rows, int n, const std::uint8_t* t, std::ptrdiff_t tStride)
{
    MoveRows16(rows, n, const_cast<std::uint8_t*>(t), tStride, false); // reads t only
}

void GatherPixels8(const std::uint8_t* const* rows, int n, int bytesPerPixel, std::uint8_t* t)
{
    int k = 0;
#ifdef CORVALA_BLUR_X86
    if (simd::Avx512())
        k = GatherPixelsAvx512(rows, n, bytesPerPixel, t);
    else if (UseAvx2())
        k = GatherPixelsAvx2(rows, n, bytesPerPixel, t);
#endif
    GatherPixelsPlain(rows, k, n, bytesPerPixel, t);
}

void ScatterPixels8(std::uint8_t* const* rows, int n, int bytesPerPixel, const std::uint8_t* t)
{
    int k = 0;
#ifdef CORVALA_BLUR_X86
    if (UseAvx2())
        k = ScatterPixelsAvx2(rows, n, bytesPerPixel, t);
#endif
    ScatterPixelsPlain(rows, k, n, bytesPerPixel, t);
}

} // namespace blur
