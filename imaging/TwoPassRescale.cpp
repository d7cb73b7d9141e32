#include "imaging/TwoPassRescale.h"

#include "imaging/ResampleKernels.h"
#include "imaging/ScratchSlots.h"
#include "imaging/kit/BufferPool.h"
#include "imaging/kit/WorkerPool.h"
#include "platform/base/MemoryException.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace resample {

std::uint8_t* AllocBlock(std::size_t width, std::size_t height, std::size_t bytesPerPixel)
{
    const std::size_t maxBytes = std::numeric_limits<std::size_t>::max() / 4;
    if (width && height && (width > maxBytes / height || width * height > maxBytes / bytesPerPixel))
        throw CMemoryException();
    const std::size_t bytes = width * height * bytesPerPixel;
    // Large blocks come from the buffer pool: already mapped when reused, huge pages when fresh.
    std::uint8_t* p = CBufferPool::Instance().Allocate(bytes);
    if (!p)
        throw CMemoryException();
    return p;
}

namespace {
struct FreeDeleter {
    void operator()(std::uint8_t* p) const { CBufferPool::Instance().Release(p); }
};
using Block = std::unique_ptr<std::uint8_t, FreeDeleter>;

std::unique_ptr<Taps> MakeTaps(int outSize, int inSize)
{
    ContributionList* list =
        BuildTentContributions(static_cast<unsigned>(outSize), static_cast<unsigned>(inSize),
                               static_cast<double>(outSize) / inSize);
    auto taps = std::make_unique<Taps>(*list);
    FreeContributions(list);
    return taps;
}
} // namespace

std::uint64_t TwoPassRescaleWorkingBytes(int width, int height, int newWidth, int newHeight, int bytesPerPixel)
{
    if (width <= 0 || height <= 0 || newWidth <= 0 || newHeight <= 0 || bytesPerPixel <= 0)
        return 0;
    // BuildTentContributions: an entry and a window of weights per output sample; Taps keeps the
    // weights again (a vector that may hold twice what it uses) with three ints per sample.
    auto window = [](std::uint64_t in, std::uint64_t out) { return out < in ? 2 * ((in + out - 1) / out) + 1 : 3; };
    auto table = [&](std::uint64_t in, std::uint64_t out) {
        const std::uint64_t w = window(in, out);
        return out * (sizeof(Contribution) + w * sizeof(double)) + out * (3 * sizeof(int) + 2 * w * sizeof(double));
    };
    const auto w = static_cast<std::uint64_t>(width), h = static_cast<std::uint64_t>(height);
    const auto nw = static_cast<std::uint64_t>(newWidth), nh = static_cast<std::uint64_t>(newHeight);
    std::uint64_t bytes = (nw != w ? table(w, nw) : 0) + (nh != h ? table(h, nh) : 0);
    if (nw != w && nh != h) {
        // Each thread's band: the source rows of 32 output rows, resampled to the new width.
        const auto threads = static_cast<std::uint64_t>(std::max(1, CWorkerPool::Instance().GetThreadCount()));
        const std::uint64_t rows = std::min<std::uint64_t>(h, 32 * ((h + nh - 1) / nh) + window(h, nh));
        bytes += threads * rows * nw * static_cast<std::uint64_t>(bytesPerPixel);
    }
    return bytes;
}

std::uint8_t* TwoPassRescale(const std::uint8_t* src, int width, int height, int newWidth, int newHeight,
                             int bytesPerPixel, bool roundColumns, const std::function<void(int, int)>& after)
{
    const std::size_t rowIn = static_cast<std::size_t>(width) * bytesPerPixel;
    const std::size_t rowOut = static_cast<std::size_t>(newWidth) * bytesPerPixel;
    Block result(AllocBlock(newWidth, newHeight, bytesPerPixel));
    std::uint8_t* out = result.get();
    // The output rows spread over the workers, in runs with `after` heard between them.
    struct Rows {
        const std::function<void(int, int)>& after;
        void ParallelFor(int count, int chunk, const std::function<void(int, int)>& fn) const
        {
            if (!after) {
                CWorkerPool::Instance().ParallelFor(count, chunk, fn);
                return;
            }
            for (int r0 = 0; r0 < count; r0 += kRunRows) {
                const int r1 = std::min(count, r0 + kRunRows);
                CWorkerPool::Instance().ParallelFor(r1 - r0, chunk, [&](int a, int b) { fn(r0 + a, r0 + b); });
                after(r1, count);
            }
        }
    } pool{after};

    auto rowPass = [bytesPerPixel](const std::uint8_t* s, std::uint8_t* d, const Taps& taps) {
        if (bytesPerPixel == 4)
            RowPass4(s, d, taps);
        else
            RowPass1(s, d, taps);
    };
    auto columnRow = [&](const std::uint8_t* rows, const Taps& taps, int j, int firstRow) {
        const double* w = taps.weights.data() + taps.offset[j];
        std::uint8_t* d = out + j * rowOut;
        if (bytesPerPixel == 4)
            ColumnRow4(rows, rowOut, taps.first[j] - firstRow, taps.count[j], w, d, newWidth, roundColumns);
        else
            ColumnRow1(rows, rowOut, taps.first[j] - firstRow, taps.count[j], w, d, newWidth, roundColumns);
    };

    // An unchanged side is reproduced exactly by its pass, so that pass is skipped.
    if (newHeight == height) {
        const auto taps = MakeTaps(newWidth, width);
        pool.ParallelFor(height, 16, [&](int begin, int end) {
            for (int r = begin; r < end; ++r)
                rowPass(src + r * rowIn, out + r * rowOut, *taps);
        });
        return result.release();
    }
    const auto colTaps = MakeTaps(newHeight, height);
    if (newWidth == width) {
        pool.ParallelFor(newHeight, 4, [&](int begin, int end) {
            for (int j = begin; j < end; ++j)
                columnRow(src, *colTaps, j, 0);
        });
        return result.release();
    }

    // Both sides change: output rows are made in bands. Each band resamples just the source rows
    // it needs into a small per-thread buffer, which stays in cache and is reused, instead of
    // writing a whole intermediate picture. Rows shared by neighbouring bands are resampled twice,
    // with identical results.
    const auto rowTaps = MakeTaps(newWidth, width);
    constexpr int kBand = 32;
    // The source rows that output rows j0 .. j1 - 1 read (none: an empty range at 0).
    auto bandRows = [&](int j0, int j1) { return colTaps->Reads(j0, j1); };
    // A band starts wherever a run of rows does, so each slot holds the most rows any kBand
    // output rows in a row read.
    int most = 0;
    for (int j0 = 0; j0 < newHeight; ++j0) {
        const auto [lo, hi] = bandRows(j0, std::min(newHeight, j0 + kBand));
        most = std::max(most, hi - lo);
    }
    CScratchSlots slots(static_cast<std::size_t>(most) * rowOut);
    pool.ParallelFor(newHeight, kBand, [&](int begin, int end) {
        const CScratchSlots::Lease lease(slots);
        std::uint8_t* buffer = lease.Get();
        for (int j0 = begin; j0 < end; j0 += kBand) {
            const int j1 = std::min(end, j0 + kBand);
            const auto [lo, hi] = bandRows(j0, j1);
            for (int r = lo; r < hi; ++r)
                rowPass(src + r * rowIn, buffer + (r - lo) * rowOut, *rowTaps);
            for (int j = j0; j < j1; ++j)
                columnRow(buffer, *colTaps, j, lo);
        }
    });
    return result.release();
}

} // namespace resample
