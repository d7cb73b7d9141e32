#include "masking/KMeans.h"
#include "masking/QuickMaskLayout.h"
#include "masking/SuggestionSegmenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The guides of a crop pixel as the layout marks them: 'b' background (also where both are set),
// 'o' object, '.' neither.
char Guide(const CQuickMaskLayout& layout, std::int64_t x, std::int64_t y)
{
    std::uint8_t g[3] = {0, 0, 0};
    layout.Mark(static_cast<int>(x), static_cast<int>(y), g);
    return g[1] ? 'b' : g[2] ? 'o' : '.';
}

// A rectangle wider than tall and one taller than wide: the crop is each rectangle with 60 pixels
// round it, the background guide runs along its margin (60 pixels wide on the left and top, 59 on
// the right and bottom), and the object guide is the ellipse with a quarter of the rectangle's own
// width and height as half-axes, in the middle of the crop.
TEST(QuickMaskLayout, TheGuidesFollowTheRectanglesOwnWidthAndHeight)
{
    struct Case {
        const char* name;
        int x1, y1, x2, y2;
    };
    for (const Case& c : {Case{"wide", 10, 20, 210, 100}, Case{"tall", 130, 5, 200, 185}}) {
        SCOPED_TRACE(c.name);
        const CQuickMaskLayout layout(c.x2, c.y2, c.x1, c.y1, 400, 300);
        const int rw = c.x2 - c.x1, rh = c.y2 - c.y1, cw = rw + 120, ch = rh + 120;
        const CQuickMaskLayout::Rect& crop = layout.Crop();
        EXPECT_EQ(crop.left, c.x1 - 60);
        EXPECT_EQ(crop.top, c.y1 - 60);
        EXPECT_EQ(crop.width, cw);
        EXPECT_EQ(crop.height, ch);
        int left = cw, right = -1, top = ch, bottom = -1;
        for (int i = 0; i < ch; ++i)
            for (int j = 0; j < cw; ++j) {
                const char g = Guide(layout, crop.left + j, crop.top + i);
                const bool margin = j < 60 || j >= cw - 59 || i < 60 || i >= ch - 59;
                ASSERT_EQ(g == 'b', margin) << j << "," << i;
                if (g == 'o') {
                    left = std::min(left, j);
                    right = std::max(right, j);
                    top = std::min(top, i);
                    bottom = std::max(bottom, i);
                }
            }
        EXPECT_EQ(left + right, 2 * ((cw - 1) / 2));
        EXPECT_EQ(top + bottom, 2 * ((ch - 1) / 2));
        EXPECT_EQ(right - left, 2 * (rw / 4));
        EXPECT_EQ(bottom - top, 2 * (rh / 4));
    }
}

// One kind of seed as the segmenter collects it from reduced pictures: background where byte 1
// of the guide is above 128, else object where byte 2 is.
std::vector<float> SeedsOf(const Bytes& colours, const Bytes& guides, int kind)
{
    std::vector<float> seeds;
    for (std::size_t i = 0; i < guides.size() / 3; ++i) {
        const std::uint8_t* g = guides.data() + 3 * i;
        if ((kind == 0 && g[1] > 128) || (kind == 1 && g[1] <= 128 && g[2] > 128))
            for (int ch = 0; ch < 3; ++ch)
                seeds.push_back(colours[3 * i + ch]);
    }
    return seeds;
}

// Weighted seeds written out, each as many times as it counts; runs are of black only.
std::vector<float> Expand(const std::vector<float>& seeds, const std::vector<std::uint64_t>& weights)
{
    std::vector<float> out;
    EXPECT_EQ(seeds.size(), 3 * weights.size());
    for (std::size_t i = 0; i < weights.size(); ++i) {
        if (weights[i] > 1) {
            EXPECT_TRUE(seeds[3 * i] == 0 && seeds[3 * i + 1] == 0 && seeds[3 * i + 2] == 0) << i;
        }
        for (std::uint64_t n = 0; n < weights[i]; ++n)
            out.insert(out.end(), seeds.begin() + 3 * i, seeds.begin() + 3 * i + 3);
    }
    return out;
}

// Colours (noise inside the source, black outside) and guides of `rect` of the crop.
void Inputs(const CQuickMaskLayout& layout, const CQuickMaskLayout::Rect& rect, int w, int h, Bytes& colours, Bytes& guides)
{
    const auto n = static_cast<std::size_t>(rect.width * rect.height);
    colours.assign(3 * n, 0);
    guides.assign(3 * n, 0);
    for (std::int64_t i = 0; i < rect.height; ++i)
        for (std::int64_t j = 0; j < rect.width; ++j) {
            const std::int64_t x = rect.left + j, y = rect.top + i;
            const std::size_t k = 3 * static_cast<std::size_t>(i * rect.width + j);
            layout.Mark(static_cast<int>(x), static_cast<int>(y), guides.data() + k);
            if (x >= 0 && x < w && y >= 0 && y < h)
                for (int ch = 0; ch < 3; ++ch)
                    colours[k + ch] = static_cast<std::uint8_t>(1 + (x * 37 + y * 11 + ch * 101) % 250);
        }
}

// The colour models' samples of the part with the rest of the crop brought in are the whole
// crop's, in the same order: rectangles inside the source, past one side, past every side, far
// past it, away from it, and small ones whose ellipse and margin share blocks of samples.
TEST(QuickMaskLayout, ThePartsSeedsAreTheWholeCropsSeeds)
{
    const int w = 50, h = 40;
    struct Case {
        int x1, y1, x2, y2;
        bool whole; // the part is the whole crop
    };
    const Case cases[] = {
        {10, 8, 40, 30, true},      {-20, 5, 30, 35, false},     {-20, -20, 70, 60, false},
        {-7, -13, 56, 43, false},   {-300, -250, 400, 380, false}, {-50, -50, 5000, 120, false},
        {30, -200, 45, -150, false}, {200, 200, 230, 260, false}, {20, 20, 21, 21, true},
        {-100, 17, -97, 21, false}, {48, -90, 53, 200, false},    {3, 4, 9, 6, true},
        {-200, 10, -190, 30, false}, {10, -200, 30, -191, false}, {-130, -140, -101, -97, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x1) + "," + std::to_string(c.y1) + " " + std::to_string(c.x2) + "," +
                     std::to_string(c.y2));
        const CQuickMaskLayout layout(c.x1, c.y1, c.x2, c.y2, w, h);
        const CQuickMaskLayout::Rect& crop = layout.Crop();
        const CQuickMaskLayout::Rect& part = layout.Part();
        const bool whole = part.left == crop.left && part.top == crop.top && part.width == crop.width &&
                           part.height == crop.height;
        EXPECT_EQ(whole, c.whole);
        // The part holds every pixel of the crop within 60 pixels of the source.
        if (!part.Empty()) {
            EXPECT_LE(part.left, std::max<std::int64_t>(crop.left, -60));
            EXPECT_LE(part.top, std::max<std::int64_t>(crop.top, -60));
            EXPECT_GE(part.left + part.width, std::min<std::int64_t>(crop.left + crop.width, w + 60));
            EXPECT_GE(part.top + part.height, std::min<std::int64_t>(crop.top + crop.height, h + 60));
            EXPECT_LE(part.width, w + 120 + 2 * 5);
            EXPECT_LE(part.height, h + 120 + 2 * 5);
        }
        Bytes colours, guides, sampleColours, sampleGuides;
        Inputs(layout, crop, w, h, colours, guides);
        CSuggestionSegmenter::ReduceSamples(colours.data(), guides.data(), static_cast<int>(crop.width),
                                            static_cast<int>(crop.height), 6, sampleColours, sampleGuides);
        const std::vector<float> background = SeedsOf(sampleColours, sampleGuides, 0);
        const std::vector<float> object = SeedsOf(sampleColours, sampleGuides, 1);
        ASSERT_FALSE(background.empty());

        Bytes partColours, partGuides;
        Inputs(layout, part, w, h, partColours, partGuides);
        CSuggestionSegmenter::ReduceSamples(partColours.data(), partGuides.data(), static_cast<int>(part.width),
                                            static_cast<int>(part.height), 6, sampleColours, sampleGuides);
        CSuggestionSegmenter::Seeds seeds;
        layout.CollectSeeds(sampleColours.data(), sampleGuides.data(), seeds);
        EXPECT_EQ(Expand(seeds.background, seeds.backgroundWeights), background);
        EXPECT_EQ(Expand(seeds.object, seeds.objectWeights), object);
        if (!whole) {
            EXPECT_LT(seeds.background.size(), background.size());
        }
    }
}

} // namespace
