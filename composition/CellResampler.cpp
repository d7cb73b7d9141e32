/*
 * Resizes a grid of displacement vectors in two passes, using weight lists that say which source
 * cells feed each output cell. The row pass fills an intermediate grid and the column pass reads
 * only that grid, so the row pass must be complete first. With a progress callback both passes run
 * serially and can be cancelled; without one they are split over the worker pool.
 */
#include "composition/CellResampler.h"

#include "imaging/ImageResampler.h"
#include "imaging/kit/WorkerPool.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace {
struct ListFree {
    void operator()(ContributionList* list) const { FreeContributions(list); }
};
using ListPtr = std::unique_ptr<ContributionList, ListFree>;

// The range first to last is inclusive and the weights count from 0: first 3 and last 5 use
// weights 0 to 2. A step of 1 walks along a row, a step of the grid's width walks down a column.
DisplacementCell WeightedSum(const Contribution& e, const DisplacementCell* src, std::size_t step)
{
    double sx = 0.0, sy = 0.0;
    for (int k = e.first; k <= e.last; ++k) {
        const double w = e.weights[k - e.first];
        const DisplacementCell& c = src[static_cast<std::size_t>(k) * step];
        sx += w * c.dx;
        sy += w * c.dy;
    }
    return {static_cast<float>(sx), static_cast<float>(sy)};
}
} // namespace

void CCellResampler::RescaleRow(const DisplacementCell* src, int srcWidth, DisplacementCell* dst, int dstWidth,
                                int row, const ContributionList* list)
{
    const DisplacementCell* s = src + static_cast<std::size_t>(row) * srcWidth;
    DisplacementCell* d = dst + static_cast<std::size_t>(row) * dstWidth;
    for (int i = 0; i < dstWidth; ++i)
        d[i] = WeightedSum(list->entries[i], s, 1);
}

void CCellResampler::RescaleColumn(const DisplacementCell* src, int width, DisplacementCell* dst, int outRows,
                                   int column, const ContributionList* list)
{
    for (int i = 0; i < outRows; ++i)
        dst[static_cast<std::size_t>(i) * width + column] =
            WeightedSum(list->entries[i], src + column, static_cast<std::size_t>(width));
}

bool CCellResampler::Rescale(const DisplacementCell* src, int width, int height, DisplacementCell* dst,
                             int newWidth, int newHeight)
{
    if (!src || !dst || width <= 0 || height <= 0 || newWidth <= 0 || newHeight <= 0)
        return false;
    std::vector<DisplacementCell> mid(static_cast<std::size_t>(newWidth) * height);
    // The weights depend on the sizes alone, so one list serves all rows and another all columns.
    // The smart pointers free both on the cancelled returns too.
    ListPtr rows(CImageResampler::BuildContributions(static_cast<unsigned>(newWidth), static_cast<unsigned>(width),
                                                     static_cast<double>(newWidth) / width));
    ListPtr cols(CImageResampler::BuildContributions(static_cast<unsigned>(newHeight),
                                                     static_cast<unsigned>(height),
                                                     static_cast<double>(newHeight) / height));
    if (progressCallback) {
        for (int r = 0; r < height; ++r) {
            // The row pass reports 0 to 49 and the column pass 50 to 99, so 100 is never sent; a
            // height of 4 gives 0, 12, 25, 37.
            if (progressCallback(50 * r / height) == 0) {
                cancelled = 1;
                return false;
            }
            RescaleRow(src, width, mid.data(), newWidth, r, rows.get());
        }
        for (int c = 0; c < newWidth; ++c) {
            if (progressCallback(50 + 50 * c / newWidth) == 0) {
                // Cancelling here leaves dst with its first c columns written, whereas a cancel in
                // the row pass leaves it untouched. The flag is not cleared when Rescale starts.
                cancelled = 1;
                return false;
            }
            RescaleColumn(mid.data(), newWidth, dst, newHeight, c, cols.get());
        }
        return true;
    }
    // Each row writes its own part of mid, so ranges need no lock. The column pass relies on this
    // call returning only once all rows are done.
    CWorkerPool::Instance().ParallelFor(height, 16, [&](int begin, int end) {
        for (int r = begin; r < end; ++r)
            RescaleRow(src, width, mid.data(), newWidth, r, rows.get());
    });
    CWorkerPool::Instance().ParallelFor(newWidth, 16, [&](int begin, int end) {
        for (int c = begin; c < end; ++c)
            RescaleColumn(mid.data(), newWidth, dst, newHeight, c, cols.get());
    });
    return true;
}
