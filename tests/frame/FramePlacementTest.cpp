/*
 * Checks the conversion between a stored window rectangle and its place on the screen, and when
 * stored values give way to the default, a maximised window. The first test calls the placement
 * arithmetic directly and touches no settings. The others go through the "Frame" profile entries,
 * which the fixture empties before and after each test.
 */
#include "FrameFixture.h"
#include "frame/FramePlacement.h"
#include "platform/qt/Profile.h"

#include <climits>

namespace {

// The left edge is 0, so the shift by the work area's corner shows only in y.
const CRect kWork(0, 30, 1280, 800); // a panel of 30 pixels at the top
const CSize kScreen(1280, 800);

// Writes the entries raw, bypassing placement::Write, so a test can store values in work-area
// coordinates or out of range.
void Store(int status, int left, int top, int right, int bottom)
{
    WriteProfileInt("Frame", "Status", status);
    WriteProfileInt("Frame", "Left", left);
    WriteProfileInt("Frame", "Top", top);
    WriteProfileInt("Frame", "Right", right);
    WriteProfileInt("Frame", "Bottom", bottom);
}

} // namespace

// The stored size is kept; the corner, moved by the work area's corner, is capped at the screen's
// size less an icon (32) on the right and bottom only.
TEST(FramePlacement, StoredRectKeepsItsSizeAndIsCappedOnlyAtTheRightAndBottom)
{
    struct Case {
        const char* what;
        CRect in, out;
    };
    // Far right and low: 5000 is capped at 1280 - 32 = 1248, and 900 + 30 = 930 at 800 - 32 = 768;
    // adding the size 800 x 600 gives 2048 and 1368.
    const Case cases[] = {
        {"inside", {100, 100, 900, 700}, {100, 130, 900, 730}},
        {"far right and low", {5000, 900, 5800, 1500}, {1248, 768, 2048, 1368}},
        {"left of and above the screen", {-300, -200, 500, 400}, {-300, -170, 500, 430}},
        {"tiny", {100, 100, 110, 105}, {100, 130, 110, 135}},
        {"larger than the screen", {0, 0, 4000, 3000}, {0, 30, 4000, 3030}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(placement::PlaceStoredRect(c.in, kWork, kScreen), c.out) << c.what;
}

TEST_F(FrameFixture, StoredPlacementIsReadBackAsStored)
{
    EXPECT_TRUE(placement::Read(kWork, kScreen).maximized); // first start
    Store(1, 10, 20, 810, 620);
    // An edge of -10 counts as missing, and one such edge discards the other three.
    WriteProfileInt("Frame", "Top", -10);
    EXPECT_TRUE(placement::Read(kWork, kScreen).maximized); // one edge missing

    Store(2, 10, 20, 810, 620); // closed minimised
    placement::FramePlacement p = placement::Read(kWork, kScreen);
    EXPECT_TRUE(p.minimized);
    EXPECT_FALSE(p.maximized);
    EXPECT_EQ(p.rect, CRect(10, 50, 810, 650)); // work-area coordinates to the screen

    for (const int show : {placement::kShowMaximized, placement::kShowMinimized, placement::kShowNormal}) {
        // Write takes screen coordinates and Read returns them, so the 30 pixels must cancel out,
        // whatever the show state.
        placement::Write(show, CRect(100, 130, 900, 730), kWork);
        EXPECT_EQ(GetProfileInt("Frame", "Status", -1), show);
        p = placement::Read(kWork, kScreen);
        EXPECT_EQ(p.maximized, show == placement::kShowMaximized) << show;
        EXPECT_EQ(p.minimized, show == placement::kShowMinimized) << show;
        EXPECT_EQ(p.rect, CRect(100, 130, 900, 730));
    }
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
        {-kMax, -kMax, kMax, kMax, true}, // at the limits: kept, corner left where it is
    };
    for (const Case& c : cases) {
        Store(1, c.left, c.top, c.right, c.bottom);
        const placement::FramePlacement p = placement::Read(kWork, kScreen);
        // Status 1 is stored each time, so maximized can only come from the default.
        EXPECT_EQ(p.maximized, !c.kept) << c.left << "," << c.top << "," << c.right << "," << c.bottom;
        if (c.kept) {
            // The limits apply before the shift, so the bottom may end at kMax + 30.
            EXPECT_EQ(p.rect, CRect(-kMax, -kMax + 30, kMax, kMax + 30));
        }
    }
}
