#pragma once

#include "imaging/ContributionList.h"

#include <cstdint>
#include <functional>

// Separable tent-filter resampler for blocks of four bytes per pixel (blue, green, red, alpha,
// all four resampled alike). Widths count pixels; row r of a block of width w starts at pixel
// r × w. The row passes truncate the weighted sums; the whole vertical pass rounds them.
class CImageResampler32 {
public:
    // Called with a percentage during the long passes; an answer of 0 cancels.
    std::function<int(int)> progressCallback;
    int cancelled = 0;

    virtual ~CImageResampler32() = default;

    static ContributionList* BuildContributions(unsigned outSize, unsigned inSize, double scale);
    static ContributionList* AllocContributions(int count, int window);

    // Output pixels 0 .. dstWidth - 1 of row `row` of dst from row `row` of src (truncating).
    static void RescaleRow(const std::uint8_t* src, int srcWidth, std::uint8_t* dst, int dstWidth, int row,
                           const ContributionList* list);

    // Rows 0 .. outRows - 1 of one column of dst from the same column of src (truncating).
    static void RescaleColumn(const std::uint8_t* src, int srcWidth, std::uint8_t* dst, int dstWidth,
                              int outRows, int column, const ContributionList* list);

    // The whole vertical pass (rounding), with progress 50..99 before each column.
    void RescaleAllColumns(const std::uint8_t* src, int srcWidth, int srcRows, std::uint8_t* dst, int columns,
                           int dstRows);

    // Two-pass rescale. Returns a new block of newWidth × newHeight pixels (free it with std::free),
    // or null when the size is unchanged, a target side is not positive, or it was cancelled.
    std::uint8_t* Rescale(const std::uint8_t* src, int width, int height, int newWidth, int newHeight);
};
