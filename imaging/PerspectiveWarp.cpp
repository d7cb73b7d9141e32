#include "imaging/PerspectiveWarp.h"

#include "imaging/kit/WorkerPool.h"

#include "imaging/kit/Simd.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define CORVALA_X86 1
#endif

void SetIdentityMatrix3(double m[9])
{
    for (int i = 0; i < 9; ++i)
        m[i] = (i % 4 == 0) ? 1.0 : 0.0;
}

double Determinant3(const double m[9])
{
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
           m[2] * (m[3] * m[7] - m[4] * m[6]);
}

namespace {

// Coordinates are clamped to this range before they become ints: a corner near the horizon can
// lie arbitrarily far away, and the box is clipped to the destination afterwards anyway.
constexpr double kCoordLimit = 536870912.0; // 2^29

double ClampCoord(double v)
{
    if (std::isnan(v))
        return 0.0;
    return std::clamp(v, -kCoordLimit, kCoordLimit);
}

struct WarpSource {
    const std::uint8_t* pixels;
    int width;
    int height;
};

// One pixel from its source position: bilinear colour with the edge repeated, alpha with samples
// outside the source counted as 0. Shared by the scalar path and the tails of the vector path.
inline void SamplePixel(const WarpSource& s, double u, double v, std::uint8_t* out)
{
    if (!(u >= -1.0 && u < s.width && v >= -1.0 && v < s.height))
        return;
    const double fu = std::floor(u), fv = std::floor(v);
    const int ix = static_cast<int>(fu), iy = static_cast<int>(fv);
    const double fx = u - fu, fy = v - fv;
    int x0 = ix, x1 = ix + 1, y0 = iy, y1 = iy + 1;
    const bool cx0 = x0 < 0, cx1 = x1 > s.width - 1, cy0 = y0 < 0, cy1 = y1 > s.height - 1;
    if (cx0)
        x0 = 0;
    if (cx1)
        x1 = s.width - 1;
    if (cy0)
        y0 = 0;
    if (cy1)
        y1 = s.height - 1;
    const std::size_t w = static_cast<std::size_t>(s.width);
    const std::uint8_t* r0 = s.pixels + static_cast<std::size_t>(s.height - 1 - y0) * w * 4;
    const std::uint8_t* r1 = s.pixels + static_cast<std::size_t>(s.height - 1 - y1) * w * 4;
    const std::uint8_t* p00 = r0 + 4 * static_cast<std::size_t>(x0);
    const std::uint8_t* p10 = r0 + 4 * static_cast<std::size_t>(x1);
    const std::uint8_t* p01 = r1 + 4 * static_cast<std::size_t>(x0);
    const std::uint8_t* p11 = r1 + 4 * static_cast<std::size_t>(x1);
    for (int c = 0; c < 4; ++c) {
        int a = p00[c], b = p10[c], d = p01[c], e = p11[c];
        if (c == 3) {
            if (cx0 || cy0)
                a = 0;
            if (cx1 || cy0)
                b = 0;
            if (cx0 || cy1)
                d = 0;
            if (cx1 || cy1)
                e = 0;
        }
        const double value = (1.0 - fy) * (a + fx * (b - a)) + fy * (d + fx * (e - d));
        out[c] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(value), 0, 255));
    }
}

// Source positions of n pixels; true when some W is exactly 0 (its position is then left open).
bool DivideScalar(const double* X, const double* Y, const double* W, double* U, double* V, int n)
{
    bool anyZero = false;
    for (int k = 0; k < n; ++k) {
        if (W[k] != 0.0) {
            U[k] = X[k] / W[k];
            V[k] = Y[k] / W[k];
        } else {
            anyZero = true;
        }
    }
    return anyZero;
}

void SampleScalar(const WarpSource& s, const double* U, const double* V, int n, std::uint8_t* dst)
{
    for (int k = 0; k < n; ++k)
        SamplePixel(s, U[k], V[k], dst + 4 * k);
}

#ifdef CORVALA_X86

__attribute__((target("avx2"))) bool DivideAvx2(const double* X, const double* Y, const double* W, double* U,
                                                double* V, int n)
{
    __m256d zeroHits = _mm256_setzero_pd();
    const __m256d zero = _mm256_setzero_pd();
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        const __m256d w = _mm256_loadu_pd(W + k);
        zeroHits = _mm256_or_pd(zeroHits, _mm256_cmp_pd(w, zero, _CMP_EQ_OQ));
        _mm256_storeu_pd(U + k, _mm256_div_pd(_mm256_loadu_pd(X + k), w));
        _mm256_storeu_pd(V + k, _mm256_div_pd(_mm256_loadu_pd(Y + k), w));
    }
    const bool tailZero = DivideScalar(X + k, Y + k, W + k, U + k, V + k, n - k);
    return tailZero || _mm256_movemask_pd(zeroHits) != 0;
}

__attribute__((target("avx2"))) inline __m256d Channel(__m128i p, int shift)
{
    return _mm256_cvtepi32_pd(_mm_and_si128(_mm_srli_epi32(p, shift), _mm_set1_epi32(0xFF)));
}

__attribute__((target("avx2"))) inline __m128i Blend(__m128i p00, __m128i p10, __m128i p01, __m128i p11,
                                                     __m256d fx, __m256d fy, __m256d gy, int shift)
{
    const __m256d a = Channel(p00, shift), b = Channel(p10, shift);
    const __m256d d = Channel(p01, shift), e = Channel(p11, shift);
    const __m256d top = _mm256_add_pd(a, _mm256_mul_pd(fx, _mm256_sub_pd(b, a)));
    const __m256d bottom = _mm256_add_pd(d, _mm256_mul_pd(fx, _mm256_sub_pd(e, d)));
    const __m256d value = _mm256_add_pd(_mm256_mul_pd(gy, top), _mm256_mul_pd(fy, bottom));
    const __m128i i = _mm256_cvttpd_epi32(value);
    return _mm_min_epi32(_mm_max_epi32(i, _mm_setzero_si128()), _mm_set1_epi32(255));
}

// Four pixels, the pixels in the lanes; the same double operations as SamplePixel. Every lane is
// clamped to the source, the alpha of neighbours outside it is 0, and lanes outside it are left
// as they are.
__attribute__((target("avx2"))) void SampleEdge4(const WarpSource& s, const double* U, const double* V,
                                                 std::uint8_t* dst)
{
    const __m256d minusOne = _mm256_set1_pd(-1.0);
    const __m256d width = _mm256_set1_pd(s.width), height = _mm256_set1_pd(s.height);
    const __m256d one = _mm256_set1_pd(1.0);
    const __m128i zero = _mm_setzero_si128(), oneI = _mm_set1_epi32(1);
    const __m128i lastX = _mm_set1_epi32(s.width - 1), lastY = _mm_set1_epi32(s.height - 1);
    const __m128i widthI = _mm_set1_epi32(s.width);
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const int* base = reinterpret_cast<const int*>(s.pixels);
    __m256d u = _mm256_loadu_pd(U), v = _mm256_loadu_pd(V);
    const __m256d valid = _mm256_and_pd(
        _mm256_and_pd(_mm256_cmp_pd(u, minusOne, _CMP_GE_OQ), _mm256_cmp_pd(u, width, _CMP_LT_OQ)),
        _mm256_and_pd(_mm256_cmp_pd(v, minusOne, _CMP_GE_OQ), _mm256_cmp_pd(v, height, _CMP_LT_OQ)));
    if (_mm256_movemask_pd(valid) == 0)
        return;
    u = _mm256_and_pd(u, valid); // lanes not drawn sample (0, 0), safely inside
    v = _mm256_and_pd(v, valid);
    const __m256d fu = _mm256_floor_pd(u), fv = _mm256_floor_pd(v);
    const __m256d fx = _mm256_sub_pd(u, fu), fy = _mm256_sub_pd(v, fv);
    const __m256d gy = _mm256_sub_pd(one, fy);
    const __m128i ix = _mm256_cvttpd_epi32(fu), iy = _mm256_cvttpd_epi32(fv);
    const __m128i ix1 = _mm_add_epi32(ix, oneI), iy1 = _mm_add_epi32(iy, oneI);
    const __m128i cx0 = _mm_cmplt_epi32(ix, zero), cy0 = _mm_cmplt_epi32(iy, zero);
    const __m128i cx1 = _mm_cmpgt_epi32(ix1, lastX), cy1 = _mm_cmpgt_epi32(iy1, lastY);
    const __m128i x0 = _mm_max_epi32(ix, zero), x1 = _mm_min_epi32(ix1, lastX);
    const __m128i y0 = _mm_max_epi32(iy, zero), y1 = _mm_min_epi32(iy1, lastY);
    const __m128i r0 = _mm_mullo_epi32(_mm_sub_epi32(lastY, y0), widthI);
    const __m128i r1 = _mm_mullo_epi32(_mm_sub_epi32(lastY, y1), widthI);
    __m128i p00 = _mm_i32gather_epi32(base, _mm_add_epi32(r0, x0), 4);
    __m128i p10 = _mm_i32gather_epi32(base, _mm_add_epi32(r0, x1), 4);
    __m128i p01 = _mm_i32gather_epi32(base, _mm_add_epi32(r1, x0), 4);
    __m128i p11 = _mm_i32gather_epi32(base, _mm_add_epi32(r1, x1), 4);
    p00 = _mm_andnot_si128(_mm_and_si128(_mm_or_si128(cx0, cy0), alpha), p00);
    p10 = _mm_andnot_si128(_mm_and_si128(_mm_or_si128(cx1, cy0), alpha), p10);
    p01 = _mm_andnot_si128(_mm_and_si128(_mm_or_si128(cx0, cy1), alpha), p01);
    p11 = _mm_andnot_si128(_mm_and_si128(_mm_or_si128(cx1, cy1), alpha), p11);
    __m128i out = Blend(p00, p10, p01, p11, fx, fy, gy, 0);
    out = _mm_or_si128(out, _mm_slli_epi32(Blend(p00, p10, p01, p11, fx, fy, gy, 8), 8));
    out = _mm_or_si128(out, _mm_slli_epi32(Blend(p00, p10, p01, p11, fx, fy, gy, 16), 16));
    out = _mm_or_si128(out, _mm_slli_epi32(Blend(p00, p10, p01, p11, fx, fy, gy, 24), 24));
    const __m256i vm = _mm256_castpd_si256(valid);
    const __m128i mask = _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(_mm256_castsi256_si128(vm)),
                                                         _mm_castsi128_ps(_mm256_extracti128_si256(vm, 1)),
                                                         _MM_SHUFFLE(2, 0, 2, 0)));
    _mm_maskstore_epi32(reinterpret_cast<int*>(dst), mask, out);
}

// The four bytes at q as doubles.
__attribute__((target("avx2"), always_inline)) inline __m256d Channels4(const std::uint8_t* q)
{
    std::int32_t bytes;
    std::memcpy(&bytes, q, 4);
    return _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(bytes)));
}

// One pixel's four channels in the lanes, from its neighbours' bytes at p (left, right) and
// p − rowBytes (the row below in the picture): the same double operations as SamplePixel, with no
// clamp, since a pixel whose neighbours are all inside the source blends to within [0, 255].
__attribute__((target("avx2"))) inline __m128i BlendInside(const std::uint8_t* p, std::size_t rowBytes,
                                                           const double* fx, const double* fy, const double* gy)
{
    const __m256d a = Channels4(p), b = Channels4(p + 4);
    const __m256d d = Channels4(p - rowBytes), e = Channels4(p - rowBytes + 4);
    const __m256d x = _mm256_broadcast_sd(fx);
    const __m256d top = _mm256_add_pd(a, _mm256_mul_pd(x, _mm256_sub_pd(b, a)));
    const __m256d bottom = _mm256_add_pd(d, _mm256_mul_pd(x, _mm256_sub_pd(e, d)));
    return _mm256_cvttpd_epi32(
        _mm256_add_pd(_mm256_mul_pd(_mm256_broadcast_sd(gy), top), _mm256_mul_pd(_mm256_broadcast_sd(fy), bottom)));
}

// Four pixels a step. A step whose four pixels all have their four neighbours inside the source
// needs no clamps and no alpha masks: each pixel is blended with its channels in the lanes, from
// two 8-byte reads of its neighbour pairs. Any other step takes SampleEdge4, the last pixels the
// scalar path.
__attribute__((target("avx2"))) void SampleAvx2(const WarpSource& s, const double* U, const double* V, int n,
                                                std::uint8_t* dst)
{
    const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0);
    const __m256d lastU = _mm256_set1_pd(s.width - 1), lastV = _mm256_set1_pd(s.height - 1);
    const __m128i lastY = _mm_set1_epi32(s.height - 1), widthI = _mm_set1_epi32(s.width);
    const std::size_t rowBytes = static_cast<std::size_t>(s.width) * 4;
    constexpr int kPrefetchAhead = 32;
    alignas(32) double fx[4], fy[4], gy[4];
    alignas(16) std::int32_t at[4];
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        const __m256d u = _mm256_loadu_pd(U + k), v = _mm256_loadu_pd(V + k);
        const __m256d inside =
            _mm256_and_pd(_mm256_and_pd(_mm256_cmp_pd(u, zero, _CMP_GE_OQ), _mm256_cmp_pd(u, lastU, _CMP_LT_OQ)),
                          _mm256_and_pd(_mm256_cmp_pd(v, zero, _CMP_GE_OQ), _mm256_cmp_pd(v, lastV, _CMP_LT_OQ)));
        if (_mm256_movemask_pd(inside) != 0xF) {
            SampleEdge4(s, U + k, V + k, dst + 4 * k);
            continue;
        }
        // A row of the destination walks the source along a slant that the hardware prefetcher
        // does not follow: ask for the two source rows of a pixel a few steps ahead.
        if (k + kPrefetchAhead < n) {
            const double pu = U[k + kPrefetchAhead], pv = V[k + kPrefetchAhead];
            if (pu >= 0.0 && pu < s.width - 1 && pv >= 0.0 && pv < s.height - 1) {
                const std::uint8_t* p = s.pixels + (static_cast<std::size_t>(s.height - 1 - static_cast<int>(pv)) *
                                                        static_cast<std::size_t>(s.width) +
                                                    static_cast<std::size_t>(pu)) * 4;
                _mm_prefetch(reinterpret_cast<const char*>(p), _MM_HINT_T0);
                _mm_prefetch(reinterpret_cast<const char*>(p - rowBytes), _MM_HINT_T0);
            }
        }
        const __m256d fu = _mm256_floor_pd(u), fv = _mm256_floor_pd(v);
        const __m256d y = _mm256_sub_pd(v, fv);
        _mm256_store_pd(fx, _mm256_sub_pd(u, fu));
        _mm256_store_pd(fy, y);
        _mm256_store_pd(gy, _mm256_sub_pd(one, y));
        const __m128i ix = _mm256_cvttpd_epi32(fu), iy = _mm256_cvttpd_epi32(fv);
        _mm_store_si128(reinterpret_cast<__m128i*>(at),
                        _mm_add_epi32(_mm_mullo_epi32(_mm_sub_epi32(lastY, iy), widthI), ix));
        __m128i px[4];
        for (int j = 0; j < 4; ++j)
            px[j] = BlendInside(s.pixels + static_cast<std::size_t>(static_cast<std::uint32_t>(at[j])) * 4, rowBytes,
                                fx + j, fy + j, gy + j);
        const __m128i out = _mm_packus_epi16(_mm_packus_epi32(px[0], px[1]), _mm_packus_epi32(px[2], px[3]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * k), out);
    }
    SampleScalar(s, U + k, V + k, n - k, dst + 4 * k);
}

#define CORVALA_AVX512 __attribute__((target("avx512f,avx512bw,avx512dq,avx512vl,avx512vbmi")))

// g++ 12's AVX-512 headers start some conversions from an undefined register and warn about it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

CORVALA_AVX512 bool DivideAvx512(const double* X, const double* Y, const double* W, double* U, double* V, int n)
{
    __mmask8 zeroHits = 0;
    const __m512d zero = _mm512_setzero_pd();
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m512d w = _mm512_loadu_pd(W + k);
        zeroHits |= _mm512_cmp_pd_mask(w, zero, _CMP_EQ_OQ);
        _mm512_storeu_pd(U + k, _mm512_div_pd(_mm512_loadu_pd(X + k), w));
        _mm512_storeu_pd(V + k, _mm512_div_pd(_mm512_loadu_pd(Y + k), w));
    }
    const bool tailZero = DivideScalar(X + k, Y + k, W + k, U + k, V + k, n - k);
    return tailZero || zeroHits != 0;
}

// The bilinear blend of one channel of eight pixels from its four neighbours, as in SamplePixel.
CORVALA_AVX512 inline __m256i Blend8(__m512d a, __m512d b, __m512d d, __m512d e, __m512d fx, __m512d fy, __m512d gy)
{
    const __m512d upper = _mm512_add_pd(a, _mm512_mul_pd(fx, _mm512_sub_pd(b, a)));
    const __m512d lower = _mm512_add_pd(d, _mm512_mul_pd(fx, _mm512_sub_pd(e, d)));
    return _mm512_cvttpd_epi32(_mm512_add_pd(_mm512_mul_pd(gy, upper), _mm512_mul_pd(fy, lower)));
}

// Eight pixels of the source; a neighbour outside it keeps its colour (the edge repeated) but
// counts as transparent.
CORVALA_AVX512 inline __m256i Fetch8(const int* base, __m256i row, __m256i column, __mmask8 outside)
{
    const __m256i p = _mm256_i32gather_epi32(base, _mm256_add_epi32(row, column), 4);
    return _mm256_mask_andnot_epi32(p, outside, _mm256_set1_epi32(static_cast<int>(0xFF000000u)), p);
}

CORVALA_AVX512 inline __m512d Channel8(__m256i p, int c)
{
    return _mm512_cvtepi32_pd(_mm256_and_si256(_mm256_srli_epi32(p, 8 * c), _mm256_set1_epi32(0xFF)));
}

// Byte `byte` of every quadword, zero-extended to the quadword: one channel of the left (bytes 0-3)
// or the right (bytes 4-7) neighbour of eight pixels whose pairs of neighbours fill the quadwords.
CORVALA_AVX512 inline __m512i ByteOfEachQuadword(int byte)
{
    const char z = static_cast<char>(0x80);
    const char b = static_cast<char>(byte), c = static_cast<char>(byte + 8);
    return _mm512_broadcast_i32x4(_mm_setr_epi8(b, z, z, z, z, z, z, z, c, z, z, z, z, z, z, z));
}

CORVALA_AVX512 inline __m512d Neighbour8(__m512i pairs, __m512i pick)
{
    return _mm512_cvtepi64_pd(_mm512_shuffle_epi8(pairs, pick));
}

// Eight quadwords from base + offsets[i] − back into one vector.
CORVALA_AVX512 inline __m512i LoadPairs(const std::uint8_t* base, const std::int64_t* offsets, std::int64_t back)
{
    auto pair = [base, offsets, back](int i) {
        const std::uint8_t* first = base + (offsets[i] - back);
        const std::uint8_t* second = base + (offsets[i + 1] - back);
        return _mm_castpd_si128(_mm_loadh_pd(
            _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(first))),
            reinterpret_cast<const double*>(second)));
    };
    const __m256i low = _mm256_set_m128i(pair(2), pair(0));
    const __m256i high = _mm256_set_m128i(pair(6), pair(4));
    return _mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1);
}

// The general step: every lane clamped to the source, alpha of outside neighbours 0, lanes
// outside the source left as they are. Four 8-lane gathers of the 32 neighbours.
CORVALA_AVX512 void SampleEdge8(const WarpSource& s, __m512d u, __m512d v, std::uint8_t* dst)
{
    const __mmask8 valid = _mm512_cmp_pd_mask(u, _mm512_set1_pd(-1.0), _CMP_GE_OQ) &
                           _mm512_cmp_pd_mask(u, _mm512_set1_pd(s.width), _CMP_LT_OQ) &
                           _mm512_cmp_pd_mask(v, _mm512_set1_pd(-1.0), _CMP_GE_OQ) &
                           _mm512_cmp_pd_mask(v, _mm512_set1_pd(s.height), _CMP_LT_OQ);
    if (valid == 0)
        return;
    u = _mm512_maskz_mov_pd(valid, u); // lanes not drawn sample (0, 0), safely inside
    v = _mm512_maskz_mov_pd(valid, v);
    const __m512d fu = _mm512_roundscale_pd(u, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    const __m512d fv = _mm512_roundscale_pd(v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    const __m512d fx = _mm512_sub_pd(u, fu), fy = _mm512_sub_pd(v, fv);
    const __m512d gy = _mm512_sub_pd(_mm512_set1_pd(1.0), fy);
    const __m256i zero = _mm256_setzero_si256(), oneI = _mm256_set1_epi32(1);
    const __m256i lastX = _mm256_set1_epi32(s.width - 1), lastY = _mm256_set1_epi32(s.height - 1);
    const __m256i widthI = _mm256_set1_epi32(s.width);
    const __m256i ix = _mm512_cvttpd_epi32(fu), iy = _mm512_cvttpd_epi32(fv);
    const __m256i ix1 = _mm256_add_epi32(ix, oneI), iy1 = _mm256_add_epi32(iy, oneI);
    const __mmask8 cx0 = _mm256_cmplt_epi32_mask(ix, zero), cy0 = _mm256_cmplt_epi32_mask(iy, zero);
    const __mmask8 cx1 = _mm256_cmpgt_epi32_mask(ix1, lastX), cy1 = _mm256_cmpgt_epi32_mask(iy1, lastY);
    const __m256i x0 = _mm256_max_epi32(ix, zero), x1 = _mm256_min_epi32(ix1, lastX);
    const __m256i y0 = _mm256_max_epi32(iy, zero), y1 = _mm256_min_epi32(iy1, lastY);
    const __m256i r0 = _mm256_mullo_epi32(_mm256_sub_epi32(lastY, y0), widthI);
    const __m256i r1 = _mm256_mullo_epi32(_mm256_sub_epi32(lastY, y1), widthI);
    const int* base = reinterpret_cast<const int*>(s.pixels);
    const __m256i p00 = Fetch8(base, r0, x0, cx0 | cy0), p10 = Fetch8(base, r0, x1, cx1 | cy0);
    const __m256i p01 = Fetch8(base, r1, x0, cx0 | cy1), p11 = Fetch8(base, r1, x1, cx1 | cy1);
    const __m256i byteMask = _mm256_set1_epi32(0xFF);
    __m256i out = _mm256_setzero_si256();
    for (int c = 0; c < 4; ++c) {
        const __m256i value = Blend8(Channel8(p00, c), Channel8(p10, c), Channel8(p01, c), Channel8(p11, c), fx, fy, gy);
        const __m256i clamped = _mm256_min_epi32(_mm256_max_epi32(value, zero), byteMask);
        out = _mm256_or_si256(out, _mm256_slli_epi32(clamped, 8 * c));
    }
    _mm256_mask_storeu_epi32(dst, valid, out);
}

// Eight pixels a step, the pixels in the lanes; the same double operations as SamplePixel. A
// step whose eight pixels all have their four neighbours inside the source needs no clamps and
// no alpha masks, and reads each pixel's two pairs of horizontal neighbours with two 8-byte
// loads; any other step takes the general path.
CORVALA_AVX512 void SampleAvx512(const WarpSource& s, const double* U, const double* V, int n, std::uint8_t* dst)
{
    const __m512d zero = _mm512_setzero_pd(), one = _mm512_set1_pd(1.0);
    const __m512d lastU = _mm512_set1_pd(s.width - 1), lastV = _mm512_set1_pd(s.height - 1);
    const __m256i lastY = _mm256_set1_epi32(s.height - 1), widthI = _mm256_set1_epi32(s.width);
    __m512i pick[2][4]; // [left, right neighbour][channel]
    for (int c = 0; c < 4; ++c) {
        pick[0][c] = ByteOfEachQuadword(c);
        pick[1][c] = ByteOfEachQuadword(c + 4);
    }
    const std::size_t rowBytes = static_cast<std::size_t>(s.width) * 4;
    constexpr int kPrefetchAhead = 32;
    alignas(64) std::int64_t at[8];
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m512d u = _mm512_loadu_pd(U + k), v = _mm512_loadu_pd(V + k);
        const __mmask8 inside = _mm512_cmp_pd_mask(u, zero, _CMP_GE_OQ) & _mm512_cmp_pd_mask(u, lastU, _CMP_LT_OQ) &
                                _mm512_cmp_pd_mask(v, zero, _CMP_GE_OQ) & _mm512_cmp_pd_mask(v, lastV, _CMP_LT_OQ);
        if (inside != 0xFF) {
            SampleEdge8(s, u, v, dst + 4 * k);
            continue;
        }
        // A row of the destination walks the source along a slant that the hardware prefetcher
        // does not follow: ask for the two source rows of a pixel a few steps ahead.
        if (k + kPrefetchAhead < n) {
            const double pu = U[k + kPrefetchAhead], pv = V[k + kPrefetchAhead];
            if (pu >= 0.0 && pu < s.width - 1 && pv >= 0.0 && pv < s.height - 1) {
                const std::uint8_t* p = s.pixels + (static_cast<std::size_t>(s.height - 1 - static_cast<int>(pv)) *
                                                        static_cast<std::size_t>(s.width) +
                                                    static_cast<std::size_t>(pu)) * 4;
                _mm_prefetch(reinterpret_cast<const char*>(p), _MM_HINT_T0);
                _mm_prefetch(reinterpret_cast<const char*>(p - rowBytes), _MM_HINT_T0);
            }
        }
        const __m512d fu = _mm512_roundscale_pd(u, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
        const __m512d fv = _mm512_roundscale_pd(v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
        const __m512d fx = _mm512_sub_pd(u, fu), fy = _mm512_sub_pd(v, fv);
        const __m512d gy = _mm512_sub_pd(one, fy);
        const __m256i ix = _mm512_cvttpd_epi32(fu), iy = _mm512_cvttpd_epi32(fv);
        const __m256i index = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(lastY, iy), widthI), ix);
        _mm512_store_si512(at, _mm512_slli_epi64(_mm512_cvtepi32_epi64(index), 2));
        // Read the offsets back from memory: one scalar load each instead of lane extractions.
        __asm__ volatile("" : : "m"(at) : "memory");
        // Rows are bottom-up: the row below in the picture lies one row lower in memory.
        const std::int64_t back = static_cast<std::int64_t>(rowBytes);
        const __m512i upperPairs = LoadPairs(s.pixels, at, 0), lowerPairs = LoadPairs(s.pixels, at, back);
        __m256i out = _mm256_setzero_si256();
        for (int c = 0; c < 4; ++c) {
            // Inside the source the value lies in [0, 255]: no clamp.
            const __m256i value =
                Blend8(Neighbour8(upperPairs, pick[0][c]), Neighbour8(upperPairs, pick[1][c]),
                       Neighbour8(lowerPairs, pick[0][c]), Neighbour8(lowerPairs, pick[1][c]), fx, fy, gy);
            out = _mm256_or_si256(out, _mm256_slli_epi32(value, 8 * c));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * k), out);
    }
    if (k < n) {
        // The last pixels, with the lanes beyond n outside every source.
        alignas(64) double u[8], v[8];
        for (int i = 0; i < 8; ++i) {
            u[i] = k + i < n ? U[k + i] : -2.0;
            v[i] = k + i < n ? V[k + i] : -2.0;
        }
        SampleEdge8(s, _mm512_load_pd(u), _mm512_load_pd(v), dst + 4 * k);
    }
}

#pragma GCC diagnostic pop

#endif

enum class Path { kScalar, kAvx2, kAvx512 };

Path ChoosePath()
{
#ifdef CORVALA_X86
    if (simd::Avx512())
        return Path::kAvx512;
    if (simd::Avx2())
        return Path::kAvx2;
#endif
    return Path::kScalar;
}

// One destination row: pixels xBegin .. xEnd − 1 of picture row y, written from dst on.
// (X, Y, W) start directly at xBegin and then advance by the first column of the inverse, in
// chunks: first the chain of additions, then the divisions, then the sampling.
void WarpRow(const WarpSource& s, const double inv[9], int y, int xBegin, int xEnd, std::uint8_t* dst,
             Path path)
{
    constexpr int kChunk = 256;
    alignas(32) double X[kChunk], Y[kChunk], W[kChunk], U[kChunk], V[kChunk];
    double cx = inv[0] * xBegin + inv[1] * y + inv[2];
    double cy = inv[3] * xBegin + inv[4] * y + inv[5];
    double cw = inv[6] * xBegin + inv[7] * y + inv[8];
    bool havePrev = false;
    double prevU = 0.0, prevV = 0.0;
    for (int x0 = xBegin; x0 < xEnd; x0 += kChunk) {
        const int n = std::min(kChunk, xEnd - x0);
        for (int k = 0; k < n; ++k) {
            X[k] = cx;
            Y[k] = cy;
            W[k] = cw;
            cx += inv[0];
            cy += inv[3];
            cw += inv[6];
        }
#ifdef CORVALA_X86
        const bool anyZero = path == Path::kAvx512 ? DivideAvx512(X, Y, W, U, V, n)
                             : path == Path::kAvx2 ? DivideAvx2(X, Y, W, U, V, n)
                                                   : DivideScalar(X, Y, W, U, V, n);
#else
        const bool anyZero = DivideScalar(X, Y, W, U, V, n);
#endif
        if (anyZero) {
            // A pixel on the horizon (W = 0) takes the previous pixel's position; the row's first
            // pixel has none and is left alone.
            for (int k = 0; k < n; ++k) {
                if (W[k] != 0.0) {
                    prevU = U[k];
                    prevV = V[k];
                    havePrev = true;
                } else if (havePrev) {
                    U[k] = prevU;
                    V[k] = prevV;
                } else {
                    U[k] = V[k] = std::numeric_limits<double>::quiet_NaN();
                }
            }
        } else {
            prevU = U[n - 1];
            prevV = V[n - 1];
            havePrev = true;
        }
        std::uint8_t* out = dst + 4 * static_cast<std::size_t>(x0 - xBegin);
#ifdef CORVALA_X86
        if (path == Path::kAvx512)
            SampleAvx512(s, U, V, n, out);
        else if (path == Path::kAvx2)
            SampleAvx2(s, U, V, n, out);
        else
            SampleScalar(s, U, V, n, out);
#else
        SampleScalar(s, U, V, n, out);
#endif
    }
}

} // namespace

CPerspectiveWarp::CPerspectiveWarp() { SetIdentityMatrix3(m_mapping); }

void CPerspectiveWarp::Warp(const std::uint8_t* srcPixels, int srcWidth, int srcHeight, int offsetX, int offsetY,
                            std::uint8_t* dstPixels, int dstWidth, int dstHeight, float x0, float y0, float x1,
                            float y1, float x2, float y2, float x3, float y3, double scaleX, double scaleY)
{
    m_srcPixels = srcPixels;
    m_srcWidth = srcWidth;
    m_srcHeight = srcHeight;
    m_dstPixels = dstPixels;
    m_dstWidth = dstWidth;
    m_dstHeight = dstHeight;
    m_srcLeft = 0;
    m_srcTop = 0;
    m_srcRight = srcWidth;
    m_srcBottom = srcHeight;
    SetIdentityMatrix3(m_mapping);

    if (scaleX == 0.0)
        scaleX = 1.0;
    if (scaleY == 0.0)
        scaleY = 1.0;
    const int spanX = static_cast<int>(ClampCoord(srcWidth / scaleX));
    const int spanY = static_cast<int>(ClampCoord(srcHeight / scaleY));
    const float xs[4] = {x0, x1, x2, x3};
    const float ys[4] = {y0, y1, y2, y3};
    for (int i = 0; i < 4; ++i) {
        m_corners[i].x = offsetX + static_cast<double>(xs[i]) * spanX;
        m_corners[i].y = offsetY + static_cast<double>(ys[i]) * spanY;
    }
    ComputeMapping();
    // The offset is the box start WarpPixels derives from the same mapped corners, so the drawn
    // pixels land exactly where the mapping puts them.
    int bx0, by0, bx1, by1;
    if (!MappedBox(m_mapping, bx0, by0, bx1, by1))
        return;
    WarpPixels(m_mapping, bx0, by0);
}

void CPerspectiveWarp::ComputeMapping()
{
    double q[9];
    SquareToQuad(m_corners, q);
    const double w = m_srcRight - m_srcLeft, h = m_srcBottom - m_srcTop;
    const double sx = w != 0.0 ? 1.0 / w : 1.0;
    const double sy = h != 0.0 ? 1.0 / h : 1.0;
    SetIdentityMatrix3(m_mapping);
    Translate(m_mapping, -m_srcLeft, -m_srcTop);
    Scale(m_mapping, sx, sy);
    MultiplyMatrix(q, m_mapping);
}

void CPerspectiveWarp::SquareToQuad(const Corner c[4], double m[9])
{
    const double x0 = c[0].x, y0 = c[0].y, x1 = c[1].x, y1 = c[1].y;
    const double x2 = c[2].x, y2 = c[2].y, x3 = c[3].x, y3 = c[3].y;
    const double sx = x0 - x1 + x3 - x2;
    const double sy = y0 - y1 + y3 - y2;
    if (sx == 0.0 && sy == 0.0) {
        m[0] = x1 - x0;
        m[1] = x3 - x1;
        m[2] = x0;
        m[3] = y1 - y0;
        m[4] = y3 - y1;
        m[5] = y0;
        m[6] = 0.0;
        m[7] = 0.0;
        m[8] = 1.0;
        return;
    }
    double d = (x1 - x3) * (y2 - y3) - (x2 - x3) * (y1 - y3);
    if (d == 0.0)
        d = 1.0;
    const double g = (sx * (y2 - y3) - (x2 - x3) * sy) / d;
    const double h = ((x1 - x3) * sy - sx * (y1 - y3)) / d;
    m[0] = x1 - x0 + g * x1;
    m[1] = x2 - x0 + h * x2;
    m[2] = x0;
    m[3] = y1 - y0 + g * y1;
    m[4] = y2 - y0 + h * y2;
    m[5] = y0;
    m[6] = g;
    m[7] = h;
    m[8] = 1.0;
}

bool CPerspectiveWarp::MappedBox(const double m[9], int& x0, int& y0, int& x1, int& y1) const
{
    const double cx[4] = {static_cast<double>(m_srcLeft), static_cast<double>(m_srcRight),
                          static_cast<double>(m_srcLeft), static_cast<double>(m_srcRight)};
    const double cy[4] = {static_cast<double>(m_srcTop), static_cast<double>(m_srcTop),
                          static_cast<double>(m_srcBottom), static_cast<double>(m_srcBottom)};
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (int i = 0; i < 4; ++i) {
        double x, y;
        MapPoint(m, cx[i], cy[i], x, y);
        if (std::isnan(x) || std::isnan(y))
            return false;
        if (i == 0 || x < minX)
            minX = x;
        if (i == 0 || x > maxX)
            maxX = x;
        if (i == 0 || y < minY)
            minY = y;
        if (i == 0 || y > maxY)
            maxY = y;
    }
    x0 = static_cast<int>(ClampCoord(minX));
    y0 = static_cast<int>(ClampCoord(minY));
    x1 = static_cast<int>(ClampCoord(maxX));
    y1 = static_cast<int>(ClampCoord(maxY));
    return true;
}

void CPerspectiveWarp::WarpPixels(const double matrix[9], int offsetX, int offsetY)
{
    if (!m_srcPixels || !m_dstPixels || m_srcWidth <= 0 || m_srcHeight <= 0 || m_dstWidth <= 0 ||
        m_dstHeight <= 0)
        return;
    double inv[9];
    if (!Invert(matrix, inv))
        return;
    for (double v : inv)
        if (!std::isfinite(v))
            return;
    int bx0, by0, bx1, by1;
    if (!MappedBox(matrix, bx0, by0, bx1, by1))
        return;

    // Box (grown by one at the top and left) clipped to the part that lands in the destination.
    const long long shiftX = static_cast<long long>(offsetX) - bx0;
    const long long shiftY = static_cast<long long>(offsetY) - by0;
    const long long xBegin = std::max<long long>(bx0 - 1, -shiftX);
    const long long xEnd = std::min<long long>(bx1, m_dstWidth - 1 - shiftX) + 1;
    const long long yBegin = std::max<long long>(by0 - 1, -shiftY);
    const long long yEnd = std::min<long long>(by1, m_dstHeight - 1 - shiftY) + 1;
    if (xBegin >= xEnd || yBegin >= yEnd)
        return;

    const WarpSource source{m_srcPixels, m_srcWidth, m_srcHeight};
    // The vector paths index pixels with 32-bit lanes.
    const Path path =
        static_cast<long long>(m_srcWidth) * m_srcHeight <= 0x7FFFFFFFLL ? ChoosePath() : Path::kScalar;
    std::uint8_t* const dstPixels = m_dstPixels;
    const int dstWidth = m_dstWidth, dstHeight = m_dstHeight;
    const int rows = static_cast<int>(yEnd - yBegin);
    CWorkerPool::Instance().ParallelFor(rows, 4, [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            const int y = static_cast<int>(yBegin) + i;
            const long long dstRow = dstHeight - 1 - (y + shiftY);
            std::uint8_t* out = dstPixels + (static_cast<std::size_t>(dstRow) * dstWidth +
                                             static_cast<std::size_t>(xBegin + shiftX)) * 4;
            WarpRow(source, inv, y, static_cast<int>(xBegin), static_cast<int>(xEnd), out, path);
        }
    });
}

void CPerspectiveWarp::CopyMatrix(double dst[9], const double src[9]) { std::memcpy(dst, src, 9 * sizeof(double)); }

void CPerspectiveWarp::MultiplyMatrix(const double a[9], double b[9])
{
    double r[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[3 * i + j] = a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
    CopyMatrix(b, r);
}

void CPerspectiveWarp::Translate(double m[9], double dx, double dy)
{
    for (int j = 0; j < 3; ++j) {
        m[j] += dx * m[6 + j];
        m[3 + j] += dy * m[6 + j];
    }
}

void CPerspectiveWarp::Scale(double m[9], double sx, double sy)
{
    for (int j = 0; j < 3; ++j) {
        m[j] *= sx;
        m[3 + j] *= sy;
    }
}

bool CPerspectiveWarp::Invert(const double m[9], double out[9])
{
    const double det = Determinant3(m);
    if (det == 0.0 || !std::isfinite(det))
        return false;
    out[0] = (m[4] * m[8] - m[5] * m[7]) / det;
    out[1] = (m[2] * m[7] - m[1] * m[8]) / det;
    out[2] = (m[1] * m[5] - m[2] * m[4]) / det;
    out[3] = (m[5] * m[6] - m[3] * m[8]) / det;
    out[4] = (m[0] * m[8] - m[2] * m[6]) / det;
    out[5] = (m[2] * m[3] - m[0] * m[5]) / det;
    out[6] = (m[3] * m[7] - m[4] * m[6]) / det;
    out[7] = (m[1] * m[6] - m[0] * m[7]) / det;
    out[8] = (m[0] * m[4] - m[1] * m[3]) / det;
    return true;
}

void CPerspectiveWarp::MapPoint(const double m[9], double x, double y, double& outX, double& outY)
{
    double w = m[6] * x + m[7] * y + m[8];
    if (w == 0.0)
        w = 1.0;
    outX = (m[0] * x + m[1] * y + m[2]) / w;
    outY = (m[3] * x + m[4] * y + m[5]) / w;
}
