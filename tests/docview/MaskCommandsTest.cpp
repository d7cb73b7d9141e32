/*
 * Drives mask and selection commands through a real document, view and command router, then reads
 * the result back from the source image's alpha bytes, which hold the mask. Each test gets a 100 x
 * 100 two-tone source from the fixture, paints a starting mask straight into those bytes, and
 * makes picks or outlines with simulated mouse clicks. Operations then run either as routed
 * command ids or by direct calls on the document. Many checks turn on whether a pick or outline is
 * still pending, because that decides which pixels an operation touches and how Undo takes it
 * back.
 */
#include "DocviewFixture.h"

#include "docview/CorvalaView.h"
#include "masking/MaskOperations.h"
#include "platform/base/CommandIds.h"
#include "platform/base/CommandRouter.h"
#include "platform/qt/DesktopOpener.h"
#include "platform/qt/QtDC.h"

#include <QPainter>
#include <QUrl>

#include <QTest>

#include <memory>

namespace {

constexpr int kSide = 100;
using maskops::MaskOperation;
// Gives the plain number of an operation, so that a loop counter can be compared with it.
constexpr int Op(MaskOperation op) { return static_cast<int>(op); }

// The real document and view editing one source shown at zoom 2 (view point (x, y) is source
// pixel (x / 2, y / 2)). The source's left half (x < 50) is light grey, its right half dark, so
// the magic wand picks one half.
struct MaskCommandsTest : DocviewFixture {
    // Declared before the view and the router, so it is destroyed after both of them.
    CCorvalaDoc doc;
    CCorvalaView view;
    // The target list is built by the lambda when the router asks for it, with the view ahead of
    // the document.
    CCommandRouter router{[this] { return std::vector<CCmdTarget*>{&view, &doc}; }};

    void SetUp() override
    {
        DocviewFixture::SetUp();
        view.SetDocument(&doc);
        // At zoom 2 the source takes 200 view pixels each way; the bar room is added on top so
        // that the whole image fits.
        view.resize(kSide * 2 + CCorvalaView::kBarRoom, kSide * 2 + CCorvalaView::kBarRoom);
        std::vector<std::uint8_t> rgb(kSide * kSide * 3);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                for (int c = 0; c < 3; ++c)
                    rgb[(y * kSide + x) * 3 + c] = x < 50 ? 200 : 30;
        doc.m_workspace.AddObjectFromRgb(rgb.data(), kSide, kSide, "a.png", 1.0, 0);
        doc.SetEditMode(CCorvalaDoc::EditSource);
        view.SetZoom(2.0);
        view.SetTool(PaintMask);
        // Building the scene may mark the document as changed, so the flag is reset last and each
        // test starts unmodified.
        doc.SetModifiedFlag(FALSE);
    }
    void TearDown() override
    {
        // The view lets go of the document before the fixture's own teardown runs.
        view.SetDocument(nullptr);
        DocviewFixture::TearDown();
    }

    CDib32& Source() { return *doc.m_workspace.GetCurrentSourceImage(); }
    // Takes y counted from the top, while the rows are stored bottom row first with four bytes a
    // pixel and alpha last. Pixel (0, 0) is therefore read at byte (99 * 100 + 0) * 4 + 3 = 39603.
    int Alpha(int x, int y) { return Source().GetBits()[((kSide - 1 - y) * kSide + x) * 4 + 3]; }
    // Returns a copy in storage order, bottom row first, so a snapshot keeps its values through
    // later edits. Whole masks are only compared with each other, so no row flip is needed.
    std::vector<std::uint8_t> Mask()
    {
        std::vector<std::uint8_t> m(kSide * kSide);
        for (int i = 0; i < kSide * kSide; ++i)
            m[i] = Source().GetBits()[i * 4 + 3];
        return m;
    }
    // A hard square of the mask, source pixels [x0, x1) x [y0, y1).
    void SetSquare(int x0, int y0, int x1, int y1, std::uint8_t value)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                Source().GetBits()[((kSide - 1 - y) * kSide + x) * 4 + 3] = value;
        // The loop writes the alpha bytes directly, without going through a mask command, so the
        // display has to be brought up to date here.
        doc.m_workspace.UpdateWholeDisplay();
    }
    void Click(QPoint p, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::mouseClick(&view, Qt::LeftButton, m, p); }
    // A magic-wand pick of the light left half.
    void PickLeftHalf(Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        view.SetTool(MagicWand);
        // View point (50, 100) is source pixel (25, 50), well inside the light half.
        Click({50, 100}, m);
    }
    // A straight outline around source pixels [20, 80) x [20, 80), closed into a live mask.
    void CloseSquareOutline()
    {
        view.SetTool(Poly);
        // Halved by the zoom, these view points are the source corners (20, 20), (80, 20), (80,
        // 80) and (20, 80).
        for (QPoint p : {QPoint(40, 40), QPoint(160, 40), QPoint(160, 160), QPoint(40, 160)})
            Click(p);
        // One view pixel off the first corner each way is near enough to close the curve instead
        // of adding a fifth point.
        Click({41, 41});
        // A failed ASSERT leaves only this helper; the calling test carries on after it.
        ASSERT_EQ(view.SourceInput().GetDrawingCurve().closed, 1);
    }
    bool Enabled(unsigned id)
    {
        CCmdUI ui(id);
        router.Update(ui);
        return ui.IsEnabled();
    }
};

TEST_F(MaskCommandsTest, MenuCommandsWorkOnlyInSourceEditingAndEachIsOneUndoStep)
{
    const std::pair<unsigned, MaskOperation> commands[] = {
        {ID_MASK_CLEAR, MaskOperation::Clear},
        {ID_MASK_FEATHER, MaskOperation::Feather},
        {ID_MASK_BLUR, MaskOperation::Blur},
        {ID_MASK_SHRINK, MaskOperation::Shrink},
        {ID_MASK_EXPAND, MaskOperation::Expand},
        {ID_MASK_INVERT, MaskOperation::Invert},
        {ID_MASK_SHARPEN, MaskOperation::Sharpen},
        {ID_MASK_FUZZY_EXPAND, MaskOperation::FuzzyExpand},
        {ID_MASK_FUZZY_SHRINK, MaskOperation::FuzzyShrink},
        {ID_MASK_REMOVE_SPECKS, MaskOperation::RemoveSpecks},
        {ID_MASK_FROM_INTENSITY, MaskOperation::FromIntensity},
    };
    // Every command below must change the mask, so the starting mask mixes a large hard square, a
    // tiny spot and a gradient running from 0 at the left to 198 at the right.
    SetSquare(30, 30, 70, 70, 255);
    SetSquare(5, 5, 7, 7, 255); // a speck
    for (int x = 0; x < kSide; ++x)
        SetSquare(x, 90, x + 1, 95, static_cast<std::uint8_t>(x * 2)); // a soft ramp to sharpen
    const std::vector<std::uint8_t> start = Mask();
    for (const auto& [id, op] : commands) {
        SCOPED_TRACE(id);
        doc.SetModifiedFlag(FALSE);
        const int undos = doc.m_workspace.GetMaskUndoCount();
        EXPECT_TRUE(Enabled(id));
        ASSERT_TRUE(router.Execute(id));
        EXPECT_TRUE(doc.IsModified());
        // The expected count stops at 5, so a step added to a full undo list leaves the count as
        // it was.
        EXPECT_EQ(doc.m_workspace.GetMaskUndoCount(), std::min(undos + 1, 5));
        EXPECT_NE(Mask(), start) << "the command changed nothing";
        // Undo also puts the starting mask back for the next command in the table.
        view.EditCommands().OnEditUndo();
        EXPECT_EQ(Mask(), start);
    }

    // In composition editing every one is greyed and does nothing when sent anyway.
    doc.SetEditMode(CCorvalaDoc::EditComposition);
    for (const auto& [id, op] : commands) {
        EXPECT_FALSE(Enabled(id)) << id;
        router.Execute(id);
        // Sets the mode again after each command, so the next one is surely tried in composition
        // editing too.
        doc.SetEditMode(CCorvalaDoc::EditComposition);
    }
    doc.SetEditMode(CCorvalaDoc::EditSource);
    EXPECT_EQ(Mask(), start);
}

TEST_F(MaskCommandsTest, OperationsAfterAColourPickWorkOnThePickAlone)
{
    SetSquare(70, 20, 90, 40, 255); // a hard square in the dark half
    PickLeftHalf();
    ASSERT_EQ(Alpha(25, 50), 255);
    const int undos = doc.m_workspace.GetMaskUndoCount();

    doc.ApplyMaskOperation(MaskOperation::Feather);
    EXPECT_TRUE(view.MaskCommands().HasLiveEffect());
    // Column 49 is the last light one, so it lies on the border of the pick.
    EXPECT_LT(Alpha(49, 50), 255) << "the pick's edge is softened";
    EXPECT_EQ(Alpha(25, 50), 255);
    EXPECT_EQ(Alpha(70, 30), 255) << "the square keeps its hard edge";
    EXPECT_EQ(Alpha(69, 30), 0);
    const int once = Alpha(48, 50);
    doc.ApplyMaskOperation(MaskOperation::Feather);
    EXPECT_LT(Alpha(48, 50), once) << "a second Feather feathers the pick again";
    // The feathering belongs to the pick's own undo step, which is why the count taken after the
    // pick must not move.
    EXPECT_EQ(doc.m_workspace.GetMaskUndoCount(), undos) << "no undo step of its own";

    // One Undo goes back to the mask from before the pick.
    view.EditCommands().OnEditUndo();
    EXPECT_FALSE(view.MaskCommands().HasLiveEffect());
    EXPECT_EQ(Alpha(25, 50), 0);
    EXPECT_EQ(Alpha(70, 30), 255);
}

TEST_F(MaskCommandsTest, ExpandAfterASubtractingPickExpandsTheRemovedRegion)
{
    SetSquare(0, 0, kSide, kSide, 255);
    PickLeftHalf(Qt::ShiftModifier);
    ASSERT_EQ(Alpha(25, 50), 0);
    // Column 52 is just outside the removed half and still solid, so the drop at column 50 further
    // down can only come from Expand.
    ASSERT_EQ(Alpha(52, 50), 255);
    doc.ApplyMaskOperation(MaskOperation::Expand);
    EXPECT_EQ(Alpha(25, 50), 0);
    // The removed region has grown over the border into the dark half, while column 80 is too far
    // away to be reached.
    EXPECT_LT(Alpha(50, 50), 255);
    EXPECT_EQ(Alpha(80, 50), 255);
}

TEST_F(MaskCommandsTest, InvertAfterAPickInvertsTheWholeMaskClearTakesThePickBack)
{
    SetSquare(70, 20, 90, 40, 255);
    const std::vector<std::uint8_t> before = Mask();
    PickLeftHalf();
    const int undos = doc.m_workspace.GetMaskUndoCount();
    doc.ApplyMaskOperation(MaskOperation::Invert);
    // Unlike Feather on a pick, Invert adds an undo step of its own, so the pick can outlive its
    // undoing.
    EXPECT_EQ(doc.m_workspace.GetMaskUndoCount(), undos + 1);
    EXPECT_EQ(Alpha(25, 50), 0);
    EXPECT_EQ(Alpha(80, 30), 0);
    EXPECT_EQ(Alpha(80, 60), 255);
    view.EditCommands().OnEditUndo();
    // The first Undo takes back the inversion alone. The pick is still pending, and Escape then
    // removes it and reports the key as handled with 1.
    EXPECT_EQ(Alpha(25, 50), 255);
    EXPECT_EQ(view.HandleKey(VK_ESCAPE, 0, 0), 1);
    ASSERT_EQ(Mask(), before);

    // Clear with no selection takes the pending pick back and keeps the rest.
    PickLeftHalf();
    doc.ApplyMaskOperation(MaskOperation::Clear);
    EXPECT_EQ(Mask(), before);
    EXPECT_FALSE(doc.m_workspace.GetLiveSelectionMask().IsValid());
}

TEST_F(MaskCommandsTest, OperationsOnAClosedOutlineWorkOnItsOwnMask)
{
    SetSquare(0, 0, 10, 10, 255);
    const std::vector<std::uint8_t> before = Mask();
    CloseSquareOutline();
    ASSERT_EQ(Alpha(50, 50), 255);
    // Invert inverts the outline's own mask before it is added: the outside joins the mask.
    doc.ApplyMaskOperation(MaskOperation::Invert);
    EXPECT_EQ(Alpha(50, 50), 0);
    EXPECT_EQ(Alpha(90, 90), 255);
    // This pixel was in the mask before the outline was drawn. Inverting the whole mask would have
    // turned it to 0; inverting only the outline's part leaves it at 255.
    EXPECT_EQ(Alpha(5, 5), 255);
    EXPECT_EQ(view.SourceInput().GetDrawingCurve().closed, 1) << "the outline stays pending";

    // Clear drops the outline and the mask it filled.
    doc.ApplyMaskOperation(MaskOperation::Clear);
    EXPECT_FALSE(view.SourceInput().GetDrawingCurve().HasPoints());
    EXPECT_EQ(Mask(), before);
}

// Every operation applied to a pending step, colour pick or closed outline, goes with one Undo:
// with the step itself, or alone when it is the whole-mask Invert after a pick.
TEST_F(MaskCommandsTest, EveryOperationOnAPendingStepIsUndoneByOneUndo)
{
    SetSquare(70, 20, 90, 40, 255);
    const std::vector<std::uint8_t> before = Mask();
    for (bool outline : {false, true}) {
        // Runs through the numbers from 0 up to FromIntensity, so an operation numbered after it
        // would not be covered.
        for (int op = 0; op <= Op(MaskOperation::FromIntensity); ++op) {
            SCOPED_TRACE(::testing::Message() << (outline ? "outline" : "pick") << " op " << op);
            if (outline)
                CloseSquareOutline();
            else
                PickLeftHalf();
            const std::vector<std::uint8_t> stepped = Mask();
            ASSERT_NE(stepped, before);
            doc.ApplyMaskOperation(static_cast<MaskOperation>(op));
            // With the mask already back at its state before the step, there is nothing left to
            // undo, and an Undo here would reach past the step.
            if (Mask() == before)
                continue; // Clear took the step back by itself
            ASSERT_TRUE(doc.m_workspace.CanUndoMask());
            view.EditCommands().OnEditUndo();
            EXPECT_EQ(Mask(), !outline && op == Op(MaskOperation::Invert) ? stepped : before);
            // After Invert on a pick, the pick is still there and Escape must remove it. In the
            // other cases the mask is already back and Escape must leave it so. Either way the
            // next round starts from the same mask.
            view.HandleKey(VK_ESCAPE, 0, 0);
            EXPECT_EQ(Mask(), before);
        }
    }
}

TEST_F(MaskCommandsTest, InteractiveAutoMaskingClearsItsGuidesAndLeavesTheMask)
{
    SetSquare(30, 30, 70, 70, 255);
    const std::vector<std::uint8_t> before = Mask();
    doc.m_workspace.BeginOverlay();
    CDib32& overlay = doc.m_workspace.GetOverlay();
    ASSERT_TRUE(overlay.IsValid());
    // A single byte set by hand stands for the drawn guides; the operation must reset it to 0.
    overlay.GetBits()[1] = 255;
    view.SetTool(InteractiveAutoMask);
    doc.ApplyMaskOperation(MaskOperation::Feather);
    EXPECT_EQ(overlay.GetBits()[1], 0);
    EXPECT_EQ(Mask(), before);
}

TEST_F(MaskCommandsTest, SelectionCommandsLimitTheOperations)
{
    SetSquare(0, 0, kSide, kSide, 255);
    // The command needs a closed outline, so it is greyed until one has been drawn.
    EXPECT_FALSE(Enabled(ID_SELECTION_FROM_CURVE));
    CloseSquareOutline();
    EXPECT_TRUE(Enabled(ID_SELECTION_FROM_CURVE));
    ASSERT_TRUE(router.Execute(ID_SELECTION_FROM_CURVE));
    EXPECT_TRUE(view.SourceInput().GetSelectionPath().HasPoints());
    // The outline is moved, not copied: it becomes the selection path and the drawing curve is
    // left empty.
    EXPECT_FALSE(view.SourceInput().GetDrawingCurve().HasPoints());
    EXPECT_EQ(view.Painter().GetShortNotice(), "Selection");

    // Clear works inside the selection only; Invert Selection makes it the outside.
    doc.ApplyMaskOperation(MaskOperation::Clear);
    EXPECT_EQ(Alpha(50, 50), 0);
    EXPECT_EQ(Alpha(5, 5), 255);
    // Makes the mask solid again, since the next check expects 255 at the centre, which the Clear
    // above set to 0.
    view.EditCommands().OnEditUndo();
    ASSERT_TRUE(router.Execute(ID_INVERT_SELECTION));
    doc.ApplyMaskOperation(MaskOperation::Clear);
    EXPECT_EQ(Alpha(50, 50), 255);
    EXPECT_EQ(Alpha(5, 5), 0);
    view.EditCommands().OnEditUndo();

    // Both Disable and Enable toggle; while disabled the whole mask is cleared.
    CCmdUI disable(ID_DISABLE_SELECTION), enable(ID_ENABLE_SELECTION);
    // The active selection shows as a check on Enable. Sending Enable then switches it off, and
    // the check is expected on Disable.
    router.Update(enable);
    EXPECT_EQ(enable.GetCheck(), 1);
    ASSERT_TRUE(router.Execute(ID_ENABLE_SELECTION));
    router.Update(disable);
    EXPECT_EQ(disable.GetCheck(), 1);
    EXPECT_EQ(view.HasActiveSelection(), 0);
    doc.ApplyMaskOperation(MaskOperation::Clear);
    EXPECT_EQ(Alpha(50, 50), 0);
    EXPECT_EQ(Alpha(5, 5), 0);
    view.EditCommands().OnEditUndo();
    ASSERT_TRUE(router.Execute(ID_DISABLE_SELECTION));
    EXPECT_EQ(view.HasActiveSelection(), 1);

    // With a selection and no closed outline, the add/subtract toggle has no function.
    view.SetTool(Poly);
    // The call still returns 1, as handled, although all it does is show the notice.
    EXPECT_EQ(doc.CurveCommand(CurveAction::ToggleSubtract), 1);
    EXPECT_EQ(view.Painter().GetShortNotice(), "No Function");

    ASSERT_TRUE(router.Execute(ID_REMOVE_SELECTION));
    EXPECT_FALSE(view.SourceInput().GetSelectionPath().HasPoints());
    // Removing the selection must also drop the limit kept in the workspace, not just the path in
    // the view.
    EXPECT_FALSE(doc.m_workspace.GetSelectionLimit().IsValid());
    for (unsigned id : {ID_INVERT_SELECTION, ID_REMOVE_SELECTION, ID_DISABLE_SELECTION, ID_ENABLE_SELECTION})
        EXPECT_FALSE(Enabled(id)) << id;
}

// Hide Mask shows the plain source and Show Mask the tinted display again; back in composition
// editing the selection is gone and the mask is shown again.
TEST_F(MaskCommandsTest, MaskDisplayComesBackTintedAndCompositionEditingDropsTheSelection)
{
    SetSquare(20, 20, 60, 60, 255);
    auto shown = [this] { // the colours the view shows
        const CDib32& d = doc.GetViewImage();
        std::vector<std::uint8_t> rgb;
        // Skips each fourth byte, the alpha, so that only colours are compared and a difference
        // means the tint itself came or went.
        for (std::size_t i = 0; i < static_cast<std::size_t>(d.GetWidth()) * d.GetHeight() * 4; ++i)
            if (i % 4 != 3)
                rgb.push_back(d.GetBits()[i]);
        return rgb;
    };
    const auto tinted = shown();
    // The return value is the new hidden state: 1 when the mask has just been hidden, 0 when it is
    // shown again.
    EXPECT_EQ(view.ToggleMaskDisplay(), 1);
    EXPECT_EQ(view.Painter().GetLongNotice(), "Mask OFF");
    EXPECT_NE(shown(), tinted);
    EXPECT_EQ(view.ToggleMaskDisplay(), 0);
    EXPECT_EQ(view.Painter().GetLongNotice(), "Mask ON");
    EXPECT_EQ(shown(), tinted);

    CloseSquareOutline();
    ASSERT_TRUE(router.Execute(ID_SELECTION_FROM_CURVE));
    // The mask is hidden on purpose before the mode change, so that the last check proves
    // composition editing shows it again.
    ASSERT_EQ(view.ToggleMaskDisplay(), 1);
    doc.SetEditMode(CCorvalaDoc::EditComposition);
    EXPECT_FALSE(view.SourceInput().GetSelectionPath().HasPoints());
    EXPECT_FALSE(view.IsMaskHidden());
}

// An inverted selection is drawn by the selection vectors switch, whatever the curve vectors one says.
TEST_F(MaskCommandsTest, SelectionIsDrawnByItsOwnVectorsSwitch)
{
    CloseSquareOutline();
    ASSERT_TRUE(router.Execute(ID_SELECTION_FROM_CURVE));
    ASSERT_TRUE(router.Execute(ID_INVERT_SELECTION));
    view.SetTool(PaintMask);
    auto paint = [this] {
        QImage image(view.width(), view.height(), QImage::Format_RGB32);
        QPainter painter(&image);
        CQtDC dc(painter);
        view.OnDraw(dc);
        return image;
    };
    // Stays on for both paintings, so the two images can differ only through the selection switch.
    view.m_nShowNormals = 1;
    view.m_nShowSelNormals = 1;
    const QImage with = paint();
    view.m_nShowSelNormals = 0;
    EXPECT_NE(paint(), with);
}

TEST_F(MaskCommandsTest, CurveCommandTogglesTheModesOnlyInSourceEditingWithACurveTool)
{
    view.SetTool(Curve);
    EXPECT_EQ(doc.CurveCommand(CurveAction::ToggleSubtract), 1);
    EXPECT_EQ(doc.m_workspace.GetSubtractMode(), 1);
    EXPECT_EQ(doc.CurveCommand(CurveAction::ToggleOutside), 1);
    EXPECT_EQ(doc.m_workspace.GetOutsideMode(), 1);
    view.SetTool(PaintMask);
    // Refused with 0 because PaintMask is no curve tool; the subtract mode set earlier keeps its
    // value.
    EXPECT_EQ(doc.CurveCommand(CurveAction::ToggleSubtract), 0);
    EXPECT_EQ(doc.m_workspace.GetSubtractMode(), 1);
    view.SetTool(Curve);
    doc.SetEditMode(CCorvalaDoc::EditComposition);
    EXPECT_EQ(doc.CurveCommand(CurveAction::ToggleOutside), 0);
    EXPECT_EQ(doc.m_workspace.GetOutsideMode(), 1);
}

TEST_F(MaskCommandsTest, PointerArrowIsAskedForOncePerPoint)
{
    doc.ShowPointerArrow(300, 40);
    EXPECT_EQ(doc.m_bArrowPending, 1);
    doc.m_bArrowPending = 0; // as the view's paint does
    // The same point again must not raise the flag, while moving one pixel down to (300, 41) must.
    doc.ShowPointerArrow(300, 40);
    EXPECT_EQ(doc.m_bArrowPending, 0);
    doc.ShowPointerArrow(300, 41);
    EXPECT_EQ(doc.m_bArrowPending, 1);
    EXPECT_EQ(doc.m_nArrowY, 41);
}

TEST_F(MaskCommandsTest, HomePageOpensOnlyAWebAddress)
{
    std::vector<std::string> opened;
    // Records the addresses instead of opening them. The recorder refers to a local list, so the
    // previous opener has to be put back before the test ends.
    const CDesktopOpener::Opener previous = CDesktopOpener::SetOpener([&opened](const QUrl& url) {
        opened.push_back(url.toString().toStdString());
        return true;
    });
    // No address has been set in this test yet, so the built-in default is expected to open.
    doc.OnCmdMsg(ID_HOME_PAGE);
    WriteProfileString("Settings", "HomePage", "http://example.org/corvala");
    doc.OnCmdMsg(ID_HOME_PAGE);
    // Refused in turn: a file address, a bare path, a script address, and a web scheme with no
    // host behind it.
    for (const char* setting : {"file:///usr/bin/xterm", "/usr/bin/xterm", "javascript:alert(1)", "https://"}) {
        WriteProfileString("Settings", "HomePage", setting);
        doc.OnCmdMsg(ID_HOME_PAGE);
    }
    CDesktopOpener::SetOpener(previous);
    // Six messages were sent and just two addresses may have been opened, in this order.
    EXPECT_EQ(opened, (std::vector<std::string>{CCorvalaDoc::kDefaultHomePage, "http://example.org/corvala"}));
}

} // namespace
