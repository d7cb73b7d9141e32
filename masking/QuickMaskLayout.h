#pragma once

#include "masking/SuggestionSegmenter.h"

#include <cstdint>

// The quick mask's layout from a rectangle drawn on a source: the crop it is cut from (the
// rectangle enlarged by 60 pixels on every side, black where it reaches past the source) and the
// guides on that crop (background along the 60-pixel margin, 59 pixels on the right and bottom,
// object in the ellipse with a quarter of the rectangle's width and height as half-axes, about the
// crop's centre).
//
// The work is done on the part of the crop within the margin of the source only: the rest is
// black, lies outside the source, where the result is dropped, and may be far larger than the
// source. What that rest brings to the run is added without making it: its samples (black, guided
// as its pixels are) are counted into the colour models' samples in their places, and the links of
// the part's edge pixels to the black pixels past them join the side those pixels' guides give
// (the object in the ellipse, else the background).
class CQuickMaskLayout {
public:
    static constexpr int kMargin = 60;
    static constexpr int kReduction = 6;
    // Crops longer than this on a side are refused (as too large for memory).
    static constexpr std::int64_t kLongestSide = std::int64_t(1) << 20;

    // Pixels of the source, y from the top.
    struct Rect {
        std::int64_t left = 0, top = 0, width = 0, height = 0;
        bool Empty() const { return width <= 0 || height <= 0; }
    };

    // The rectangle's corners in any order; it must have a width and a height of at least 1.
    CQuickMaskLayout(int x1, int y1, int x2, int y2, int sourceWidth, int sourceHeight);

    // A crop longer than kLongestSide on a side: nothing else is laid out.
    bool TooLong() const { return m_tooLong; }

    const Rect& Crop() const { return m_crop; }
    // The part worked on: the crop cut to the source and the margin around it, widened to whole
    // samples of the crop. Empty when the crop does not come within the margin of the source.
    const Rect& Part() const { return m_part; }

    // The guides at source position (x, y) of the crop: byte 1 255 for the background, byte 2 255
    // for the object (a pixel may carry both); bytes left as they are where not set.
    void Mark(int x, int y, std::uint8_t* guide) const;

    // The colour models' samples of the whole crop, in the order of the crop's reduced picture:
    // those of the part from its reduced picture and guides (CSuggestionSegmenter::ReduceSamples on
    // the part), the black ones outside it as weighted runs.
    void CollectSeeds(const std::uint8_t* sampleColours, const std::uint8_t* sampleGuides,
                      CSuggestionSegmenter::Seeds& seeds) const;
    // Which edges of the part the crop goes on past, and the side of each pixel there.
    CSuggestionSegmenter::Surround Surround() const;

private:
    bool InEllipse(int j, int i) const;
    bool IsBackground(int j, int i) const;
    // The columns [lo, hi] of crop row i inside the ellipse (lo > hi when none).
    void EllipseSpan(int i, int& lo, int& hi) const;
    // Adds the background and the object samples of blocks [first, last) of block row r of the
    // crop's reduced picture, blocks of black pixels outside the part.
    void CountBlocks(int r, int first, int last, std::uint64_t& background, std::uint64_t& object) const;

    Rect m_crop;
    Rect m_part;
    bool m_tooLong = false;
    int m_rectWidth = 0, m_rectHeight = 0;
    int m_centreX = 1, m_centreY = 1;
    // The part's samples among the crop's: columns and rows [first, first + count) of its reduced
    // picture, which has m_samplesX x m_samplesY samples.
    int m_partColumn = 0, m_partColumns = 0, m_partRow = 0, m_partRows = 0;
    int m_samplesX = 0, m_samplesY = 0;
};
