#pragma once

#include "imaging/ContributionList.h"
#include "imaging/kit/BufferPool.h"

#include <cstdint>
#include <cstdlib>
#include <functional>

// The two-pass rescale without progress reports: rows split across the worker pool, the
// vertical pass done row by row over the columns. Gives the same bytes as the plain passes.
namespace resample {

// bytesPerPixel is 1 or 4; roundColumns selects trunc(sum + 0.5) in the vertical pass.
// Returns a new block (std::free) of newWidth × newHeight pixels. With `after`, the rows are made
// in runs of kRunRows output rows and after(rows done, rows) is called on the calling thread
// after each (it may throw to stop the rescale); the bytes are the same.
constexpr int kRunRows = 256;
std::uint8_t* TwoPassRescale(const std::uint8_t* src, int width, int height, int newWidth, int newHeight,
                             int bytesPerPixel, bool roundColumns,
                             const std::function<void(int, int)>& after = {});

// The memory TwoPassRescale takes beside its source and result: the tent tables of both axes
// (each about 16 bytes per source sample when shrinking, held twice while they are compacted)
// and the workers' band buffers.
std::uint64_t TwoPassRescaleWorkingBytes(int width, int height, int newWidth, int newHeight, int bytesPerPixel);

// malloc that raises CMemoryException on failure (and for sizes that overflow).
std::uint8_t* AllocBlock(std::size_t width, std::size_t height, std::size_t bytesPerPixel);

// The two-pass rescale run in order, for a resampler with a progress callback: the row pass
// reports 0..49 before each row, then the resampler's vertical pass reports 50..99; an answer of 0
// sets `cancelled` and the result is null. Returns a new block (std::free) or null.
template <class Resampler, class VerticalPass>
std::uint8_t* RescaleWithProgress(Resampler& r, const std::uint8_t* src, int width, int height, int newWidth,
                                  int newHeight, int bytesPerPixel, VerticalPass vertical)
{
    std::uint8_t* mid = AllocBlock(newWidth, height, bytesPerPixel);
    std::uint8_t* result;
    try {
        result = AllocBlock(newWidth, newHeight, bytesPerPixel);
    } catch (...) {
        CBufferPool::Instance().Release(mid);
        throw;
    }
    ContributionList* rows = Resampler::BuildContributions(static_cast<unsigned>(newWidth),
                                                           static_cast<unsigned>(width),
                                                           static_cast<double>(newWidth) / width);
    for (int row = 0; row < height; ++row) {
        if (r.progressCallback(50 * row / height) == 0) {
            r.cancelled = 1;
            break;
        }
        Resampler::RescaleRow(src, width, mid, newWidth, row, rows);
    }
    FreeContributions(rows);
    if (!r.cancelled)
        vertical(mid, result);
    CBufferPool::Instance().Release(mid);
    if (r.cancelled) {
        CBufferPool::Instance().Release(result);
        return nullptr;
    }
    return result;
}

} // namespace resample
