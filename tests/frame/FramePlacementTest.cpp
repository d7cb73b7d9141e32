#include "FrameFixture.h"
#include "frame/FramePlacement.h"
#include "platform/qt/Profile.h"

#include <climits>

namespace {

const CRect kWork(0, 30, 1280, 800); // a panel of 30 pixels at the top

void Store(int status, int left, int top, int right, int bottom)
{
    WriteProfileInt("Frame", "Status", status);
    WriteProfileInt("Frame", "Left", left);
    WriteProfileInt("Frame", "Top", top);
    WriteProfileInt("Frame", "Right", right);
    WriteProfileInt("Frame", "Bottom", bottom);
}

} // namespace

TEST(FramePlacement, ClampsIntoTheWorkAreaWithAMinimumSize)
{
    struct Case {
        CRect in, out;
    };
    const Case cases[] = {
        {{100, 100, 900, 700}, {100, 100, 900, 700}},       // inside: unchanged
        {{5000, 100, 5800, 700}, {480, 100, 1280, 700}},    // far right: pulled in whole
        {{-300, -200, 500, 400}, {0, 30, 800, 630}},        // above and left: pushed in
        {{100, 100, 110, 105}, {100, 100, 500, 400}},       // tiny: minimum size
        {{0, 0, 4000, 3000}, {0, 30, 1280, 800}},           // huge: the work area
    };
    for (const Case& c : cases)
        EXPECT_EQ(placement::ClampToWorkArea(c.in, kWork), c.out) << c.in.left << "," << c.in.top;
    // A work area below the minimum size gives the whole work area.
    EXPECT_EQ(placement::ClampToWorkArea({0, 0, 800, 600}, CRect(0, 0, 320, 240)), CRect(0, 0, 320, 240));
}

TEST_F(FrameFixture, StoredPlacementIsReadBackNeverMinimised)
{
    EXPECT_TRUE(placement::Read(kWork).maximized); // first start
    Store(1, 10, 20, 810, 620);
    WriteProfileInt("Frame", "Top", -10);
    EXPECT_TRUE(placement::Read(kWork).maximized); // one edge missing

    Store(2, 10, 20, 810, 620); // closed minimised by an older version
    placement::FramePlacement p = placement::Read(kWork);
    EXPECT_FALSE(p.maximized);
    EXPECT_EQ(p.rect, CRect(10, 50, 810, 650)); // work-area coordinates to the screen

    placement::Write(true, CRect(100, 130, 900, 730), kWork);
    EXPECT_EQ(GetProfileInt("Frame", "Status", -1), 3);
    p = placement::Read(kWork);
    EXPECT_TRUE(p.maximized);
    EXPECT_EQ(p.rect, CRect(100, 130, 900, 730));
}

TEST_F(FrameFixture, DamagedStoredEdgesGiveTheDefaultPlacement)
{
    constexpr int kMax = placement::kMaxStoredCoordinate;
    struct Case {
        int left, top, right, bottom;
        bool kept;
    };
    const Case cases[] = {
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX, false},
        {-kMax - 1, 0, 800, 600, false},
        {0, 0, kMax + 1, 600, false},
        {0, -kMax - 1, 800, 600, false},
        {0, 0, 800, kMax + 1, false},
        {800, 0, 100, 600, false},  // inverted
        {0, 600, 800, 600, false},  // empty
        {-kMax, -kMax, kMax, kMax, true}, // at the limits: kept, clamped into the work area
    };
    for (const Case& c : cases) {
        Store(1, c.left, c.top, c.right, c.bottom);
        const placement::FramePlacement p = placement::Read(kWork);
        EXPECT_EQ(p.maximized, !c.kept) << c.left << "," << c.top << "," << c.right << "," << c.bottom;
        if (c.kept) {
            EXPECT_EQ(p.rect, kWork);
        }
    }
    // The clamp itself takes any rectangle without overflowing.
    EXPECT_EQ(placement::ClampToWorkArea(CRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX), kWork), kWork);
}
