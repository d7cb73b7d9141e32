#include "masking/GuideOverlayResult.h"

#include "WorkspaceTestKit.h"
#include "imaging/kit/MemoryBudget.h"
#include "platform/base/MemoryException.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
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

// A run is weighed before any of its inputs is made: the graph (a node a pixel, two arc pairs),
// its terminal weights and the colour models' samples, beside the inputs. A 600 x 400 source with
// samples at half its size needs 31,386,688 bytes: a megabyte less is refused at once (the work
// is never started, the overlay is untouched), a megabyte more is cut.
class GuideOverlayWeight : public wstest::WorkspaceTest {};

TEST_F(GuideOverlayWeight, ARunThatCannotFitIsRefusedBeforeItsInputsAreMade)
{
    constexpr int w = 600, h = 400;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
    for (int i = 0; i < w * h; ++i) {
        rgb[3 * i] = static_cast<std::uint8_t>(i % w < 250 ? 20 + i % 7 : 210 - i % 5);
        rgb[3 * i + 1] = static_cast<std::uint8_t>(i / w % 11 + 80);
        rgb[3 * i + 2] = static_cast<std::uint8_t>(i % w < 250 ? 30 : 200);
    }
    ws.AddObjectFromRgb(rgb.data(), w, h, "wide.png", 1.0, 0);
    ws.BeginOverlay();
    CDib32& guides = ws.GetOverlay();
    for (int row = 0; row < h; ++row) {
        guides.GetBits()[(static_cast<std::size_t>(row) * w + 10) * 4] = 255;  // object
        guides.GetBits()[(static_cast<std::size_t>(row) * w + 590) * 4 + 1] = 255; // background
    }
    const std::vector<std::uint8_t> before(guides.GetBits(), guides.GetBits() + 4 * w * h);
    CGuideOverlayResult result(ws);
    int works = 0;
    const CGuideOverlayResult::Runner runner = [&](const std::function<void()>& work) {
        ++works;
        work();
    };
    constexpr std::uint64_t kNeed = 31386688, kMegabyte = 1 << 20;
    kit::SetAvailableMemoryForTesting(kNeed - kMegabyte);
    EXPECT_THROW(result.ComputeFromGuides(2, nullptr, nullptr, runner), CMemoryException);
    EXPECT_EQ(works, 0);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), guides.GetBits()));
    kit::SetAvailableMemoryForTesting(kNeed + kMegabyte);
    EXPECT_NO_THROW(EXPECT_TRUE(result.ComputeFromGuides(2, nullptr, nullptr, runner)));
    kit::SetAvailableMemoryForTesting(0);
    EXPECT_EQ(works, 1);
    EXPECT_EQ(guides.GetBits()[(200 * w + 5) * 4 + 3], 255);
    EXPECT_EQ(guides.GetBits()[(200 * w + 595) * 4 + 3], 0);
}
