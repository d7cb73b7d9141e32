// The source workspace at the edges of its strokes and at the changes of source: stamps past the
// far edges, the guide channels the strokes land in, and what a change of source or a finished
// stroke leaves behind.
#include "masking/ColourSelectionTools.h"
#include "masking/SourceWorkspace.h"
#include "tests/masking/WorkspaceTestKit.h"

#include <gtest/gtest.h>

#include <string>

using namespace wstest;

namespace {

int PaintedPixels(const CDib32& image)
{
    int painted = 0;
    for (int i = 0; i < image.GetWidth() * image.GetHeight(); ++i)
        painted += image.GetBits()[i * 4 + 3] != 0;
    return painted;
}

} // namespace

// A stamp whose centre lies one past the right or the top edge paints nothing, though its tip
// would reach into the picture; centred on the last column or row it is clipped.
TEST_F(WorkspaceTest, StampCentredPastTheRightOrTopEdgeIsSkippedWhole)
{
    AddWhite(10, 6);
    const auto tip = FlatTip(5, 255);
    struct Case {
        int x, y; // y from the top
        int painted;
    } cases[] = {{10, 2, 0}, {3, -1, 0}, {9, 2, 3 * 5}, {3, 0, 5 * 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        for (int i = 0; i < 60; ++i)
            Source().GetBits()[i * 4 + 3] = 0;
        ws.PaintMaskStroke(c.x, c.y, 1, 0, tip.data(), 5, 0, 0);
        EXPECT_EQ(PaintedPixels(Source()), c.painted);
    }
}

// Hair strokes are drawn where the hair pass reads them: a lone hair dot inside the picture becomes
// mask once the pass runs.
TEST_F(WorkspaceTest, HairStrokesReachTheHairPass)
{
    AddWhite(12, 3);
    ws.BeginOverlay();
    ws.SetOverlayKind(GuideKind::Hair);
    const auto dot = FlatTip(1, 255);
    ws.PaintMaskStroke(4, 1, 1, 0, dot.data(), 1, 0, 0);
    EXPECT_EQ(Pixel(ws.GetOverlay(), 4, 1)[1], 0) << "not the background guide";

    CColourSelectionTools(ws).ProcessHairStrokes();
    EXPECT_EQ(Alpha(Source(), 4, 1), 255);
    EXPECT_EQ(PaintedPixels(Source()), 1);
}

// A background guide painted over an object guide wipes it under the brush and nowhere else.
TEST_F(WorkspaceTest, BackgroundGuideWipesTheObjectGuideUnderTheBrush)
{
    AddWhite(12, 3);
    ws.BeginOverlay();
    const auto dot = FlatTip(1, 255);
    ws.SetOverlayKind(GuideKind::Object);
    ws.PaintMaskStroke(2, 1, 1, 0, dot.data(), 1, 0, 0);
    ws.PaintMaskStroke(8, 1, 1, 1, dot.data(), 1, 0, 0);
    ws.SetOverlayKind(GuideKind::Background);
    ws.PaintMaskStroke(5, 1, 1, 0, dot.data(), 1, 0, 0);
    for (int x = 0; x < 12; ++x) {
        const std::uint8_t* p = Pixel(ws.GetOverlay(), x, 1);
        EXPECT_EQ(p[0], x >= 2 && x <= 8 && x != 5 ? 255 : 0) << x;
        EXPECT_EQ(p[1], x == 5 ? 255 : 0) << x;
    }
}

// The selection limit and its saved mask belong to the source they were made on.
TEST_F(WorkspaceTest, SelectingAnotherSourceDropsTheSelectionLimit)
{
    const int first = AddWhite(8, 4);
    const int second = AddWhite(8, 4);
    ws.SelectSourceObject(first);
    Alpha(Source(), 1, 1) = 90;
    ws.SaveMaskForSelectionLimit();
    ws.GetSelectionLimit().Create(8, 4);
    ASSERT_TRUE(ws.GetLimitBackup().IsValid());

    ws.SelectSourceObject(second);
    EXPECT_FALSE(ws.GetSelectionLimit().IsValid());
    EXPECT_FALSE(ws.GetLimitBackup().IsValid());
    // A stroke on the new source is not held back by the old limit.
    const auto tip = FlatTip(3, 255);
    ws.PaintMaskStroke(6, 1, 1, 0, tip.data(), 3, 0, 0);
    EXPECT_EQ(Alpha(Source(), 6, 2), 255);
}

// Marking the current source changed (what the end of a mask stroke does) marks its clones too,
// so their cut-out follows in the composition; other objects are left alone.
TEST_F(WorkspaceTest, ChangingTheCurrentSourceMarksItsClonesOnly)
{
    const int other = AddWhite(5, 7);
    const int first = AddWhite(6, 4);
    const int clone = ws.CreateClone(first);
    const int second = ws.CreateClone(first);
    ws.SelectSourceObject(first);
    for (const int id : {other, first, clone, second})
        Find(id)->m_bChanged = 0;

    ws.MarkCurrentObjectChanged();
    EXPECT_EQ(Find(first)->m_bChanged, 1);
    EXPECT_EQ(Find(clone)->m_bChanged, 1);
    EXPECT_EQ(Find(second)->m_bChanged, 1);
    EXPECT_EQ(Find(other)->m_bChanged, 0);
}
