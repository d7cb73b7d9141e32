/*
 * Builds brush tips from a size, softness, opacity or image and checks the square of bytes that
 * results. Parameters are set first and the tip is built after them; At then reads single values
 * using the side of the built tip. GetHardDiameter is read without a build.
 */
#include "masking/BrushTip.h"

#include <gtest/gtest.h>

namespace {
int At(const CBrushTip& t, int x, int y) { return t.GetTip()[y * t.GetSide() + x]; }
} // namespace

TEST(BrushTip, HardRoundTips)
{
    CBrushTip t;
    t.BuildRoundTip();
    ASSERT_EQ(t.GetSide(), 80);
    EXPECT_EQ(At(t, 0, 39), 255);
    // An even side has no middle column: row 39 is filled at column 0 but empty at column 79.
    EXPECT_EQ(At(t, 79, 39), 0);

    t.SetSize(7); // radius 3, limit 9 rounded down to 8: squared distance 8 is outside
    t.BuildRoundTip();
    ASSERT_EQ(t.GetSide(), 7);
    EXPECT_EQ(At(t, 3 + 2, 3 + 2), 0);
    // 2 × 2 + 1 × 1 = 5 is below the limit of 8, so this one is inside.
    EXPECT_EQ(At(t, 3 + 2, 3 + 1), 255);

    t.SetSize(1);
    t.SetOpacity(5); // raised to 10 %: trunc(0.1 × 255) = 25
    t.BuildRoundTip();
    ASSERT_EQ(t.GetSide(), 1);
    EXPECT_EQ(At(t, 0, 0), 25);
}

TEST(BrushTip, SoftTipsAreCroppedAroundTheirCoverage)
{
    CBrushTip t;
    t.SetSoftness(0.5); // 82 × 82 before the blur, which does nothing below sigma 0.62
    t.BuildRoundTip();
    EXPECT_EQ(t.GetSide(), 80);

    t.SetSize(40);
    t.SetSoftness(10);
    t.BuildRoundTip();
    EXPECT_LE(t.GetSide(), 80);
    EXPECT_GT(t.GetSide(), 40);
    const int c = t.GetSide() / 2;
    EXPECT_GT(At(t, c, c), 200);
    EXPECT_LT(At(t, 0, 0), At(t, c, c));

    t.SetSize(80);
    t.SetSoftness(50);
    EXPECT_EQ(t.GetHardDiameter(), 40);
    // Softness past 100 gives a hard diameter of 0, not a negative one.
    t.SetSoftness(250);
    EXPECT_EQ(t.GetHardDiameter(), 0);

    t.SetSize(-5); // a negative size never asks for a negative bitmap
    t.SetSoftness(-1);
    t.BuildRoundTip();
    EXPECT_EQ(t.GetSide(), 1);
}

TEST(BrushTip, ImageTipIsStretchedToTheFullRange)
{
    CBrushTip t;
    t.SetSize(4);
    t.TipImage().Create(4, 4);
    // The stretch takes the lowest value, 40, to 0 and the highest, 200, to 255.
    for (int i = 0; i < 16; ++i)
        t.TipImage().GetBits()[i] = i < 8 ? 40 : 200;
    t.SetUseImage(1);
    t.Rebuild();
    ASSERT_EQ(t.GetSide(), 4);
    EXPECT_EQ(At(t, 0, 0), 0);
    EXPECT_EQ(At(t, 3, 3), 255);
}
