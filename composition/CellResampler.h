#pragma once

#include "imaging/ContributionList.h"

#include <functional>

// One displacement vector of a liquify map: the pixel takes its colour from (x + dx, y + dy).
struct DisplacementCell {
    float dx = 0.0f;
    float dy = 0.0f;
};

// The filtered resampler of displacement-cell grids: the tent-filter contribution lists of the
// 8-bit resampler, rows first into a block of new width × old height, then columns. dx and dy are
// summed separately in double precision and stored as floats; an entry without taps gives (0, 0).
class CCellResampler {
public:
    // Called with a percentage between the rows of each pass; an answer of 0 cancels.
    std::function<int(int)> progressCallback;
    int cancelled = 0;

    virtual ~CCellResampler() = default;

    static void RescaleRow(const DisplacementCell* src, int srcWidth, DisplacementCell* dst, int dstWidth, int row,
                           const ContributionList* list);
    static void RescaleColumn(const DisplacementCell* src, int width, DisplacementCell* dst, int outRows,
                              int column, const ContributionList* list);

    // Fills dst (newWidth × newHeight) from src (width × height). Returns false when cancelled or
    // when a size is not positive.
    bool Rescale(const DisplacementCell* src, int width, int height, DisplacementCell* dst, int newWidth,
                 int newHeight);
};
