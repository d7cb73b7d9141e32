#include "composition/ObjectCompositor.h"

#include "composition/CompObject.h"
#include "imaging/BlurFilter.h"
#include "imaging/CpuFeatures.h"
#include "imaging/GrayBuffer.h"
#include "imaging/ImagePyramid.h"
#include "imaging/LensBlur.h"
#include "imaging/PerspectiveWarp.h"
#include "imaging/PlaneBuffer.h"
#include "imaging/PyramidKernels.h"
#include "imaging/TwoPassRescale.h"
#include "imaging/kit/BufferPool.h"
#include "imaging/kit/WorkerPool.h"
#include "platform/base/MemoryException.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

bool g_vectorEnabled = true;
bool g_rowBandsEnabled = true;

#define CORVALA_INLINE __attribute__((always_inline)) inline

struct FreeBlock {
    void operator()(std::uint8_t* p) const { CBufferPool::Instance().Release(p); }
};
using Block = std::unique_ptr<std::uint8_t[], FreeBlock>;

Block AllocPixels(int width, int height)
{
    return Block(resample::AllocBlock(static_cast<std::size_t>(width), static_cast<std::size_t>(height), 4));
}

// Rows per chunk so that each chunk handles at least about 64K pixels.
int MinRows(int width) { return std::max(1, 65536 / std::max(1, width)); }

// Truncates toward zero into the signed 16-bit range, saturating instead of wrapping.
CORVALA_INLINE double Store16(double v)
{
    v = v < -32768.0 ? -32768.0 : v;
    v = v > 32767.0 ? 32767.0 : v;
    return static_cast<double>(static_cast<int>(v));
}

// Clamps to 0..255 and truncates.
CORVALA_INLINE std::uint8_t StoreByte(double v)
{
    v = v < 0.0 ? 0.0 : v;
    v = v > 255.0 ? 255.0 : v;
    return static_cast<std::uint8_t>(static_cast<int>(v));
}

CORVALA_INLINE std::uint8_t ClampSample(std::int16_t v)
{
    return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

std::int64_t ClampOffset(std::int64_t v)
{
    constexpr std::int64_t limit = std::int64_t(1) << 30;
    return std::clamp(v, -limit, limit);
}

// alpha × (255 − mask) / 255 in integer arithmetic.
CORVALA_INLINE std::uint8_t KnockOut(std::uint8_t alpha, std::uint8_t mask)
{
    return static_cast<std::uint8_t>(alpha * (255 - mask) / 255);
}

// ---- Level blend ------------------------------------------------------------------------------

// One level of the blend on `count` pixels: out holds the backdrop band and receives the result.
// a[m] = m × opacity / 255 and b[m] = 1 − a[m]; a mask value of 0 gives exactly the backdrop.
// Ambient light first mixes the object sample toward the backdrop by t; level 0 then sharpens the
// object sample by f. Every intermediate store truncates into a 16-bit sample, as the pyramid does.
struct LevelParams {
    const double* a;
    const double* b;
    double t;
    double oneMinusT;
    double sharpen;
};

template <bool Ambient, bool Sharpen>
CORVALA_INLINE void BlendSpanBody(const std::int16_t* __restrict obj, std::int16_t* __restrict out,
                                  const std::uint8_t* __restrict mask, int count, const LevelParams& p)
{
    const double* __restrict ta = p.a;
    const double* __restrict tb = p.b;
    const double t = p.t, omt = p.oneMinusT, f = p.sharpen;
    for (int i = 0; i < count; ++i) {
        const double a = ta[mask[i]], b = tb[mask[i]];
        for (int c = 0; c < 3; ++c) {
            const double bv = out[3 * i + c];
            double ov = obj[3 * i + c];
            if constexpr (Ambient)
                ov = Store16(bv * t + ov * omt);
            if constexpr (Sharpen)
                ov = Store16(ov * f);
            out[3 * i + c] = static_cast<std::int16_t>(Store16(ov * a + bv * b));
        }
    }
}

#define CORVALA_BLEND_VARIANT(name, attr)                                                                   \
    template <bool Ambient, bool Sharpen>                                                                   \
    attr void name(const std::int16_t* obj, std::int16_t* out, const std::uint8_t* mask, int count,          \
                   const LevelParams& p)                                                                    \
    {                                                                                                       \
        BlendSpanBody<Ambient, Sharpen>(obj, out, mask, count, p);                                          \
    }

CORVALA_BLEND_VARIANT(BlendSpanPlain, )
#if defined(__x86_64__) || defined(__i386__)
CORVALA_BLEND_VARIANT(BlendSpanAvx2, __attribute__((target("avx2"))))
#else
CORVALA_BLEND_VARIANT(BlendSpanAvx2, )
#endif

template <bool Ambient, bool Sharpen>
void BlendLevelRows(const std::int16_t* obj, int objTop, std::int16_t* out, const std::uint8_t* mask, int width,
                    int height, const LevelParams& p)
{
    const bool avx2 = cpu::HasAvx2() && g_vectorEnabled;
    CWorkerPool::Instance().ParallelFor(height, MinRows(width), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const std::uint8_t* m = mask + static_cast<std::ptrdiff_t>(y) * width;
            // Only the span between the first and last covered pixel can change.
            int x0 = 0, x1 = width;
            while (x0 < x1 && m[x0] == 0)
                ++x0;
            while (x1 > x0 && m[x1 - 1] == 0)
                --x1;
            if (x0 == x1)
                continue;
            const std::ptrdiff_t at = (static_cast<std::ptrdiff_t>(y) * width + x0) * 3;
            const std::int16_t* o = obj + (static_cast<std::ptrdiff_t>(y - objTop) * width + x0) * 3;
            if (avx2)
                BlendSpanAvx2<Ambient, Sharpen>(o, out + at, m + x0, x1 - x0, p);
            else
                BlendSpanPlain<Ambient, Sharpen>(o, out + at, m + x0, x1 - x0, p);
        }
    });
}

// obj holds the object's band from row objTop on; only rows with a non-zero mask value are read.
void BlendLevel(const std::int16_t* obj, int objTop, std::int16_t* out, const std::uint8_t* mask, int width,
                int height, bool ambient, bool sharpen, const LevelParams& p)
{
    if (ambient && sharpen)
        BlendLevelRows<true, true>(obj, objTop, out, mask, width, height, p);
    else if (ambient)
        BlendLevelRows<true, false>(obj, objTop, out, mask, width, height, p);
    else if (sharpen)
        BlendLevelRows<false, true>(obj, objTop, out, mask, width, height, p);
    else
        BlendLevelRows<false, false>(obj, objTop, out, mask, width, height, p);
}

// ---- Object bands ------------------------------------------------------------------------------

// Inclusive row range; empty when lo > hi.
struct RowSpan {
    int lo = 0;
    int hi = -1;
    bool Empty() const { return lo > hi; }
};

// The hull of a span and the rows lo..hi clipped to 0..height − 1.
RowSpan Hull(RowSpan span, int lo, int hi, int height)
{
    lo = std::max(lo, 0);
    hi = std::min(hi, height - 1);
    if (lo > hi)
        return span;
    if (span.Empty())
        return {lo, hi};
    return {std::min(span.lo, lo), std::max(span.hi, hi)};
}

// Rows holding at least one non-zero value.
RowSpan NonZeroRows(const std::uint8_t* plane, int width, int height)
{
    auto any = [&](int y) {
        const std::uint8_t* r = plane + static_cast<std::size_t>(y) * width;
        return std::any_of(r, r + width, [](std::uint8_t v) { return v != 0; });
    };
    int lo = 0;
    while (lo < height && !any(lo))
        ++lo;
    if (lo == height)
        return {};
    int hi = height - 1;
    while (!any(hi))
        --hi;
    return {lo, hi};
}

// The object's Laplacian pyramid, computed only on the rows that the blend reads: those where the
// mask pyramid is non-zero (the other rows are multiplied by 0). Each level holds a band of whole
// rows; the values on the rows the blend reads equal those of a full build exactly. REDUCE and
// EXPAND run on row bands padded so that the clamped or dropped taps at a band's cut edges only
// touch rows that nothing reads.
class ObjectBands {
public:
    void Build(const std::uint8_t* work, int width, int height, const CImagePyramid& mask, int n)
    {
        m_levels = std::make_unique<Level[]>(static_cast<std::size_t>(n));
        std::vector<RowSpan> used(n), exact(n), held(n);
        for (int k = 0; k < n; ++k) {
            Level& l = m_levels[k];
            l.width = k == 0 ? width : (m_levels[k - 1].width + 1) / 2;
            l.height = k == 0 ? height : (m_levels[k - 1].height + 1) / 2;
            used[k] = NonZeroRows(mask.GetAlphaLevel(k), l.width, l.height);
        }
        if (used[0].Empty())
            return;
        // Rows that must be exact: the rows the blend reads, the rows each band's EXPAND reads and
        // writes, and (coarse to fine) the rows each REDUCE reads.
        for (int k = 0; k < n; ++k) {
            exact[k] = Hull(exact[k], used[k].lo, used[k].hi, m_levels[k].height);
            if (k + 1 < n && !used[k].Empty()) {
                const ExpandRows e = BandRows(k, used[k]);
                exact[k] = Hull(exact[k], e.fineTop, e.fineTop + e.fineRows - 1, m_levels[k].height);
                exact[k + 1] = Hull(exact[k + 1], e.coarseTop, e.coarseTop + e.coarseRows - 1, m_levels[k + 1].height);
            }
        }
        for (int k = n - 2; k >= 0; --k)
            if (!exact[k + 1].Empty()) {
                const ReduceRows r = ReduceFor(k, exact[k + 1]);
                exact[k] = Hull(exact[k], r.inTop, r.inTop + r.inRows - 1, m_levels[k].height);
            }
        // Rows held: the exact ones and whatever a padded REDUCE also writes.
        for (int k = 0; k < n; ++k) {
            held[k] = exact[k];
            if (k > 0 && !exact[k].Empty()) {
                const ReduceRows r = ReduceFor(k - 1, exact[k]);
                held[k] = Hull(held[k], r.inTop / 2, r.inTop / 2 + (r.inRows + 1) / 2 - 1, m_levels[k].height);
            }
        }

        Level& base = m_levels[0];
        base.top = held[0].lo;
        base.plane.SetFromBgra(work + static_cast<std::size_t>(base.top) * width * 4, width, held[0].hi - base.top + 1);
        if (!base.plane.IsValid())
            throw CMemoryException();
        for (int k = 1; k < n && !held[k].Empty(); ++k) {
            Level& l = m_levels[k];
            l.top = held[k].lo;
            if (!l.plane.Create(l.width, held[k].hi - l.top + 1))
                throw CMemoryException();
            const ReduceRows r = ReduceFor(k - 1, exact[k]);
            pyramid::Reduce(Row(k - 1, r.inTop), m_levels[k - 1].width, r.inRows, Row(k, r.inTop / 2), 3);
        }
        for (int k = 0; k + 1 < n && !used[k].Empty(); ++k) {
            const ExpandRows e = BandRows(k, used[k]);
            pyramid::Expand(Row(k + 1, e.coarseTop), m_levels[k + 1].width, e.coarseRows, Row(k, e.fineTop),
                            m_levels[k].width, e.fineRows, 3, 3, 0);
        }
    }

    void Free() { m_levels.reset(); }

    // Samples of level k and its first held row (null when the level holds nothing).
    std::int16_t* Samples(int k) const { return m_levels ? m_levels[k].plane.GetSamples() : nullptr; }
    int Top(int k) const { return m_levels ? m_levels[k].top : 0; }

private:
    struct Level {
        int width = 0;
        int height = 0;
        int top = 0;
        CPlaneBuffer plane;
    };
    // A REDUCE of input rows inTop .. inTop + inRows − 1 writes output rows from inTop / 2 on.
    struct ReduceRows {
        int inTop, inRows;
    };
    // An EXPAND of coarse rows onto fine rows (fine = 2 × coarse or 2 × coarse − 1 rows).
    struct ExpandRows {
        int coarseTop, coarseRows, fineTop, fineRows;
    };

    std::int16_t* Row(int k, int y) const
    {
        const Level& l = m_levels[k];
        return l.plane.GetSamples() + static_cast<std::ptrdiff_t>(y - l.top) * l.width * 3;
    }

    // Output row Y reads input rows 2Y − 2 .. 2Y + 2; starting one output row early (at an even
    // input row) keeps the clamped taps of the band's top edge off the rows asked for.
    ReduceRows ReduceFor(int k, RowSpan out) const
    {
        const int top = std::max(0, 2 * out.lo - 2);
        const int end = std::min(m_levels[k].height, 2 * out.hi + 3);
        return {top, end - top};
    }

    // Fine row 2i reads coarse rows i − 1 .. i + 1, row 2i + 1 rows i .. i + 1; the band starts at
    // an even fine row at least two above the first row asked for and reaches two coarse rows past
    // the last, so the taps dropped at its cut edges only change rows nobody reads.
    ExpandRows BandRows(int k, RowSpan rows) const
    {
        const int fineTop = rows.lo >= 2 ? (rows.lo - 2) & ~1 : 0;
        const int coarseTop = fineTop / 2;
        const int coarseEnd = std::min(m_levels[k + 1].height, rows.hi / 2 + 3);
        const int coarseRows = coarseEnd - coarseTop;
        const int fineRows = std::min(m_levels[k].height - fineTop, 2 * coarseRows);
        return {coarseTop, coarseRows, fineTop, fineRows};
    }

    std::unique_ptr<Level[]> m_levels;
};

// ---- Preparation ------------------------------------------------------------------------------

// The work image: the destination's colours with alpha 0, and the object's pixels (alpha reduced
// by the knock-out mask) where its rectangle covers the destination.
void FillWork(std::uint8_t* work, const std::uint8_t* dst, int width, int height, const std::uint8_t* image,
              int imageWidth, int imageHeight, std::int64_t x, std::int64_t y, const std::uint8_t* mask)
{
    const int c0 = static_cast<int>(std::clamp<std::int64_t>(x, 0, width));
    const int c1 = static_cast<int>(std::clamp<std::int64_t>(x + imageWidth, 0, width));
    const int r0 = static_cast<int>(std::clamp<std::int64_t>(y, 0, height));
    const int r1 = static_cast<int>(std::clamp<std::int64_t>(y + imageHeight, 0, height));
    CWorkerPool::Instance().ParallelFor(height, MinRows(width), [&](int y0, int y1) {
        for (int r = y0; r < y1; ++r) {
            const std::size_t row = static_cast<std::size_t>(r) * width;
            const std::uint8_t* __restrict d = dst + row * 4;
            std::uint8_t* __restrict w = work + row * 4;
            for (int c = 0; c < width; ++c) {
                w[4 * c] = d[4 * c];
                w[4 * c + 1] = d[4 * c + 1];
                w[4 * c + 2] = d[4 * c + 2];
                w[4 * c + 3] = 0;
            }
            if (!image || r < r0 || r >= r1 || c0 >= c1)
                continue;
            const std::uint8_t* s =
                image + (static_cast<std::size_t>(r - y) * imageWidth + static_cast<std::size_t>(c0 - x)) * 4;
            std::memcpy(w + static_cast<std::size_t>(c0) * 4, s, static_cast<std::size_t>(c1 - c0) * 4);
            if (mask) {
                const std::uint8_t* k = mask + row;
                for (int c = c0; c < c1; ++c)
                    w[4 * c + 3] = KnockOut(w[4 * c + 3], k[c]);
            }
        }
    });
}

void ApplyKnockOutToAlpha(std::uint8_t* work, const std::uint8_t* mask, int width, int height)
{
    CWorkerPool::Instance().ParallelFor(height, MinRows(width), [&](int y0, int y1) {
        for (std::size_t i = static_cast<std::size_t>(y0) * width; i < static_cast<std::size_t>(y1) * width; ++i)
            work[4 * i + 3] = KnockOut(work[4 * i + 3], mask[i]);
    });
}

// Runs a plane filter on the work image's alpha through a gray copy.
template <typename Filter>
void FilterAlpha(std::uint8_t* work, int width, int height, Filter filter)
{
    CGrayBuffer alpha;
    alpha.FromAlpha(work, width, height);
    filter(alpha.GetBits());
    alpha.ToAlpha(work, width, height);
}

// ---- Shadow path ------------------------------------------------------------------------------

void DrawShadow(std::uint8_t* dst, int width, int height, std::uint8_t* work, double s, int focus, double opacity,
                const CCompObject& object)
{
    int t = 0;
    if (focus < 0)
        t = static_cast<int>(-focus * s * 0.2);
    if (focus > 0)
        t = static_cast<int>(focus * s * (-0.2));
    const int radius = static_cast<int>(s * 20.0 + t);
    if (radius > 0) {
        const unsigned r = static_cast<unsigned>(radius);
        FilterAlpha(work, width, height, [&](std::uint8_t* plane) {
            CBlurFilter::StackBlur(plane, static_cast<unsigned>(width), static_cast<unsigned>(height), r, r);
        });
    }

    const bool shadowClone = object.IsShadowClone() != 0;
    // Per alpha value: a = alpha / 255 × opacity, f = 1 − a.
    double a[256], f[256], ff[256];
    for (int v = 0; v < 256; ++v) {
        a[v] = v / 255.0 * opacity;
        f[v] = 1.0 - a[v];
        ff[v] = f[v] * f[v];
    }

    Block adjusted;
    if (shadowClone && object.HasColorAdjustments()) {
        adjusted = AllocPixels(width, height);
        std::memcpy(adjusted.get(), dst, static_cast<std::size_t>(width) * height * 4);
        object.ApplyColorAdjustments(adjusted.get(), nullptr, width, height);
    }
    const std::uint8_t* k = adjusted.get();
    const double* scale = shadowClone ? f : ff;
    CWorkerPool::Instance().ParallelFor(height, MinRows(width), [&](int y0, int y1) {
        const std::size_t i0 = static_cast<std::size_t>(y0) * width, i1 = static_cast<std::size_t>(y1) * width;
        for (std::size_t i = i0; i < i1; ++i) {
            const int v = work[4 * i + 3];
            std::uint8_t* d = dst + 4 * i;
            if (k) {
                // The shadow clone tints what it darkens with its own colour adjustments.
                for (int c = 0; c < 3; ++c)
                    d[c] = StoreByte(d[c] * ff[v] + k[4 * i + c] * a[v] * f[v]);
            } else {
                for (int c = 0; c < 3; ++c)
                    d[c] = StoreByte(d[c] * scale[v]);
            }
        }
    });
}

// ---- Normal path ------------------------------------------------------------------------------

void FocusBlur(std::uint8_t* work, int width, int height, double sigma, int blurMode)
{
    if (blurMode == 0) {
        CBlurFilter().GaussianBlurInterleaved(work, width, height, sigma, 4);
    } else {
        struct LensSettings {
            float gain;
            float threshold;
            int blades;
            int outputMode;
        };
        static constexpr LensSettings kLens[4] = {
            {1.1f, 240.0f, 7, 0}, // "Real Lens Blur"
            {1.5f, 200.0f, 7, 0}, // "Real High Bloom Blur"
            {1.2f, 220.0f, 5, 1}, // "Top-Defocus"
            {1.2f, 220.0f, 5, 2}, // "Bottom-Defocus"
        };
        const LensSettings& l = kLens[blurMode - 1];
        CLensBlur lens;
        lens.radius = static_cast<float>(sigma);
        lens.highlightGain = l.gain;
        lens.highlightThreshold = l.threshold;
        lens.blades = l.blades;
        lens.outputMode = l.outputMode;
        lens.Apply(work, work, width, height);
    }
    FilterAlpha(work, width, height,
                [&](std::uint8_t* plane) { CBlurFilter().GaussianBlur(plane, width, height, sigma); });
}

struct SmudgeTables {
    const double* w;
    const double* oneMinusW;
    const double* m;
    const double* oneMinusM;
};

// Pixels i0 .. i1 − 1: t = pre × (1 − m) + blended × m, out = blended × (1 − w) + t × w + 0.5,
// clamped and truncated; alpha 255.
void SmudgePixelsPlain(std::uint8_t* dst, const std::int16_t* blendedBase, const std::uint8_t* alpha, std::size_t i0,
                       std::size_t i1, const SmudgeTables& k)
{
    for (std::size_t i = i0; i < i1; ++i) {
        std::uint8_t* d = dst + 4 * i;
        const int sum = d[0] + d[1] + d[2];
        const double wi = k.w[sum], owi = k.oneMinusW[sum], mi = k.m[alpha[i]], omi = k.oneMinusM[alpha[i]];
        for (int c = 0; c < 3; ++c) {
            const double pre = d[c];
            const double blended = ClampSample(blendedBase[3 * i + c]);
            const double t = pre * omi + blended * mi;
            d[c] = StoreByte(blended * owi + t * wi + 0.5);
        }
        d[3] = 255;
    }
}

#if defined(__x86_64__) || defined(__i386__)
// The same arithmetic with the four bytes of a pixel in the four lanes of a vector of doubles.
__attribute__((target("avx2"))) void SmudgePixelsAvx2(std::uint8_t* dst, const std::int16_t* blendedBase,
                                                      const std::uint8_t* alpha, std::size_t i0, std::size_t i1,
                                                      const SmudgeTables& k)
{
    const __m256d zero = _mm256_setzero_pd(), top = _mm256_set1_pd(255.0), half = _mm256_set1_pd(0.5);
    const __m128i byteMax = _mm_set1_epi32(255), byteMin = _mm_setzero_si128();
    for (std::size_t i = i0; i < i1; ++i) {
        std::uint8_t* d = dst + 4 * i;
        const int sum = d[0] + d[1] + d[2];
        const __m256d wi = _mm256_set1_pd(k.w[sum]), owi = _mm256_set1_pd(k.oneMinusW[sum]);
        const __m256d mi = _mm256_set1_pd(k.m[alpha[i]]), omi = _mm256_set1_pd(k.oneMinusM[alpha[i]]);
        std::int32_t packed;
        std::memcpy(&packed, d, 4);
        const __m256d pre = _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(packed)));
        const __m128i samples = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(blendedBase + 3 * i));
        const __m128i clamped = _mm_max_epi32(_mm_min_epi32(_mm_cvtepi16_epi32(samples), byteMax), byteMin);
        const __m256d blended = _mm256_cvtepi32_pd(clamped);
        const __m256d t = _mm256_add_pd(_mm256_mul_pd(pre, omi), _mm256_mul_pd(blended, mi));
        __m256d r = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(blended, owi), _mm256_mul_pd(t, wi)), half);
        r = _mm256_min_pd(_mm256_max_pd(r, zero), top);
        const __m128i bytes = _mm_packus_epi16(_mm_packus_epi32(_mm256_cvttpd_epi32(r), byteMin), byteMin);
        const std::int32_t out = (_mm_cvtsi128_si32(bytes) & 0x00FFFFFF) | static_cast<std::int32_t>(0xFF000000u);
        std::memcpy(d, &out, 4);
    }
}
#else
void SmudgePixelsAvx2(std::uint8_t* dst, const std::int16_t* blendedBase, const std::uint8_t* alpha, std::size_t i0,
                      std::size_t i1, const SmudgeTables& k)
{
    SmudgePixelsPlain(dst, blendedBase, alpha, i0, i1, k);
}
#endif

// Writes the collapsed level 0 into the destination and pulls the blend's spill outside the
// object's mask back toward the pre-blend picture (still in the destination) by a weight w of the
// pre-blend luminance: lum ("Hard Smudge Fix"), lum² ("Softer"), lum⁴ ("Soft"), 1 ("Hard Mask"),
// (1 − lum)⁴ ("Halo Fix"). Alpha becomes 255.
void ApplySmudgeFix(std::uint8_t* dst, const std::int16_t* blendedBase, const std::uint8_t* alpha, int width,
                    int height, int mode)
{
    // The weight depends only on the pre-blend channel sum, the mask share only on the alpha.
    std::vector<double> w(766), oneMinusW(766);
    for (int sum = 0; sum <= 765; ++sum) {
        const double lum = sum * (1.0 / 3.0) / 255.0;
        const double dark = 1.0 - lum;
        w[sum] = mode == 1   ? lum
                 : mode == 2 ? lum * lum
                 : mode == 3 ? lum * lum * (lum * lum)
                 : mode == 5 ? dark * dark * (dark * dark)
                             : 1.0;
        oneMinusW[sum] = 1.0 - w[sum];
    }
    double m[256], oneMinusM[256];
    for (int v = 0; v < 256; ++v) {
        m[v] = v / 255.0;
        oneMinusM[v] = 1.0 - m[v];
    }
    const SmudgeTables tables{w.data(), oneMinusW.data(), m, oneMinusM};
    const std::size_t total = static_cast<std::size_t>(width) * height;
    const bool avx2 = cpu::HasAvx2() && g_vectorEnabled;
    CWorkerPool::Instance().ParallelFor(height, MinRows(width), [&](int y0, int y1) {
        const std::size_t i0 = static_cast<std::size_t>(y0) * width, i1 = static_cast<std::size_t>(y1) * width;
        // The vector path reads four samples a pixel, so the plane's last pixel takes the plain one.
        const std::size_t vectorEnd = avx2 ? std::min(i1, total - 1) : i0;
        if (vectorEnd > i0)
            SmudgePixelsAvx2(dst, blendedBase, alpha, i0, vectorEnd, tables);
        SmudgePixelsPlain(dst, blendedBase, alpha, std::max(i0, vectorEnd), i1, tables);
    });
}

void BlendNormal(std::uint8_t* dst, int width, int height, Block work, int depth, double opacity, int ambient,
                 int focus, int blurMode, int smudgeFix, bool feather)
{
    const double b = ambient * 0.01;
    const double s = width * 0.001;
    const double sAmbient = s <= 1.0 ? s : s * 0.625;

    double sharpen = 1.0;
    if (focus < 0) {
        const double sigma = std::min(-focus * s * 0.1, CObjectCompositor::kMaxBlurSigma);
        if (sigma > 0.0)
            FocusBlur(work.get(), width, height, sigma, blurMode);
    } else if (focus > 0) {
        sharpen = focus * 0.01 + 1.0;
    }

    CImagePyramid maskPyramid, outputPyramid;
    maskPyramid.BuildAlphaPyramid(work.get(), width, height, depth);
    ObjectBands objectBands;
    CImagePyramid fullObjectPyramid;
    if (g_rowBandsEnabled)
        objectBands.Build(work.get(), width, height, maskPyramid, maskPyramid.GetAlphaLevelCount());
    else
        fullObjectPyramid.BuildFromBgra(work.get(), width, height, depth);
    CGrayBuffer workAlpha;
    if (smudgeFix > 0)
        workAlpha.FromAlpha(work.get(), width, height);
    work.reset();
    // The output starts as the backdrop's bands; pixels outside the mask pyramid keep them, so the
    // backdrop pyramid itself serves as the output.
    outputPyramid.BuildFromBgra(dst, width, height, depth);

    const int n = std::min(outputPyramid.GetLevelCount(), maskPyramid.GetAlphaLevelCount());
    if (n == 1)
        sharpen = 1.0;
    int q = static_cast<int>(sAmbient * 3.0);
    if (q > n - 2 && n > 8)
        q = n - 2;
    const int d = n - q - 1;

    double ta[256], tb[256];
    for (int m = 0; m < 256; ++m) {
        ta[m] = m * opacity / 255;
        tb[m] = 1.0 - ta[m];
    }
    for (int k = 0; k < n; ++k) {
        LevelParams p{ta, tb, 0.0, 1.0, sharpen};
        const bool ambientOn = b > 0.0 && k >= q && d > 0;
        if (ambientOn) {
            p.t = static_cast<double>(k - q) / d * b;
            p.oneMinusT = 1.0 - p.t;
        }
        const CSize size = outputPyramid.GetLevelSize(k);
        const std::int16_t* object =
            g_rowBandsEnabled ? objectBands.Samples(k) : fullObjectPyramid.GetLevelSamples(k);
        BlendLevel(object, g_rowBandsEnabled ? objectBands.Top(k) : 0, outputPyramid.GetLevelSamples(k),
                   maskPyramid.GetAlphaLevel(k), size.cx, size.cy, ambientOn, k == 0 && sharpen != 1.0, p);
    }
    objectBands.Free();
    fullObjectPyramid.FreePlaneLevels();
    maskPyramid.FreeAlphaLevels();
    outputPyramid.Collapse();

    if (smudgeFix == 0) {
        outputPyramid.CopyBaseToBgra(dst, width, height);
        return;
    }
    if (feather)
        CBlurFilter().GaussianBlur(workAlpha.GetBits(), width, height, s * 1.6);
    ApplySmudgeFix(dst, outputPyramid.GetLevelSamples(0), workAlpha.GetBits(), width, height, smudgeFix);
}

} // namespace

void CObjectCompositor::SetVectorPathEnabled(bool enabled) { g_vectorEnabled = enabled; }

void CObjectCompositor::SetRowBandsEnabled(bool enabled) { g_rowBandsEnabled = enabled; }

void CObjectCompositor::CompositeObject(std::uint8_t* destination, int destWidth, int destHeight,
                                        const std::uint8_t* image, int imageWidth, int imageHeight, int x, int y,
                                        int blendDepth, int opacity, int ambient, int focus,
                                        const CGrayBuffer* knockOut, int shadow, const CCompObject* object)
{
    if (!destination || destWidth <= 0 || destHeight <= 0 || !object)
        return;
    if (!image || imageWidth <= 0 || imageHeight <= 0) {
        image = nullptr;
        imageWidth = imageHeight = 0;
    }
    const int W = destWidth, H = destHeight;
    const int depth = std::clamp(blendDepth, kMinBlendDepth, kMaxBlendDepth);
    opacity = std::clamp(opacity, 0, 100);
    ambient = std::clamp(ambient, 0, 100);
    focus = std::clamp(focus, -kMaxFocus, kMaxFocus);
    const int blurMode = std::clamp(object->m_nBlurMode, 0, kMaxBlurMode);
    const int smudgeFix = std::clamp(object->m_nSmudgeFix, 0, kMaxSmudgeFix);

    Block work = AllocPixels(W, H);

    // Colour adjustments go to a copy; a shadow clone's adjustments tint the shadow instead.
    Block adjusted;
    const std::uint8_t* source = image;
    if (image && object->HasColorAdjustments() && !object->IsShadowClone()) {
        adjusted = AllocPixels(imageWidth, imageHeight);
        std::memcpy(adjusted.get(), image, static_cast<std::size_t>(imageWidth) * imageHeight * 4);
        object->ApplyColorAdjustments(adjusted.get(), nullptr, imageWidth, imageHeight);
        source = adjusted.get();
    }

    // A knock-out mask made at another size (the working size, at full resolution) is resized.
    CGrayBuffer resizedMask;
    const std::uint8_t* mask = nullptr;
    if (knockOut && knockOut->IsValid()) {
        if (knockOut->GetWidth() == W && knockOut->GetHeight() == H) {
            mask = knockOut->GetBits();
        } else {
            resizedMask.Copy(*knockOut);
            resizedMask.Resize(W, H);
            if (resizedMask.IsValid() && resizedMask.GetWidth() == W && resizedMask.GetHeight() == H)
                mask = resizedMask.GetBits();
        }
    }

    const double o = opacity * 0.01;
    const bool is3D = object->Has3DTransform() != 0;
    FillWork(work.get(), destination, W, H, is3D ? nullptr : source, imageWidth, imageHeight, x, y, mask);
    if (is3D && source) {
        const CCompObject::Corner* k = object->m_corners;
        CPerspectiveWarp warp;
        const std::int64_t top = ClampOffset(std::int64_t(H) - imageHeight - y - 1);
        warp.Warp(source, imageWidth, imageHeight, x, static_cast<int>(top), work.get(), W, H,
                  static_cast<float>(k[0].x), static_cast<float>(k[0].y), static_cast<float>(k[1].x),
                  static_cast<float>(k[1].y), static_cast<float>(k[2].x), static_cast<float>(k[2].y),
                  static_cast<float>(k[3].x), static_cast<float>(k[3].y), object->m_dPerspEnlargeX,
                  object->m_dPerspEnlargeY);
        if (mask)
            ApplyKnockOutToAlpha(work.get(), mask, W, H);
    }
    adjusted.reset();

    const double s = W * 0.001;
    if (shadow) {
        DrawShadow(destination, W, H, work.get(), s, focus, o, *object);
        return;
    }
    resizedMask.Free();
    BlendNormal(destination, W, H, std::move(work), depth, o, ambient, focus, blurMode, smudgeFix,
                object->m_bFeatherFix != 0);
}
