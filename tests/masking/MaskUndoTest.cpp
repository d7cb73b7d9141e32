#include "masking/SourceWorkspace.h"

#include "tests/masking/WorkspaceTestKit.h"
#include "tests/support/TestImages.h"

#include <gtest/gtest.h>

using namespace wstest;

namespace {

// Sets every alpha of the image to `value`.
void FillAlpha(CDib32& image, std::uint8_t value)
{
    const std::size_t n = static_cast<std::size_t>(image.GetWidth()) * image.GetHeight();
    for (std::size_t i = 0; i < n; ++i)
        image.GetBits()[i * 4 + 3] = value;
}

} // namespace

TEST_F(WorkspaceTest, MaskUndoKeepsAtMostFiveEntries)
{
    AddWhite(4, 4);
    for (int push = 1; push <= 6; ++push) {
        FillAlpha(Source(), static_cast<std::uint8_t>(push * 10));
        ws.PushMaskUndo();
    }
    FillAlpha(Source(), 99);
    EXPECT_EQ(ws.GetMaskUndoCount(), 5);
    // The five newest pushes come back newest first; the first push (alpha 10) is gone.
    for (int expected = 60; expected >= 20; expected -= 10) {
        ws.UndoMask();
        EXPECT_EQ(Alpha(Source(), 2, 2), expected);
    }
    EXPECT_EQ(ws.CanUndoMask(), 0);
    EXPECT_EQ(ws.GetMaskRedoCount(), 5);

    // Redo walks forward again and the undo list keeps its limit.
    for (int expected = 30; expected <= 60; expected += 10) {
        ws.RedoMask();
        EXPECT_EQ(Alpha(Source(), 2, 2), expected);
    }
    ws.RedoMask();
    EXPECT_EQ(Alpha(Source(), 2, 2), 99);
    EXPECT_EQ(ws.GetMaskUndoCount(), 5);
    EXPECT_EQ(ws.CanRedoMask(), 0);
}

TEST_F(WorkspaceTest, UndoTwiceThenPushEmptiesTheRedoList)
{
    AddWhite(3, 3);
    FillAlpha(Source(), 11);
    ws.PushMaskUndo();
    FillAlpha(Source(), 22);
    ws.PushMaskUndo();
    FillAlpha(Source(), 33);
    ws.UndoMask();
    ws.UndoMask();
    EXPECT_EQ(Alpha(Source(), 0, 0), 11);
    EXPECT_EQ(ws.GetMaskRedoCount(), 2);
    ws.PushMaskUndo();
    EXPECT_EQ(ws.GetMaskRedoCount(), 0);

    // Undo with an empty list changes no alpha but still marks the object and rebuilds.
    ws.UndoMask();
    ws.UndoMask();
    ws.GetCurrentObject()->m_bChanged = 0;
    Alpha(Source(), 1, 1) = 255;
    ws.UndoMask();
    EXPECT_EQ(Alpha(Source(), 1, 1), 255);
    EXPECT_EQ(ws.GetCurrentObject()->m_bChanged, 1);
    EXPECT_EQ(Pixel(ws.GetDisplayImage(), 1, 1)[2], 255);
}

TEST_F(WorkspaceTest, UndoEntryOfAnotherSizeIsSwappedButNotWritten)
{
    const int small = AddWhite(3, 3);
    FillAlpha(Source(), 40);
    ws.PushMaskUndo();
    // The source changes size under the entry (a re-rendered text, say).
    ws.GetCurrentObject()->m_source.Create(5, 5);
    FillAlpha(Source(), 70);
    ws.UndoMask();
    EXPECT_EQ(Alpha(Source(), 4, 4), 70);
    EXPECT_EQ(ws.GetMaskRedoCount(), 1);
    ws.RedoMask();
    EXPECT_EQ(Alpha(Source(), 4, 4), 70);
    (void)small;
}

TEST_F(WorkspaceTest, MaskUndoIsResetWhenAnotherSourceBecomesCurrent)
{
    // Two sources of the same size: an entry of the first must never be undone into the second.
    AddWhite(4, 4);
    FillAlpha(Source(), 200);
    ws.PushMaskUndo();
    AddWhite(4, 4);
    EXPECT_EQ(ws.CanUndoMask(), 0);
    ws.UndoMask();
    EXPECT_EQ(Alpha(Source(), 0, 0), 0);

    std::vector<std::uint8_t> bgra(4 * 4 * 4, 9);
    ws.PushMaskUndo();
    ws.AddObjectFromRgba(bgra.data(), 4, 4, "", 1.0);
    EXPECT_EQ(ws.CanUndoMask(), 0);
}

TEST_F(WorkspaceTest, MaskUndoIsResetAroundKnockOutEditing)
{
    const int id = AddWhite(4, 4);
    FillAlpha(Source(), 200);
    ws.PushMaskUndo();
    Find(id)->EnsureKnockOutMask(4, 4);
    const auto backdrop = SolidRgb(4, 4, 9, 9, 9);
    ws.BeginKnockOutEdit(id, backdrop.data(), 4, 4, "back.jpg");
    ASSERT_EQ(ws.IsEditingKnockOut(), 1);
    EXPECT_EQ(ws.CanUndoMask(), 0);

    // A stroke on the knock-out mask, undoable while the edit lasts.
    ws.PushMaskUndo();
    const auto tip = FlatTip(1, 255);
    ws.PaintMaskStroke(1, 1, 1, 0, tip.data(), 1, 0, 0);
    ASSERT_EQ(ws.CanUndoMask(), 1);
    ws.EndKnockOutEdit();
    EXPECT_EQ(ws.IsEditingKnockOut(), 0);
    EXPECT_EQ(ws.CanUndoMask(), 0);
    EXPECT_EQ(ws.GetCurrentObject(), nullptr);
    // The edit went into the knock-out plane; the object's own mask is untouched.
    EXPECT_EQ(Find(id)->m_knockOut.GetBits()[2 * 4 + 1], 255);
    EXPECT_EQ(Alpha(Find(id)->m_source, 1, 2), 200);

    // A knock-out mask cleared completely removes the plane.
    ws.BeginKnockOutEdit(id, backdrop.data(), 4, 4, "back.jpg");
    ws.PaintMaskStroke(1, 1, 0, 0, tip.data(), 1, 0, 0);
    ws.SelectSourceObject(id);
    EXPECT_FALSE(Find(id)->m_knockOut.IsValid());
    EXPECT_EQ(ws.GetCurrentObject(), Find(id));
}

TEST_F(WorkspaceTest, PastedMaskIsRescaledToTheCurrentSource)
{
    AddWhite(400, 300);
    CDib32 noise;
    testkit::MakeNoise(noise, 400, 300, 5);
    for (std::size_t i = 0; i < 400u * 300u; ++i)
        Source().GetBits()[i * 4 + 3] = noise.GetBits()[i * 4];
    CGrayBuffer copied;
    copied.FromAlpha(Source().GetBits(), 400, 300);
    ws.CopyMask();
    ASSERT_EQ(ws.HasCopiedMask(), 1);

    AddWhite(800, 600);
    FillAlpha(Source(), 17);
    ws.PasteMask();
    CGrayBuffer expected;
    expected.Copy(copied);
    expected.Resize(800, 600);
    CGrayBuffer pasted;
    pasted.FromAlpha(Source().GetBits(), 800, 600);
    EXPECT_IMAGES_EQ(pasted, expected, 0);
    // The previous alpha is on the undo list.
    ws.UndoMask();
    EXPECT_EQ(Alpha(Source(), 799, 599), 17);

    // Without a copied mask, Paste does nothing (no undo entry either).
    CSourceWorkspace empty;
    const auto rgb = SolidRgb(2, 2, 0, 0, 0);
    empty.AddObjectFromRgb(rgb.data(), 2, 2, "", 1.0, 0);
    empty.PasteMask();
    EXPECT_EQ(empty.CanUndoMask(), 0);
}

TEST_F(WorkspaceTest, ZeroLimitKeepsTheMaskAsItWasWhenTheLimitWasSet)
{
    AddWhite(30, 20);
    CDib32 noise;
    testkit::MakeNoise(noise, 30, 20, 8);
    for (std::size_t i = 0; i < 600; ++i)
        Source().GetBits()[i * 4 + 3] = noise.GetBits()[i * 4 + 1];
    CGrayBuffer before;
    before.FromAlpha(Source().GetBits(), 30, 20);
    ws.SaveMaskForSelectionLimit();
    ws.GetSelectionLimit().Create(30, 20);

    const auto tip = FlatTip(7, 180);
    ws.PaintMaskStroke(2, 2, 1, 0, tip.data(), 7, 0, 0);
    ws.PaintMaskStroke(27, 17, 1, 1, tip.data(), 7, 0, 0);
    ws.PaintMaskStroke(20, 3, 0, 0, tip.data(), 7, 0, 0);
    CGrayBuffer after;
    after.FromAlpha(Source().GetBits(), 30, 20);
    EXPECT_IMAGES_EQ(after, before, 0);

    // Making another object current clears the limit.
    AddWhite(10, 10);
    EXPECT_FALSE(ws.GetSelectionLimit().IsValid());
    EXPECT_FALSE(ws.GetLimitBackup().IsValid());
}
