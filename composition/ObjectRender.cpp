#include "composition/ObjectRender.h"

#include "composition/KitBridge.h"
#include "imaging/ContributionList.h"
#include "imaging/ResampleKernels.h"
#include "imaging/ScratchSlots.h"
#include "imaging/TwoPassRescale.h"
#include "imaging/kit/KitPicture.h"
#include "imaging/kit/Simd.h"
#include "imaging/kit/WorkerPool.h"
#include "platform/base/MemoryException.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace objrender {

namespace {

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
                                                         const resample::Taps& taps, const std::vector<float>& weights)
{
    const __m128i lowBytes = _mm_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    for (int i = 0; i < taps.Size(); ++i, dst += 4) {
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

// One row through PixelAccumulators.
void AccumulateRow(const std::uint8_t* src, std::uint8_t* dst, const resample::Taps& taps,
                   const std::vector<float>& weights)
{
    PixelAccumulator acc;
    for (int i = 0; i < taps.Size(); ++i, dst += 4) {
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

} // namespace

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

void Rescale(const std::uint8_t* src, int width, int height, int newWidth, int newHeight, Pass horizontal,
             Pass vertical, CDib32& out)
{
    if (static_cast<std::uint64_t>(newWidth) * static_cast<std::uint64_t>(newHeight) > kKitMaxPixels)
        throw CMemoryException();
    CWorkerPool& pool = CWorkerPool::Instance();

    // Horizontal pass into newWidth × height.
    CDib32 mid;
    const std::uint8_t* rows = src;
    if (newWidth != width) {
        mid.CreateForOverwrite(newWidth, height);
        const auto taps = MakeTaps(newWidth, width);
        const std::vector<float> weights = FloatWeights(*taps);
        std::uint8_t* m = mid.GetBits();
#if defined(__x86_64__)
        const bool sse41 = simd::Sse41();
#endif
        pool.ParallelFor(height, 16, [&](int begin, int end) {
            for (int r = begin; r < end; ++r) {
                const std::uint8_t* s = src + static_cast<std::size_t>(r) * width * 4;
                std::uint8_t* d = m + static_cast<std::size_t>(r) * newWidth * 4;
                if (horizontal == Pass::Accumulator) {
#if defined(__x86_64__)
                    if (sse41) {
                        AccumulateRowSse41(s, d, *taps, weights);
                        continue;
                    }
#endif
                    AccumulateRow(s, d, *taps, weights);
                }
                else
                    resample::RowPass4(s, d, *taps);
            }
        });
        rows = m;
    }

    // Vertical pass into newWidth × newHeight.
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
    pool.ParallelFor(newHeight, 8, [&](int begin, int end) {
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
    });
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
    int minX = width, minY = height, maxX = 0, maxY = 0;
    std::mutex lock;
    const std::uint8_t* bits = image.GetBits();
    CWorkerPool::Instance().ParallelFor(height, 32, [&](int begin, int end) {
        int x0 = width, y0 = height, x1 = 0, y1 = 0;
        for (int y = begin; y < end; ++y) {
            const std::uint8_t* p = bits + static_cast<std::size_t>(y) * width * 4 + 3;
            int first = -1, last = -1;
            for (int x = 0; x < width; ++x)
                if (p[static_cast<std::size_t>(x) * 4]) {
                    if (first < 0)
                        first = x;
                    last = x;
                }
            if (first < 0)
                continue;
            x0 = std::min(x0, first);
            x1 = std::max(x1, last);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
        const std::lock_guard<std::mutex> guard(lock);
        minX = std::min(minX, x0);
        minY = std::min(minY, y0);
        maxX = std::max(maxX, x1);
        maxY = std::max(maxY, y1);
    });
    if (minX == width && minY == height && maxX == 0 && maxY == 0) {
        image.Free();
        return false;
    }
    if (minX < maxX && minY < maxY) {
        // The span excludes the last column and row that hold alpha; stored files and renders
        // depend on this size.
        const int cropWidth = maxX - minX;
        const int cropHeight = maxY - minY;
        if (cropWidth != width || cropHeight != height) {
            CDib32 cropped;
            cropped.Create(cropWidth, cropHeight);
            for (int y = 0; y < cropHeight; ++y)
                std::memcpy(cropped.GetBits() + static_cast<std::size_t>(y) * cropWidth * 4,
                            bits + (static_cast<std::size_t>(minY + y) * width + minX) * 4,
                            static_cast<std::size_t>(cropWidth) * 4);
            image = std::move(cropped);
        }
    }
    return true;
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
