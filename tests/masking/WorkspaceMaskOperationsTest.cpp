/*
 * Checks mask operations on the alpha channel of an object's source image, using the workspace
 * `ws` that the test fixture provides. Most tests add a white picture, run operations through
 * `maskops` and read single alpha values back. Steps within a test build on each other, since an
 * operation works on the mask the previous one left. The remaining tests cover which temporary
 * colour adjustments count as active, how the saved original comes back, and how a selection path
 * bounds the operations.
 */
#include "masking/MaskOperations.h"
#include "masking/WorkspaceMaskOperations.h"

#include <utility>
#include "WorkspaceTestKit.h"

namespace {

using namespace wstest;
using Op = maskops::MaskOperation;

// Lets the case table hold plain integers, so that 99 can stand beside the named operations.
constexpr int Code(Op op) { return static_cast<int>(op); }

TEST_F(WorkspaceTest, MaskOperationWithoutCurrentObjectDoesNothing)
{
    maskops::ApplyMaskOperation(ws, Op::Invert);
    maskops::FuzzyExpand(ws);
    EXPECT_FALSE(ws.GetDisplayImage().IsValid());
}

TEST_F(WorkspaceTest, MaskOperationsChangeAlphaAndMarkChanged)
{
    const int id = AddWhite(6, 4);
    CCompObject* object = Find(id);
    object->m_dAngle = 30.0;
    Alpha(Source(), 2, 1) = 255;

    struct Case {
        int code;
        int centre;  // alpha at (2, 1) afterwards
        int corner;  // alpha at (0, 3) afterwards
    };
    // Applied one after another on the same mask.
    const Case cases[] = {{Code(Op::Expand), 255, 0},  {Code(Op::Shrink), 255, 0},   {Code(Op::Invert), 0, 255},
                          {Code(Op::Sharpen), 0, 255}, {Code(Op::FromIntensity), 255, 255},
                          {Code(Op::Clear), 0, 0},     {99, 0, 0}};
    // The mask starts with 255 at (2, 1) alone. Invert swaps the two probes to 0 and 255,
    // FromIntensity gives 255 at both because the picture is white, and Clear zeroes them. Code 99
    // leaves the cleared mask as it is, yet still marks the object changed.
    for (const Case& c : cases) {
        object->m_bChanged = 0;
        maskops::ApplyMaskOperation(ws, static_cast<Op>(c.code));
        EXPECT_EQ(Alpha(Source(), 2, 1), c.centre) << c.code;
        EXPECT_EQ(Alpha(Source(), 0, 3), c.corner) << c.code;
        EXPECT_EQ(object->m_bChanged, 1) << c.code;
        EXPECT_TRUE(ws.GetDisplayImage().IsValid());
    }
    EXPECT_EQ(object->m_dAngle, 0.0);
}

TEST_F(WorkspaceTest, MaskOperationStaysInsideSelectionLimit)
{
    AddWhite(8, 4);
    ws.SaveMaskForSelectionLimit();
    CGrayBuffer& limit = ws.GetSelectionLimit();
    limit.Create(8, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 4; x < 8; ++x)
            limit.GetBits()[y * 8 + x] = 1;
    // The mask starts at 0 everywhere, so only columns 4 to 7, where the limit is 1, may turn to
    // 255.
    maskops::ApplyMaskOperation(ws, Op::Invert);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(Alpha(Source(), x, y), x >= 4 ? 255 : 0) << x << "," << y;
}

TEST_F(WorkspaceTest, TempAdjustmentQuestions)
{
    ws.ResetTempAdjustment();
    CColorAdjustment& t = ws.GetTempAdjustment();
    EXPECT_EQ(maskops::HasTempAdjustment(ws), 0);
    t.m_bColorize = 1;
    EXPECT_EQ(maskops::HasTempAdjustment(ws), 0);
    // A gamma this close to 1 already counts as adjusted, so rounding it in the check would fail
    // here.
    t.m_dGamma[2] = 1.0000001;
    EXPECT_EQ(maskops::HasTempLevels(ws), 1);
    EXPECT_EQ(maskops::HasTempAdjustment(ws), 1);
    EXPECT_EQ(maskops::HasTempBrightnessContrast(ws), 0);
    // `t` is used again after each reset, so the reset has to change the adjustment in place.
    ws.ResetTempAdjustment();
    t.m_nOutWhite[0] = 254;
    EXPECT_EQ(maskops::HasTempLevels(ws), 1);
    ws.ResetTempAdjustment();
    t.m_nContrast = -3;
    EXPECT_EQ(maskops::HasTempBrightnessContrast(ws), 1);
    EXPECT_EQ(maskops::HasTempHueSaturation(ws), 0);
    ws.ResetTempAdjustment();
    t.m_nLightness = 5;
    EXPECT_EQ(maskops::HasTempHueSaturation(ws), 1);
    EXPECT_EQ(maskops::HasTempAdjustment(ws), 1);
}

TEST_F(WorkspaceTest, RestoringTheTemporaryOriginalKeepsMaskEdits)
{
    CDib32& source = Find(AddWhite(6, 4))->m_source;
    ws.SaveTempOriginal();
    ASSERT_NE(ws.GetTempOriginal(), nullptr);
    // Two previews change the colours; a mask edit happens between them.
    source.Fill(RGB(10, 20, 30), 0);
    ws.SaveTempOriginal(); // keeps the first copy
    Alpha(Source(), 2, 1) = 200;
    // Marks a colour byte: had the next call restored the original, it would read 255 again.
    Source().GetBits()[0] = 77;
    ws.GetTempAdjustment().m_nContrast = 5;
    ws.EndTempAdjustmentIfNeutral(); // still adjusted: nothing happens
    EXPECT_EQ(Source().GetBits()[0], 77);
    ws.RestoreTempOriginal();
    EXPECT_EQ(ws.GetTempOriginal(), nullptr);
    EXPECT_EQ(maskops::HasTempAdjustment(ws), 0);
    EXPECT_EQ(Source().GetBits()[0], 255); // white again
    EXPECT_EQ(Alpha(Source(), 2, 1), 200);

    // After the source changed size the backup is dropped without restoring.
    ws.SaveTempOriginal();
    source.Create(3, 3);
    ws.RestoreTempOriginal();
    EXPECT_EQ(ws.GetTempOriginal(), nullptr);
    EXPECT_EQ(Source().GetBits()[0], 0);
}

} // namespace

// The selection path is the workspace's: made from an outline it fills the limit inside (outside
// when inverted), the operations keep to it, and removing it drops the limit too.
TEST_F(WorkspaceTest, SelectionPathFillsTheLimitAndGoesWithIt)
{
    AddWhite(8, 4);
    CCurvePath outline;
    // The outline overshoots the 8 x 4 picture on three sides, so only its edge at x = 4 divides
    // the pixels.
    for (const auto& [x, y] : {std::pair{4.0, -1.0}, {9.0, -1.0}, {9.0, 5.0}, {4.0, 5.0}})
        outline.AddPoint(x, y);
    outline.Close();
    ws.MakeSelectionPath(outline);
    ASSERT_TRUE(ws.HasActiveSelection());
    ASSERT_TRUE(ws.GetSelectionLimit().IsValid());
    maskops::ApplyMaskOperation(ws, Op::Invert);
    EXPECT_EQ(Alpha(Source(), 1, 1), 0);
    EXPECT_EQ(Alpha(Source(), 6, 1), 255);

    ws.SetSelectionInverted(1);
    ws.BuildSelectionLimit();
    // Now only the left part flips, from 0 to 255; the right keeps its 255 from the first Invert.
    maskops::ApplyMaskOperation(ws, Op::Invert);
    EXPECT_EQ(Alpha(Source(), 1, 1), 255);
    EXPECT_EQ(Alpha(Source(), 6, 1), 255);

    ws.SetSelectionDisabled(1);
    EXPECT_FALSE(ws.HasActiveSelection());
    ws.RemoveSelection();
    EXPECT_FALSE(ws.GetSelectionPath().HasPoints());
    EXPECT_FALSE(ws.IsSelectionInverted());
    EXPECT_FALSE(ws.GetSelectionLimit().IsValid());
}
