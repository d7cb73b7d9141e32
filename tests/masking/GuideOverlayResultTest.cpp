#include "masking/GuideOverlayResult.h"

#include "WorkspaceTestKit.h"
#include "imaging/kit/MemoryBudget.h"
#include "platform/base/MemoryException.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <vector>

#include <unistd.h>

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
// its terminal weights (two floats a pixel) and the colour models' samples, beside the inputs (the
// colours and the guides, three bytes a pixel each, and the result). A 600 x 400 source with
// samples at half its size writes 25,082,944 bytes; its blocks map 6,303,744 bytes more for their
// alignment (three pooled blocks of the graph, 2 MB and a page each), which is never touched. What
// it writes is weighed against the memory free, what it maps against the address space left. The
// margins are smaller than a plane of the inputs (720,000 bytes) or the terminal weights (1.92 MB).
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
    constexpr std::int64_t kWrites = 25082944, kMaps = kWrites + 6303744, kMargin = 256 << 10;
    const auto mappedNow = [] {
        std::ifstream statm("/proc/self/statm");
        std::uint64_t pages = 0;
        statm >> pages;
        return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    };
    struct Case {
        const char* what;
        std::int64_t memory;       // free memory beside the need (the address space unlimited)
        std::int64_t addressSpace; // address space left beside the need (0: unlimited)
        bool fits;
    };
    const Case cases[] = {
        {"memory a little short", kWrites - kMargin, 0, false},
        {"memory just enough, the slack not in it", kWrites + kMargin, 0, true},
        {"address space short of the slack", 1ll << 40, kMaps - (1 << 20), false},
        {"address space with the slack", 1ll << 40, kMaps + (4 << 20), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        works = 0;
        kit::SetAvailableMemoryForTesting(static_cast<std::uint64_t>(c.memory));
        kit::SetAddressSpaceLimitForTesting(c.addressSpace ? mappedNow() + static_cast<std::uint64_t>(c.addressSpace) : 0);
        if (c.fits) {
            EXPECT_NO_THROW(EXPECT_TRUE(result.ComputeFromGuides(2, nullptr, nullptr, runner)));
        } else {
            EXPECT_THROW(result.ComputeFromGuides(2, nullptr, nullptr, runner), CMemoryException);
        }
        kit::SetAvailableMemoryForTesting(0);
        kit::SetAddressSpaceLimitForTesting(0);
        EXPECT_EQ(works, c.fits ? 1 : 0);
        if (c.fits) {
            EXPECT_EQ(guides.GetBits()[(200 * w + 5) * 4 + 3], 255);
            EXPECT_EQ(guides.GetBits()[(200 * w + 595) * 4 + 3], 0);
            for (std::size_t i = 0; i < before.size(); i += 4) // the result goes into the alpha alone
                guides.GetBits()[i + 3] = before[i + 3];
        }
        EXPECT_TRUE(std::equal(before.begin(), before.end(), guides.GetBits()));
    }
}
