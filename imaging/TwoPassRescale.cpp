#include "imaging/TwoPassRescale.h"

#include "imaging/ResampleKernels.h"
#include "imaging/kit/WorkerPool.h"
#include "platform/base/MemoryException.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace resample {

std::uint8_t* AllocBlock(std::size_t width, std::size_t height, std::size_t bytesPerPixel)
{
    const std::size_t maxBytes = std::numeric_limits<std::size_t>::max() / 4;
    if (width && height && (width > maxBytes / height || width * height > maxBytes / bytesPerPixel))
        throw CMemoryException();
    const std::size_t bytes = width * height * bytesPerPixel;
    auto* p = static_cast<std::uint8_t*>(std::malloc(bytes ? bytes : 1));
    if (!p)
        throw CMemoryException();
    return p;
}

namespace {
struct FreeDeleter {
    void operator()(std::uint8_t* p) const { std::free(p); }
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

std::uint8_t* TwoPassRescale(const std::uint8_t* src, int width, int height, int newWidth, int newHeight,
                             int bytesPerPixel, bool roundColumns)
{
    const std::size_t rowIn = static_cast<std::size_t>(width) * bytesPerPixel;
    const std::size_t rowOut = static_cast<std::size_t>(newWidth) * bytesPerPixel;
    Block result(AllocBlock(newWidth, newHeight, bytesPerPixel));
    CWorkerPool& pool = CWorkerPool::Instance();

    // Horizontal pass. An unchanged width reproduces every row exactly.
    Block mid;
    const std::uint8_t* rows = src;
    if (newWidth != width) {
        mid.reset(AllocBlock(newWidth, height, bytesPerPixel));
        const auto taps = MakeTaps(newWidth, width);
        std::uint8_t* m = mid.get();
        pool.ParallelFor(height, 16, [&](int begin, int end) {
            for (int r = begin; r < end; ++r) {
                if (bytesPerPixel == 4)
                    RowPass4(src + r * rowIn, m + r * rowOut, *taps);
                else
                    RowPass1(src + r * rowIn, m + r * rowOut, *taps);
            }
        });
        rows = mid.get();
    }

    // Vertical pass. An unchanged height reproduces every column exactly.
    if (newHeight == height) {
        std::memcpy(result.get(), rows, rowOut * static_cast<std::size_t>(height));
    } else {
        const auto taps = MakeTaps(newHeight, height);
        std::uint8_t* out = result.get();
        pool.ParallelFor(newHeight, 4, [&](int begin, int end) {
            for (int j = begin; j < end; ++j) {
                const double* w = taps->weights.data() + taps->offset[j];
                std::uint8_t* d = out + j * rowOut;
                if (bytesPerPixel == 4)
                    ColumnRow4(rows, rowOut, taps->first[j], taps->count[j], w, d, newWidth, roundColumns);
                else
                    ColumnRow1(rows, rowOut, taps->first[j], taps->count[j], w, d, newWidth, roundColumns);
            }
        });
    }
    return result.release();
}

} // namespace resample
