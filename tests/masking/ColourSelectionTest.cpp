#include "masking/ColourSelection.h"
#include "masking/ColourSelectionTools.h"

#include "WorkspaceTestKit.h"
#include "imaging/Dib32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using namespace colourselect;

// A w x h source filled with one colour (blue, green, red) and alpha 0.
CDib32 Solid(int w, int h, std::uint8_t b, std::uint8_t g, std::uint8_t r)
{
    CDib32 image;
    image.Create(w, h);
    for (int i = 0; i < w * h; ++i) {
        std::uint8_t* p = image.GetBits() + 4 * i;
        p[0] = b;
        p[1] = g;
        p[2] = r;
        p[3] = 0;
    }
    return image;
}

void SetColour(CDib32& image, int x, int row, std::uint8_t b, std::uint8_t g, std::uint8_t r)
{
    std::uint8_t* p = image.GetBits() + (static_cast<std::size_t>(row) * image.GetWidth() + x) * 4;
    p[0] = b;
    p[1] = g;
    p[2] = r;
}

std::vector<std::uint8_t> Alphas(const CDib32& image)
{
    std::vector<std::uint8_t> alphas;
    for (int i = 0; i < image.GetWidth() * image.GetHeight(); ++i)
        alphas.push_back(image.GetBits()[4 * i + 3]);
    return alphas;
}

TEST(ColourSelection, MixByToleranceRoundsLikeDoublesAndClamps)
{
    struct Case {
        int a, b, t, expected;
    };
    const Case cases[] = {{5, 200, 20, 44},   {500, 8000, 20, 2000}, {0, 100, 37, 37},  {0, 100, 29, 28},
                          {0, 100, 58, 57},   {5, 200, 0, 5},        {5, 200, 100, 200}, {5, 200, -30, 5},
                          {5, 200, 250, 200}};
    for (const Case& c : cases)
        EXPECT_EQ(MixByTolerance(c.a, c.b, c.t), c.expected) << c.a << " " << c.b << " " << c.t;
}

TEST(ColourSelection, HueAndColourDistances)
{
    struct Case {
        float r, g, b;
        int hue;
    };
    const Case cases[] = {{128, 128, 128, 240}, {255, 0, 0, 0},    {0, 255, 0, 120},
                          {0, 0, 255, 240},     {255, 0, 21, 355}, {255, 13, 0, 3},
                          // green- and blue-dominant, on each side of their primary
                          {0, 255, 64, 135},    {64, 255, 0, 104}, {0, 64, 255, 224},
                          {64, 0, 255, 255}};
    for (const Case& c : cases) {
        float h, s, l;
        RgbToHsl(c.r, c.g, c.b, h, s, l);
        EXPECT_EQ(static_cast<int>(h), c.hue) << c.r << "," << c.g << "," << c.b;
    }
    EXPECT_EQ(RgbDistanceSquared(0x102030, 0x102030), 0u);
    EXPECT_EQ(RgbDistanceSquared(0x000000, 0xFFFFFF), 3u * 255 * 255);
    EXPECT_TRUE(RgbWithin(0x102030, 0x102030, 0));
    EXPECT_FALSE(RgbWithin(0x102030, 0x102031, 0));
    EXPECT_TRUE(RgbWithin(0x102030, 0x10202A, 36));
    EXPECT_FALSE(RgbWithin(0x102030, 0x10202A, 35));
}

TEST(ColourSelection, HuePickIsGlobalWrapsPastZeroAndSelectsNothingAtZero)
{
    CDib32 image = Solid(8, 6, 21, 0, 255); // hue 355
    SetColour(image, 7, 0, 0, 13, 255);     // hue 3: inside the wrapped window
    SetColour(image, 6, 0, 0, 128, 255);    // hue 30: outside
    SelectByHue(image, 2, 2, 0, 0);
    EXPECT_EQ(Alphas(image), std::vector<std::uint8_t>(48, 0));
    SelectByHue(image, 2, 2, 0, 10);
    EXPECT_EQ(image.GetBits()[4 * 7 + 3], 255);
    EXPECT_EQ(image.GetBits()[4 * 6 + 3], 0);
    EXPECT_EQ(image.GetBits()[4 * 47 + 3], 255);
    SelectByHue(image, 2, 2, 1, 10); // subtracting clears the same pixels
    EXPECT_EQ(image.GetBits()[4 * 7 + 3], 0);
}

TEST(ColourSelection, GreyPickSelectsHuesStrictlyWithinTheWindow)
{
    CDib32 image = Solid(6, 4, 90, 90, 90);
    SetColour(image, 0, 0, 255, 130, 0); // hue 220 + a bit: truncates to 220, not selected
    float h, s, l;
    RgbToHsl(0, 130, 255, h, s, l);
    const bool inside = static_cast<int>(h) > 220 && static_cast<int>(h) < 260;
    SelectByHue(image, 2, 2, 0, 20);
    EXPECT_EQ(image.GetBits()[3] == 255, inside) << h;
    EXPECT_EQ(image.GetBits()[4 * 23 + 3], 255);
}

TEST(ColourSelection, FloodFillClosesHolesUpToNearlyMaskedEdges)
{
    // One row of alphas; the fill runs from column 3 and stops at 220 (within 44 of 255) but
    // passes 200.
    CDib32 image = Solid(9, 3, 0, 0, 0);
    const std::uint8_t row[9] = {255, 0, 200, 0, 10, 0, 220, 0, 0};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 9; ++c)
            image.GetBits()[(r * 9 + c) * 4 + 3] = r == 1 ? row[c] : 255;
    FillHoles(image, 3, 1, 0, 20);
    const std::vector<std::uint8_t> filled = Alphas(image);
    const std::uint8_t expected[9] = {255, 255, 255, 255, 255, 255, 220, 0, 0};
    for (int c = 0; c < 9; ++c)
        EXPECT_EQ(filled[9 + c], expected[c]) << c;
    // Started on a pixel already within the limit of the target: nothing changes.
    FillHoles(image, 6, 1, 0, 20);
    EXPECT_EQ(Alphas(image), filled);
}

class ColourToolsTest : public wstest::WorkspaceTest {
protected:
    // A 12 x 8 source: columns 0..5 grey 100, columns 6..11 grey 100 + 4 * (column - 5), so the
    // squared distance to the left half grows by column.
    void SetUp() override
    {
        WorkspaceTest::SetUp();
        std::vector<std::uint8_t> rgb(12 * 8 * 3);
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 12; ++c)
                for (int ch = 0; ch < 3; ++ch)
                    rgb[3 * (r * 12 + c) + ch] = static_cast<std::uint8_t>(c < 6 ? 100 : 100 + 12 * (c - 5));
        ws.AddObjectFromRgb(rgb.data(), 12, 8, "steps.png", 1.0, 0);
    }
    std::vector<std::uint8_t> Mask() { return Alphas(Source()); }
    CColourSelectionTools tools{ws};
};

TEST_F(ColourToolsTest, MagicWandGrowsWithToleranceAndTheSliderRoundTripIsExact)
{
    // Column 6 lies at squared distance 3 x 144 = 432, column 7 at 1728, column 8 at 3888.
    tools.EndLiveSelection();
    tools.BeginLiveSelection(CColourSelectionTools::kMagicWand, 2, 3, 0, 0);
    tools.MagicWand(2, 3, 0, 0);
    const std::vector<std::uint8_t> at20 = Mask();
    EXPECT_EQ(wstest::Alpha(Source(), 7, 4), 255);
    EXPECT_EQ(wstest::Alpha(Source(), 8, 4), 0);

    tools.ApplyLiveTolerance(70, 1); // limit 5750
    EXPECT_EQ(wstest::Alpha(Source(), 8, 4), 255);
    EXPECT_EQ(wstest::Alpha(Source(), 9, 4), 0);
    tools.ApplyLiveTolerance(20, 1);
    EXPECT_EQ(Mask(), at20);
    EXPECT_EQ(ws.GetMaskUndoCount(), 0); // the document's edit records the step, not the tools
}

TEST_F(ColourToolsTest, MagicWandStopsAtPartlyMaskedPixels)
{
    for (int row = 0; row < 8; ++row)
        wstest::Alpha(Source(), 3, row) = 128;
    tools.MagicWand(1, 3, 0, 0);
    EXPECT_EQ(wstest::Alpha(Source(), 2, 4), 255);
    EXPECT_EQ(wstest::Alpha(Source(), 3, 4), 128);
    EXPECT_EQ(wstest::Alpha(Source(), 4, 4), 0);
}

TEST_F(ColourToolsTest, ClicksOnTheBorderChangeNothing)
{
    const std::vector<std::uint8_t> before = Mask();
    const int clicks[][2] = {{0, 3}, {3, 0}, {11, 3}, {3, 7}};
    for (const auto& click : clicks)
        tools.MagicWand(click[0], click[1], 0, 0);
    EXPECT_EQ(Mask(), before);
    EXPECT_EQ(ws.GetMaskUndoCount(), 0);
}

TEST_F(ColourToolsTest, ToleranceIsClamped)
{
    tools.SetLiveTolerance(140);
    EXPECT_EQ(tools.GetTolerance(), 100);
    tools.ApplyLiveTolerance(-3, 1); // no live selection: stored only
    EXPECT_EQ(tools.GetTolerance(), 0);
}

TEST_F(ColourToolsTest, HairStrokesKeepOnlyPixelsThatStandOut)
{
    ws.BeginOverlay();
    CDib32& overlay = ws.GetOverlay();
    // A stroke 3 rows high over the uniform left half adds nothing.
    for (int row = 2; row <= 4; ++row)
        for (int x = 1; x <= 4; ++x)
            overlay.GetBits()[(row * 12 + x) * 4] = 200;
    // A lone stroke pixel (no stroked diagonal neighbours) is added with its strength.
    overlay.GetBits()[(6 * 12 + 9) * 4] = 150;
    tools.ProcessHairStrokes();
    std::vector<std::uint8_t> expected(12 * 8, 0);
    expected[6 * 12 + 9] = 150;
    EXPECT_EQ(Mask(), expected);
    EXPECT_EQ(overlay.GetBits()[(6 * 12 + 9) * 4], 0); // overlay cleared
}

TEST_F(ColourToolsTest, HairStrokePixelsUnlikeTheirNeighboursAreAdded)
{
    ws.BeginOverlay();
    CDib32& overlay = ws.GetOverlay();
    // A stroke over columns 4..6, across the step between columns 5 and 6. Column 6 differs from
    // its stroked diagonal neighbours in column 5 by 432, column 5 from the mean of columns 4
    // and 6 by 108; column 4 matches column 5 and is dropped.
    for (int row = 2; row <= 5; ++row)
        for (int x = 4; x <= 6; ++x)
            overlay.GetBits()[(row * 12 + x) * 4] = 255;
    tools.ProcessHairStrokes();
    EXPECT_EQ(wstest::Alpha(Source(), 4, 3), 0);
    EXPECT_EQ(wstest::Alpha(Source(), 6, 3), 255);
    EXPECT_EQ(wstest::Alpha(Source(), 5, 3), 255);
}

} // namespace
