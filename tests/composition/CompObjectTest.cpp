/*
 * Exercises CCompObject on its own, without a list or a composition: ids and defaults, the state
 * queries, the knock-out plane, liquify and colour adjustments. Pixels are reached directly as
 * four bytes each, at (y * width + x) * 4, with alpha in byte 3. The id counter is shared by the
 * whole process, so the test that checks ids sets it first. The state and liquify tests are
 * sequences in which each stage starts from what the one before left, so their steps can't be
 * reordered.
 */
#include "composition/CompObject.h"

#include "tests/support/TestImages.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(CompObject, IdsComeFromTheCounterAndDefaultsAreSet)
{
    // Objects made by earlier tests in the same process would have moved the counter. It holds the
    // last id given out, so 0 leads to 1 and 2, and 40 further down leads to 41.
    SetLastObjectId(0);
    CCompObject first;
    CCompObject second;
    EXPECT_EQ(first.m_nId, 1);
    EXPECT_EQ(second.m_nId, 2);
    SetLastObjectId(40);
    EXPECT_EQ(NextObjectId(), 41);

    const CCompObject& o = first;
    EXPECT_EQ(o.m_dDraftCoef, 1.0);
    EXPECT_EQ(o.m_dOffsetX, 0.3);
    EXPECT_EQ(o.m_dOffsetY, 0.3);
    EXPECT_EQ(o.m_dSizeX, 0.5);
    EXPECT_EQ(o.m_dSizeY, 0.5);
    EXPECT_EQ(o.m_nBlendDepth, 10);
    EXPECT_EQ(o.m_nOpacity, 100);
    EXPECT_EQ(o.m_bFeatherFix, 1);
    EXPECT_EQ(o.m_dPerspEnlargeX, 1.0);
    EXPECT_EQ(o.m_strFont, "Arial");
    EXPECT_EQ(o.m_adjust.m_nInWhite[1], 255);
    EXPECT_EQ(o.m_adjust.m_nOutWhite[2], 255);
    EXPECT_EQ(o.m_adjust.m_dGamma[0], 1.0);
    EXPECT_FALSE(o.Has3DTransform());
    EXPECT_FALSE(o.HasColorAdjustments());
    EXPECT_FALSE(o.HasMask());
    EXPECT_FALSE(o.IsLiquified());
    EXPECT_EQ(o.m_pLiquify, nullptr);
}

TEST(CompObject, StateTests)
{
    CCompObject o;
    o.m_adjust.m_bColorize = 1;
    EXPECT_FALSE(o.HasColorAdjustments()) << "colorize alone is no adjustment";
    o.m_adjust.m_nInWhite[1] = 200;
    EXPECT_TRUE(o.HasLevels());
    EXPECT_TRUE(o.HasColorAdjustments());
    // The reset also clears the colorize flag, although that flag alone doesn't count as an
    // adjustment.
    o.ResetColorAdjustments();
    EXPECT_FALSE(o.HasColorAdjustments());
    EXPECT_EQ(o.m_adjust.m_bColorize, 0);
    o.m_adjust.m_nLightness = -3;
    EXPECT_TRUE(o.HasHueSaturation());

    // A single corner coordinate of 0.999 is enough to count as a 3D transform, with no angle set.
    o.m_corners[3].y = 0.999;
    EXPECT_TRUE(o.Has3DTransform());
    o.m_dRot3DX = 12.0;
    // Resetting the angles leaves the moved corner alone, so the object still counts as
    // transformed; Reset3DTransform is what clears both corners and angles.
    o.Reset3DAngles();
    EXPECT_TRUE(o.Has3DTransform());
    o.Reset3DTransform();
    EXPECT_FALSE(o.Has3DTransform());
    EXPECT_EQ(o.m_dRot3DX, 0.0);

    // A clone has a mask without a source; a source needs one non-zero alpha byte.
    o.m_nCloneOf = 5;
    EXPECT_TRUE(o.HasMask());
    o.m_nCloneOf = 0;
    o.CreateSource(4, 3);
    EXPECT_FALSE(o.HasMask());
    // Column 3, row 2 is the last pixel of the 4 x 3 source: (2 * 4 + 3) * 4 + 3 = 47, the final
    // byte of 48. A scan that ended early, or that wanted more than alpha 1, would miss it.
    o.GetSourceBits()[(2 * 4 + 3) * 4 + 3] = 1;
    EXPECT_TRUE(o.HasMask());
    o.m_dAngle = 30.0;
    // Clearing the mask does more than empty the alpha: it also sets the angle back to 0 and marks
    // the object as changed.
    EXPECT_EQ(o.ClearMask(), 0);
    EXPECT_FALSE(o.HasMask());
    EXPECT_EQ(o.m_dAngle, 0.0);
    EXPECT_EQ(o.m_bChanged, 1);
}

TEST(CompObject, KnockOutPlaneIsKeptOnlyAtItsOwnSize)
{
    CCompObject o;
    o.EnsureKnockOutMask(6, 4);
    ASSERT_TRUE(o.m_knockOut.IsValid());
    o.m_knockOut.GetBits()[5] = 255;
    o.EnsureKnockOutMask(6, 4);
    EXPECT_EQ(o.m_knockOut.GetBits()[5], 255);
    // One more row is enough to get a new plane. Index 5 lies in row 0 at both sizes, so reading 0
    // there shows that the old contents were not carried over.
    o.EnsureKnockOutMask(6, 5);
    EXPECT_EQ(o.m_knockOut.GetHeight(), 5);
    EXPECT_EQ(o.m_knockOut.GetBits()[5], 0);
    o.FreeKnockOutMask();
    EXPECT_FALSE(o.m_knockOut.IsValid());
}

TEST(CompObject, LiquifyHooksKeepTheMask)
{
    CCompObject o;
    // The return value tells whether there was a liquify to remove: 0 here, 1 at the end of the
    // test.
    EXPECT_EQ(o.RemoveLiquify(), 0);
    testkit::MakeNoise(o.m_source, 16, 12, 3);
    CDib32 unwarped;
    unwarped.Copy(o.m_source);
    o.BeginLiquify();
    ASSERT_TRUE(o.IsLiquified());
    EXPECT_NE(o.GetLiquifyOriginal(), nullptr);

    // A map without displacement: Apply removes it and puts the original colours back under the
    // current mask.
    o.m_source.Fill(RGB(1, 2, 3), 0);
    // With 192 pixels the index fits a byte, so every pixel has its own alpha and a shifted or
    // restored mask would show.
    for (int i = 0; i < 16 * 12; ++i)
        o.m_source.GetBits()[i * 4 + 3] = static_cast<std::uint8_t>(i);
    o.ApplyLiquify();
    EXPECT_EQ(o.m_pLiquify, nullptr);
    for (int i = 0; i < 16 * 12; ++i) {
        ASSERT_EQ(std::memcmp(o.m_source.GetBits() + i * 4, unwarped.GetBits() + i * 4, 3), 0);
        ASSERT_EQ(o.m_source.GetBits()[i * 4 + 3], static_cast<std::uint8_t>(i));
    }

    // With a displacement the source is warped from the original, alpha unchanged.
    o.BeginLiquify();
    // A cell holds the offset to the pixel that is read, not where the pixel goes: cell (5, 5)
    // with {2, 1} takes its colour from column 5 + 2 = 7, row 5 + 1 = 6 of the original.
    o.m_pLiquify->GetCells()[5 * 16 + 5] = {2.0f, 1.0f};
    CDib32 alphaBefore;
    alphaBefore.Copy(o.m_source);
    o.ApplyLiquify();
    ASSERT_NE(o.m_pLiquify, nullptr);
    const std::uint8_t* moved = o.m_source.GetBits() + (5 * 16 + 5) * 4;
    const std::uint8_t* from = o.m_pLiquify->GetOriginal().GetBits() + (6 * 16 + 7) * 4;
    EXPECT_EQ(std::memcmp(moved, from, 3), 0);
    for (int i = 0; i < 16 * 12; ++i)
        ASSERT_EQ(o.m_source.GetBits()[i * 4 + 3], alphaBefore.GetBits()[i * 4 + 3]);

    // A duplicate copies the cells and the original, not the source.
    CCompObject copy;
    copy.CopyLiquifyFrom(&o);
    ASSERT_TRUE(copy.IsLiquified());
    EXPECT_FALSE(copy.m_source.IsValid());
    EXPECT_EQ(copy.m_pLiquify->GetOriginal().GetWidth(), 16);
    CCompObject plain;
    // Copying from an object without liquify drops the one the target already had.
    copy.CopyLiquifyFrom(&plain);
    EXPECT_EQ(copy.m_pLiquify, nullptr);

    EXPECT_EQ(o.RemoveLiquify(), 1);
    EXPECT_EQ(o.m_pLiquify, nullptr);
}

TEST(CompObject, ColourAdjustmentsChangeOnlyWhatTheySet)
{
    CDib32 original;
    testkit::MakeNoise(original, 16, 8, 5);
    CCompObject o;
    CDib32 image;
    image.Copy(original);
    // Colorize alone does nothing.
    o.m_adjust.m_bColorize = 1;
    o.ApplyColorAdjustments(image.GetBits(), nullptr, 16, 8);
    EXPECT_IMAGES_EQ(image, original, 0);

    // Green input white 200: only green bytes change, and some do.
    o.m_adjust.m_nInWhite[1] = 200;
    // The image still equals the original, since the colorize call changed nothing, so no fresh
    // copy is needed before this step.
    o.ApplyColorAdjustments(image.GetBits(), nullptr, 16, 8);
    int greenChanged = 0;
    for (int i = 0; i < 16 * 8; ++i) {
        const std::uint8_t* a = image.GetBits() + i * 4;
        const std::uint8_t* b = original.GetBits() + i * 4;
        ASSERT_EQ(a[0], b[0]);
        ASSERT_EQ(a[2], b[2]);
        ASSERT_EQ(a[3], b[3]);
        greenChanged += a[1] != b[1];
    }
    EXPECT_GT(greenChanged, 0);

    // Every step together never touches alpha.
    o.m_adjust.m_nBrightness = 30;
    o.m_adjust.m_nContrast = -20;
    o.m_adjust.m_nHue = 90;
    o.m_adjust.m_nSaturation = 40;
    // The adjustments work in place, so the green change has to be undone before all steps run
    // together.
    image.Copy(original);
    o.ApplyColorAdjustments(image.GetBits(), nullptr, 16, 8);
    for (int i = 0; i < 16 * 8; ++i)
        ASSERT_EQ(image.GetBits()[i * 4 + 3], original.GetBits()[i * 4 + 3]);
    // A null pixel pointer must be tolerated; returning without a crash is the whole check.
    o.ApplyColorAdjustments(nullptr, nullptr, 16, 8);
}
