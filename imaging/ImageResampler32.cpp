/*
 * Resizes four-byte pixels by running four weighted sums side by side over the same contribution
 * list. ColumnSums serves both vertical entry points, and its last argument decides between
 * truncating and rounding. Rescale chooses between TwoPassRescale and, with a progress callback,
 * RescaleWithProgress, which gets RescaleAllColumns as its vertical pass.
 */
#include "imaging/ImageResampler32.h"

#include "imaging/TwoPassRescale.h"

#include <cstdlib>
#include <cstring>

ContributionList* CImageResampler32::BuildContributions(unsigned outSize, unsigned inSize, double scale)
{
    return BuildTentContributions(outSize, inSize, scale);
}

ContributionList* CImageResampler32::AllocContributions(int count, int window)
{
    // The leading :: is needed: without it the name would find this member again and the call
    // would never end.
    return ::AllocContributions(count, window);
}

void CImageResampler32::RescaleRow(const std::uint8_t* src, int srcWidth, std::uint8_t* dst, int dstWidth, int row,
                                   const ContributionList* list)
{
    const std::uint8_t* s = src + static_cast<std::size_t>(row) * srcWidth * 4;
    std::uint8_t* d = dst + static_cast<std::size_t>(row) * dstWidth * 4;
    for (int i = 0; i < dstWidth; ++i, d += 4) {
        const Contribution& e = list->entries[i];
        // Each byte has its own sum and alpha does not weight the colours, so the colour of a
        // fully transparent pixel counts as much as that of an opaque one.
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        for (int k = e.first; k <= e.last; ++k) {
            const double w = e.weights[k - e.first];
            const std::uint8_t* p = s + static_cast<std::size_t>(k) * 4;
            s0 += w * p[0];
            s1 += w * p[1];
            s2 += w * p[2];
            s3 += w * p[3];
        }
        d[0] = static_cast<std::uint8_t>(static_cast<int>(s0));
        d[1] = static_cast<std::uint8_t>(static_cast<int>(s1));
        d[2] = static_cast<std::uint8_t>(static_cast<int>(s2));
        d[3] = static_cast<std::uint8_t>(static_cast<int>(s3));
    }
}

namespace {
// One column of the 4-byte vertical pass; `half` is 0.5 for the rounding pass, else 0.
void ColumnSums(const std::uint8_t* src, int srcWidth, std::uint8_t* dst, int dstWidth, int outRows, int column,
                const ContributionList* list, double half)
{
    for (int i = 0; i < outRows; ++i) {
        const Contribution& e = list->entries[i];
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        for (int k = e.first; k <= e.last; ++k) {
            const double w = e.weights[k - e.first];
            // Source and destination have their own row widths, while the column index is the same
            // in both.
            const std::uint8_t* p = src + (static_cast<std::size_t>(k) * srcWidth + column) * 4;
            s0 += w * p[0];
            s1 += w * p[1];
            s2 += w * p[2];
            s3 += w * p[3];
        }
        std::uint8_t* d = dst + (static_cast<std::size_t>(i) * dstWidth + column) * 4;
        // Adding 0.5 before the cast turns truncation into rounding: 99.6 becomes 100.1 and is
        // stored as 100, where the truncating pass stores 99. A full sum of 255 becomes 255.5 and
        // still fits the byte.
        if (half != 0.0) {
            s0 += half; s1 += half; s2 += half; s3 += half;
        }
        d[0] = static_cast<std::uint8_t>(static_cast<int>(s0));
        d[1] = static_cast<std::uint8_t>(static_cast<int>(s1));
        d[2] = static_cast<std::uint8_t>(static_cast<int>(s2));
        d[3] = static_cast<std::uint8_t>(static_cast<int>(s3));
    }
}
} // namespace

void CImageResampler32::RescaleColumn(const std::uint8_t* src, int srcWidth, std::uint8_t* dst, int dstWidth,
                                      int outRows, int column, const ContributionList* list)
{
    ColumnSums(src, srcWidth, dst, dstWidth, outRows, column, list, 0.0);
}

void CImageResampler32::RescaleAllColumns(const std::uint8_t* src, int srcWidth, int srcRows, std::uint8_t* dst,
                                          int columns, int dstRows)
{
    // With an unchanged row count the destination starts as a copy of the source, so columns that
    // a cancel leaves out still hold pixels. The copy keeps the source's row width and lines up
    // with the loop's writes when columns equals srcWidth, as in the call from Rescale.
    if (srcRows == dstRows && src != dst)
        std::memcpy(dst, src, static_cast<std::size_t>(srcWidth) * srcRows * 4);
    ContributionList* list = BuildContributions(static_cast<unsigned>(dstRows), static_cast<unsigned>(srcRows),
                                                static_cast<double>(dstRows) / srcRows);
    for (int c = 0; c < columns; ++c) {
        // The report comes before the column is computed, so with 3 columns the callback sees 50,
        // 66 and 83, and an answer of 0 stops before that column is written.
        if (progressCallback && progressCallback(50 + 50 * c / columns) == 0) {
            cancelled = 1;
            FreeContributions(list);
            return;
        }
        ColumnSums(src, srcWidth, dst, columns, dstRows, c, list, 0.5);
    }
    FreeContributions(list);
}

std::uint8_t* CImageResampler32::Rescale(const std::uint8_t* src, int width, int height, int newWidth,
                                         int newHeight)
{
    if ((newWidth == width && newHeight == height) || newWidth <= 0 || newHeight <= 0)
        return nullptr;
    if (!progressCallback)
        return resample::TwoPassRescale(src, width, height, newWidth, newHeight, 4, true);

    // With a progress callback the passes run in order, so reports and cancel points are exact.
    return resample::RescaleWithProgress(*this, src, width, height, newWidth, newHeight, 4,
                                         [&](const std::uint8_t* mid, std::uint8_t* result) {
                                             // The middle block already has the new width but
                                             // still the old height, so newWidth is both its row
                                             // width and the number of columns.
                                             RescaleAllColumns(mid, newWidth, height, result, newWidth, newHeight);
                                         });
}
