#include "composition/ObjectRender.h"

#include "composition/KitBridge.h"
#include "imaging/ContributionList.h"
#include "imaging/ResampleKernels.h"
#include "imaging/ScratchSlots.h"
#include "imaging/TwoPassRescale.h"
#include "imaging/kit/BufferPool.h"
#include "imaging/kit/KitPicture.h"
#include "imaging/kit/Simd.h"
#include "imaging/kit/WorkerPool.h"
#include "platform/base/MemoryException.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace objrender {

struct ReportRows::State {
    std::function<void(double)> done;
    double from = 0.0, to = 0.0, last = 0.0;

    void Report(double share)
    {
        if (share <= last)
            return;
        last = share;
        done(share);
    }
};

namespace {

thread_local ReportRows::State* t_report = nullptr;

// ParallelFor over `count` rows; with a reporter on this thread, in runs of kReportRows rows, the
// share of the current span from its `first` to its `last` fraction reported after each run.
void ParallelRows(int count, int minChunk, const std::function<void(int, int)>& fn, double first = 0.0,
                  double last = 1.0)
{
    ReportRows::State* report = t_report;
    if (!report) {
        CWorkerPool::Instance().ParallelFor(count, minChunk, fn);
        return;
    }
    const double span = report->to - report->from;
    for (int r0 = 0; r0 < count; r0 += kReportRows) {
        const int r1 = std::min(count, r0 + kReportRows);
        CWorkerPool::Instance().ParallelFor(r1 - r0, minChunk, [&](int a, int b) { fn(r0 + a, r0 + b); });
        report->Report(report->from + span * (first + (last - first) * r1 / count));
    }
}

std::unique_ptr<resample::Taps> MakeTaps(int outSize, int inSize)
{
    ContributionList* list = BuildTentContributions(static_cast<unsigned>(outSize), static_cast<unsigned>(inSize),
                                                    static_cast<double>(outSize) / inSize);
    auto taps = std::make_unique<resample::Taps>(*list);
    FreeContributions(list);
    return taps;
}

#if defined(__x86_64__)
// AccumulateRow with the four sums of a pixel in one vector: the same float products and sums in
// the same order, each truncated and its low byte stored.
__attribute__((target("sse4.1"))) void AccumulateRowSse41(const std::uint8_t* src, std::uint8_t* dst,
                                                         const resample::Taps& taps, const std::vector<float>& weights,
                                                         int begin, int end)
{
    const __m128i lowBytes = _mm_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    dst += static_cast<std::size_t>(begin) * 4;
    for (int i = begin; i < end; ++i, dst += 4) {
        const std::uint8_t* s = src + static_cast<std::size_t>(taps.first[i]) * 4;
        const float* w = weights.data() + taps.offset[i];
        __m128 sum = _mm_setzero_ps();
        for (int k = 0; k < taps.count[i]; ++k, s += 4) {
            std::int32_t pixel;
            std::memcpy(&pixel, s, 4);
            const __m128 value = _mm_cvtepi32_ps(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(pixel)));
            sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(w[k]), value));
        }
        const std::int32_t out = _mm_cvtsi128_si32(_mm_shuffle_epi8(_mm_cvttps_epi32(sum), lowBytes));
        std::memcpy(dst, &out, 4);
    }
}
#endif

// Output pixels begin .. end - 1 of one row through PixelAccumulators (dst is the row's start).
void AccumulateRow(const std::uint8_t* src, std::uint8_t* dst, const resample::Taps& taps,
                   const std::vector<float>& weights, int begin, int end)
{
    PixelAccumulator acc;
    dst += static_cast<std::size_t>(begin) * 4;
    for (int i = begin; i < end; ++i, dst += 4) {
        acc.Clear();
        const int first = taps.first[i];
        const float* w = weights.data() + taps.offset[i];
        for (int k = 0; k < taps.count[i]; ++k)
            acc.Add(w[k], src + static_cast<std::size_t>(first + k) * 4);
        acc.Store(dst);
    }
}

// One output row of the vertical pass through PixelAccumulators, laid out row by row: every
// sample still adds its taps in ascending order, so the sums equal the per-pixel form.
void AccumulateColumnsRow(const std::uint8_t* src, std::size_t stride, int first, int count, const float* w,
                          std::uint8_t* dst, int width, float* acc)
{
    const std::size_t n = static_cast<std::size_t>(width) * 4;
    std::fill(acc, acc + n, 0.0f);
    for (int k = 0; k < count; ++k) {
        const std::uint8_t* s = src + static_cast<std::size_t>(first + k) * stride;
        const float wk = w[k];
        for (std::size_t i = 0; i < n; ++i)
            acc[i] = acc[i] + wk * static_cast<float>(s[i]);
    }
    for (std::size_t i = 0; i < n; ++i)
        dst[i] = static_cast<std::uint8_t>(static_cast<int>(acc[i]));
}

std::vector<float> FloatWeights(const resample::Taps& taps)
{
    return std::vector<float>(taps.weights.begin(), taps.weights.end());
}

// Output pixels begin .. end - 1 of one row of the horizontal pass (dst is the row's start).
void HorizontalRow(const std::uint8_t* src, std::uint8_t* dst, const resample::Taps& taps,
                   const std::vector<float>& weights, Pass pass, int begin, int end)
{
    if (pass == Pass::Resampler) {
        resample::RowPass4(src, dst, taps, begin, end);
        return;
    }
#if defined(__x86_64__)
    static const bool sse41 = simd::Sse41();
    if (sse41) {
        AccumulateRowSse41(src, dst, taps, weights, begin, end);
        return;
    }
#endif
    AccumulateRow(src, dst, taps, weights, begin, end);
}

// The pixels that hold alpha: x from minX to maxX and y from minY to maxY; none while minX is
// still `width` (a box starts empty: minX = width, minY = height, maxX = maxY = 0).
struct AlphaBox {
    int minX, minY, maxX, maxY;

    AlphaBox(int width, int height) : minX(width), minY(height), maxX(0), maxY(0) {}
    // Row y, pixels begin .. end - 1 (the rest of the row holds no alpha).
    void AddRow(const std::uint8_t* row, int y, int begin, int end)
    {
        const std::uint8_t* p = row + 3;
        int first = -1, last = -1;
        for (int x = begin; x < end; ++x)
            if (p[static_cast<std::size_t>(x) * 4]) {
                if (first < 0)
                    first = x;
                last = x;
            }
        if (first < 0)
            return;
        minX = std::min(minX, first);
        maxX = std::max(maxX, last);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    void Add(const AlphaBox& other)
    {
        minX = std::min(minX, other.minX);
        minY = std::min(minY, other.minY);
        maxX = std::max(maxX, other.maxX);
        maxY = std::max(maxY, other.maxY);
    }
};

// CropToAlpha once the box of its alpha is known.
bool CropToBox(CDib32& image, const AlphaBox& box)
{
    const int width = image.GetWidth();
    const int height = image.GetHeight();
    if (box.minX == width && box.minY == height && box.maxX == 0 && box.maxY == 0) {
        image.Free();
        return false;
    }
    if (box.minX < box.maxX && box.minY < box.maxY) {
        // The span excludes the last column and row that hold alpha; stored files and renders
        // depend on this size.
        const int cropWidth = box.maxX - box.minX;
        const int cropHeight = box.maxY - box.minY;
        if (cropWidth != width || cropHeight != height) {
            // A big picture is cropped in its own block, so that no second copy of it exists; its
            // unused pages go back. A small one gets a block of its own size.
            if (static_cast<std::size_t>(width) * height * 4 >= CBufferPool::kMinPooled) {
                image.CropInPlace(box.minX, box.minY, cropWidth, cropHeight);
                return true;
            }
            CDib32 cropped;
            cropped.CreateForOverwrite(cropWidth, cropHeight);
            const std::uint8_t* bits = image.GetBits();
            std::uint8_t* out = cropped.GetBits();
            CWorkerPool::Instance().ParallelFor(cropHeight, 64, [&](int begin, int end) {
                for (int y = begin; y < end; ++y)
                    std::memcpy(out + static_cast<std::size_t>(y) * cropWidth * 4,
                                bits + (static_cast<std::size_t>(box.minY + y) * width + box.minX) * 4,
                                static_cast<std::size_t>(cropWidth) * 4);
            });
            image = std::move(cropped);
        }
    }
    return true;
}

// The taps of a pass whose first and end positions never fall from one output sample to the
// next: then the samples that read a span of the input are found by bisection.
bool Monotonic(const resample::Taps& taps)
{
    int first = 0, end = 0;
    for (int i = 0; i < taps.Size(); ++i) {
        if (taps.count[i] == 0)
            return false;
        if (taps.first[i] < first || taps.first[i] + taps.count[i] < end)
            return false;
        first = taps.first[i];
        end = taps.first[i] + taps.count[i];
    }
    return true;
}

// The output samples [begin, end) whose taps reach into input [from, to); every other sample
// reads only input outside it. All samples when the taps are not monotonic.
void ReachingSamples(const resample::Taps& taps, bool monotonic, int from, int to, int& begin, int& end)
{
    if (!monotonic) {
        begin = 0;
        end = taps.Size();
        return;
    }
    if (from >= to) {
        begin = end = 0;
        return;
    }
    // First sample whose taps end after `from`; first sample whose taps start at or after `to`.
    int lo = 0, hi = taps.Size();
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (taps.first[mid] + taps.count[mid] > from)
            hi = mid;
        else
            lo = mid + 1;
    }
    begin = lo;
    hi = taps.Size();
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (taps.first[mid] >= to)
            hi = mid;
        else
            lo = mid + 1;
    }
    end = lo;
}

} // namespace

ReportRows::ReportRows(std::function<void(double)> done) : m_state(std::make_unique<State>()), m_previous(t_report)
{
    m_state->done = std::move(done);
    t_report = m_state.get();
}

ReportRows::~ReportRows() { t_report = m_previous; }

namespace {
std::function<void(Step)>& StepHook()
{
    static std::function<void(Step)> hook;
    return hook;
}
} // namespace

void SetStepHookForTesting(std::function<void(Step)> hook) { StepHook() = std::move(hook); }

void BeginStep(Step step)
{
    if (const auto& hook = StepHook())
        hook(step);
}

void ReportSpan(double from, double to)
{
    if (!t_report)
        return;
    t_report->Report(t_report->to);
    t_report->from = std::max(from, t_report->last);
    t_report->to = std::max(to, t_report->from);
}

int ScaledLength(int length, double factor)
{
    const double v = std::trunc(length * factor);
    if (!(v >= 1.0))
        return 1;
    if (v > static_cast<double>(kKitMaxPixels))
        throw CMemoryException();
    return static_cast<int>(v);
}

void Rotate(const CDib32& input, double degrees, CDib32& out)
{
    int w2 = 0, h2 = 0;
    kitbridge::GetRotatedPixelSize(degrees, input.GetWidth(), input.GetHeight(), w2, h2);
    if (static_cast<std::uint64_t>(w2) * static_cast<std::uint64_t>(h2) > kKitMaxPixels)
        throw CMemoryException();
    // The turn writes every pixel, the uncovered corners as 0.
    out.CreateForOverwrite(w2, h2);
    kitbridge::RotateImage(input.GetBits(), input.GetWidth(), input.GetHeight(), out.GetBits(), w2, h2, degrees);
}

namespace {

// The vertical pass of the rescale: `rows` (newWidth × height, packed) into `out` (newWidth ×
// newHeight), reported over `first` .. 1 of the span.
void VerticalPass(const std::uint8_t* rows, int newWidth, int height, int newHeight, Pass vertical, CDib32& out,
                  double verticalFrom)
{
    out.CreateForOverwrite(newWidth, newHeight);
    const std::size_t rowBytes = static_cast<std::size_t>(newWidth) * 4;
    if (newHeight == height) {
        std::memcpy(out.GetBits(), rows, rowBytes * height);
        return;
    }
    const auto taps = MakeTaps(newHeight, height);
    const std::vector<float> weights = FloatWeights(*taps);
    std::uint8_t* d = out.GetBits();
    CScratchSlots slots(vertical == Pass::Accumulator ? rowBytes * sizeof(float) : 0);
    ParallelRows(newHeight, 8, [&](int begin, int end) {
        const CScratchSlots::Lease lease(slots);
        float* acc = lease.As<float>();
        for (int j = begin; j < end; ++j) {
            std::uint8_t* row = d + static_cast<std::size_t>(j) * rowBytes;
            if (vertical == Pass::Accumulator)
                AccumulateColumnsRow(rows, rowBytes, taps->first[j], taps->count[j],
                                     weights.data() + taps->offset[j], row, newWidth, acc);
            else
                resample::ColumnRow4(rows, rowBytes, taps->first[j], taps->count[j],
                                     taps->weights.data() + taps->offset[j], row, newWidth, false);
        }
    }, verticalFrom, 1.0);
}

} // namespace

void Rescale(const std::uint8_t* src, int width, int height, int newWidth, int newHeight, Pass horizontal,
             Pass vertical, CDib32& out)
{
    if (static_cast<std::uint64_t>(newWidth) * static_cast<std::uint64_t>(newHeight) > kKitMaxPixels)
        throw CMemoryException();
    // The horizontal pass's share of the span, by the pixels each pass writes.
    const double horizontalPixels = newWidth != width ? static_cast<double>(newWidth) * height : 0.0;
    const double verticalFrom = horizontalPixels / (horizontalPixels + static_cast<double>(newWidth) * newHeight);

    // Horizontal pass into newWidth × height.
    CDib32 mid;
    const std::uint8_t* rows = src;
    if (newWidth != width) {
        mid.CreateForOverwrite(newWidth, height);
        const auto taps = MakeTaps(newWidth, width);
        const std::vector<float> weights = FloatWeights(*taps);
        std::uint8_t* m = mid.GetBits();
        ParallelRows(height, 16, [&](int begin, int end) {
            for (int r = begin; r < end; ++r) {
                const std::uint8_t* s = src + static_cast<std::size_t>(r) * width * 4;
                std::uint8_t* d = m + static_cast<std::size_t>(r) * newWidth * 4;
                HorizontalRow(s, d, *taps, weights, horizontal, 0, newWidth);
            }
        }, 0.0, verticalFrom);
        rows = m;
    }

    VerticalPass(rows, newWidth, height, newHeight, vertical, out, verticalFrom);
}

KitBlock ResizeAlpha(const CDib32& image, int width, int height)
{
    const int w = image.GetWidth(), h = image.GetHeight();
    KitBlock plane(resample::AllocBlock(static_cast<std::size_t>(w), static_cast<std::size_t>(h), 1));
    const std::uint8_t* bits = image.GetBits();
    std::uint8_t* p = plane.get();
    const std::size_t n = static_cast<std::size_t>(w) * h;
    for (std::size_t i = 0; i < n; ++i)
        p[i] = bits[i * 4 + 3];
    if (w == width && h == height)
        return plane;
    // With a reporter on this thread, the span hears the rows made, run by run (an original of a
    // hundred million pixels takes its mask as many).
    std::function<void(int, int)> after;
    if (ReportRows::State* report = t_report)
        after = [report, from = report->from, span = report->to - report->from](int done, int total) {
            report->Report(from + span * done / total);
        };
    return KitBlock(resample::TwoPassRescale(p, w, h, width, height, 1, true, after));
}

namespace {

// One row of MergeOriginal from pixels of `step` bytes.
void MergeRow(const std::uint8_t* s, int step, const std::uint8_t* a, std::uint8_t* d, int begin, int end)
{
    s += static_cast<std::size_t>(begin) * step;
    d += static_cast<std::size_t>(begin) * 4;
    for (int x = begin; x < end; ++x, s += step, d += 4) {
        d[0] = s[2];
        d[1] = s[1];
        d[2] = s[0];
        d[3] = a[x];
    }
}

#if defined(__x86_64__)
// MergeRow of 3-byte pixels, sixteen at a time (48 source bytes) through byte shuffles; returns
// the pixels done.
__attribute__((target("sse4.1"))) int MergeRowSse41(const std::uint8_t* s, const std::uint8_t* a, std::uint8_t* d,
                                                    int width)
{
    const __m128i colours = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
    const __m128i alphas[4] = {_mm_setr_epi8(-1, -1, -1, 0, -1, -1, -1, 1, -1, -1, -1, 2, -1, -1, -1, 3),
                               _mm_setr_epi8(-1, -1, -1, 4, -1, -1, -1, 5, -1, -1, -1, 6, -1, -1, -1, 7),
                               _mm_setr_epi8(-1, -1, -1, 8, -1, -1, -1, 9, -1, -1, -1, 10, -1, -1, -1, 11),
                               _mm_setr_epi8(-1, -1, -1, 12, -1, -1, -1, 13, -1, -1, -1, 14, -1, -1, -1, 15)};
    int x = 0;
    for (; x + 16 <= width; x += 16, s += 48, a += 16, d += 64) {
        const __m128i s0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
        const __m128i s2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32));
        const __m128i al = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
        // Pixels 0-3, 4-7, 8-11 and 12-15 each at the start of a register.
        const __m128i groups[4] = {s0, _mm_alignr_epi8(s1, s0, 12), _mm_alignr_epi8(s2, s1, 8),
                                   _mm_srli_si128(s2, 4)};
        for (int g = 0; g < 4; ++g)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16 * g),
                             _mm_or_si128(_mm_shuffle_epi8(groups[g], colours), _mm_shuffle_epi8(al, alphas[g])));
    }
    return x;
}
#endif

// Whether a merge of `step`-byte pixels takes the SSE4.1 row.
bool MergeBySse41(int step)
{
#if defined(__x86_64__)
    return step == 3 && simd::Sse41();
#else
    (void)step;
    return false;
#endif
}

// One row of the original merged with its alpha into 4-byte pixels.
void MergeWholeRow(const std::uint8_t* s, int step, const std::uint8_t* a, std::uint8_t* d, int width, bool sse41)
{
    int done = 0;
#if defined(__x86_64__)
    if (sse41)
        done = MergeRowSse41(s, a, d, width);
#else
    (void)sse41;
#endif
    MergeRow(s, step, a, d, done, width);
}

} // namespace

void MergeOriginal(const std::uint8_t* pixels, int width, int height, int step, const std::uint8_t* alpha,
                   CDib32& image)
{
    image.CreateForOverwrite(width, height);
    std::uint8_t* bits = image.GetBits();
    const bool sse41 = MergeBySse41(step);
    ParallelRows(height, 32, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const std::uint8_t* s = pixels + static_cast<std::size_t>(y) * width * step;
            const std::size_t row = static_cast<std::size_t>(height - 1 - y) * width;
            const std::uint8_t* a = alpha + row;
            std::uint8_t* d = bits + row * 4;
            MergeWholeRow(s, step, a, d, width, sse41);
        }
    });
}

void MergeAndRescale(const std::uint8_t* pixels, int width, int height, int step, const std::uint8_t* alpha,
                     int newWidth, int newHeight, Pass horizontal, Pass vertical, CDib32& out)
{
    if (newWidth == width) {
        CDib32 full;
        MergeOriginal(pixels, width, height, step, alpha, full);
        Rescale(full.GetBits(), width, height, newWidth, newHeight, horizontal, vertical, out);
        return;
    }
    if (static_cast<std::uint64_t>(newWidth) * static_cast<std::uint64_t>(newHeight) > kKitMaxPixels)
        throw CMemoryException();
    // The merge and the horizontal pass, row by row, take the first share of the span by the pixels
    // they write (each merged row is made in a scratch row and goes at once into its rescaled row).
    const double merged = static_cast<double>(width) * height;
    const double horizontalPixels = static_cast<double>(newWidth) * height;
    const double verticalFrom = (merged + horizontalPixels) /
                                (merged + horizontalPixels + static_cast<double>(newWidth) * newHeight);
    CDib32 mid;
    mid.CreateForOverwrite(newWidth, height);
    const auto taps = MakeTaps(newWidth, width);
    const std::vector<float> weights = FloatWeights(*taps);
    std::uint8_t* m = mid.GetBits();
    const bool sse41 = MergeBySse41(step);
    CScratchSlots slots(static_cast<std::size_t>(width) * 4);
    ParallelRows(height, 16, [&](int begin, int end) {
        const CScratchSlots::Lease lease(slots);
        std::uint8_t* row = lease.Get();
        for (int r = begin; r < end; ++r) {
            // Memory row r (bottom-up) is the original's row height - 1 - r (top-down).
            const std::uint8_t* s = pixels + static_cast<std::size_t>(height - 1 - r) * width * step;
            const std::uint8_t* a = alpha + static_cast<std::size_t>(r) * width;
            MergeWholeRow(s, step, a, row, width, sse41);
            HorizontalRow(row, m + static_cast<std::size_t>(r) * newWidth * 4, *taps, weights, horizontal, 0, newWidth);
        }
    }, 0.0, verticalFrom);
    if (newHeight == height) {
        out = std::move(mid);
        return;
    }
    VerticalPass(m, newWidth, height, newHeight, vertical, out, verticalFrom);
}

bool TurnRescaleAndCrop(const CDib32& input, double degrees, double sx, double sy, Pass horizontal, Pass vertical,
                        CDib32& out)
{
    const int width = input.GetWidth(), height = input.GetHeight();
    int w2 = 0, h2 = 0;
    kitbridge::GetRotatedPixelSize(degrees, width, height, w2, h2);
    if (static_cast<std::uint64_t>(w2) * static_cast<std::uint64_t>(h2) > kKitMaxPixels)
        throw CMemoryException();
    const int nw = ScaledLength(w2, sx), nh = ScaledLength(h2, sy);
    if (nw == w2 && nh == h2) {
        Rotate(input, degrees, out);
        return CropToAlpha(out);
    }
    if (static_cast<std::uint64_t>(nw) * static_cast<std::uint64_t>(nh) > kKitMaxPixels)
        throw CMemoryException();

    std::unique_ptr<resample::Taps> rowTaps, colTaps;
    std::vector<float> rowWeights, colWeights;
    if (nw != w2) {
        rowTaps = MakeTaps(nw, w2);
        rowWeights = FloatWeights(*rowTaps);
    }
    if (nh != h2) {
        colTaps = MakeTaps(nh, h2);
        colWeights = FloatWeights(*colTaps);
    }
    const bool rowMonotonic = rowTaps && Monotonic(*rowTaps);
    const std::size_t rowOut = static_cast<std::size_t>(nw) * 4;

    // Output rows are made in bands of kBand. A band turns the rows it reads one at a time and
    // rescales each at once into the thread's band buffer, so the turned picture never exists
    // whole; rows the next band of the same run reads again are kept. Outside a row's span of
    // turned pixels every byte is 0, and so is every sum that reads nothing else: those samples
    // are set to 0 without being summed.
    constexpr int kBand = 16;
    // The turned rows that output rows j0 .. j1 - 1 read (none: an empty range at 0).
    auto bandRows = [&](int j0, int j1) -> std::pair<int, int> {
        return colTaps ? colTaps->Reads(j0, j1) : std::pair<int, int>{j0, j1};
    };
    int most = 1;
    if (colTaps)
        for (int j0 = 0; j0 < nh; ++j0) {
            const auto [lo, hi] = bandRows(j0, std::min(nh, j0 + kBand));
            most = std::max(most, hi - lo);
        }
    const auto rounded = [](std::size_t bytes) { return (bytes + 63) / 64 * 64; };
    const std::size_t turnedPart = rowTaps ? rounded(static_cast<std::size_t>(w2) * 4) : 0;
    const std::size_t bandPart = colTaps ? rounded(static_cast<std::size_t>(most) * rowOut) : 0;
    const std::size_t spanPart = rounded(static_cast<std::size_t>(most) * 2 * sizeof(int));
    const std::size_t accPart = colTaps && vertical == Pass::Accumulator ? rowOut * sizeof(float) : 0;
    const std::size_t slotBytes = turnedPart + bandPart + spanPart + accPart;
    // A band of a steep shrink reads many turned rows: when the threads' bands would together
    // take more than the turned picture, the steps run one after the other on whole pictures.
    const auto threads = static_cast<std::uint64_t>(std::max(1, CWorkerPool::Instance().GetThreadCountHere()));
    if (static_cast<std::uint64_t>(slotBytes) * threads >
        static_cast<std::uint64_t>(w2) * static_cast<std::uint64_t>(h2) * 4) {
        Rotate(input, degrees, out);
        RescaleInPlace(out, sx, sy, horizontal, vertical);
        return CropToAlpha(out);
    }
    CScratchSlots slots(slotBytes);

    const std::uint8_t* src = input.GetBits();
    // Turned row r rescaled to the new width into dst; span[0], span[1] bound its nonzero pixels.
    auto makeRow = [&](int r, std::uint8_t* turned, std::uint8_t* dst, int* span) {
        if (!rowTaps) {
            kitbridge::RotateImageRows(src, width, height, w2, h2, degrees, r, 1, dst, span);
            return;
        }
        int turnedSpan[2];
        kitbridge::RotateImageRows(src, width, height, w2, h2, degrees, r, 1, turned, turnedSpan);
        int begin = 0, end = 0;
        ReachingSamples(*rowTaps, rowMonotonic, turnedSpan[0], turnedSpan[1], begin, end);
        std::memset(dst, 0, static_cast<std::size_t>(begin) * 4);
        HorizontalRow(turned, dst, *rowTaps, rowWeights, horizontal, begin, end);
        std::memset(dst + static_cast<std::size_t>(end) * 4, 0, static_cast<std::size_t>(nw - end) * 4);
        span[0] = begin;
        span[1] = end;
    };

    out.CreateForOverwrite(nw, nh);
    std::uint8_t* bits = out.GetBits();
    AlphaBox box(nw, nh);
    std::mutex lock;
    ParallelRows(nh, kBand, [&](int begin, int end) {
        const CScratchSlots::Lease lease(slots);
        std::uint8_t* turned = lease.Get();
        std::uint8_t* band = turned + turnedPart;
        int* spans = reinterpret_cast<int*>(band + bandPart);
        float* acc = reinterpret_cast<float*>(band + bandPart + spanPart);
        AlphaBox part(nw, nh);
        if (!colTaps) {
            for (int j = begin; j < end; ++j) {
                std::uint8_t* row = bits + static_cast<std::size_t>(j) * rowOut;
                makeRow(j, turned, row, spans);
                part.AddRow(row, j, spans[0], spans[1]);
            }
        } else {
            int haveLo = 0, haveHi = 0;
            for (int j0 = begin; j0 < end; j0 += kBand) {
                const int j1 = std::min(end, j0 + kBand);
                const auto [lo, hi] = bandRows(j0, j1);
                int from = lo;
                if (lo >= haveLo && lo < haveHi) {
                    const int kept = std::min(haveHi, hi) - lo;
                    std::memmove(band, band + static_cast<std::size_t>(lo - haveLo) * rowOut,
                                 static_cast<std::size_t>(kept) * rowOut);
                    std::memmove(spans, spans + 2 * (lo - haveLo), static_cast<std::size_t>(kept) * 2 * sizeof(int));
                    from = lo + kept;
                }
                for (int r = from; r < hi; ++r)
                    makeRow(r, turned, band + static_cast<std::size_t>(r - lo) * rowOut, spans + 2 * (r - lo));
                haveLo = lo;
                haveHi = hi;
                for (int j = j0; j < j1; ++j) {
                    std::uint8_t* row = bits + static_cast<std::size_t>(j) * rowOut;
                    const int first = colTaps->first[j] - lo, count = colTaps->count[j];
                    int x0 = nw, x1 = 0;
                    for (int k = 0; k < count; ++k) {
                        const int* span = spans + 2 * (first + k);
                        if (span[0] < span[1]) {
                            x0 = std::min(x0, span[0]);
                            x1 = std::max(x1, span[1]);
                        }
                    }
                    if (x1 <= x0) {
                        std::memset(row, 0, rowOut);
                        continue;
                    }
                    std::memset(row, 0, static_cast<std::size_t>(x0) * 4);
                    std::memset(row + static_cast<std::size_t>(x1) * 4, 0, static_cast<std::size_t>(nw - x1) * 4);
                    const std::uint8_t* rows = band + static_cast<std::size_t>(x0) * 4;
                    std::uint8_t* d = row + static_cast<std::size_t>(x0) * 4;
                    if (vertical == Pass::Accumulator)
                        AccumulateColumnsRow(rows, rowOut, first, count, colWeights.data() + colTaps->offset[j], d,
                                             x1 - x0, acc);
                    else
                        resample::ColumnRow4(rows, rowOut, first, count, colTaps->weights.data() + colTaps->offset[j],
                                             d, x1 - x0, false);
                    part.AddRow(row, j, x0, x1);
                }
            }
        }
        const std::lock_guard<std::mutex> guard(lock);
        box.Add(part);
    });
    return CropToBox(out, box);
}

void RescaleInPlace(CDib32& image, double sx, double sy, Pass horizontal, Pass vertical)
{
    const int w = ScaledLength(image.GetWidth(), sx);
    const int h = ScaledLength(image.GetHeight(), sy);
    if (w == image.GetWidth() && h == image.GetHeight())
        return;
    CDib32 scaled;
    Rescale(image.GetBits(), image.GetWidth(), image.GetHeight(), w, h, horizontal, vertical, scaled);
    image = std::move(scaled);
}

bool CropToAlpha(CDib32& image)
{
    const int width = image.GetWidth();
    const int height = image.GetHeight();
    if (!image.IsValid())
        return false;
    AlphaBox box(width, height);
    std::mutex lock;
    const std::uint8_t* bits = image.GetBits();
    ParallelRows(height, 32, [&](int begin, int end) {
        AlphaBox part(width, height);
        for (int y = begin; y < end; ++y)
            part.AddRow(bits + static_cast<std::size_t>(y) * width * 4, y, 0, width);
        const std::lock_guard<std::mutex> guard(lock);
        box.Add(part);
    });
    return CropToBox(image, box);
}

void Flip(CDib32& image, int horizontal, int vertical)
{
    if (!image.IsValid())
        return;
    const int width = image.GetWidth();
    const int height = image.GetHeight();
    std::uint8_t* bits = image.GetBits();
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    if (horizontal) {
        auto* px = reinterpret_cast<std::uint32_t*>(bits);
        CWorkerPool::Instance().ParallelFor(height, 64, [&](int begin, int end) {
            for (int y = begin; y < end; ++y)
                std::reverse(px + static_cast<std::size_t>(y) * width, px + static_cast<std::size_t>(y + 1) * width);
        });
    }
    if (vertical) {
        std::vector<std::uint8_t> tmp(rowBytes);
        for (int y = 0; y < height / 2; ++y) {
            std::uint8_t* a = bits + static_cast<std::size_t>(y) * rowBytes;
            std::uint8_t* b = bits + static_cast<std::size_t>(height - 1 - y) * rowBytes;
            std::memcpy(tmp.data(), a, rowBytes);
            std::memcpy(a, b, rowBytes);
            std::memcpy(b, tmp.data(), rowBytes);
        }
    }
}

} // namespace objrender
