/*
 * Resizes one-byte planes with weighted sums taken from contribution lists, which name for each
 * output position the first and last input sample and their weights. Rescale hands the work to
 * TwoPassRescale, or, when a progress callback is set, to RescaleWithProgress with RescaleColumns
 * as the vertical pass.
 */
#include "imaging/ImageResampler.h"

#include "imaging/TwoPassRescale.h"

#include <cstdlib>

ContributionList* CImageResampler::BuildContributions(unsigned outSize, unsigned inSize, double scale)
{
    return BuildTentContributions(outSize, inSize, scale);
}

void CImageResampler::RescaleRow(const std::uint8_t* src, int srcWidth, std::uint8_t* dst, int dstWidth, int row,
                                 const ContributionList* list)
{
    const std::uint8_t* s = src + static_cast<std::size_t>(row) * srcWidth;
    std::uint8_t* d = dst + static_cast<std::size_t>(row) * dstWidth;
    for (int i = 0; i < dstWidth; ++i) {
        const Contribution& e = list->entries[i];
        double sum = 0.0;
        // The range includes last, and the weights are stored from index 0, hence k - e.first.
        for (int k = e.first; k <= e.last; ++k)
            sum += e.weights[k - e.first] * s[k];
        // The fraction is dropped: samples 10 and 11 with weights of 0.5 sum to 10.5 and give 10.
        d[i] = static_cast<std::uint8_t>(static_cast<int>(sum));
    }
}

void CImageResampler::RescaleColumn(const std::uint8_t* src, int srcStride, std::uint8_t* dst, int dstStride,
                                    int outRows, int column, const ContributionList* list)
{
    for (int i = 0; i < outRows; ++i) {
        const Contribution& e = list->entries[i];
        double sum = 0.0;
        for (int k = e.first; k <= e.last; ++k)
            sum += e.weights[k - e.first] * src[static_cast<std::size_t>(k) * srcStride + column];
        dst[static_cast<std::size_t>(i) * dstStride + column] = static_cast<std::uint8_t>(static_cast<int>(sum));
    }
}

void CImageResampler::RescaleColumns(const std::uint8_t* src, int srcStride, int srcRows, std::uint8_t* dst,
                                     int columns, int dstRows)
{
    // The cast comes before the division; in integers, 50 rows from 100 would give a scale of 0
    // instead of 0.5.
    ContributionList* list = BuildContributions(static_cast<unsigned>(dstRows), static_cast<unsigned>(srcRows),
                                                static_cast<double>(dstRows) / srcRows);
    for (int c = 0; c < columns; ++c) {
        // A cancel leaves the columns from c onwards unwritten, and the list is freed on this path
        // too.
        if (progressCallback && progressCallback(50 + 50 * c / columns) == 0) {
            cancelled = 1;
            FreeContributions(list);
            return;
        }
        RescaleColumn(src, srcStride, dst, columns, dstRows, c, list);
    }
    FreeContributions(list);
}

std::uint8_t* CImageResampler::Rescale(const std::uint8_t* src, int width, int height, int newWidth, int newHeight)
{
    // Null also means that there was nothing to do, so a caller has to compare sizes or look at
    // cancelled to tell the cases apart.
    if ((newWidth == width && newHeight == height) || newWidth <= 0 || newHeight <= 0)
        return nullptr;
    if (!progressCallback)
        return resample::TwoPassRescale(src, width, height, newWidth, newHeight, 1, false);

    // With a progress callback the passes run in order, so reports and cancel points are exact.
    return resample::RescaleWithProgress(*this, src, width, height, newWidth, newHeight, 1,
                                         [&](const std::uint8_t* mid, std::uint8_t* result) {
                                             RescaleColumns(mid, newWidth, height, result, newWidth, newHeight);
                                         });
}
