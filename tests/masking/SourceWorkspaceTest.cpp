#include "masking/SourceWorkspace.h"

#include "imaging/kit/BufferPool.h"
#include "imaging/kit/WorkerPool.h"
#include "platform/base/MemoryException.h"
#include "platform/base/Archive.h"
#include "tests/masking/WorkspaceTestKit.h"
#include "tests/support/TestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

using namespace wstest;

namespace {

// Alpha of every pixel of a row, left to right.
std::vector<int> AlphaRow(const CDib32& image, int memRow)
{
    std::vector<int> row;
    for (int x = 0; x < image.GetWidth(); ++x)
        row.push_back(Alpha(image, x, memRow));
    return row;
}

} // namespace

TEST_F(WorkspaceTest, RgbSourceArrivesBottomUpInBlueGreenRedWithEmptyMask)
{
    // 3 x 2, rows top-down: row 0 = (1,2,3) (4,5,6) (7,8,9), row 1 = (10,11,12) ...
    std::vector<std::uint8_t> rgb(18);
    for (int i = 0; i < 18; ++i)
        rgb[i] = static_cast<std::uint8_t>(i + 1);
    ws.AddObjectFromRgb(rgb.data(), 3, 2, "a.jpg", 0.25, 1);

    const CCompObject* object = ws.GetCurrentObject();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->m_strFile, "a.jpg");
    EXPECT_EQ(object->m_dDraftCoef, 0.25);
    EXPECT_EQ(object->m_bAutoRotate, 1);
    EXPECT_EQ(object->m_bChanged, 1);
    const std::uint8_t expected[2][12] = {
        // memory row 0 = input row 1
        {12, 11, 10, 0, 15, 14, 13, 0, 18, 17, 16, 0},
        {3, 2, 1, 0, 6, 5, 4, 0, 9, 8, 7, 0},
    };
    for (int row = 0; row < 2; ++row)
        EXPECT_EQ(std::memcmp(Pixel(Source(), 0, row), expected[row], 12), 0) << "memory row " << row;
    EXPECT_EQ(ws.GetDisplayImage().GetWidth(), 3);
    EXPECT_EQ(ws.GetDisplayImage().GetHeight(), 2);
    EXPECT_EQ(frame.rebuilds, 1);
    EXPECT_GE(frame.hooks, 1);

    // Bad input makes no object.
    ws.AddObjectFromRgb(nullptr, 3, 2, "", 1.0, 0);
    ws.AddObjectFromRgb(rgb.data(), 0, 2, "", 1.0, 0);
    EXPECT_EQ(ws.GetObjectList().GetCount(), 1);
}

TEST_F(WorkspaceTest, RgbaSourceWithoutTransparencyArrivesWithEmptyMask)
{
    const struct {
        std::uint8_t lastAlpha;
        int expectedFirst, expectedLast;
    } cases[] = {{255, 0, 0}, {254, 255, 254}};
    for (const auto& c : cases) {
        std::vector<std::uint8_t> bgra(4 * 4 * 4, 255);
        bgra.back() = c.lastAlpha;
        bgra[0] = 7;
        ws.BeginOverlay();
        ws.AddObjectFromRgba(bgra.data(), 4, 4, "m.png", 1.0);
        EXPECT_EQ(ws.IsOverlayMode(), 0);
        EXPECT_EQ(Source().GetBits()[0], 7); // bytes copied as given
        EXPECT_EQ(Alpha(Source(), 0, 0), c.expectedFirst) << int(c.lastAlpha);
        EXPECT_EQ(Alpha(Source(), 3, 3), c.expectedLast) << int(c.lastAlpha);
    }
}

// An object is made only with its picture: an add or a duplicate whose picture cannot be had
// leaves no object behind, and the current source, its display and its mask undo stay as they
// were, with the source pane not rebuilt.
TEST_F(WorkspaceTest, AnAddWhosePictureCannotBeMadeLeavesNoObject)
{
    // 40 x 30 at four bytes a pixel takes 4800 bytes, more than the limit set below.
    const int kept = AddWhite(40, 30);
    ws.PushMaskUndo();
    const int rebuilds = frame.rebuilds;
    const std::vector<std::uint8_t> rgb = SolidRgb(40, 30, 1, 2, 3), bgra(40 * 30 * 4, 200);
    const struct {
        const char* name;
        std::function<void()> add;
    } cases[] = {
        {"rgb", [&] { ws.AddObjectFromRgb(rgb.data(), 40, 30, "big.jpg", 1.0, 0); }},
        {"rgba", [&] { ws.AddObjectFromRgba(bgra.data(), 40, 30, "big.png", 1.0); }},
        {"from the backdrop", [&] { ws.AddObjectFromBackdrop(rgb.data(), 40, 30, 1.0, "back.jpg"); }},
        {"duplicate", [&] { ws.DuplicateObject(kept); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CBufferPool::Instance().SetFailAbove(1000);
        EXPECT_THROW(c.add(), CMemoryException);
        CBufferPool::Instance().SetFailAbove(0);
        EXPECT_EQ(ws.GetObjectList().GetCount(), 1);
        EXPECT_EQ(ws.GetCurrentObjectId(), kept);
        EXPECT_EQ(ws.GetDisplayImage().GetWidth(), 40);
        EXPECT_EQ(ws.CanUndoMask(), 1);
        EXPECT_EQ(frame.rebuilds, rebuilds);
    }
    ws.AddObjectFromRgba(bgra.data(), 20, 60, "tall.png", 1.0);
    EXPECT_EQ(ws.GetObjectList().GetCount(), 2);
    EXPECT_EQ(ws.GetDisplayImage().GetHeight(), 60);
}

// In the guide overlay's mode a new source gets an overlay of its own size. When that cannot be
// had the add throws before the object joins: the source that was current keeps its overlay, its
// display and its mask undo.
TEST_F(WorkspaceTest, AnOverlayModeAddWhoseOverlayCannotBeMadeLeavesNoObject)
{
    const int kept = AddWhite(20, 10);
    ws.BeginOverlay();
    ws.PushMaskUndo();
    const int rebuilds = frame.rebuilds;
    const std::vector<std::uint8_t> rgb = SolidRgb(40, 30, 1, 2, 3);
    const struct {
        const char* name;
        std::function<void()> add;
    } cases[] = {
        {"rgb", [&] { ws.AddObjectFromRgb(rgb.data(), 40, 30, "big.jpg", 1.0, 0); }},
        {"from the backdrop", [&] { ws.AddObjectFromBackdrop(rgb.data(), 40, 30, 1.0, "back.jpg"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The picture and its display are had; the overlay, the third block, is not.
        CBufferPool::Instance().SetFailAbove(1000, 2);
        EXPECT_THROW(c.add(), CMemoryException);
        CBufferPool::Instance().SetFailAbove(0);
        EXPECT_EQ(ws.GetObjectList().GetCount(), 1);
        EXPECT_EQ(ws.GetCurrentObjectId(), kept);
        EXPECT_EQ(ws.GetOverlay().GetWidth(), 20);
        EXPECT_EQ(ws.GetDisplayImage().GetWidth(), 20);
        EXPECT_EQ(ws.CanUndoMask(), 1);
        EXPECT_EQ(frame.rebuilds, rebuilds);
    }
    ws.AddObjectFromRgb(rgb.data(), 40, 30, "big.jpg", 1.0, 0);
    EXPECT_EQ(ws.GetObjectList().GetCount(), 2);
    EXPECT_EQ(ws.IsOverlayMode(), 1);
    EXPECT_EQ(ws.GetOverlay().GetWidth(), 40);
    EXPECT_EQ(ws.GetOverlay().GetHeight(), 30);
}

TEST_F(WorkspaceTest, DisplayTintsTheMaskRedAndAKnockOutMaskBlue)
{
    AddWhite(2, 1);
    Alpha(Source(), 0, 0) = 255;
    Alpha(Source(), 1, 0) = 101; // D = 50, E = 206
    ws.UpdateWholeDisplay();
    const CDib32& display = ws.GetDisplayImage();
    // D = 127: red = (255 × 129 + 255 × 127) >> 8 = 255, green and blue = (255 × 129) >> 8 = 128.
    EXPECT_EQ(Pixel(display, 0, 0)[0], 128);
    EXPECT_EQ(Pixel(display, 0, 0)[1], 128);
    EXPECT_EQ(Pixel(display, 0, 0)[2], 255);
    EXPECT_EQ(Pixel(display, 1, 0)[0], (255 * 206) >> 8);
    EXPECT_EQ(Pixel(display, 1, 0)[2], (255 * 206 + 255 * 50) >> 8);

    // Knock-out editing shows the backdrop with the knock-out plane tinted blue.
    const int target = ws.GetCurrentObjectId();
    Find(target)->EnsureKnockOutMask(2, 1);
    Find(target)->m_knockOut.GetBits()[1] = 255;
    const std::uint8_t backdrop[6] = {255, 255, 255, 255, 255, 255};
    ws.BeginKnockOutEdit(target, backdrop, 2, 1, "back.jpg");
    ASSERT_EQ(ws.IsEditingKnockOut(), 1);
    EXPECT_EQ(ws.GetCurrentObjectId(), target);
    EXPECT_EQ(Pixel(ws.GetDisplayImage(), 1, 0)[0], 255);
    EXPECT_EQ(Pixel(ws.GetDisplayImage(), 1, 0)[1], 128);
    EXPECT_EQ(Pixel(ws.GetDisplayImage(), 1, 0)[2], 128);
    EXPECT_EQ(Pixel(ws.GetDisplayImage(), 0, 0)[0], 255);
}

TEST_F(WorkspaceTest, StrokeStampsEveryPixelBetweenItsEnds)
{
    AddWhite(20, 20);
    const auto dot = FlatTip(1, 255);
    // A click stamps once, at the click (y from the top: memory row 19 - 5 = 14).
    ws.PaintMaskStroke(3, 5, 1, 0, dot.data(), 1, 0, 0);
    EXPECT_EQ(Alpha(Source(), 3, 14), 255);
    int painted = 0;
    for (int i = 0; i < 400; ++i)
        painted += Source().GetBits()[i * 4 + 3] != 0;
    EXPECT_EQ(painted, 1);

    // A drag 10 pixels to the right leaves no gap, the end pixel included.
    ws.PaintMaskStroke(0, 0, 1, 0, dot.data(), 1, 0, 0);
    ws.PaintMaskStroke(10, 0, 1, 1, dot.data(), 1, 0, 0);
    const std::vector<int> top = AlphaRow(Source(), 19);
    for (int x = 0; x < 20; ++x)
        EXPECT_EQ(top[x], x <= 10 ? 255 : 0) << x;

    // A steep drag covers one pixel per row, each within one column of the last.
    ws.PaintMaskStroke(15, 2, 1, 0, dot.data(), 1, 0, 0);
    ws.PaintMaskStroke(18, 17, 1, 1, dot.data(), 1, 0, 0);
    int previous = 15;
    for (int y = 2; y <= 17; ++y) {
        int count = 0, column = -1;
        for (int x = 12; x < 20; ++x)
            if (Alpha(Source(), x, 19 - y)) {
                ++count;
                column = x;
            }
        ASSERT_EQ(count, 1) << "row " << y;
        EXPECT_LE(std::abs(column - previous), 1) << "row " << y;
        previous = column;
    }
    EXPECT_EQ(previous, 18);
    // The display follows the stroke.
    EXPECT_EQ(Pixel(ws.GetDisplayImage(), 18, 2)[2], 255);
}

// Stamps between the ends lie at the truncated steps: a thin diagonal from (20, 20) to (23, 30)
// (y from the top) stays in column 20 for four rows, and drawn back it leaves 23 at once.
TEST_F(WorkspaceTest, StrokeStampsTakeTruncatedSteps)
{
    const struct {
        int x0, y0, x1, y1;
        std::vector<int> columns; // of rows y0 .. y1 (or y1 .. y0), in the order drawn
    } cases[] = {
        {20, 20, 23, 30, {20, 20, 20, 20, 21, 21, 21, 22, 22, 22, 23}},
        {23, 30, 20, 20, {23, 22, 22, 22, 21, 21, 21, 20, 20, 20, 20}},
    };
    const auto dot = FlatTip(1, 255);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1);
        AddWhite(40, 36);
        ws.PaintMaskStroke(c.x0, c.y0, 1, 0, dot.data(), 1, 0, 0);
        ws.PaintMaskStroke(c.x1, c.y1, 1, 1, dot.data(), 1, 0, 0);
        const int step = c.y1 > c.y0 ? 1 : -1;
        for (std::size_t i = 0; i < c.columns.size(); ++i) {
            const int y = c.y0 + step * static_cast<int>(i);
            const std::vector<int> row = AlphaRow(Source(), 35 - y);
            std::vector<int> painted;
            for (int x = 0; x < 40; ++x)
                if (row[static_cast<std::size_t>(x)])
                    painted.push_back(x);
            EXPECT_EQ(painted, std::vector<int>{c.columns[i]}) << "row " << y;
        }
    }
}

TEST_F(WorkspaceTest, StampCentredOutsideTheImageIsSkippedWhole)
{
    AddWhite(10, 10);
    const auto tip = FlatTip(5, 255);
    ws.PaintMaskStroke(-1, 4, 1, 0, tip.data(), 5, 0, 0);
    ws.PaintMaskStroke(4, 10, 1, 0, tip.data(), 5, 0, 0);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(Source().GetBits()[i * 4 + 3], 0) << i;
    // Centred on the edge pixel, the tip is clipped to the image.
    ws.PaintMaskStroke(0, 0, 1, 0, tip.data(), 5, 0, 0);
    EXPECT_EQ(Alpha(Source(), 2, 7), 255);
    EXPECT_EQ(Alpha(Source(), 3, 9), 0);
}

TEST_F(WorkspaceTest, EraseLowersAlphaToTheTipsComplement)
{
    AddWhite(3, 1);
    const struct {
        std::uint8_t before, tip;
        int after;
    } cases[] = {{255, 255, 0}, {255, 100, 155}, {120, 100, 120}, {0, 100, 0}, {200, 0, 200}};
    for (const auto& c : cases) {
        Alpha(Source(), 1, 0) = c.before;
        const auto tip = FlatTip(1, c.tip);
        ws.PaintMaskStroke(1, 0, 0, 0, tip.data(), 1, 0, 0);
        EXPECT_EQ(Alpha(Source(), 1, 0), c.after) << int(c.before) << " " << int(c.tip);
        // Painting raises to the tip byte, never lowers.
        Alpha(Source(), 1, 0) = c.before;
        ws.PaintMaskStroke(1, 0, 1, 0, tip.data(), 1, 0, 0);
        EXPECT_EQ(Alpha(Source(), 1, 0), std::max(c.before, c.tip));
    }
}

TEST_F(WorkspaceTest, SelectionLimitKeepsTheMaskOutsideTheSelection)
{
    AddWhite(8, 4);
    Alpha(Source(), 1, 1) = 77;
    ws.SaveMaskForSelectionLimit();
    CGrayBuffer& limit = ws.GetSelectionLimit();
    limit.Create(8, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 4; x < 8; ++x)
            limit.GetBits()[y * 8 + x] = 1;
    const auto tip = FlatTip(9, 200);
    ws.PaintMaskStroke(3, 2, 1, 0, tip.data(), 9, 0, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(Alpha(Source(), x, y), x >= 4 ? 200 : (x == 1 && y == 1 ? 77 : 0)) << x << "," << y;
    EXPECT_NE(ws.GetLimitPlane(), nullptr);

    // A limit of the wrong size is dropped by the next rebuild and no longer applies.
    limit.Create(3, 3);
    ws.UpdateWholeDisplay();
    EXPECT_FALSE(ws.GetSelectionLimit().IsValid());
    EXPECT_FALSE(ws.GetLimitBackup().IsValid());
    EXPECT_EQ(ws.GetLimitPlane(), nullptr);
}

TEST_F(WorkspaceTest, WholeDisplayRebuildIsTheSameOnAnyThreadCount)
{
    CDib32 noise;
    testkit::MakeNoise(noise, 640, 410, 11);
    ws.AddObjectFromRgba(noise.GetBits(), 640, 410, "", 1.0);
    ws.SaveMaskForSelectionLimit();
    testkit::MakeNoise(ws.GetSelectionLimit(), 640, 410, 12);
    Alpha(Source(), 5, 5) = 1;
    ws.BeginOverlay();
    testkit::MakeNoise(ws.GetOverlay(), 640, 410, 13);
    auto& pool = CWorkerPool::Instance();
    const int threads = pool.GetThreadCount();
    CDib32 results[2];
    for (int run = 0; run < 2; ++run) {
        pool.SetThreadCount(run == 0 ? 1 : 4);
        ws.UpdateWholeDisplay();
        results[run].Copy(ws.GetDisplayImage());
    }
    pool.SetThreadCount(threads);
    EXPECT_IMAGES_EQ(results[1], results[0], 0);
}

TEST_F(WorkspaceTest, GuideStrokesPaintOneKindAndWipeTheOther)
{
    AddWhite(12, 3);
    ws.BeginOverlay();
    ASSERT_EQ(ws.GetOverlay().GetWidth(), 12);
    const auto dot = FlatTip(1, 255);
    // A background guide along the middle row, dragged: every pixel from 1 to 9.
    ws.SetOverlayKind(GuideKind::Background);
    ws.PaintMaskStroke(1, 1, 1, 0, dot.data(), 1, 0, 0);
    ws.PaintMaskStroke(9, 1, 1, 1, dot.data(), 1, 0, 0);
    for (int x = 0; x < 12; ++x)
        EXPECT_EQ(Pixel(ws.GetOverlay(), x, 1)[1], x >= 1 && x <= 9 ? 255 : 0) << x;
    EXPECT_EQ(Alpha(Source(), 5, 1), 0); // the mask is untouched

    // The object guide painted over it wipes the background guide under the brush.
    ws.SetOverlayKind(GuideKind::Object);
    ws.PaintMaskStroke(5, 1, 1, 0, dot.data(), 1, 0, 0);
    EXPECT_EQ(Pixel(ws.GetOverlay(), 5, 1)[0], 255);
    EXPECT_EQ(Pixel(ws.GetOverlay(), 5, 1)[1], 0);
    // Guides show in pure colours: white under the background guide -> (127, 255, 127).
    const std::uint8_t* background = Pixel(ws.GetDisplayImage(), 4, 1);
    EXPECT_EQ(background[0], 127);
    EXPECT_EQ(background[1], 255);
    EXPECT_EQ(background[2], 127);
    const std::uint8_t* object = Pixel(ws.GetDisplayImage(), 5, 1);
    EXPECT_EQ(object[0], 255);
    EXPECT_EQ(object[1], 127);
    EXPECT_EQ(object[2], 127);

    // Erasing wipes both kinds.
    ws.PaintMaskStroke(4, 1, 0, 0, dot.data(), 1, 0, 0);
    ws.PaintMaskStroke(5, 1, 0, 1, dot.data(), 1, 0, 0);
    EXPECT_EQ(Pixel(ws.GetOverlay(), 4, 1)[1], 0);
    EXPECT_EQ(Pixel(ws.GetOverlay(), 5, 1)[0], 0);

    // A computed result in the overlay alpha is the tint: 0.7 strength with guides, full alone.
    ws.GetOverlay().GetBits()[3] = 255; // pixel (0, 0)
    ws.UpdateWholeDisplay();
    EXPECT_EQ(Pixel(ws.GetDisplayImage(), 0, 0)[1], (255 * (256 - 89)) >> 8);
    ws.SetShowGuides(0);
    ws.UpdateWholeDisplay();
    EXPECT_EQ(Pixel(ws.GetDisplayImage(), 0, 0)[1], 128);
    // Painting returns to the guides view.
    ws.PaintMaskStroke(11, 0, 1, 0, dot.data(), 1, 0, 0);
    EXPECT_EQ(ws.GetShowGuides(), 1);

    ws.EndOverlay();
    EXPECT_FALSE(ws.GetOverlay().IsValid());
    ws.PaintMaskStroke(11, 0, 1, 0, dot.data(), 1, 0, 0);
    EXPECT_EQ(Alpha(Source(), 11, 2), 255);
}

TEST_F(WorkspaceTest, SelectingACloneMakesItsSourceCurrentAndEndsWhatBelongedToTheLastOne)
{
    const int first = AddWhite(6, 6);
    const int clone = ws.CreateClone(first);
    const int second = AddWhite(6, 6);
    ws.PushMaskUndo();
    ws.UndoMask();
    ws.PushMaskUndo();
    ws.BeginLiveSelection(CColourSelectionTools::kMagicWand, 2, 2, 0, 0);
    ws.BeginOverlay();
    ASSERT_TRUE(ws.GetOverlay().IsValid());
    frame.selected.clear();

    ws.SelectSourceObject(clone);
    EXPECT_EQ(ws.GetCurrentObjectId(), first);
    EXPECT_EQ(ws.GetCurrentObject(), Find(first));
    EXPECT_EQ(ws.CanUndoMask(), 0);
    EXPECT_EQ(ws.CanRedoMask(), 0);
    // The overlay and the saved alpha of the live selection belonged to the other source.
    EXPECT_EQ(ws.GetLiveSelectionKind(), CColourSelectionTools::kNone);
    EXPECT_FALSE(ws.GetLiveSelectionMask().IsValid());
    EXPECT_EQ(frame.selected, std::vector<int>{0});
    EXPECT_EQ(ws.CurrentObjectHasClones(), 1);
    EXPECT_EQ(ws.IsCurrentObjectClone(), 0);

    // An unknown id changes nothing.
    ws.SelectSourceObject(9999);
    EXPECT_EQ(ws.GetCurrentObjectId(), first);
    (void)second;
}

// Selecting a clone of the current source keeps the live selection and the guide overlay (with
// its strokes): they belong to the source that stays current.
TEST_F(WorkspaceTest, SelectingACloneOfTheCurrentSourceKeepsTheLiveSelectionAndOverlay)
{
    const int first = AddWhite(6, 4);
    const int clone = ws.CreateClone(first);
    ws.SelectSourceObject(first);
    ws.BeginLiveSelection(CColourSelectionTools::kMagicWand, 2, 2, 0, 0);
    ws.BeginOverlay();
    ASSERT_TRUE(ws.GetOverlay().IsValid());
    const auto tip = FlatTip(3, 255);
    ws.PaintGuideStroke(3, 2, 1, 0, tip.data(), 3, 0, 0);
    const std::vector<std::uint8_t> guides(ws.GetOverlay().GetBits(), ws.GetOverlay().GetBits() + 6 * 4 * 4);

    ws.SelectSourceObject(clone);
    EXPECT_EQ(ws.GetCurrentObjectId(), first);
    EXPECT_EQ(ws.GetLiveSelectionKind(), CColourSelectionTools::kMagicWand);
    EXPECT_TRUE(ws.GetLiveSelectionMask().IsValid());
    ASSERT_TRUE(ws.GetOverlay().IsValid());
    EXPECT_TRUE(std::equal(guides.begin(), guides.end(), ws.GetOverlay().GetBits()));
}

TEST_F(WorkspaceTest, DeletingAnObjectLeavesNothingCurrentAndEndsTheLiveSelection)
{
    const int first = AddWhite(5, 5);
    const int clone = ws.CreateClone(first);
    const int second = AddWhite(5, 5);
    ws.BeginLiveSelection(CColourSelectionTools::kHuePick, 2, 2, 0, 0);
    ws.BeginOverlay();
    ASSERT_TRUE(ws.GetDisplayImage().IsValid());
    ws.DeleteObject(first);
    EXPECT_EQ(ws.GetCurrentObject(), nullptr);
    EXPECT_EQ(ws.GetCurrentObjectId(), 0);
    EXPECT_EQ(ws.GetLiveSelectionKind(), CColourSelectionTools::kNone);
    EXPECT_FALSE(ws.GetLiveSelectionMask().IsValid());
    EXPECT_FALSE(ws.GetOverlay().IsValid());
    // Nor is the display of the source that was current kept.
    EXPECT_FALSE(ws.GetDisplayImage().IsValid());
    EXPECT_EQ(Find(clone), nullptr); // clones go with their source
    EXPECT_NE(Find(second), nullptr);
    EXPECT_EQ(frame.lastThumbnailCount, 1);

    // Without a current object every operation does nothing.
    const auto tip = FlatTip(3, 255);
    ws.PaintMaskStroke(1, 1, 1, 0, tip.data(), 3, 0, 0);
    ws.PushMaskUndo();
    ws.UndoMask();
    EXPECT_EQ(ws.CanUndoMask(), 0);
    EXPECT_EQ(ws.GetCurrentSourceImage(), nullptr);
    EXPECT_EQ(ws.GetCurrentSourceWidth(), 0);
    EXPECT_EQ(ws.GetCurrentLinkedFile(), "");
}

TEST_F(WorkspaceTest, CurrentObjectRemovedElsewhereIsNotUsed)
{
    const int id = AddWhite(4, 4);
    ws.GetObjectList().RemoveObject(id);
    EXPECT_EQ(ws.GetCurrentObject(), nullptr);
    const auto tip = FlatTip(3, 255);
    ws.PaintMaskStroke(1, 1, 1, 0, tip.data(), 3, 0, 0); // must not touch the deleted object
    EXPECT_EQ(ws.ValidateCurrentObject(), 0);
    EXPECT_EQ(ws.GetCurrentObjectId(), 0);
}

TEST_F(WorkspaceTest, ProjectRecordRoundTripLeavesNoObjectCurrent)
{
    const int first = AddWhite(7, 5);
    Alpha(Source(), 3, 2) = 200;
    Find(first)->m_dOffsetX = 0.125;
    ws.CreateClone(first);
    CArchive out;
    ws.Serialize(out);

    CSourceWorkspace loaded;
    const int other = [&] {
        const auto rgb = SolidRgb(7, 5, 1, 2, 3);
        loaded.AddObjectFromRgb(rgb.data(), 7, 5, "", 1.0, 0);
        return loaded.GetCurrentObjectId();
    }();
    loaded.SaveMaskForSelectionLimit();
    loaded.GetSelectionLimit().Create(7, 5);
    frame.rebuilds = 0;
    CArchive in(out.Data());
    loaded.Serialize(in);
    EXPECT_EQ(loaded.GetCurrentObject(), nullptr);
    EXPECT_EQ(loaded.GetCurrentObjectId(), 0);
    EXPECT_FALSE(loaded.GetSelectionLimit().IsValid());
    EXPECT_EQ(frame.rebuilds, 1);
    ASSERT_EQ(loaded.GetObjectList().GetCount(), 2);
    EXPECT_EQ(loaded.GetObjectList().FindObjectById(other), nullptr);
    const CCompObject* back = loaded.GetObjectList().GetAt(0);
    EXPECT_EQ(back->m_dOffsetX, 0.125);
    ASSERT_TRUE(back->m_source.IsValid());
    EXPECT_EQ(Alpha(back->m_source, 3, 2), 200);
    EXPECT_EQ(loaded.GetObjectList().GetAt(1)->m_nCloneOf, back->m_nId);

    // Storing again gives the same bytes.
    CArchive again;
    loaded.Serialize(again);
    EXPECT_EQ(again.Data(), out.Data());
}
