#include "composition/ObjectCompositor.h"

#include "composition/CompObject.h"
#include "imaging/BlurFilter.h"
#include "imaging/GrayBuffer.h"
#include "imaging/ImagePyramid.h"
#include "imaging/LensBlur.h"
#include "imaging/PerspectiveWarp.h"
#include "imaging/PlaneBuffer.h"
#include "imaging/PyramidKernels.h"
#include "imaging/ScratchSlots.h"
#include "imaging/TwoPassRescale.h"
#include "imaging/kit/BufferPool.h"
#include "imaging/kit/CopyRows.h"
#include "imaging/kit/Simd.h"
#include "imaging/kit/WorkerPool.h"
#include "platform/base/MemoryException.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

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

// What each pyramid level of one blend uses: the opacity tables, and from level q down the ambient
// light's share growing towards b at the deepest level.
class LevelSchedule {
public:
    LevelSchedule(double opacity, double b, double sAmbient, int levels, double sharpen)
        : m_b(b), m_sharpen(sharpen)
    {
        m_q = static_cast<int>(sAmbient * 3.0);
        if (m_q > levels - 2 && levels > 8)
            m_q = levels - 2;
        m_d = levels - m_q - 1;
        for (int m = 0; m < 256; ++m) {
            m_ta[m] = m * opacity / 255;
            m_tb[m] = 1.0 - m_ta[m];
        }
    }

    LevelParams At(int k, bool& ambientOn) const
    {
        LevelParams p{m_ta, m_tb, 0.0, 1.0, m_sharpen};
        ambientOn = m_b > 0.0 && k >= m_q && m_d > 0;
        if (ambientOn) {
            p.t = static_cast<double>(k - m_q) / m_d * m_b;
            p.oneMinusT = 1.0 - p.t;
        }
        return p;
    }

private:
    double m_ta[256], m_tb[256];
    double m_b, m_sharpen;
    int m_q = 0, m_d = 0;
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

// The span [first, last + 1) between the first and last covered (non-zero) byte of a mask row:
// only there can a blend change anything. Empty (x0 == x1) when nothing is covered.
std::pair<int, int> CoveredSpan(const std::uint8_t* mask, int width)
{
    int x0 = 0, x1 = width;
    while (x0 < x1 && mask[x0] == 0)
        ++x0;
    while (x1 > x0 && mask[x1 - 1] == 0)
        --x1;
    return {x0, x1};
}

template <bool Ambient, bool Sharpen>
void BlendLevelRows(const std::int16_t* obj, std::int16_t* out, const std::uint8_t* mask, int width,
                    int height, const LevelParams& p)
{
    const bool avx2 = simd::Avx2();
    CWorkerPool::Instance().ParallelFor(height, MinRows(width), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const std::uint8_t* m = mask + static_cast<std::ptrdiff_t>(y) * width;
            const auto [x0, x1] = CoveredSpan(m, width);
            if (x0 == x1)
                continue;
            const std::ptrdiff_t at = (static_cast<std::ptrdiff_t>(y) * width + x0) * 3;
            const std::int16_t* o = obj + at;
            if (avx2)
                BlendSpanAvx2<Ambient, Sharpen>(o, out + at, m + x0, x1 - x0, p);
            else
                BlendSpanPlain<Ambient, Sharpen>(o, out + at, m + x0, x1 - x0, p);
        }
    });
}

void BlendLevel(const std::int16_t* obj, std::int16_t* out, const std::uint8_t* mask, int width,
                int height, bool ambient, bool sharpen, const LevelParams& p)
{
    if (ambient && sharpen)
        BlendLevelRows<true, true>(obj, out, mask, width, height, p);
    else if (ambient)
        BlendLevelRows<true, false>(obj, out, mask, width, height, p);
    else if (sharpen)
        BlendLevelRows<false, true>(obj, out, mask, width, height, p);
    else
        BlendLevelRows<false, false>(obj, out, mask, width, height, p);
}

// ---- Footprint pyramids ----------------------------------------------------------------------
//
// Outside the object's footprint (the rectangle where the work image differs from the backdrop)
// the object's pyramid equals the backdrop's and the mask pyramid is 0. So the object and mask
// pyramids are built on boxes only: each level's footprint grown by what the next REDUCE reads,
// with an even origin so that a box's own REDUCE and EXPAND land on the level's grid. Values
// near a box's cut edges, where the kernels clamp or drop taps, are never read. The backdrop's
// levels from 1 down are held on boxes too: the blend changes a level only on its footprint and
// where the EXPAND of the coarser level's changes reaches, and elsewhere the collapse gives back
// the backdrop's own Gaussian level (its band plus the EXPAND of the level below). Each box holds
// what the blend and the collapse read, and what the REDUCE to the next box reads. Its level 0 is
// never held as 16-bit samples: the last pass builds the band-pass values of the rows and columns
// the blend changes, blends and collapses them from the 8-bit pixels; the other pixels keep their
// colours and take alpha 255, as the whole collapse would give them.

// A rectangle of one level: columns x0 .. x1 − 1, rows y0 .. y1 − 1.
struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int Width() const { return x1 - x0; }
    int Height() const { return y1 - y0; }
    bool Empty() const { return x0 >= x1 || y0 >= y1; }
    bool operator==(const Box&) const = default;
};

Box Intersect(Box a, Box b)
{
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

// Margin of a box beyond its footprint: at least the two pixels a REDUCE reads on either side,
// with room for the EXPAND's taps; the origin goes down to even.
constexpr int kBoxMargin = 4;

Box GrowBox(Box f, Box level)
{
    return {std::max(level.x0, f.x0 - kBoxMargin) & ~1, std::max(level.y0, f.y0 - kBoxMargin) & ~1,
            std::min(level.x1, f.x1 + kBoxMargin), std::min(level.y1, f.y1 + kBoxMargin)};
}

// The pixels of the next level whose REDUCE reads a pixel of f: X with 2X − 2 .. 2X + 2 meeting f.
Box ReducedFootprint(Box f, Box next)
{
    return Intersect({std::max(0, (f.x0 - 1) / 2), std::max(0, (f.y0 - 1) / 2), (f.x1 + 1) / 2 + 1, (f.y1 + 1) / 2 + 1},
                     next);
}

// The bounding box of two boxes.
Box Union(Box a, Box b)
{
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// The pixels of the finer level that the EXPAND of box b writes or the REDUCE of box b reads:
// 2X − 2 .. 2X + 2 for each X of b.
Box FineReach(Box b, Box fineLevel)
{
    return Intersect({2 * b.x0 - 2, 2 * b.y0 - 2, 2 * b.x1 + 1, 2 * b.y1 + 1}, fineLevel);
}

// The pixels of the coarser level that the EXPAND onto box f reads: j − 1 .. j + 1 for 2j, j and
// j + 1 for 2j + 1.
Box CoarseReach(Box f, Box coarseLevel)
{
    return Intersect({f.x0 / 2 - 1, f.y0 / 2 - 1, (f.x1 - 1) / 2 + 2, (f.y1 - 1) / 2 + 2}, coarseLevel);
}

Box EvenOrigin(Box b) { return {b.x0 & ~1, b.y0 & ~1, b.x1, b.y1}; }

// The bounding box of the values above 0 of a plane laid over box b; empty when there are none.
Box NonZeroBox(const std::uint8_t* plane, Box b)
{
    Box found{b.x1, b.y1, b.x0, b.y0};
    for (int y = b.y0; y < b.y1; ++y) {
        const std::uint8_t* row = plane + static_cast<std::size_t>(y - b.y0) * b.Width();
        const auto [x0, x1] = CoveredSpan(row, b.Width());
        if (x0 >= x1)
            continue;
        found = {std::min(found.x0, b.x0 + x0), std::min(found.y0, y), std::max(found.x1, b.x0 + x1), y + 1};
    }
    return found.Empty() ? Box{} : found;
}

// Where the REDUCE of a plane laid over box b (even origin) lands on the next level.
Box HalfBox(Box b)
{
    return {b.x0 / 2, b.y0 / 2, b.x0 / 2 + (b.Width() + 1) / 2, b.y0 / 2 + (b.Height() + 1) / 2};
}

// Copies the pixels of `what` from a plane laid over box `from` to one laid over box `to`, rows
// spread over the workers.
template <typename T, int C>
void CopyBox(const T* src, Box from, T* dst, Box to, Box what)
{
    if (what.Empty())
        return;
    CWorkerPool::Instance().ParallelFor(what.Height(), MinRows(what.Width() * C * static_cast<int>(sizeof(T))),
                                        [&](int r0, int r1) {
        for (int y = what.y0 + r0; y < what.y0 + r1; ++y)
            std::memcpy(dst + (static_cast<std::size_t>(y - to.y0) * to.Width() + (what.x0 - to.x0)) * C,
                        src + (static_cast<std::size_t>(y - from.y0) * from.Width() + (what.x0 - from.x0)) * C,
                        static_cast<std::size_t>(what.Width()) * C * sizeof(T));
    });
}

CORVALA_INLINE std::int16_t Saturate16(int v) { return static_cast<std::int16_t>(std::clamp(v, -32768, 32767)); }

// Rows of output per band of the banded REDUCE and of the last pass. Each thread takes runs of
// bands and works through them with its own scratch rows, so that no pass waits on the others
// band by band.
constexpr int kBandRows = 16;

// Shares of a blend reported: the backdrop's first REDUCE up to kReducedShare, the coarser levels
// up to kLastPassFrom, the last pass over the canvas the rest. On the coarser levels, each step is
// reported as it ends: the backdrop's coarser levels, the object's and the mask's pyramids, the
// band-pass levels, their blend, their collapse (on a large canvas each takes a good part of a
// second). The shares follow what each step takes on an object as large as its canvas.
constexpr double kReducedShare = 0.15;
constexpr double kBackdropLevelsShare = 0.25;
constexpr double kObjectMaskShare = 0.29;
constexpr double kObjectReducedShare = 0.33;
constexpr double kObjectLevelsShare = 0.43;
constexpr double kBandPassShare = 0.63;
constexpr double kLevelsBlendedShare = 0.67;
constexpr double kCollapsedShare = 0.72;
constexpr double kLastPassFrom = 0.74;
// Of a blend whose object is blurred (or warped in 3D) over the whole canvas first: that step's
// share, before the shares above, which then fill the rest.
constexpr double kFocusBlurShare = 0.4;
constexpr double kWarpShare = 0.1;

// The share at the end of level k of a step over the coarser levels first .. last, from `from` to
// `to`: each level has a quarter of the pixels of the one before it, and takes its part of the
// share by that. A step that goes down from `last` to `first` is `down`.
double LevelShare(double from, double to, int k, int first, int last, bool down = false)
{
    if (last < first)
        return to;
    const auto weight = [first](int a, int b) {
        double sum = 0.0;
        for (int i = a; i <= b; ++i)
            sum += std::ldexp(1.0, -2 * (i - first));
        return sum;
    };
    const double done = down ? weight(std::max(k, first), last) : weight(first, std::min(k, last));
    return from + (to - from) * done / weight(first, last);
}

// The reporter of the blends on this thread (see ReportBands), or null.
thread_local const std::function<void(double)>* t_reportBands = nullptr;

void ReportShare(double share)
{
    if (t_reportBands)
        (*t_reportBands)(share);
}

// ParallelFor over `count` rows; with a reporter on this thread, in runs of kReportRows rows with
// the share from + (to − from) × rows done reported after each run. Each row is computed the same
// way whichever run takes it.
void ParallelRows(int count, int minChunk, const std::function<void(int, int)>& fn, double from, double to)
{
    const std::function<void(double)>* report = t_reportBands;
    if (!report) {
        CWorkerPool::Instance().ParallelFor(count, minChunk, fn);
        return;
    }
    constexpr int kRun = CObjectCompositor::kReportRows;
    for (int r0 = 0; r0 < count; r0 += kRun) {
        const int r1 = std::min(count, r0 + kRun);
        CWorkerPool::Instance().ParallelFor(r1 - r0, minChunk, [&](int a, int b) { fn(r0 + a, r0 + b); });
        (*report)(from + (to - from) * r1 / count);
    }
}

// Bytes 0, 1, 2 of 4-byte pixels as 16-bit samples.
__attribute__((target_clones("avx2", "default"))) void SamplesFromBgra(const std::uint8_t* __restrict s,
                                                                       std::int16_t* __restrict d, std::size_t pixels)
{
    for (std::size_t x = 0; x < pixels; ++x) {
        d[3 * x] = s[4 * x];
        d[3 * x + 1] = s[4 * x + 1];
        d[3 * x + 2] = s[4 * x + 2];
    }
}

// A plane of 16-bit samples (3 a pixel) laid over a box of its level.
struct PlaneOnBox {
    std::int16_t* samples;
    Box box;
};

// The REDUCE of the 16-bit samples of 4-byte pixels (bytes 0, 1, 2), made in bands of rows so
// that no 16-bit copy of the whole picture exists. The pixels are those of a box whose REDUCE is
// laid over box `half` of the next level; only the part `what` of it is made, into `out` (and
// into `copy` when given), both laid over boxes holding `what`. Each band converts the input rows
// its output rows read and one more row above (so that it starts on an even row); the clamped
// taps at its cut edges touch only rows it does not keep. With `reportTo` above `reportFrom` the
// blend's reporter hears of its rows from the one share up to the other.
void ReduceBgra(const std::uint8_t* pixels, int width, int height, int stride, Box half, Box what, PlaneOnBox out,
                const PlaneOnBox* copy = nullptr, double reportFrom = 0.0, double reportTo = 0.0)
{
    if (what.Empty())
        return;
    const int outWidth = (width + 1) / 2;
    // A band reads at most 2 × kBandRows + 3 input rows and makes kBandRows + 2 output rows.
    const std::size_t inSamples = static_cast<std::size_t>(2 * kBandRows + 3) * width * 3;
    const std::size_t reducedSamples = static_cast<std::size_t>(kBandRows + 2) * outWidth * 3;
    CScratchSlots slots((inSamples + reducedSamples) * sizeof(std::int16_t));
    const int firstRow = what.y0 - half.y0, column = what.x0 - half.x0;
    const std::size_t rowBytes = static_cast<std::size_t>(what.Width()) * 3 * sizeof(std::int16_t);
    const auto place = [&](const PlaneOnBox& to, int y, const std::int16_t* row) {
        std::memcpy(to.samples + (static_cast<std::size_t>(y - to.box.y0) * to.box.Width() + (what.x0 - to.box.x0)) * 3,
                    row, rowBytes);
    };
    const auto rows = [&](int from, int to) {
        const CScratchSlots::Lease lease(slots);
        std::int16_t* in = reinterpret_cast<std::int16_t*>(lease.Get());
        std::int16_t* reduced = in + inSamples;
        for (int b0 = from; b0 < to; b0 += kBandRows) {
            const int y0 = firstRow + b0, y1 = firstRow + std::min(to, b0 + kBandRows);
            const int top = std::max(0, 2 * y0 - 2), end = std::min(height, 2 * y1 + 1);
            if (stride == width)
                SamplesFromBgra(pixels + static_cast<std::size_t>(top) * width * 4, in,
                                static_cast<std::size_t>(end - top) * width);
            else
                for (int r = top; r < end; ++r)
                    SamplesFromBgra(pixels + static_cast<std::size_t>(r) * stride * 4,
                                    in + static_cast<std::size_t>(r - top) * width * 3, static_cast<std::size_t>(width));
            pyramid::Reduce(in, width, end - top, reduced, 3);
            for (int y = y0; y < y1; ++y) {
                const std::int16_t* row =
                    reduced + (static_cast<std::size_t>(y - top / 2) * outWidth + static_cast<std::size_t>(column)) * 3;
                place(out, half.y0 + y, row);
                if (copy)
                    place(*copy, half.y0 + y, row);
            }
        }
    };
    if (reportTo > reportFrom)
        ParallelRows(what.Height(), kBandRows, rows, reportFrom, reportTo);
    else
        CWorkerPool::Instance().ParallelFor(what.Height(), kBandRows, rows);
}

// The window of a fine level that the EXPAND of a coarse plane laid over box `coarse` fills:
// twice the box, or up to the fine level's end where the box reaches the coarse level's end.
Box FineWindow(Box coarse, Box coarseLevel, Box fineLevel)
{
    return {2 * coarse.x0, 2 * coarse.y0, coarse.x1 == coarseLevel.x1 ? fineLevel.x1 : 2 * coarse.x1,
            coarse.y1 == coarseLevel.y1 ? fineLevel.y1 : 2 * coarse.y1};
}

// Stores the EXPAND of a coarse plane (cw × ch) onto rows y0 .. y1 − 1 of a fine window fw wide
// into `temp`; returns row y0. Only the coarse rows those rows read are expanded, from one more
// above an even row (whose dropped tap lands on a row not kept), and only the fine rows from
// there to y1 − 1 are made: at most y1 − y0 + 2 rows of temp.
const std::int16_t* ExpandRows(const std::int16_t* coarse, int cw, int ch, int fw, int y0, int y1, std::int16_t* temp)
{
    const int cy0 = y0 & 1 ? y0 / 2 : std::max(0, y0 / 2 - 1);
    const int cy1 = std::min(ch, (y1 - 1) / 2 + 2);
    const int fineTop = 2 * cy0;
    pyramid::Expand(coarse + static_cast<std::size_t>(cy0) * cw * 3, cw, cy1 - cy0, temp, fw, y1 - fineTop, 3, 3, 2);
    return temp + static_cast<std::size_t>(y0 - fineTop) * fw * 3;
}

// Level blend of the boxes: rows and columns of `footprint` on a whole-level plane `out`, with the
// object's samples and the mask laid over box `box`.
template <bool Ambient, bool Sharpen>
void BlendBoxRows(const std::int16_t* obj, const std::uint8_t* mask, Box box, std::int16_t* out, Box outBox,
                  Box footprint, const LevelParams& p)
{
    const bool avx2 = simd::Avx2();
    CWorkerPool::Instance().ParallelFor(footprint.Height(), MinRows(footprint.Width()), [&](int r0, int r1) {
        for (int y = footprint.y0 + r0; y < footprint.y0 + r1; ++y) {
            const std::size_t at =
                static_cast<std::size_t>(y - box.y0) * box.Width() + static_cast<std::size_t>(footprint.x0 - box.x0);
            const std::uint8_t* m = mask + at;
            const auto [x0, x1] = CoveredSpan(m, footprint.Width());
            if (x0 == x1)
                continue;
            const std::int16_t* o = obj + (at + x0) * 3;
            std::int16_t* d = out + (static_cast<std::size_t>(y - outBox.y0) * outBox.Width() +
                                     static_cast<std::size_t>(footprint.x0 + x0 - outBox.x0)) * 3;
            if (avx2)
                BlendSpanAvx2<Ambient, Sharpen>(o, d, m + x0, x1 - x0, p);
            else
                BlendSpanPlain<Ambient, Sharpen>(o, d, m + x0, x1 - x0, p);
        }
    });
}

void BlendBox(const std::int16_t* obj, const std::uint8_t* mask, Box box, std::int16_t* out, Box outBox,
              Box footprint, bool ambient, const LevelParams& p)
{
    if (ambient)
        BlendBoxRows<true, false>(obj, mask, box, out, outBox, footprint, p);
    else
        BlendBoxRows<false, false>(obj, mask, box, out, outBox, footprint, p);
}

// Subtracts (sign −1) or adds (+1) the EXPAND of a coarse plane laid over box `coarse` on the
// pixels `what` of a fine plane laid over box `fine`. The coarse box holds every pixel the EXPAND
// of `what` reads, or reaches the coarse level's edge there. The EXPAND is made band by band in
// each run's own scratch rows, so no plane of the whole EXPAND exists beside the two levels.
void ExpandOntoBox(const std::int16_t* coarsePlane, Box coarse, Box coarseLevel, std::int16_t* finePlane, Box fine,
                   Box what, Box fineLevel, int sign)
{
    if (what.Empty())
        return;
    const Box window = FineWindow(coarse, coarseLevel, fineLevel);
    const int fw = window.Width();
    CScratchSlots slots(static_cast<std::size_t>(kBandRows + 2) * fw * 3 * sizeof(std::int16_t));
    CWorkerPool::Instance().ParallelFor(what.Height(), kBandRows, [&](int r0, int r1) {
        const CScratchSlots::Lease lease(slots);
        std::int16_t* temp = lease.As<std::int16_t>();
        for (int b0 = r0; b0 < r1; b0 += kBandRows) {
            const int y0 = what.y0 + b0, y1 = what.y0 + std::min(r1, b0 + kBandRows);
            const std::int16_t* e =
                ExpandRows(coarsePlane, coarse.Width(), coarse.Height(), fw, y0 - window.y0, y1 - window.y0, temp);
            for (int y = y0; y < y1; ++y) {
                std::int16_t* d =
                    finePlane + (static_cast<std::size_t>(y - fine.y0) * fine.Width() + (what.x0 - fine.x0)) * 3;
                const std::int16_t* x = e + (static_cast<std::size_t>(y - y0) * fw + (what.x0 - window.x0)) * 3;
                for (int i = 0; i < what.Width() * 3; ++i)
                    d[i] = Saturate16(d[i] + sign * x[i]);
            }
        }
    });
}

// One blend span of a row, chosen by the level's switches.
void BlendSpan(const std::int16_t* obj, std::int16_t* out, const std::uint8_t* mask, int count, bool ambient,
               bool sharpen, const LevelParams& p)
{
    const bool avx2 = simd::Avx2();
    if (ambient && sharpen)
        avx2 ? BlendSpanAvx2<true, true>(obj, out, mask, count, p) : BlendSpanPlain<true, true>(obj, out, mask, count, p);
    else if (ambient)
        avx2 ? BlendSpanAvx2<true, false>(obj, out, mask, count, p) : BlendSpanPlain<true, false>(obj, out, mask, count, p);
    else if (sharpen)
        avx2 ? BlendSpanAvx2<false, true>(obj, out, mask, count, p) : BlendSpanPlain<false, true>(obj, out, mask, count, p);
    else
        avx2 ? BlendSpanAvx2<false, false>(obj, out, mask, count, p)
             : BlendSpanPlain<false, false>(obj, out, mask, count, p);
}

// ---- Preparation ------------------------------------------------------------------------------

// The work image on box `box` of the destination: the destination's colours with alpha 0, and
// the object's pixels (alpha reduced by the knock-out mask) where its rectangle covers the box.
void FillWork(std::uint8_t* work, Box box, const std::uint8_t* dst, int width, const std::uint8_t* image,
              int imageWidth, int imageHeight, std::int64_t x, std::int64_t y, const std::uint8_t* mask)
{
    const int c0 = static_cast<int>(std::clamp<std::int64_t>(x, box.x0, box.x1));
    const int c1 = static_cast<int>(std::clamp<std::int64_t>(x + imageWidth, box.x0, box.x1));
    const int r0 = static_cast<int>(std::clamp<std::int64_t>(y, box.y0, box.y1));
    const int r1 = static_cast<int>(std::clamp<std::int64_t>(y + imageHeight, box.y0, box.y1));
    const int boxWidth = box.Width();
    CWorkerPool::Instance().ParallelFor(box.Height(), MinRows(boxWidth), [&](int y0, int y1) {
        for (int r = box.y0 + y0; r < box.y0 + y1; ++r) {
            const std::size_t row = static_cast<std::size_t>(r) * width;
            const std::uint8_t* __restrict d = dst + (row + box.x0) * 4;
            std::uint8_t* __restrict w = work + static_cast<std::size_t>(r - box.y0) * boxWidth * 4;
            for (int c = 0; c < boxWidth; ++c) {
                w[4 * c] = d[4 * c];
                w[4 * c + 1] = d[4 * c + 1];
                w[4 * c + 2] = d[4 * c + 2];
                w[4 * c + 3] = 0;
            }
            if (!image || r < r0 || r >= r1 || c0 >= c1)
                continue;
            const std::uint8_t* s =
                image + (static_cast<std::size_t>(r - y) * imageWidth + static_cast<std::size_t>(c0 - x)) * 4;
            std::uint8_t* o = w + static_cast<std::size_t>(c0 - box.x0) * 4;
            std::memcpy(o, s, static_cast<std::size_t>(c1 - c0) * 4);
            if (mask) {
                const std::uint8_t* k = mask + row + c0;
                for (int c = 0; c < c1 - c0; ++c)
                    o[4 * c + 3] = KnockOut(o[4 * c + 3], k[c]);
            }
        }
    });
}

// The smallest box holding every pixel where the work image has alpha or another colour than
// the destination; empty when there is none.
Box ChangedBox(const std::uint8_t* work, const std::uint8_t* dst, int width, int height)
{
    std::vector<int> first(height, width), last(height, -1);
    CWorkerPool::Instance().ParallelFor(height, MinRows(width), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const std::uint8_t* w = work + static_cast<std::size_t>(y) * width * 4;
            const std::uint8_t* d = dst + static_cast<std::size_t>(y) * width * 4;
            auto changed = [&](int x) {
                const std::uint8_t* a = w + 4 * x;
                const std::uint8_t* b = d + 4 * x;
                return a[3] != 0 || a[0] != b[0] || a[1] != b[1] || a[2] != b[2];
            };
            int x = 0;
            while (x < width && !changed(x))
                ++x;
            if (x == width)
                continue;
            first[y] = x;
            int e = width - 1;
            while (!changed(e))
                --e;
            last[y] = e;
        }
    });
    Box box{width, height, 0, 0};
    for (int y = 0; y < height; ++y)
        if (last[y] >= 0) {
            box = {std::min(box.x0, first[y]), std::min(box.y0, y), std::max(box.x1, last[y] + 1), y + 1};
        }
    return box.Empty() ? Box{} : box;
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

// The stack blur's radius of the shadow path.
int ShadowRadius(double s, int focus)
{
    int t = 0;
    if (focus < 0)
        t = static_cast<int>(-focus * s * 0.2);
    if (focus > 0)
        t = static_cast<int>(focus * s * (-0.2));
    return static_cast<int>(s * 20.0 + t);
}

// The shadow on box `box` of the destination (work holds the work image on that box). Outside
// the object's alpha grown by the blur's radius the shadow changes nothing, so a box that holds
// that gives the bytes of the whole canvas: the stack blur reads zeros past its edges either way.
void DrawShadow(std::uint8_t* dst, int width, Box box, std::uint8_t* work, double s, int focus, double opacity,
                const CCompObject& object)
{
    const int bw = box.Width(), bh = box.Height();
    const int radius = ShadowRadius(s, focus);
    if (radius > 0) {
        const unsigned r = static_cast<unsigned>(radius);
        FilterAlpha(work, bw, bh, [&](std::uint8_t* plane) {
            CBlurFilter::StackBlur(plane, static_cast<unsigned>(bw), static_cast<unsigned>(bh), r, r);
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
        adjusted = AllocPixels(bw, bh);
        CopyBox<std::uint8_t, 4>(dst, {0, 0, width, box.y1}, adjusted.get(), box, box);
        object.ApplyColorAdjustments(adjusted.get(), nullptr, bw, bh);
    }
    const std::uint8_t* k = adjusted.get();
    const double* scale = shadowClone ? f : ff;
    CWorkerPool::Instance().ParallelFor(bh, MinRows(bw), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            std::uint8_t* d = dst + (static_cast<std::size_t>(box.y0 + y) * width + box.x0) * 4;
            const std::size_t at = static_cast<std::size_t>(y) * bw;
            for (int x = 0; x < bw; ++x, d += 4) {
                const std::size_t i = at + x;
                const int v = work[4 * i + 3];
                if (k) {
                    // The shadow clone tints what it darkens with its own colour adjustments.
                    for (int c = 0; c < 3; ++c)
                        d[c] = StoreByte(d[c] * ff[v] + k[4 * i + c] * a[v] * f[v]);
                } else {
                    for (int c = 0; c < 3; ++c)
                        d[c] = StoreByte(d[c] * scale[v]);
                }
            }
        }
    });
}

// ---- Normal path ------------------------------------------------------------------------------

// With reportTo above reportFrom, the blur moves the blend's reporter over that span as it goes:
// the colour blur most of it (the lens blur's one long pass all of its part), the alpha the rest.
void FocusBlur(std::uint8_t* work, int width, int height, double sigma, int blurMode, double reportFrom = 0.0,
               double reportTo = 0.0)
{
    const bool report = reportTo > reportFrom;
    const double colourTo = reportFrom + (reportTo - reportFrom) * 0.8;
    std::optional<CObjectCompositor::ReportPasses> passes;
    if (blurMode == 0) {
        if (report)
            passes.emplace(reportFrom, colourTo);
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
        // The lens blur reads a copy of the picture while it writes the picture.
        Block source = AllocPixels(width, height);
        if (report)
            passes.emplace(reportFrom, reportFrom + (colourTo - reportFrom) * 0.05);
        kit::CopyRows(source.get(), work, height, static_cast<std::size_t>(width) * 4, MinRows(width));
        passes.reset();
        if (report)
            passes.emplace(reportFrom + (colourTo - reportFrom) * 0.05, colourTo, 1.0);
        lens.Apply(source.get(), work, width, height);
    }
    passes.reset();
    if (report)
        passes.emplace(colourTo, reportTo);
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
// The smudge fix's weight per pre-blend channel sum: lum ("Hard Smudge Fix"), lum² ("Softer"),
// lum⁴ ("Soft"), 1 ("Hard Mask"), (1 − lum)⁴ ("Halo Fix"); and the mask share per alpha value.
SmudgeTables MakeSmudgeTables(SmudgeFix mode, std::vector<double>& w, std::vector<double>& oneMinusW, double (&m)[256],
                              double (&oneMinusM)[256])
{
    w.assign(766, 0.0);
    oneMinusW.assign(766, 0.0);
    for (int sum = 0; sum <= 765; ++sum) {
        const double lum = sum * (1.0 / 3.0) / 255.0;
        const double dark = 1.0 - lum;
        w[sum] = mode == SmudgeFix::HardSmudge     ? lum
                 : mode == SmudgeFix::SofterSmudge ? lum * lum
                 : mode == SmudgeFix::SoftSmudge   ? lum * lum * (lum * lum)
                 : mode == SmudgeFix::Halo         ? dark * dark * (dark * dark)
                                                   : 1.0;
        oneMinusW[sum] = 1.0 - w[sum];
    }
    for (int v = 0; v < 256; ++v) {
        m[v] = v / 255.0;
        oneMinusM[v] = 1.0 - m[v];
    }
    return {w.data(), oneMinusW.data(), m, oneMinusM};
}

// Writes the collapsed level 0 into the destination and pulls the blend's spill outside the
// object's mask back toward the pre-blend picture (still in the destination) by a weight of the
// pre-blend luminance (see MakeSmudgeTables). Alpha becomes 255.
void ApplySmudgeFix(std::uint8_t* dst, const std::int16_t* blendedBase, const std::uint8_t* alpha, int width,
                    int height, SmudgeFix mode)
{
    std::vector<double> w, oneMinusW;
    double m[256], oneMinusM[256];
    const SmudgeTables tables = MakeSmudgeTables(mode, w, oneMinusW, m, oneMinusM);
    const std::size_t total = static_cast<std::size_t>(width) * height;
    const bool avx2 = simd::Avx2();
    CWorkerPool::Instance().ParallelFor(height, MinRows(width), [&](int y0, int y1) {
        const std::size_t i0 = static_cast<std::size_t>(y0) * width, i1 = static_cast<std::size_t>(y1) * width;
        // The vector path reads four samples a pixel, so the plane's last pixel takes the plain one.
        const std::size_t vectorEnd = avx2 ? std::min(i1, total - 1) : i0;
        if (vectorEnd > i0)
            SmudgePixelsAvx2(dst, blendedBase, alpha, i0, vectorEnd, tables);
        SmudgePixelsPlain(dst, blendedBase, alpha, std::max(i0, vectorEnd), i1, tables);
    });
}

// The focus blur's sigma (0: none) and the sharpening factor of level 0 (1: none).
double FocusSigma(int focus, double s) { return focus < 0 ? std::min(-focus * s * 0.1, CObjectCompositor::kMaxBlurSigma) : 0.0; }

double FocusSharpen(int focus) { return focus > 0 ? focus * 0.01 + 1.0 : 1.0; }

// The blend with every pyramid over the whole canvas: the reference for BlendFootprint.
void BlendNormal(std::uint8_t* dst, int width, int height, Block work, int depth, double opacity, int ambient,
                 int focus, int blurMode, SmudgeFix smudgeFix, bool feather)
{
    const double b = ambient * 0.01;
    const double s = width * 0.001;
    const double sAmbient = s <= 1.0 ? s : s * 0.625;

    double sharpen = FocusSharpen(focus);
    if (const double sigma = FocusSigma(focus, s); sigma > 0.0)
        FocusBlur(work.get(), width, height, sigma, blurMode);

    CImagePyramid maskPyramid, outputPyramid, objectPyramid;
    maskPyramid.BuildAlphaPyramid(work.get(), width, height, depth);
    objectPyramid.BuildFromBgra(work.get(), width, height, depth);
    CGrayBuffer workAlpha;
    if (smudgeFix != SmudgeFix::Off)
        workAlpha.FromAlpha(work.get(), width, height);
    work.reset();
    // The output starts as the backdrop's bands; pixels outside the mask pyramid keep them, so the
    // backdrop pyramid itself serves as the output.
    outputPyramid.BuildFromBgra(dst, width, height, depth);

    const int n = std::min(outputPyramid.GetLevelCount(), maskPyramid.GetAlphaLevelCount());
    if (n == 1)
        sharpen = 1.0;
    const LevelSchedule schedule(opacity, b, sAmbient, n, sharpen);
    for (int k = 0; k < n; ++k) {
        bool ambientOn = false;
        const LevelParams p = schedule.At(k, ambientOn);
        const CSize size = outputPyramid.GetLevelSize(k);
        BlendLevel(objectPyramid.GetLevelSamples(k), outputPyramid.GetLevelSamples(k), maskPyramid.GetAlphaLevel(k),
                   size.cx, size.cy, ambientOn, k == 0 && sharpen != 1.0, p);
    }
    objectPyramid.FreePlaneLevels();
    maskPyramid.FreeAlphaLevels();
    outputPyramid.Collapse();

    if (smudgeFix == SmudgeFix::Off) {
        outputPyramid.CopyBaseToBgra(dst, width, height);
        return;
    }
    if (feather)
        CBlurFilter().GaussianBlur(workAlpha.GetBits(), width, height, s * 1.6);
    ApplySmudgeFix(dst, outputPyramid.GetLevelSamples(0), workAlpha.GetBits(), width, height, smudgeFix);
}

} // namespace

// The backdrop's levels 1 .. n − 1 and a copy of level 1, on their boxes.
struct CObjectCompositor::KeepCanvasPlanes::Planes {
    std::vector<std::unique_ptr<CPlaneBuffer>> levels;
    CPlaneBuffer base;

    // Plane k (level k, or the copy of level 1 for k = 0) at width × height, kept if it has that size.
    CPlaneBuffer& Fit(std::size_t k, int width, int height)
    {
        while (levels.size() <= k)
            levels.push_back(std::make_unique<CPlaneBuffer>());
        CPlaneBuffer& plane = k == 0 ? base : *levels[k];
        if ((!plane.IsValid() || plane.GetWidth() != width || plane.GetHeight() != height) &&
            !plane.Create(width, height))
            throw CMemoryException();
        return plane;
    }
};

namespace {

thread_local CObjectCompositor::KeepCanvasPlanes::Planes* t_keptPlanes = nullptr;
thread_local std::function<void()>* t_releaseImage = nullptr;

// The image has been copied into the work image: a caller that asked for it gets it released
// (once).
void ImageCopied()
{
    if (t_releaseImage && *t_releaseImage) {
        const std::function<void()> release = std::move(*t_releaseImage);
        *t_releaseImage = nullptr;
        release();
    }
}

// The blend with the object and mask pyramids on boxes around the footprint (see "Footprint
// pyramids"). work holds the work image's pixels on box GrowBox(footprint, canvas); the bytes
// written equal those of BlendNormal. The steps on the coarser levels and the feathering report
// run by run between their shares (CObjectCompositor::ReportPasses).
void BlendFootprint(std::uint8_t* dst, int width, int height, Block work, Box footprint, int depth, double opacity,
                    int ambient, double sharpen, SmudgeFix smudgeFix, bool feather)
{
    const double b = ambient * 0.01;
    const double s = width * 0.001;
    const double sAmbient = s <= 1.0 ? s : s * 0.625;

    // Level sizes as the pyramids make them.
    std::vector<Box> level{{0, 0, width, height}};
    while (static_cast<int>(level.size()) < depth) {
        const int w = (level.back().x1 + 1) / 2, h = (level.back().y1 + 1) / 2;
        if (w < 2 || h < 2)
            break;
        level.push_back({0, 0, w, h});
    }
    const int n = static_cast<int>(level.size());
    if (n == 1)
        sharpen = 1.0;
    std::vector<Box> foot(n), box(n);
    foot[0] = footprint;
    box[0] = GrowBox(footprint, level[0]);
    for (int k = 1; k < n; ++k) {
        foot[k] = ReducedFootprint(foot[k - 1], level[k]);
        box[k] = GrowBox(foot[k], level[k]);
    }

    // The mask's Gaussian levels on the boxes, up to the first that is 0 everywhere (so are all
    // coarser ones: the REDUCE of zeros is zero). The blend changes nothing on such levels; only
    // the band-pass values of the level above them read the first of them.
    std::vector<Block> mask(n);
    mask[0] = Block(resample::AllocBlock(box[0].Width(), box[0].Height(), 1));
    {
        const std::size_t boxWidth = static_cast<std::size_t>(box[0].Width());
        const std::uint8_t* w = work.get();
        std::uint8_t* m = mask[0].get();
        CWorkerPool::Instance().ParallelFor(box[0].Height(), MinRows(box[0].Width()), [&](int r0, int r1) {
            for (std::size_t i = r0 * boxWidth; i < r1 * boxWidth; ++i)
                m[i] = w[4 * i + 3];
        });
    }
    std::vector<Box> covered(n); // where each level's mask is above 0 (empty: nowhere)
    int masked = -1;             // the coarsest level with any mask
    for (int k = 0; k < n; ++k) {
        if (k > 0) {
            // Outside the footprint the mask is 0, so the box's REDUCE is exact wherever it lands.
            const Box half = HalfBox(box[k - 1]);
            Block reducedMask(resample::AllocBlock(half.Width(), half.Height(), 1));
            pyramid::Reduce(mask[k - 1].get(), box[k - 1].Width(), box[k - 1].Height(), reducedMask.get());
            mask[k] = Block(resample::AllocBlock(box[k].Width(), box[k].Height(), 1));
            std::memset(mask[k].get(), 0, static_cast<std::size_t>(box[k].Width()) * box[k].Height());
            CopyBox<std::uint8_t, 1>(reducedMask.get(), half, mask[k].get(), box[k], Intersect(half, box[k]));
        }
        covered[k] = NonZeroBox(mask[k].get(), box[k]);
        if (covered[k].Empty())
            break;
        masked = k;
    }
    // The work image's alpha is the mask's level 0 from here on.
    mask[0].reset();
    // The levels the blend works on: those with mask and the one below them.
    const int top = std::min(n - 1, masked + 1);

    // Where each level of the blend may differ from the backdrop's Gaussian level: where its mask
    // is above 0 and where the EXPAND of the coarser level's changes reaches. Level 0 changes only
    // there.
    std::vector<Box> changed(n);
    for (int k = top; k >= 0; --k) {
        Box c = covered[k];
        if (k < top && !changed[k + 1].Empty()) {
            const Box reach = FineReach(changed[k + 1], level[k]);
            c = c.Empty() ? reach : Union(c, reach);
        }
        changed[k] = c;
    }
    // The boxes of the backdrop's levels 1 .. top: what the object's box copies, what the EXPANDs
    // onto the changed part of the finer level read (of the last pass too), and what the REDUCE to
    // the next box reads; even origins. A top level without mask serves only the EXPANDs onto the
    // level above it: of the object's footprint there and of that level's changes.
    const bool bareTop = top >= 1 && top < n - 1;
    std::vector<Box> held(n);
    for (int k = top; k >= 1; --k) {
        Box need = bareTop && k == top ? CoarseReach(foot[k - 1], level[k]) : box[k];
        need = Union(need, CoarseReach(changed[k - 1], level[k]));
        if (k < top)
            need = Union(need, FineReach(held[k + 1], level[k]));
        held[k] = EvenOrigin(need);
    }

    // The backdrop's Gaussian levels 1 .. top on their boxes.
    CObjectCompositor::KeepCanvasPlanes::Planes ownPlanes;
    CObjectCompositor::KeepCanvasPlanes::Planes& planes = t_keptPlanes ? *t_keptPlanes : ownPlanes;
    std::vector<CPlaneBuffer*> back(n);
    // Level 1 serves again, as it is, in the last pass: its copy is written beside it.
    CPlaneBuffer* backBase = top >= 1 ? &planes.Fit(0, held[1].Width(), held[1].Height()) : nullptr;
    for (int k = 1; k <= top; ++k) {
        back[k] = &planes.Fit(k, held[k].Width(), held[k].Height());
        // The REDUCE of the finer box, of which this box is a part.
        const Box from = k == 1 ? FineReach(held[1], level[0]) : held[k - 1];
        const Box half = HalfBox(from);
        if (k == 1) {
            const PlaneOnBox copy{backBase->GetSamples(), held[1]};
            ReduceBgra(dst + (static_cast<std::size_t>(from.y0) * width + from.x0) * 4, from.Width(), from.Height(),
                       width, half, held[1], {back[1]->GetSamples(), held[1]}, &copy, 0.0, kReducedShare);
        } else {
            const CObjectCompositor::ReportPasses passes(LevelShare(kReducedShare, kBackdropLevelsShare, k - 1, 2, top),
                                                         LevelShare(kReducedShare, kBackdropLevelsShare, k, 2, top));
            CPlaneBuffer reduced;
            if (!reduced.Create(half.Width(), half.Height()))
                throw CMemoryException();
            pyramid::Reduce(back[k - 1]->GetSamples(), from.Width(), from.Height(), reduced.GetSamples(), 3);
            CopyBox<std::int16_t, 3>(reduced.GetSamples(), half, back[k]->GetSamples(), held[k], held[k]);
        }
        ReportShare(LevelShare(kReducedShare, kBackdropLevelsShare, k, 2, top));
    }
    ReportShare(kBackdropLevelsShare);
    ReportShare(kObjectMaskShare);

    // The object's Gaussian levels on the boxes. Level 0 of the object is the work image itself;
    // each box is the backdrop's level where the footprint does not reach (of a top level without
    // mask, only as far as its box of the backdrop holds: nothing reads the rest).
    auto obj = std::make_unique<CPlaneBuffer[]>(static_cast<std::size_t>(n));
    for (int k = 0; k + 1 <= top; ++k) {
        const Box half = HalfBox(box[k]);
        if (!obj[k + 1].Create(box[k + 1].Width(), box[k + 1].Height()))
            throw CMemoryException();
        const Box backdropPart = Intersect(box[k + 1], held[k + 1]);
        if (!(backdropPart == box[k + 1]))
            std::memset(obj[k + 1].GetSamples(), 0,
                        static_cast<std::size_t>(box[k + 1].Width()) * box[k + 1].Height() * 3 * sizeof(std::int16_t));
        CopyBox<std::int16_t, 3>(back[k + 1]->GetSamples(), held[k + 1], obj[k + 1].GetSamples(), box[k + 1],
                                 backdropPart);
        // The object's first REDUCE covers its whole footprint: on an object enlarged to the size
        // of a large canvas it takes as long as the backdrop's, so it reports its rows as well. It
        // writes the footprint's part straight into the level.
        if (k == 0) {
            ReduceBgra(work.get(), box[0].Width(), box[0].Height(), box[0].Width(), half, foot[1],
                       {obj[1].GetSamples(), box[1]}, nullptr, kObjectMaskShare, kObjectReducedShare);
        } else {
            const CObjectCompositor::ReportPasses passes(
                LevelShare(kObjectReducedShare, kObjectLevelsShare, k - 1, 1, top - 1),
                LevelShare(kObjectReducedShare, kObjectLevelsShare, k, 1, top - 1));
            CPlaneBuffer reduced;
            if (!reduced.Create(half.Width(), half.Height()))
                throw CMemoryException();
            pyramid::Reduce(obj[k].GetSamples(), box[k].Width(), box[k].Height(), reduced.GetSamples(), 3);
            CopyBox<std::int16_t, 3>(reduced.GetSamples(), half, obj[k + 1].GetSamples(), box[k + 1], foot[k + 1]);
        }
        ReportShare(LevelShare(kObjectReducedShare, kObjectLevelsShare, k, 1, top - 1));
    }

    // Level 1 of the object's Gaussian pyramid serves again in the last pass.
    CPlaneBuffer objBase;
    if (top >= 1) {
        objBase.CopyFrom(obj[1]);
        if (!objBase.IsValid())
            throw CMemoryException();
    }
    ReportShare(kObjectLevelsShare);

    // Band-pass levels 1 .. n − 2, finest first (the next level is still Gaussian when used).
    for (int k = 1; k < top; ++k) {
        {
            const CObjectCompositor::ReportPasses passes(LevelShare(kObjectLevelsShare, kBandPassShare, k - 1, 1, top - 1),
                                                         LevelShare(kObjectLevelsShare, kBandPassShare, k, 1, top - 1));
            ExpandOntoBox(back[k + 1]->GetSamples(), held[k + 1], level[k + 1], back[k]->GetSamples(), held[k],
                          changed[k], level[k], -1);
            ExpandOntoBox(obj[k + 1].GetSamples(), box[k + 1], level[k + 1], obj[k].GetSamples(), box[k], foot[k],
                          level[k], -1);
        }
        ReportShare(LevelShare(kObjectLevelsShare, kBandPassShare, k, 1, top - 1));
    }
    ReportShare(kBandPassShare);

    const LevelSchedule schedule(opacity, b, sAmbient, n, sharpen);
    for (int k = 1; k <= top; ++k) {
        bool ambientOn = false;
        const LevelParams p = schedule.At(k, ambientOn);
        {
            const CObjectCompositor::ReportPasses passes(LevelShare(kBandPassShare, kLevelsBlendedShare, k - 1, 1, top),
                                                         LevelShare(kBandPassShare, kLevelsBlendedShare, k, 1, top));
            BlendBox(obj[k].GetSamples(), mask[k].get(), box[k], back[k]->GetSamples(), held[k], foot[k], ambientOn,
                     p);
        }
        ReportShare(LevelShare(kBandPassShare, kLevelsBlendedShare, k, 1, top));
    }
    for (int k = 1; k < n; ++k) {
        obj[k].Free();
        mask[k].reset();
    }
    ReportShare(kLevelsBlendedShare);
    for (int k = top - 1; k >= 1; --k) {
        {
            const CObjectCompositor::ReportPasses passes(
                LevelShare(kLevelsBlendedShare, kCollapsedShare, k + 1, 1, top - 1, true),
                LevelShare(kLevelsBlendedShare, kCollapsedShare, k, 1, top - 1, true));
            ExpandOntoBox(back[k + 1]->GetSamples(), held[k + 1], level[k + 1], back[k]->GetSamples(), held[k],
                          changed[k], level[k], 1);
        }
        ReportShare(LevelShare(kLevelsBlendedShare, kCollapsedShare, k, 1, top - 1, true));
    }
    ReportShare(kCollapsedShare);

    // The smudge fix's mask share: the work alpha, feathered over the whole canvas if asked.
    CGrayBuffer feathered;
    if (smudgeFix != SmudgeFix::Off && feather) {
        const CObjectCompositor::ReportPasses passes(kCollapsedShare, kLastPassFrom);
        feathered.Create(width, height);
        std::memset(feathered.GetBits(), 0, static_cast<std::size_t>(width) * height);
        std::uint8_t* fb = feathered.GetBits();
        const Box bx = box[0];
        CWorkerPool::Instance().ParallelFor(bx.Height(), MinRows(bx.Width()), [&](int r0, int r1) {
            for (int y = bx.y0 + r0; y < bx.y0 + r1; ++y) {
                const std::uint8_t* a = work.get() + static_cast<std::size_t>(y - bx.y0) * bx.Width() * 4 + 3;
                std::uint8_t* d = fb + static_cast<std::size_t>(y) * width + bx.x0;
                for (int x = 0; x < bx.Width(); ++x)
                    d[x] = a[4 * static_cast<std::size_t>(x)];
            }
        });
        CBlurFilter().GaussianBlur(feathered.GetBits(), width, height, s * 1.6);
    }
    std::vector<double> w(766), oneMinusW(766);
    double m[256], oneMinusM[256];
    const SmudgeTables tables = MakeSmudgeTables(smudgeFix, w, oneMinusW, m, oneMinusM);

    // Level 0, band by band: on the rows and columns the blend changes, the backdrop's and the
    // object's band-pass values from their 8-bit pixels less the EXPAND of their Gaussian level 1,
    // the blend, then the collapse with the EXPAND of the blended level 1, into the destination.
    // Elsewhere the collapse gives the backdrop's own colours back: they stay, with alpha 255.
    bool ambientBase = false;
    const LevelParams p0 = schedule.At(0, ambientBase);
    const bool sharpenBase = sharpen != 1.0;
    const Box f = foot[0], b0 = box[0], r = changed[0];
    const Box window = top >= 1 ? FineWindow(box[1], level[1], level[0]) : Box{};
    const Box backWindow = top >= 1 ? FineWindow(held[1], level[1], level[0]) : Box{};
    const bool avx2 = simd::Avx2();
    // Each run's scratch: the three EXPANDs of a band, its output row (one spare sample: the vector
    // smudge reads four samples a pixel), the object's row and the mask's.
    const std::size_t expandBack = top >= 1 ? static_cast<std::size_t>(kBandRows + 2) * backWindow.Width() * 3 : 0;
    const std::size_t expandObj = top >= 1 ? static_cast<std::size_t>(kBandRows + 2) * window.Width() * 3 : 0;
    const std::size_t outSamples = static_cast<std::size_t>(width) * 3 + 1;
    const std::size_t objectSamples = static_cast<std::size_t>(f.Width()) * 3;
    CScratchSlots slots((2 * expandBack + expandObj + outSamples + objectSamples) * sizeof(std::int16_t) + width);
    ReportShare(kLastPassFrom);
    ParallelRows(height, kBandRows, [&](int from, int to) {
        const CScratchSlots::Lease lease(slots);
        std::int16_t* tempBack = reinterpret_cast<std::int16_t*>(lease.Get());
        std::int16_t* tempBlended = tempBack + expandBack;
        std::int16_t* tempObj = tempBlended + expandBack;
        std::int16_t* out = tempObj + expandObj;
        std::int16_t* object = out + outSamples;
        // The mask's level 0 on the row: the work image's alpha on box b0's columns, 0 elsewhere.
        std::uint8_t* alpha = reinterpret_cast<std::uint8_t*>(object + objectSamples);
        std::memset(alpha, 0, static_cast<std::size_t>(width));
        out[outSamples - 1] = 0;
        for (int y0 = from; y0 < to; y0 += kBandRows) {
            const int y1 = std::min(to, y0 + kBandRows);
            const int fy0 = std::max(y0, f.y0), fy1 = std::min(y1, f.y1);
            const int ry0 = std::max(y0, r.y0), ry1 = std::min(y1, r.y1);
            const std::int16_t *eBack = nullptr, *eBlended = nullptr, *eObj = nullptr;
            if (top >= 1 && ry0 < ry1) {
                eBack = ExpandRows(backBase->GetSamples(), held[1].Width(), held[1].Height(), backWindow.Width(),
                                   ry0 - backWindow.y0, ry1 - backWindow.y0, tempBack);
                eBlended = ExpandRows(back[1]->GetSamples(), held[1].Width(), held[1].Height(), backWindow.Width(),
                                      ry0 - backWindow.y0, ry1 - backWindow.y0, tempBlended);
                if (fy0 < fy1)
                    eObj = ExpandRows(objBase.GetSamples(), box[1].Width(), box[1].Height(), window.Width(),
                                      fy0 - window.y0, fy1 - window.y0, tempObj);
            }
            for (int y = y0; y < y1; ++y) {
                std::uint8_t* row = dst + static_cast<std::size_t>(y) * width * 4;
                const bool inChanged = y >= r.y0 && y < r.y1;
                if (!inChanged && smudgeFix == SmudgeFix::Off) {
                    for (int x = 0; x < width; ++x)
                        row[4 * x + 3] = 255;
                    continue;
                }
                if (y >= b0.y0 && y < b0.y1) {
                    const std::uint8_t* wa = work.get() + static_cast<std::size_t>(y - b0.y0) * b0.Width() * 4 + 3;
                    std::uint8_t* ma = alpha + b0.x0;
                    for (int x = 0; x < b0.Width(); ++x)
                        ma[x] = wa[4 * static_cast<std::size_t>(x)];
                } else {
                    std::memset(alpha + b0.x0, 0, static_cast<std::size_t>(b0.Width()));
                }
                // The band-pass values of the changed columns; the others collapse to their pixels.
                const int cx0 = inChanged ? r.x0 : 0, cx1 = inChanged ? r.x1 : 0;
                // The EXPANDs' rows hold the window's columns from backWindow.x0, for the changed
                // rows alone: a row outside them reads no EXPAND (and points at none).
                const std::size_t at =
                    eBack && inChanged ? static_cast<std::size_t>(y - ry0) * backWindow.Width() * 3 : 0;
                const std::int16_t* e = eBack && inChanged ? eBack + at : nullptr;
                const int bx = backWindow.x0;
                for (int x = cx0; x < cx1; ++x)
                    for (int c = 0; c < 3; ++c)
                        out[3 * x + c] = e ? Saturate16(row[4 * x + c] - e[3 * (x - bx) + c]) : row[4 * x + c];
                if (y >= f.y0 && y < f.y1) {
                    // Columns f.x0 .. f.x1 − 1 of the footprint, indexed from f.x0.
                    const std::size_t fat =
                        static_cast<std::size_t>(y - b0.y0) * b0.Width() + static_cast<std::size_t>(f.x0 - b0.x0);
                    const std::uint8_t* mr = alpha + f.x0;
                    const auto [x0, x1] = CoveredSpan(mr, f.Width());
                    if (x0 < x1) {
                        const std::uint8_t* wr = work.get() + fat * 4;
                        const std::int16_t* eo =
                            eObj ? eObj + (static_cast<std::size_t>(y - fy0) * window.Width() +
                                           static_cast<std::size_t>(f.x0 - window.x0)) * 3
                                 : nullptr;
                        std::int16_t* o = object;
                        for (int x = x0; x < x1; ++x)
                            for (int c = 0; c < 3; ++c)
                                o[3 * x + c] = eo ? Saturate16(wr[4 * x + c] - eo[3 * x + c]) : wr[4 * x + c];
                        BlendSpan(o + 3 * x0, out + 3 * (f.x0 + x0), mr + x0, x1 - x0, ambientBase,
                                  sharpenBase, p0);
                    }
                }
                if (eBlended && inChanged) {
                    const std::int16_t* eb = eBlended + at;
                    for (int i = 3 * cx0; i < 3 * cx1; ++i)
                        out[i] = Saturate16(out[i] + eb[i - 3 * bx]);
                }
                if (smudgeFix == SmudgeFix::Off) {
                    for (int x = 0; x < cx0; ++x)
                        row[4 * x + 3] = 255;
                    for (int x = cx0; x < cx1; ++x) {
                        for (int c = 0; c < 3; ++c)
                            row[4 * x + c] = ClampSample(out[3 * x + c]);
                        row[4 * x + 3] = 255;
                    }
                    for (int x = cx1; x < width; ++x)
                        row[4 * x + 3] = 255;
                    continue;
                }
                for (int x = 0; x < cx0; ++x)
                    for (int c = 0; c < 3; ++c)
                        out[3 * x + c] = row[4 * x + c];
                for (int x = cx1; x < width; ++x)
                    for (int c = 0; c < 3; ++c)
                        out[3 * x + c] = row[4 * x + c];
                const std::uint8_t* a = nullptr;
                if (feather) {
                    a = feathered.GetBits() + static_cast<std::size_t>(y) * width;
                } else {
                    a = alpha;
                }
                if (avx2)
                    SmudgePixelsAvx2(row, out, a, 0, width, tables);
                else
                    SmudgePixelsPlain(row, out, a, 0, width, tables);
            }
        }
    }, kLastPassFrom, 1.0);
}

} // namespace

CObjectCompositor::ReportBands::ReportBands(std::function<void(double)> done)
    : m_done(std::move(done)), m_previous(t_reportBands)
{
    t_reportBands = &m_done;
}

CObjectCompositor::ReportBands::~ReportBands() { t_reportBands = m_previous; }

CObjectCompositor::ReportPasses::ReportPasses(double from, double to, double firstPass)
{
    const std::function<void(double)>* report = t_reportBands;
    if (!report)
        return;
    m_runs = std::make_unique<CWorkerPool::ScopedRunReport>([this, report, from, to, firstPass](int done, int count) {
        const double left = std::pow(1.0 - firstPass, m_passes) * (1.0 - firstPass * done / count);
        if (done >= count)
            ++m_passes;
        (*report)(from + (to - from) * (1.0 - left));
    });
}

CObjectCompositor::ReportPasses::~ReportPasses() = default;

CObjectCompositor::KeepCanvasPlanes::KeepCanvasPlanes() : m_planes(std::make_unique<Planes>()), m_previous(t_keptPlanes)
{
    t_keptPlanes = m_planes.get();
}

CObjectCompositor::KeepCanvasPlanes::~KeepCanvasPlanes() { t_keptPlanes = m_previous; }

CObjectCompositor::ReleaseImageAfterCopy::ReleaseImageAfterCopy(std::function<void()> release)
    : m_release(std::move(release)), m_previous(t_releaseImage)
{
    t_releaseImage = &m_release;
}

CObjectCompositor::ReleaseImageAfterCopy::~ReleaseImageAfterCopy() { t_releaseImage = m_previous; }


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
    const auto smudgeFix = static_cast<SmudgeFix>(std::clamp(object->m_nSmudgeFix, 0, kMaxSmudgeFix));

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
    const double s = W * 0.001;
    const bool is3D = object->Has3DTransform() != 0;
    const Box canvas{0, 0, W, H};
    auto warp = [&](std::uint8_t* work) {
        const CCompObject::Corner* k = object->m_corners;
        CPerspectiveWarp warp;
        const std::int64_t top = ClampOffset(std::int64_t(H) - imageHeight - y - 1);
        warp.Warp(source, imageWidth, imageHeight, x, static_cast<int>(top), work, W, H, static_cast<float>(k[0].x),
                  static_cast<float>(k[0].y), static_cast<float>(k[1].x), static_cast<float>(k[1].y),
                  static_cast<float>(k[2].x), static_cast<float>(k[2].y), static_cast<float>(k[3].x),
                  static_cast<float>(k[3].y), object->m_dPerspEnlargeX, object->m_dPerspEnlargeY);
        if (mask)
            ApplyKnockOutToAlpha(work, mask, W, H);
    };
    const bool blur = !shadow && FocusSigma(focus, s) > 0.0;
    // The footprint is the object's rectangle on the canvas (a pixel of backdrop when it misses).
    Box footprint = Intersect(canvas, {static_cast<int>(std::clamp<std::int64_t>(x, 0, W)),
                                       static_cast<int>(std::clamp<std::int64_t>(y, 0, H)),
                                       static_cast<int>(std::clamp<std::int64_t>(std::int64_t(x) + imageWidth, 0, W)),
                                       static_cast<int>(std::clamp<std::int64_t>(std::int64_t(y) + imageHeight, 0, H))});
    if (!source || footprint.Empty())
        footprint = {0, 0, 1, 1};
    // The shadow's box: the footprint grown by the blur's reach and a pixel of zeros.
    auto shadowBox = [&](Box f) {
        const int grow = std::max(0, ShadowRadius(s, focus)) + 1;
        return Intersect(canvas, {f.x0 - grow, f.y0 - grow, f.x1 + grow, f.y1 + grow});
    };
    // The shadow's passes report nothing of their own: they move the bar as they go.
    std::optional<ReportPasses> shadowPasses;
    if (shadow)
        shadowPasses.emplace(0.0, 1.0);
    if (!g_rowBandsEnabled || is3D || blur) {
        // The warp and the focus blur move the bar over their share of the blend; the rest of the
        // blend's reports follow after it.
        const double pre = shadow ? 0.0 : blur ? kFocusBlurShare : is3D ? kWarpShare : 0.0;
        // Of the focus blur's share: the work image and its warp first, the blur, then the box it
        // changed.
        const double blurFrom = pre * 0.1, blurTo = pre * 0.9;
        std::optional<ReportPasses> prePasses;
        if (pre > 0.0)
            prePasses.emplace(0.0, blur ? blurFrom : pre);
        // The whole canvas's work image: the warp and the blurs draw over all of it.
        Block work = AllocPixels(W, H);
        FillWork(work.get(), canvas, destination, W, is3D ? nullptr : source, imageWidth, imageHeight, x, y, mask);
        if (is3D && source)
            warp(work.get());
        adjusted.reset();
        resizedMask.Free();
        if (!shadow)
            ImageCopied();
        if (!g_rowBandsEnabled) {
            if (shadow)
                DrawShadow(destination, W, canvas, work.get(), s, focus, o, *object);
            else
                BlendNormal(destination, W, H, std::move(work), depth, o, ambient, focus, blurMode, smudgeFix,
                            object->m_bFeatherFix != 0);
            return;
        }
        if (blur) {
            prePasses.reset();
            FocusBlur(work.get(), W, H, FocusSigma(focus, s), blurMode, blurFrom, blurTo);
            prePasses.emplace(blurTo, pre);
        }
        // The pyramids (or the shadow) need only the box around what the warp and the blur changed.
        Box changed = ChangedBox(work.get(), destination, W, H);
        if (changed.Empty())
            changed = {0, 0, 1, 1};
        const Box box = shadow ? shadowBox(changed) : GrowBox(changed, canvas);
        if (!(box == canvas)) {
            Block part = AllocPixels(box.Width(), box.Height());
            CopyBox<std::uint8_t, 4>(work.get(), canvas, part.get(), box, box);
            work = std::move(part);
        }
        prePasses.reset();
        std::optional<ReportBands> rest;
        if (pre > 0.0 && t_reportBands)
            rest.emplace([outer = t_reportBands, pre](double share) { (*outer)(pre + (1.0 - pre) * share); });
        if (shadow)
            DrawShadow(destination, W, box, work.get(), s, focus, o, *object);
        else
            BlendFootprint(destination, W, H, std::move(work), changed, depth, o, ambient, FocusSharpen(focus),
                           smudgeFix, object->m_bFeatherFix != 0);
        return;
    }

    const Box box = shadow ? shadowBox(footprint) : GrowBox(footprint, canvas);
    Block work = AllocPixels(box.Width(), box.Height());
    FillWork(work.get(), box, destination, W, source, imageWidth, imageHeight, x, y, mask);
    adjusted.reset();
    resizedMask.Free();
    if (!shadow)
        ImageCopied();
    if (shadow) {
        DrawShadow(destination, W, box, work.get(), s, focus, o, *object);
        return;
    }
    BlendFootprint(destination, W, H, std::move(work), footprint, depth, o, ambient, FocusSharpen(focus), smudgeFix,
                   object->m_bFeatherFix != 0);
}
