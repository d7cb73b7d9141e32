#pragma once

#include "imaging/ContributionList.h"

#include <cstdint>
#include <functional>

// Separable tent-filter resampler for planes of one byte per pixel. A rescale resamples every
// row to the new width, then every column of that block to the new height. Blocks are packed:
// row r of a block of width w starts at r × w.
class CImageResampler {
public:
    // Called with a percentage during the long passes; an answer of 0 cancels.
    std::function<int(int)> progressCallback;
    int cancelled = 0;

    virtual ~CImageResampler() = default;

    static ContributionList* BuildContributions(unsigned outSize, unsigned inSize, double scale);

    // Output pixels 0 .. dstWidth - 1 of row `row` of dst from row `row` of src (truncating).
    static void RescaleRow(const std::uint8_t* src, int srcWidth, std::uint8_t* dst, int dstWidth, int row,
                           const ContributionList* list);

    // Rows 0 .. outRows - 1 of one column of dst from the same column of src (truncating).
    static void RescaleColumn(const std::uint8_t* src, int srcStride, std::uint8_t* dst, int dstStride,
                              int outRows, int column, const ContributionList* list);

    // The whole vertical pass (truncating), with progress 50..99 before each column.
    void RescaleColumns(const std::uint8_t* src, int srcStride, int srcRows, std::uint8_t* dst, int columns,
                        int dstRows);

    // Two-pass rescale. Returns a new block of newWidth × newHeight (free it with std::free), or
    // null when the size is unchanged, a target side is not positive, or the rescale was cancelled.
    std::uint8_t* Rescale(const std::uint8_t* src, int width, int height, int newWidth, int newHeight);
};
