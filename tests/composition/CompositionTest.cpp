/*
 * Exercises a composition through its selection, arrange, backdrop, mask and overlay calls. The
 * indexed backdrop stores each pixel's own x in red and y in green, so after a turn or flip a
 * pixel tells where it came from. Objects are added to the fixture's list, which the composition
 * shares, then selected on the composition; results are read from the object's fields, the main
 * buffer and the frame's counters. Relative offsets turn into pixels only by way of the main
 * buffer, so checks of pixel positions need a backdrop first.
 */
#include "tests/composition/CompositionTestKit.h"

#include <cstring>

namespace {

// The backdrop's pixel at top-down (x, y): blue, green, red.
const std::uint8_t* BackdropAt(const CComposition& c, int x, int y)
{
    // Rows lie bottom-up with no padding between them, three bytes a pixel. In a 5 x 3 backdrop,
    // (4, 1) is memory row 3 - 1 - 1 = 1, so its offset is (1 * 5 + 4) * 3 = 27. The caller keeps
    // x and y in range and makes sure a backdrop is set.
    return c.m_pBackdrop + (static_cast<std::size_t>(c.m_nWorkHeight - 1 - y) * c.m_nWorkWidth + x) * 3;
}

// Takes a copy, so that the bytes can still be compared after the composition has changed or
// replaced its buffer. It needs a backdrop, since the pointer is read without a check.
std::vector<std::uint8_t> BackdropBytes(const CComposition& c)
{
    return std::vector<std::uint8_t>(c.m_pBackdrop,
                                     c.m_pBackdrop + static_cast<std::size_t>(c.m_nWorkWidth) * c.m_nWorkHeight * 3);
}

} // namespace

TEST_F(CompositionFixture, BackdropIsStoredBottomUpBlueFirstAndDrafted)
{
    SetIndexedBackdrop(5, 3);
    ASSERT_EQ(composition.m_nWorkWidth, 5);
    ASSERT_EQ(composition.m_nWorkHeight, 3);
    // The top-down source gave (4, 1) the red, green, blue bytes 4, 1, 7. Stored blue first, they
    // are read back as p[2], p[1], p[0].
    const std::uint8_t* p = BackdropAt(composition, 4, 1);
    EXPECT_EQ(p[2], 4);
    EXPECT_EQ(p[1], 1);
    EXPECT_EQ(p[0], 7);
    EXPECT_EQ(composition.m_main.GetWidth(), 5);
    EXPECT_GE(frame.previewUpdates, 1);

    composition.ClearBackdrop();
    // The draft below must therefore be made without any backdrop, and its size cannot come from
    // the old 5 x 3 one.
    EXPECT_EQ(composition.m_pBackdrop, nullptr);
    composition.RenderDraft();
    EXPECT_EQ(composition.m_main.GetWidth(), 1000) << "the empty composition is a 1000 x 1000 checkerboard";
    EXPECT_EQ(composition.m_main.GetHeight(), 1000);
}

TEST_F(CompositionFixture, QuarterTurnsTurnTheBackdropAndTheKnockOutMasksClockwise)
{
    SetIndexedBackdrop(5, 3);
    CCompObject& object = AddObject(2, 2, 0.0, 0.0);
    object.EnsureKnockOutMask(5, 3);
    object.m_knockOut.GetBits()[(3 - 1 - 0) * 5 + 4] = 200; // top-right corner, rows bottom-up
    const std::vector<std::uint8_t> before = BackdropBytes(composition);

    // An angle that is not a quarter turn is ignored: neither the stored rotation nor a single
    // byte may change.
    composition.RotateBackdrop(45);
    EXPECT_EQ(composition.m_nBackdropRotation, 0);
    EXPECT_EQ(BackdropBytes(composition), before);
    EXPECT_EQ(frame.waitDepth, 0);

    composition.RotateBackdrop(90);
    ASSERT_EQ(composition.m_nWorkWidth, 3);
    ASSERT_EQ(composition.m_nWorkHeight, 5);
    EXPECT_EQ(composition.m_nBackdropRotation, 90);
    // Turned clockwise: new (x, y) shows old (y, H - 1 - x), H = 3.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 3; ++x) {
            // Red holds the old x and green the old y, so the mapping can be read from the pixel
            // itself: new (0, 4) shows old (4, 2), which is red 4 and green 2.
            const std::uint8_t* p = BackdropAt(composition, x, y);
            EXPECT_EQ(p[2], y) << x << "," << y;
            EXPECT_EQ(p[1], 2 - x) << x << "," << y;
        }
    // The old top-right corner is now the bottom-right one (memory row 0, last column).
    ASSERT_EQ(object.m_knockOut.GetWidth(), 3);
    // The mask must turn with the backdrop, or it would cover other pixels than before. Old (4, 0)
    // solves to y = 4 and x = 2, the last top-down row, which is memory row 0, so the marked byte
    // is at index 2.
    ASSERT_EQ(object.m_knockOut.GetHeight(), 5);
    EXPECT_EQ(object.m_knockOut.GetBits()[2], 200);
    EXPECT_EQ(composition.m_main.GetWidth(), 3);

    // One turn is already made; three more complete the circle, and the rotation wraps from 360 to
    // 0 instead of growing.
    for (int i = 0; i < 3; ++i)
        composition.RotateBackdrop(90);
    EXPECT_EQ(composition.m_nBackdropRotation, 0);
    EXPECT_EQ(composition.m_nWorkWidth, 5);
    EXPECT_EQ(BackdropBytes(composition), before);
    // Index 2 * 5 + 4 = 14 is the byte that was marked at the start, so four turns lose nothing of
    // the mask.
    EXPECT_EQ(object.m_knockOut.GetBits()[2 * 5 + 4], 200);

    // A half turn brings old (4, 2) to the top-left corner, hence red 4 and green 2.
    composition.RotateBackdrop(180);
    EXPECT_EQ(BackdropAt(composition, 0, 0)[2], 4);
    EXPECT_EQ(BackdropAt(composition, 0, 0)[1], 2);
    // Rotations add up modulo 360: 180 + 270 = 450 gives 90, and another 270 gives 360, stored as
    // 0.
    composition.RotateBackdrop(270);
    composition.RotateBackdrop(270);
    EXPECT_EQ(composition.m_nBackdropRotation, 0);
    EXPECT_EQ(BackdropBytes(composition), before);

    // The setter takes 270 but refuses 45 and 360, so a full circle has to be given as 0. A
    // refused value leaves the stored 270 in place.
    EXPECT_TRUE(composition.SetBackdropRotation(270));
    EXPECT_FALSE(composition.SetBackdropRotation(45));
    EXPECT_FALSE(composition.SetBackdropRotation(360));
    EXPECT_EQ(composition.m_nBackdropRotation, 270);
}

TEST_F(CompositionFixture, FlipsMirrorBackdropAndMasksAndToggleTheirFlags)
{
    composition.FlipBackdrop(0);
    EXPECT_EQ(composition.m_bFlippedH, 0) << "nothing happens without a backdrop";

    SetIndexedBackdrop(4, 3);
    CCompObject& object = AddObject(2, 2, 0.0, 0.0);
    object.EnsureKnockOutMask(4, 3);
    // Index 0 is the bottom-left mask pixel. Flip 0 mirrors the columns, so in a mask 4 wide it
    // moves from column 0 to column 3 of the same row.
    object.m_knockOut.GetBits()[0] = 9;
    composition.FlipBackdrop(0);
    EXPECT_EQ(composition.m_bFlippedH, 1);
    EXPECT_EQ(BackdropAt(composition, 0, 2)[2], 3);
    EXPECT_EQ(object.m_knockOut.GetBits()[3], 9);
    composition.FlipBackdrop(1);
    EXPECT_EQ(composition.m_bFlippedV, 1);
    // With both flips made, the top-left corner shows old (3, 2), so green is 2. The mask byte
    // goes from the bottom row to the top one, memory row 2, and keeps column 3.
    EXPECT_EQ(BackdropAt(composition, 0, 0)[1], 2);
    EXPECT_EQ(object.m_knockOut.GetBits()[2 * 4 + 3], 9);
    // A second flip the same way clears its flag. The vertical flag is left at 1 on purpose for
    // the next step, where a new backdrop has to reset it.
    composition.FlipBackdrop(0);
    EXPECT_EQ(composition.m_bFlippedH, 0);

    // A new backdrop resets rotation and flips and drops the masks.
    SetIndexedBackdrop(4, 3);
    EXPECT_EQ(composition.m_bFlippedV, 0);
    EXPECT_FALSE(object.m_knockOut.IsValid());
}

TEST_F(CompositionFixture, SelectedValuesFollowTheirRules)
{
    // Without a selection the getters answer with neutral values (0, -1 or null) and the setters
    // return without touching anything, so callers need not test for a selection first.
    EXPECT_EQ(composition.GetSelectedOpacity(), 0);
    composition.SetSelectedOpacity(40); // no selection: nothing to do
    composition.RotateSelected(10.0);
    EXPECT_EQ(composition.GetSelectedIndex(), -1);
    EXPECT_EQ(composition.GetSelectedRendered(), nullptr);

    CCompObject& object = AddObject(10, 10, 0.1, 0.1);
    composition.SelectById(object.m_nId);
    // The blend depth is clamped to 1..10: 0 and -3 are raised to 1, and 11 is lowered to 10.
    // Opacity below has no such clamp.
    for (const auto& [in, stored] : std::vector<std::pair<int, int>>{{0, 1}, {-3, 1}, {1, 1}, {5, 5}, {10, 10}, {11, 10}}) {
        composition.SetSelectedBlendDepth(in);
        EXPECT_EQ(composition.GetSelectedBlendDepth(), stored) << in;
    }
    composition.SetSelectedOpacity(140);
    EXPECT_EQ(object.m_nOpacity, 140) << "stored unchanged";
    composition.SetSelectedShadow(30, -5);
    EXPECT_EQ(composition.GetSelectedShadow(), 30);
    EXPECT_EQ(composition.GetSelectedShadowOffset(), -5);
    // This has to be checked before the rotations below, because turning the object does mark it
    // changed.
    EXPECT_EQ(object.m_bChanged, 0) << "pane values do not mark the object changed";

    struct Case {
        int flipH, flipV;
        double expected;
    };
    // A flip along one axis reverses the sense of the turn, so 15 is stored as -15; flips along
    // both axes cancel out. The angle starts from 0 in each case, so the cases do not add up.
    for (const Case c : {Case{0, 0, 15.0}, Case{1, 0, -15.0}, Case{0, 1, -15.0}, Case{1, 1, 15.0}}) {
        object.m_dAngle = 0.0;
        object.m_bFlipH = c.flipH;
        object.m_bFlipV = c.flipV;
        composition.RotateSelected(15.0);
        EXPECT_EQ(composition.GetSelectedAngle(), c.expected) << c.flipH << c.flipV;
    }
    EXPECT_EQ(object.m_bChanged, 1);
}

TEST_F(CompositionFixture, EdgesAreRelativeToTheMainBufferInFloatingPoint)
{
    CCompObject& object = AddObject(10, 10, 0.3, 0.3);
    composition.SelectById(object.m_nId);
    // A pixel position is divided by the main buffer's size. While there is no buffer both calls
    // do nothing, and the offsets stay at 0.3.
    composition.MoveSelectedTo(250, 100); // no main buffer yet
    composition.SetSelectedX(5.0);
    EXPECT_EQ(object.m_dOffsetX, 0.3);
    EXPECT_EQ(object.m_dOffsetY, 0.3);

    SetIndexedBackdrop(200, 50);
    composition.SelectById(object.m_nId);
    // The offsets become 50 / 200 = 0.25 and 10 / 50 = 0.2. Each axis is divided by its own side,
    // which is why the backdrop is not square.
    composition.MoveSelectedTo(50, 10);
    EXPECT_EQ(object.m_dOffsetX, 0.25);
    EXPECT_EQ(object.m_dOffsetY, 0.2);
    // 5 / 50 gives exactly the double 0.1, so the plain equality holds as long as the value is
    // divided once and not rounded to pixels on the way.
    composition.SetSelectedY(5.0);
    EXPECT_EQ(object.m_dOffsetY, 0.1);
    EXPECT_EQ(composition.GetSelectedX(), 50.0);
    // The rectangle is the offset in pixels plus the 10 x 10 rendered picture: x from 50 to 60, y
    // from 5 to 15.
    EXPECT_EQ(composition.GetSelectedRect(), CRect(50, 5, 60, 15));
    // An id that is not in the list gives an empty rectangle.
    EXPECT_EQ(composition.GetObjectRect(999), CRect());
}

TEST_F(CompositionFixture, SelectAtPicksTheUpperObjectAndTheLowerWithShift)
{
    // At 100 x 100 a relative 0.1 is 10 pixels, so lower covers 10..50, upper 30..70 and apart
    // 80..90 on both axes. Lower and upper overlap from 30 to 50.
    SetIndexedBackdrop(100, 100);
    CCompObject& lower = AddObject(40, 40, 0.1, 0.1);
    CCompObject& upper = AddObject(40, 40, 0.3, 0.3);
    CCompObject& apart = AddObject(10, 10, 0.8, 0.8);

    composition.SelectAt(35, 35, 1, false);
    EXPECT_EQ(composition.m_nSelectedId, upper.m_nId);
    composition.SelectAt(35, 35, 1, true);
    EXPECT_EQ(composition.m_nSelectedId, lower.m_nId);
    // (50, 50) is the far corner of lower and still belongs to it, so shift finds lower beneath
    // upper. One pixel further on only upper is hit, and shift then selects upper.
    composition.SelectAt(50, 50, 1, true);
    EXPECT_EQ(composition.m_nSelectedId, lower.m_nId) << "edges count as hits";
    composition.SelectAt(51, 51, 1, true);
    EXPECT_EQ(composition.m_nSelectedId, upper.m_nId);

    // Mode 0 keeps the selection on a miss; modes 1 and 2 drop it.
    composition.SelectAt(99, 0, 0, false);
    EXPECT_EQ(composition.m_nSelectedId, upper.m_nId);
    composition.SelectAt(99, 0, 1, false);
    EXPECT_EQ(composition.m_nSelectedId, 0);

    // Mode 2 keeps only a repeated hit on the same object.
    composition.SelectById(upper.m_nId);
    // (45, 45) hits upper, which is already selected, so mode 2 keeps it. (85, 85) hits apart, a
    // different object, and that first click only drops the selection.
    composition.SelectAt(45, 45, 2, false);
    EXPECT_EQ(composition.m_nSelectedId, upper.m_nId);
    composition.SelectAt(85, 85, 2, false);
    EXPECT_EQ(composition.m_nSelectedId, 0);
    composition.SelectAt(85, 85, 2, false);
    EXPECT_EQ(composition.m_nSelectedId, apart.m_nId) << "nothing was selected before";

    // Hidden and fully locked objects are never hit.
    upper.m_bHide = 1;
    // Hiding upper uncovers lower at a point where both lie. Lock value 2 takes lower out of the
    // hit test as well, while lock value 1 does not.
    composition.SelectAt(35, 35, 1, false);
    EXPECT_EQ(composition.m_nSelectedId, lower.m_nId);
    lower.m_nLock = 2;
    composition.SelectAt(35, 35, 1, false);
    EXPECT_EQ(composition.m_nSelectedId, 0);
    lower.m_nLock = 1;
    composition.SelectAt(35, 35, 1, false);
    EXPECT_EQ(composition.m_nSelectedId, lower.m_nId) << "a plain lock still selects";

    // A 3D object is hit inside the box of its corners.
    lower.m_corners[1] = {2.0, 0.0};
    lower.m_corners[3] = {2.0, 1.0};
    // With the x of corners 1 and 3 at 2.0, the box of lower runs to 10 + 2 * 40 = 90. So x = 85
    // hits, although the flat picture ends at 50.
    composition.SelectAt(85, 20, 1, false);
    EXPECT_EQ(composition.m_nSelectedId, lower.m_nId);
}

TEST_F(CompositionFixture, SelectionNotifiesTheFrameOnlyForASelection)
{
    CCompObject& object = AddObject(10, 10, 0.0, 0.0);
    composition.SelectById(object.m_nId);
    EXPECT_EQ(frame.parameterUpdates, 1);
    // Both 0 and an unknown id clear the selection, and neither notifies the frame, so the count
    // stays at 1.
    composition.SelectById(0);
    composition.SelectById(12345);
    EXPECT_EQ(composition.m_nSelectedId, 0);
    EXPECT_EQ(frame.parameterUpdates, 1);

    // An object without a rendered picture can still be selected by index and still notifies. An
    // index past the end clears the selection.
    object.m_rendered.Free();
    composition.SelectByIndex(0);
    EXPECT_EQ(composition.m_nSelectedId, object.m_nId);
    EXPECT_EQ(frame.parameterUpdates, 2);
    composition.SelectByIndex(5);
    EXPECT_EQ(composition.m_nSelectedId, 0);

    composition.SelectById(object.m_nId);
    // A full lock drops the selection, so the object must be selected again before the next setter
    // can reach it. Selecting by id works even on a fully locked object, unlike a click.
    composition.SetSelectedFullLock(1);
    EXPECT_EQ(composition.m_nSelectedId, 0);
    EXPECT_EQ(object.m_nLock, 2);
    composition.SelectById(object.m_nId);
    // A plain lock replaces the full one: the lock value goes from 2 to 1, and the selection
    // stays.
    composition.SetSelectedLocked(1);
    EXPECT_TRUE(composition.IsSelectedLocked());
    EXPECT_FALSE(composition.IsSelectedFullLocked());
    composition.SetSelectedHidden(1);
    EXPECT_EQ(composition.m_nSelectedId, 0);
    composition.ShowAllObjects();
    EXPECT_EQ(object.m_bHide, 0);
}

// Each arrange command invalidates the cache and pushes a depth-order entry before it moves the
// object, also when the object is already at that end; it answers whether the object moved.
TEST_F(CompositionFixture, ArrangeCommandsAlwaysPushADepthOrderEntryAndInvalidateTheCache)
{
    // Indexes run from 0 at the bottom to 2 at the top of three objects. The commands that are
    // already at their end expect false and the same index.
    const struct {
        const char* what;
        bool (CComposition::*move)();
        int from, to;
        bool moved;
    } cases[] = {
        {"to front", &CComposition::BringSelectedToFront, 0, 2, true},
        {"to front, on top", &CComposition::BringSelectedToFront, 2, 2, false},
        {"forward", &CComposition::BringSelectedForward, 1, 2, true},
        {"forward, on top", &CComposition::BringSelectedForward, 2, 2, false},
        {"backward", &CComposition::SendSelectedBackward, 1, 0, true},
        {"backward, at the bottom", &CComposition::SendSelectedBackward, 0, 0, false},
        {"to back", &CComposition::SendSelectedToBack, 2, 0, true},
        {"to back, at the bottom", &CComposition::SendSelectedToBack, 0, 0, false},
    };
    for (int i = 0; i < 3; ++i)
        AddObject(5, 5, 0, 0);
    // Without a selection the command must return before it pushes an undo entry.
    EXPECT_FALSE(composition.BringSelectedToFront()) << "nothing selected";
    EXPECT_EQ(composition.GetUndoList().GetUndoCount(), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The object is followed by its id, since the move changes its index. The undo at the end
        // of each pass restores the order that the next case starts from.
        const int id = list.GetAt(c.from)->m_nId;
        composition.SelectById(id);
        // The cache is given an owner first, so that the 0 checked after the move proves it was
        // invalidated, also in the cases where nothing moves.
        composition.m_nCacheOwnerId = id;
        const int steps = composition.GetUndoList().GetUndoCount();
        EXPECT_EQ((composition.*c.move)(), c.moved);
        EXPECT_EQ(list.IndexOfId(id), c.to);
        EXPECT_EQ(composition.m_nCacheOwnerId, 0);
        ASSERT_EQ(composition.GetUndoList().GetUndoCount(), steps + 1);
        // The entry is a depth-order one: undo puts the object back where it was.
        composition.UndoPlacement();
        EXPECT_EQ(list.IndexOfId(id), c.from);
    }
}

TEST_F(CompositionFixture, KnockOutMasksHaveTheWorkingSize)
{
    CCompObject& object = AddObject(5, 5, 0, 0);
    composition.SelectById(object.m_nId);
    EXPECT_FALSE(composition.CreateSelectedKnockOutMask()) << "no backdrop";

    SetIndexedBackdrop(60, 40);
    composition.SelectById(object.m_nId);
    // The main buffer is made ten times the working size, so that a mask sized from the buffer
    // (600 x 400) would show up against the expected 60 x 40.
    composition.m_main.Create(600, 400); // as a full-resolution render leaves it
    EXPECT_TRUE(composition.CreateSelectedKnockOutMask());
    EXPECT_EQ(object.m_knockOut.GetWidth(), 60);
    EXPECT_EQ(object.m_knockOut.GetHeight(), 40);

    CCompObject& other = AddObject(5, 5, 0, 0);
    composition.SelectById(other.m_nId);
    // The argument is the id of the object whose mask is copied onto the selected one; an unknown
    // id is refused.
    EXPECT_FALSE(composition.PasteKnockOutMask(999));
    object.m_knockOut.GetBits()[7] = 77;
    EXPECT_TRUE(composition.PasteKnockOutMask(object.m_nId));
    EXPECT_EQ(other.m_knockOut.GetBits()[7], 77);
    composition.RemoveSelectedKnockOutMask();
    EXPECT_FALSE(composition.SelectedHasKnockOutMask());
    EXPECT_EQ(other.m_bChanged, 1);
}

TEST_F(CompositionFixture, KnockOutOverlayTintsMaskedPixelsAndBoxesTheLabel)
{
    SetIndexedBackdrop(120, 60);
    CCompObject& object = AddObject(5, 5, 0, 0);
    object.m_strName = "Vase";
    composition.SelectById(object.m_nId);
    // An even grey of 100 under the overlay lets each expected value below be worked out by hand.
    composition.m_main.Fill(RGB(100, 100, 100), 255);
    const int w = 120, h = 60;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * 4);
    int labelX = -1, labelY = -1;
    std::string name;
    EXPECT_FALSE(composition.DrawKnockOutOverlay(out.data(), w, h, labelX, labelY, name)) << "no mask";

    ASSERT_TRUE(composition.CreateSelectedKnockOutMask());
    // The output must have the size of the main buffer; one row fewer is refused.
    EXPECT_FALSE(composition.DrawKnockOutOverlay(out.data(), w, h - 1, labelX, labelY, name));
    EXPECT_TRUE(composition.DrawKnockOutOverlay(out.data(), w, h, labelX, labelY, name));
    EXPECT_EQ(labelX, -1) << "an empty mask leaves the label where it was";
    EXPECT_EQ(name, "Vase");

    // Mask rows 10..20 (bottom-up), columns 50..70 at 255; one pixel at 100 does not count.
    std::uint8_t* m = object.m_knockOut.GetBits();
    for (int y = 10; y <= 20; ++y)
        std::memset(m + y * w + 50, 255, 21);
    m[0] = 100;
    ASSERT_TRUE(composition.DrawKnockOutOverlay(out.data(), w, h, labelX, labelY, name));
    // The label sits at the middle of the pixels that count: columns 50..70 give 60 and rows
    // 10..20 give 15. The row is handed back top-down, so 15 becomes 60 - 15 - 1 = 44.
    EXPECT_EQ(labelX, 60);
    EXPECT_EQ(labelY, h - 15 - 1);
    auto px = [&](int x, int y) { return &out[(static_cast<std::size_t>(y) * w + x) * 4]; };
    // Unmasked, outside the label box.
    EXPECT_EQ(px(5, 50)[0], 100);
    EXPECT_EQ(px(5, 50)[2], 100);
    // h = 100: o = 50; blue (100*206 + 50*255) >> 8 = 130, red 100*206 >> 8 = 80.
    EXPECT_EQ(px(0, 0)[0], 130);
    EXPECT_EQ(px(0, 0)[2], 80);
    // Masked and inside the label box: o = 127 -> blue 176, red 50; then the box tint.
    EXPECT_EQ(px(60, 15)[0], (176 * 128 + 32385) >> 8);
    // The mask step leaves blue (100 * 129 + 127 * 255) >> 8 = 176 and red 12900 >> 8 = 50. The
    // box then turns these into 54913 >> 8 = 214 and 150 / 4 = 37.
    EXPECT_EQ(px(60, 15)[2], 50 * 3 / 4);
    // Label box: rows 15-20..15+7, columns 60-45..60+44 (unmasked there: 100 -> 75).
    EXPECT_EQ(px(15, 22)[2], 75);
    EXPECT_EQ(px(14, 22)[2], 100);
    EXPECT_EQ(px(104, 22)[2], 75);
    EXPECT_EQ(px(105, 22)[2], 100);
    EXPECT_EQ(px(20, 23)[2], 100);
}

TEST_F(CompositionFixture, BackdropAdjustmentTests)
{
    EXPECT_FALSE(composition.HasBackdropAdjustments());
    composition.m_backdropAdjust.m_bColorize = 1;
    EXPECT_FALSE(composition.HasBackdropHueSaturation()) << "colorize alone does not count";
    // A single channel's output white at 254 is enough to count as a levels adjustment.
    composition.m_backdropAdjust.m_nOutWhite[2] = 254;
    EXPECT_TRUE(composition.HasBackdropLevels());
    // Resetting first leaves contrast as the only setting that can account for the answers below.
    composition.ResetBackdropAdjustments();
    composition.m_backdropAdjust.m_nContrast = 3;
    EXPECT_TRUE(composition.HasBackdropBrightnessContrast());
    EXPECT_TRUE(composition.HasBackdropAdjustments());
    composition.ResetBackdropAdjustments();
    EXPECT_FALSE(composition.HasBackdropAdjustments());

    // Brightness reaches the draft through the adjustments.
    SetIndexedBackdrop(8, 8);
    // The backdrop's blue is 7 everywhere, so there is plenty of room for brightness to raise this
    // byte.
    const int before = composition.m_main.GetBits()[0];
    composition.m_backdropAdjust.m_nBrightness = 40;
    composition.RenderDraft();
    EXPECT_GT(composition.m_main.GetBits()[0], before);
}

TEST_F(CompositionFixture, StageLightsKeepTheUnlitBackdrop)
{
    composition.CreateStageLights();
    EXPECT_FALSE(composition.HasStageLights()) << "lights need a backdrop";
    SetIndexedBackdrop(16, 16);
    // Kept from before the lights are made, because the lights are worked into the backdrop's own
    // bytes.
    const std::vector<std::uint8_t> unlit = BackdropBytes(composition);
    composition.CreateStageLights();
    ASSERT_TRUE(composition.HasStageLights());
    composition.RefreshStageLights();
    EXPECT_NE(BackdropBytes(composition), unlit);
    composition.RemoveStageLights();
    EXPECT_FALSE(composition.HasStageLights());
    // Equality byte for byte needs the unlit picture to be kept aside; undoing the light by
    // arithmetic would lose to rounding.
    EXPECT_EQ(BackdropBytes(composition), unlit);
}

TEST_F(CompositionFixture, CompositeObjectBlendsThroughTheCompositor)
{
    CCompObject& object = AddObject(2, 2, 0, 0);
    object.m_rendered.Fill(RGB(200, 0, 0), 255);
    CDib32 destination;
    destination.Create(4, 4);
    CComposition::CompositeObject(destination.GetBits(), 4, 4, object.m_rendered.GetBits(), 2, 2, 1, 1, 1, 100, 0, 0,
                                  nullptr, 0, &object);
    // The 2 x 2 object is placed at (1, 1) of a 4 x 4 buffer, so its first pixel is at row 1,
    // column 1. Byte 2 is red there.
    const std::uint8_t* p = destination.GetBits() + (1 * 4 + 1) * 4;
    EXPECT_EQ(p[2], 200);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(destination.GetBits()[2], 0) << "outside the object the destination stays";
}
