/*
 * Flattens a contribution list into contiguous taps and runs the inner loops that weigh 8-bit
 * samples by them, along a row or down the columns. Row passes walk the taps of one output pixel
 * after another; column passes get one output row's taps from the caller and add whole source rows
 * into a strip of running sums. The public functions at the end choose between the AVX2 and scalar
 * forms. Both forms add doubles in ascending tap order, so a change to one must be mirrored in the
 * other to keep their bytes equal.
 */
#include "imaging/ResampleKernels.h"

#include "imaging/kit/Simd.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Guards the AVX2 functions as well as the runtime tests for them, so builds for other processors
// contain just the scalar forms.
#define CORVALA_X86 1
#endif

namespace resample {

Taps::Taps(const ContributionList& list)
{
    const int n = list.count;
    first.resize(n);
    count.resize(n);
    offset.resize(n);
    // Two weights per output suit enlargement; when shrinking needs more, push_back grows the
    // vector.
    weights.reserve(static_cast<std::size_t>(n) * 2);
    for (int i = 0; i < n; ++i) {
        const Contribution& e = list.entries[i];
        int lo = e.first, hi = e.last;
        // Zeros are trimmed at the ends alone; one between nonzero weights stays, because the taps
        // must cover consecutive samples. With first 10 and weights 0, 0.25, 0.75, 0, lo stops at
        // 11 and hi at 12, so the output starts at 11 with count 2. If all weights are zero, lo
        // ends one past hi and the count is 0.
        while (lo <= hi && e.weights[lo - e.first] == 0.0)
            ++lo;
        while (hi >= lo && e.weights[hi - e.first] == 0.0)
            --hi;
        first[i] = lo;
        count[i] = hi >= lo ? hi - lo + 1 : 0;
        offset[i] = static_cast<int>(weights.size());
        for (int k = lo; k <= hi; ++k)
            weights.push_back(e.weights[k - e.first]);
    }
}

std::pair<int, int> Taps::Reads(int begin, int end) const
{
    int lo = 0, hi = 0;
    bool any = false;
    for (int j = begin; j < end; ++j) {
        // An output without taps still has a first value, which lies past its entry and would
        // wrongly widen the range. Outputs starting at 4 with 3 taps and at 6 with 2 taps give [4,
        // 8).
        if (count[j] == 0)
            continue;
        lo = any ? std::min(lo, first[j]) : first[j];
        hi = std::max(hi, first[j] + count[j]);
        any = true;
    }
    return any ? std::pair<int, int>{lo, hi} : std::pair<int, int>{0, 0};
}

namespace {

// ---- scalar forms ------------------------------------------------------------------------

void RowPass1Scalar(const std::uint8_t* src, std::uint8_t* dst, const Taps& t)
{
    const int n = t.Size();
    for (int i = 0; i < n; ++i) {
        const std::uint8_t* s = src + t.first[i];
        const double* w = t.weights.data() + t.offset[i];
        double sum = 0.0;
        for (int k = 0, c = t.count[i]; k < c; ++k)
            sum += w[k] * s[k];
        // The cast to int drops the fraction, so 199.9 is stored as 199. The sum must stay below
        // 256, since the narrowing to a byte does not clamp.
        dst[i] = static_cast<std::uint8_t>(static_cast<int>(sum));
    }
}

void RowPass4Scalar(const std::uint8_t* src, std::uint8_t* dst, const Taps& t, int begin, int end)
{
    for (int i = begin; i < end; ++i) {
        const std::uint8_t* s = src + 4 * static_cast<std::size_t>(t.first[i]);
        const double* w = t.weights.data() + t.offset[i];
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        for (int k = 0, c = t.count[i]; k < c; ++k, s += 4) {
            s0 += w[k] * s[0];
            s1 += w[k] * s[1];
            s2 += w[k] * s[2];
            s3 += w[k] * s[3];
        }
        std::uint8_t* d = dst + 4 * static_cast<std::size_t>(i);
        d[0] = static_cast<std::uint8_t>(static_cast<int>(s0));
        d[1] = static_cast<std::uint8_t>(static_cast<int>(s1));
        d[2] = static_cast<std::uint8_t>(static_cast<int>(s2));
        d[3] = static_cast<std::uint8_t>(static_cast<int>(s3));
    }
}

constexpr int kStrip = 256; // samples per strip of the vertical pass: the sums stay in L1

// Adds source row after source row into acc instead of finishing one column at a time, so memory
// is read in order. A row of 600 samples is done in strips of 256, 256 and 88. A count of 0 leaves
// the sums at zero and writes zeros.
void ColumnRowScalar(const std::uint8_t* src, std::size_t stride, int first, int count, const double* w,
                     std::uint8_t* dst, int samples, bool round)
{
    double acc[kStrip];
    for (int x0 = 0; x0 < samples; x0 += kStrip) {
        const int n = std::min(kStrip, samples - x0);
        std::fill(acc, acc + n, 0.0);
        for (int k = 0; k < count; ++k) {
            const std::uint8_t* s = src + static_cast<std::size_t>(first + k) * stride + x0;
            const double wk = w[k];
            for (int p = 0; p < n; ++p)
                acc[p] += wk * s[p];
        }
        // A sum of 99.6 is stored as 100 with round and as 99 without it.
        for (int p = 0; p < n; ++p)
            dst[x0 + p] = static_cast<std::uint8_t>(static_cast<int>(round ? acc[p] + 0.5 : acc[p]));
    }
}

// ---- AVX2 forms (no FMA: a fused multiply-add would round differently) -------------------
#ifdef CORVALA_X86

__attribute__((target("avx2"))) inline __m256d Load4(const std::uint8_t* p)
{
    // Copies exactly four bytes, so the last pixel of a row loads without reading beyond it, and p
    // needs no alignment.
    int v;
    std::memcpy(&v, p, 4);
    return _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(v)));
}

__attribute__((target("avx2"))) inline void Store4(std::uint8_t* p, __m256d v)
{
    // The conversion truncates toward zero like the scalar cast. The two packs then narrow 32 bits
    // to 16 and 16 to 8, leaving the four results in order in the low four bytes.
    __m128i q = _mm256_cvttpd_epi32(v);
    q = _mm_packus_epi32(q, q);
    q = _mm_packus_epi16(q, q);
    const int out = _mm_cvtsi128_si32(q);
    std::memcpy(p, &out, 4);
}

__attribute__((target("avx2"))) void RowPass4Avx2(const std::uint8_t* src, std::uint8_t* dst, const Taps& t,
                                                  int begin, int end)
{
    const int n = end;
    int i = begin;
    // Two output pixels at a time, to overlap the two chains of additions.
    for (; i + 1 < n; i += 2) {
        const std::uint8_t* sa = src + 4 * static_cast<std::size_t>(t.first[i]);
        const std::uint8_t* sb = src + 4 * static_cast<std::size_t>(t.first[i + 1]);
        const double* wa = t.weights.data() + t.offset[i];
        const double* wb = t.weights.data() + t.offset[i + 1];
        const int ca = t.count[i], cb = t.count[i + 1];
        // Neighbouring outputs can have different tap counts. With 3 and 2, the shared loop runs
        // twice and a tail loop adds the third tap to a. The two sums never mix, so pairing does
        // not alter either result.
        const int common = std::min(ca, cb);
        __m256d a = _mm256_setzero_pd(), b = _mm256_setzero_pd();
        int k = 0;
        for (; k < common; ++k) {
            a = _mm256_add_pd(a, _mm256_mul_pd(_mm256_set1_pd(wa[k]), Load4(sa + 4 * k)));
            b = _mm256_add_pd(b, _mm256_mul_pd(_mm256_set1_pd(wb[k]), Load4(sb + 4 * k)));
        }
        for (int j = k; j < ca; ++j)
            a = _mm256_add_pd(a, _mm256_mul_pd(_mm256_set1_pd(wa[j]), Load4(sa + 4 * j)));
        for (int j = k; j < cb; ++j)
            b = _mm256_add_pd(b, _mm256_mul_pd(_mm256_set1_pd(wb[j]), Load4(sb + 4 * j)));
        Store4(dst + 4 * static_cast<std::size_t>(i), a);
        Store4(dst + 4 * static_cast<std::size_t>(i + 1), b);
    }
    for (; i < n; ++i) {
        const std::uint8_t* s = src + 4 * static_cast<std::size_t>(t.first[i]);
        const double* w = t.weights.data() + t.offset[i];
        __m256d a = _mm256_setzero_pd();
        for (int k = 0, c = t.count[i]; k < c; ++k)
            a = _mm256_add_pd(a, _mm256_mul_pd(_mm256_set1_pd(w[k]), Load4(s + 4 * k)));
        Store4(dst + 4 * static_cast<std::size_t>(i), a);
    }
}

// Vertical pass over raw bytes: 4 samples per vector. For the 4-byte form the samples are the
// channels of one pixel, for the 1-byte form four neighbouring pixels; the arithmetic is the same.
__attribute__((target("avx2"))) void ColumnRowAvx2(const std::uint8_t* src, std::size_t stride, int first,
                                                   int count, const double* w, std::uint8_t* dst,
                                                   int samples, bool round)
{
    constexpr int kVec = kStrip / 4;
    __m256d acc[kVec];
    const __m256d half = _mm256_set1_pd(0.5);
    int x0 = 0;
    // Runs while at least one whole vector is left. For 1030 samples, four full strips reach 1024,
    // then a strip of one vector reaches 1028 and the scalar form does the last 2.
    for (; x0 + 4 <= samples; x0 += kStrip) {
        const int n = std::min(kVec, (samples - x0) / 4);
        for (int p = 0; p < n; ++p)
            acc[p] = _mm256_setzero_pd();
        for (int k = 0; k < count; ++k) {
            const std::uint8_t* s = src + static_cast<std::size_t>(first + k) * stride + x0;
            const __m256d wk = _mm256_set1_pd(w[k]);
            for (int p = 0; p < n; ++p)
                acc[p] = _mm256_add_pd(acc[p], _mm256_mul_pd(wk, Load4(s + 4 * p)));
        }
        for (int p = 0; p < n; ++p)
            Store4(dst + x0 + 4 * p, round ? _mm256_add_pd(acc[p], half) : acc[p]);
        // A short strip is the last one, so x0 moves on by the samples actually written; a full
        // kStrip step would skip the remainder.
        if (n < kVec) {
            x0 += 4 * n;
            break;
        }
    }
    if (x0 < samples) {
        const int rest = samples - x0;
        const std::uint8_t* base = src + x0;
        // Source and destination are shifted by the same x0 while stride, rows and weights stay as
        // they were, so the scalar form continues the same output row.
        ColumnRowScalar(base, stride, first, count, w, dst + x0, rest, round);
    }
}

bool HaveAvx2() { return simd::Avx2(); }

#else
bool HaveAvx2() { return false; }
#endif

} // namespace

void RowPass1(const std::uint8_t* src, std::uint8_t* dst, const Taps& taps)
{
    // The vector row pass sums the four channels of a pixel side by side. One channel gives it
    // nothing to put in the other lanes, so this form is scalar on every processor.
    RowPass1Scalar(src, dst, taps);
}

void RowPass4(const std::uint8_t* src, std::uint8_t* dst, const Taps& taps)
{
    RowPass4(src, dst, taps, 0, taps.Size());
}

void RowPass4(const std::uint8_t* src, std::uint8_t* dst, const Taps& taps, int begin, int end)
{
#ifdef CORVALA_X86
    // The AVX2 functions are compiled for that instruction set whatever the build's baseline, so
    // they may run only after this test succeeds.
    if (HaveAvx2())
        return RowPass4Avx2(src, dst, taps, begin, end);
#endif
    RowPass4Scalar(src, dst, taps, begin, end);
}

void ColumnRow1(const std::uint8_t* src, std::size_t stride, int first, int count, const double* w,
                std::uint8_t* dst, int width, bool round)
{
#ifdef CORVALA_X86
    if (HaveAvx2())
        return ColumnRowAvx2(src, stride, first, count, w, dst, width, round);
#endif
    ColumnRowScalar(src, stride, first, count, w, dst, width, round);
}

void ColumnRow4(const std::uint8_t* src, std::size_t stride, int first, int count, const double* w,
                std::uint8_t* dst, int width, bool round)
{
#ifdef CORVALA_X86
    // The channels of a pixel are independent in a vertical pass, so a row of 100 pixels is simply
    // 400 samples.
    if (HaveAvx2())
        return ColumnRowAvx2(src, stride, first, count, w, dst, 4 * width, round);
#endif
    ColumnRowScalar(src, stride, first, count, w, dst, 4 * width, round);
}

} // namespace resample
