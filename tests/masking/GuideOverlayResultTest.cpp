#include "masking/GuideOverlayResult.h"

#include "WorkspaceTestKit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// A 16 x 12 source: the left 6 columns dark green, the rest light grey. Guides are written into
// the overlay directly (green byte background, blue byte object).
class GuideOverlayResultTest : public wstest::WorkspaceTest {
protected:
    void SetUp() override
    {
        WorkspaceTest::SetUp();
        std::vector<std::uint8_t> rgb(16 * 12 * 3);
        for (int i = 0; i < 16 * 12; ++i) {
            const bool left = i % 16 < 6;
            rgb[3 * i] = left ? 20 : 210;
            rgb[3 * i + 1] = left ? 90 : 210;
            rgb[3 * i + 2] = left ? 30 : 200;
        }
        ws.AddObjectFromRgb(rgb.data(), 16, 12, "two.png", 1.0, 0);
        ws.BeginOverlay();
    }
    std::uint8_t* OverlayPixel(int x, int memRow)
    {
        return ws.GetOverlay().GetBits() + (static_cast<std::size_t>(memRow) * 16 + x) * 4;
    }
    CGuideOverlayResult overlay{ws};
};

TEST_F(GuideOverlayResultTest, ComputedMaskWaitsInTheOverlayUntilApplied)
{
    EXPECT_EQ(overlay.OverlayHasResult(), 0);
    for (int row = 0; row < 12; ++row) {
        OverlayPixel(1, row)[0] = 255; // object guide on the green part
        OverlayPixel(14, row)[1] = 255; // background guide on the grey part
    }
    ASSERT_TRUE(overlay.ComputeFromGuides(2));
    EXPECT_EQ(ws.GetShowGuides(), 0);
    EXPECT_EQ(overlay.OverlayHasResult(), 1);
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(OverlayPixel(x, 5)[3], x < 6 ? 255 : 0) << x;
    EXPECT_EQ(wstest::Alpha(Source(), 2, 5), 0); // the source's mask is untouched until applied

    overlay.ApplyOverlayResult(ResultMerge::Replace);
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(wstest::Alpha(Source(), x, 5), x < 6 ? 255 : 0) << x;
    EXPECT_EQ(Find(ws.GetCurrentObjectId())->m_bChanged, 1);
}

TEST_F(GuideOverlayResultTest, ApplyAddsOrReplacesAndSmallAlphasAreNoResult)
{
    OverlayPixel(3, 3)[3] = 20;
    EXPECT_EQ(overlay.OverlayHasResult(), 0);
    OverlayPixel(3, 3)[3] = 21;
    EXPECT_EQ(overlay.OverlayHasResult(), 1);
    OverlayPixel(3, 3)[3] = 200;
    wstest::Alpha(Source(), 3, 3) = 100;
    wstest::Alpha(Source(), 4, 3) = 100;
    overlay.ApplyOverlayResult(ResultMerge::Add);
    EXPECT_EQ(wstest::Alpha(Source(), 3, 3), 255);
    EXPECT_EQ(wstest::Alpha(Source(), 4, 3), 100);
    overlay.ApplyOverlayResult(ResultMerge::Replace);
    EXPECT_EQ(wstest::Alpha(Source(), 4, 3), 0);

    overlay.CopyMaskToOverlay();
    EXPECT_EQ(OverlayPixel(3, 3)[3], 200);
}

} // namespace
