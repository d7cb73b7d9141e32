#include "CompositionFixture.h"

#include "composition/StageLights.h"
#include "controls/SkinScrollBar.h"
#include "frame/FrameStatusBar.h"
#include "platform/base/CmdUI.h"
#include "platform/base/CommandIds.h"
#include "platform/qt/KeyMap.h"
#include "platform/qt/QtDC.h"
#include "tests/support/PressCancelWhenTheProgressShows.h"

#include <QFile>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QTest>

#include <algorithm>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using ObjectCommandTest = CompositionFixture;

// The object drawn at half its height: a wide strip, whose rendered shape differs from the canvas's.
void Squash(CCompObject& object)
{
    object.m_dSizeY = 0.5;
    object.MarkChanged();
    object.RenderDraft(nullptr);
}

void SizeApart(CCompObject& object)
{
    object.m_dSizeX = 0.8;
    object.m_dSizeY = 0.6;
}

void TurnIn3D(CCompObject& object)
{
    object.m_dRot3DX = 20;
    object.m_dRot3DY = 35;
    object.m_dRot3DZ = -15;
    object.m_corners[3] = {0.9, 0.7};
}

} // namespace

// Every placement command on the selected object: its effect, the project marked changed, and
// one Undo that takes back exactly that change.
TEST_F(ObjectCommandTest, PlacementCommandsChangeTheObjectAsOneUndoStep)
{
    struct Case {
        unsigned id;
        std::function<void(CCompObject&)> before; // state given before the command
        std::function<double(const CCompObject&)> probe;
        double expected;
        int selectedAfter; // -1: the object stays selected; 0: no selection
        std::function<double(const CCompObject&)> expectedFor = nullptr; // when it depends on the object
    };
    const Case cases[] = {
        {ID_FLIP_HORIZONTAL, nullptr, [](const CCompObject& o) { return o.m_bFlipH; }, 1, -1},
        {ID_FLIP_VERTICAL, nullptr, [](const CCompObject& o) { return o.m_bFlipV; }, 1, -1},
        {ID_RESET_ROTATION, [](CCompObject& o) { o.m_dAngle = 30; }, [](const CCompObject& o) { return o.m_dAngle; }, 0, -1},
        // Each of a reset's fields given its own value, so that one left out shows.
        {ID_RESET_SIZE, SizeApart, [](const CCompObject& o) { return o.m_dSizeX; }, 1.0, -1},
        {ID_RESET_SIZE, SizeApart, [](const CCompObject& o) { return o.m_dSizeY; }, 1.0, -1},
        {ID_RESET_3D, TurnIn3D, [](const CCompObject& o) { return o.m_dRot3DX; }, 0, -1},
        {ID_RESET_3D, TurnIn3D, [](const CCompObject& o) { return o.m_dRot3DY; }, 0, -1},
        {ID_RESET_3D, TurnIn3D, [](const CCompObject& o) { return o.m_dRot3DZ; }, 0, -1},
        {ID_RESET_3D, TurnIn3D, [](const CCompObject& o) { return o.m_corners[3].y; }, 1.0, -1},
        // Centred on the 200 x 150 canvas: (200 / 2 - w / 2) / 200 across and (150 / 2 - h / 2) / 150
        // down, w and h the rendered size of the object, squashed to a strip first so that its shape
        // is not the canvas's.
        {ID_RESET_POSITION, Squash, [](const CCompObject& o) { return o.m_dOffsetX; }, 0, -1,
         [](const CCompObject& o) { return (200 / 2 - o.m_rendered.GetWidth() / 2) / 200.0; }},
        {ID_RESET_POSITION, Squash, [](const CCompObject& o) { return o.m_dOffsetY; }, 0, -1,
         [](const CCompObject& o) { return (150 / 2 - o.m_rendered.GetHeight() / 2) / 150.0; }},
        {ID_HIDE_OBJECT, nullptr, [](const CCompObject& o) { return o.m_bHide; }, 1, 0},
        {ID_LOCK_OBJECT, nullptr, [](const CCompObject& o) { return o.m_nLock; }, 1, -1},
        {ID_FULL_LOCK_OBJECT, nullptr, [](const CCompObject& o) { return o.m_nLock; }, 2, 0},
        {ID_FIX_HALO, nullptr, [](const CCompObject& o) { return o.m_nSmudgeFix; }, 5, -1},
        {ID_FIX_SOFTER_SMUDGE, nullptr, [](const CCompObject& o) { return o.m_nSmudgeFix; }, 2, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        comp->SelectById(first);
        CCompObject& object = *Object(first);
        if (c.before)
            c.before(object);
        const double was = c.probe(object);
        const double expected = c.expectedFor ? c.expectedFor(object) : c.expected;
        doc->SetModifiedFlag(FALSE);
        comp->DestroyUndoList();

        ASSERT_TRUE(Run(c.id));
        EXPECT_DOUBLE_EQ(c.probe(object), expected);
        EXPECT_NE(c.probe(object), was);
        EXPECT_TRUE(doc->IsModified());
        EXPECT_EQ(comp->m_nSelectedId, c.selectedAfter < 0 ? first : 0);
        ASSERT_EQ(comp->GetUndoList().GetUndoCount(), 1);

        ASSERT_TRUE(Run(ID_EDIT_UNDO));
        EXPECT_DOUBLE_EQ(c.probe(object), was);
    }
}

TEST_F(ObjectCommandTest, DepthOrderMovesWithOneUndoAndAStepAtTheEnd)
{
    // A third object on top: one step and all the way to an end differ.
    const int third = AddObject("c.png", RGB(0, 255, 0), 60, 50);
    comp->DestroyUndoList();
    auto order = [this] {
        std::vector<int> ids;
        for (int i = 0; i < Count(); ++i)
            ids.push_back(comp->m_pObjects->GetAt(i)->m_nId);
        return ids;
    };
    const std::vector<int> start = order();
    ASSERT_EQ(start, (std::vector<int>{first, second, third}));
    const struct {
        unsigned id;
        int moved;
        std::vector<int> after; // bottom to top
    } cases[] = {
        {ID_BRING_FORWARD, first, {second, first, third}},
        {ID_BRING_TO_FRONT, first, {second, third, first}},
        {ID_SEND_BACKWARD, third, {first, third, second}},
        {ID_SEND_TO_BACK, third, {third, first, second}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        comp->SelectById(c.moved);
        doc->SetModifiedFlag(FALSE);
        ASSERT_TRUE(Run(c.id));
        EXPECT_EQ(order(), c.after);
        EXPECT_TRUE(doc->IsModified());
        ASSERT_TRUE(Run(ID_EDIT_UNDO));
        EXPECT_EQ(order(), start);
    }
    // An object already at that end does not move and nothing is re-blended, but the composition
    // still records its depth-order step (which clears the redo list).
    int undoSteps = comp->GetUndoList().GetUndoCount();
    ASSERT_EQ(comp->GetUndoList().GetRedoCount(), 1);
    const std::pair<unsigned, int> ends[] = {
        {ID_BRING_TO_FRONT, third}, {ID_BRING_FORWARD, third}, {ID_SEND_TO_BACK, first}, {ID_SEND_BACKWARD, first}};
    for (const auto& [id, selected] : ends) {
        SCOPED_TRACE(id);
        comp->SelectById(selected);
        doc->SetModifiedFlag(FALSE);
        ASSERT_TRUE(Run(id));
        EXPECT_EQ(order(), start);
        EXPECT_FALSE(doc->IsModified());
        EXPECT_EQ(comp->GetUndoList().GetUndoCount(), ++undoSteps);
        EXPECT_EQ(comp->GetUndoList().GetRedoCount(), 0);
    }
}

TEST_F(ObjectCommandTest, SmudgeFixTogglesAndFeatherOnlyReblendsWithAFix)
{
    view->hide(); // keeps the progress caption that a paint would take
    ASSERT_TRUE(Run(ID_FIX_HARD_SMUDGE));
    EXPECT_EQ(Object(first)->m_nSmudgeFix, 1);
    EXPECT_EQ(view->Reblend().GetProgressCaption(), "Adding Smudge Fix (Hard)");
    ASSERT_TRUE(Run(ID_FIX_HALO)); // another fix replaces it
    EXPECT_EQ(Object(first)->m_nSmudgeFix, 5);
    ASSERT_TRUE(Run(ID_FIX_HALO)); // the same one again switches it off
    EXPECT_EQ(Object(first)->m_nSmudgeFix, 0);
    EXPECT_EQ(view->Reblend().GetProgressCaption(), "Removing Smudge Fix");

    ASSERT_TRUE(Run(ID_FIX_FEATHER_MASK)); // no fix: the flag changes, nothing is re-blended
    EXPECT_EQ(Object(first)->m_bFeatherFix, 0);
    EXPECT_EQ(view->Reblend().GetProgressCaption(), "Removing Smudge Fix");
    ASSERT_TRUE(Run(ID_EDIT_UNDO));
    EXPECT_EQ(Object(first)->m_bFeatherFix, 1);
}

TEST_F(ObjectCommandTest, ClonesAndCopiesAreNewSelectedObjects)
{
    ASSERT_TRUE(Run(ID_CREATE_CLONE));
    ASSERT_EQ(Count(), 3);
    EXPECT_NE(comp->m_nSelectedId, first);
    EXPECT_TRUE(comp->IsSelectedClone());
    EXPECT_EQ(view->Painter().GetShortNotice(), "New Clone");
    EXPECT_TRUE(doc->IsModified());

    comp->SelectById(first);
    ASSERT_TRUE(Run(ID_CREATE_SHADOW_CLONE));
    ASSERT_EQ(Count(), 4);
    EXPECT_TRUE(comp->IsSelectedShadowClone());
    EXPECT_EQ(view->Painter().GetShortNotice(), "Shadow Clone");

    comp->SelectById(second);
    ASSERT_TRUE(Run(ID_EDIT_COPY));
    EXPECT_EQ(view->ObjectCommands().GetCopiedObjectId(), second);
    ASSERT_TRUE(Run(ID_EDIT_PASTE));
    ASSERT_EQ(Count(), 5);
    EXPECT_NE(comp->m_nSelectedId, second);
    EXPECT_EQ(view->Painter().GetShortNotice(), "New Copy");

    // Copy with nothing selected keeps nothing, so Paste has nothing to paste.
    comp->Deselect();
    ASSERT_TRUE(Run(ID_EDIT_COPY));
    EXPECT_EQ(view->ObjectCommands().GetCopiedObjectId(), 0);
}

// In the Stage Lights tool Copy keeps the selected light and Paste gives its settings to the light
// selected then; the first light, index 0, is one to copy like any other.
TEST_F(ObjectCommandTest, StageLightsToolCopiesAndPastesTheFirstLight)
{
    ASSERT_TRUE(Run(ID_TOOL_STAGE_LIGHTS));
    ASSERT_TRUE(comp->HasStageLights());
    CStageLights& lights = *comp->m_pStageLights;
    auto pasteEnabled = [this] {
        CCmdUI ui(ID_EDIT_PASTE);
        frame->Router().Update(ui);
        return ui.IsEnabled();
    };
    EXPECT_FALSE(pasteEnabled());
    ASSERT_EQ(lights.SelectNthActiveLight(0), 0);
    lights.GetLight(0)->intensity = 0.375;
    lights.GetLight(0)->falloff = 99.0;
    ASSERT_TRUE(Run(ID_EDIT_COPY));
    EXPECT_EQ(view->ObjectCommands().GetCopiedLight(), 0);
    EXPECT_TRUE(pasteEnabled());

    lights.GetLight(3)->on = 1;
    ASSERT_EQ(lights.SelectNthActiveLight(1), 3);
    ASSERT_TRUE(Run(ID_EDIT_PASTE));
    EXPECT_EQ(lights.GetLight(3)->intensity, 0.375);
    EXPECT_EQ(lights.GetLight(3)->falloff, 99.0);
}

TEST_F(ObjectCommandTest, PasteOfADeletedObjectSaysSoAndChangesNothing)
{
    comp->SelectById(second);
    ASSERT_TRUE(Run(ID_EDIT_COPY));
    doc->m_workspace.DeleteObject(second);
    comp->m_nSelectedId = first;
    doc->SetModifiedFlag(FALSE);
    ASSERT_TRUE(Run(ID_EDIT_PASTE));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Object no longer exist.\nThe object that has been copied in clipboard no longer exist. "
                           "The Paste operation cannot paste deleted object.");
    EXPECT_EQ(Count(), 1);
    EXPECT_FALSE(doc->IsModified());
    // The copy is kept: every further Paste says the same and changes nothing.
    EXPECT_EQ(view->ObjectCommands().GetCopiedObjectId(), second);
    ASSERT_TRUE(Run(ID_EDIT_PASTE));
    EXPECT_EQ(messages.size(), 2u);
    EXPECT_EQ(Count(), 1);
}

TEST_F(ObjectCommandTest, ShowAllUnhidesEverythingAndEmptiesTheUndoList)
{
    // Both objects hidden (hiding leaves nothing selected).
    for (int id : {second, first}) {
        comp->SelectById(id);
        ASSERT_TRUE(Run(ID_HIDE_OBJECT));
        EXPECT_EQ(Object(id)->m_bHide, 1);
    }
    ASSERT_TRUE(comp->CanUndo());
    ASSERT_TRUE(Run(ID_SHOW_ALL));
    EXPECT_EQ(Object(first)->m_bHide, 0);
    EXPECT_EQ(Object(second)->m_bHide, 0);
    EXPECT_FALSE(comp->CanUndo());
    CCmdUI ui(ID_SHOW_ALL);
    frame->Router().Update(ui);
    EXPECT_TRUE(ui.IsEnabled());
}

TEST_F(ObjectCommandTest, KnockOutMaskIsAddedEditedAndRemovedAfterTheQuestions)
{
    ASSERT_TRUE(Run(ID_KNOCKOUT_ADD));
    EXPECT_TRUE(Object(first)->m_knockOut.IsValid());
    EXPECT_EQ(doc->m_nEditMode, CCorvalaDoc::EditSource);
    EXPECT_TRUE(doc->m_workspace.IsEditingKnockOut());
    EXPECT_EQ(view->Painter().GetLongNotice(), "Knock-Out Mask");
    ASSERT_TRUE(Run(ID_KNOCKOUT_EDIT)); // in source editing: back to the composition
    EXPECT_EQ(doc->m_nEditMode, CCorvalaDoc::EditComposition);

    // A mask with something painted in it (an empty one goes when its editing ends).
    comp->SelectById(first);
    ASSERT_TRUE(comp->CreateSelectedKnockOutMask());
    Object(first)->m_knockOut.GetBits()[0] = 255;
    answer = IDNO;
    ASSERT_TRUE(Run(ID_KNOCKOUT_REMOVE));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Remove Knock-Out Mask?\nDo you want to completely remove the Knock-Out Mask?");
    EXPECT_TRUE(Object(first)->m_knockOut.IsValid());
    answer = IDYES;
    ASSERT_TRUE(Run(ID_KNOCKOUT_REMOVE));
    EXPECT_FALSE(Object(first)->m_knockOut.IsValid());

    // Edit on an object without a mask asks first; No changes nothing.
    answer = IDNO;
    ASSERT_TRUE(Run(ID_KNOCKOUT_EDIT));
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[2], "Add Knock-Out Mask?\nThe Object Doesn't Have Knock-Out Mask. Do you want to add new "
                           "Knock-Out Mask?");
    EXPECT_FALSE(Object(first)->m_knockOut.IsValid());
    EXPECT_EQ(doc->m_nEditMode, CCorvalaDoc::EditComposition);
}

TEST_F(ObjectCommandTest, BackdropTurnsAndFlipsAndBecomesASource)
{
    ASSERT_TRUE(Run(ID_BACKDROP_ROTATE_CCW));
    EXPECT_EQ(comp->m_nBackdropRotation, 270); // 270 clockwise, not -90
    EXPECT_EQ(comp->m_main.GetWidth(), 150);
    EXPECT_TRUE(doc->IsModified());
    ASSERT_TRUE(Run(ID_BACKDROP_ROTATE_CW));
    EXPECT_EQ(comp->m_nBackdropRotation, 0);
    EXPECT_EQ(comp->m_main.GetWidth(), 200);
    ASSERT_TRUE(Run(ID_BACKDROP_FLIP_HORIZONTAL));
    EXPECT_EQ(comp->m_bFlippedH, 1);
    ASSERT_TRUE(Run(ID_BACKDROP_FLIP_VERTICAL));
    EXPECT_EQ(comp->m_bFlippedV, 1);

    ASSERT_TRUE(Run(ID_BACKDROP_TO_SOURCE));
    EXPECT_EQ(doc->m_nEditMode, CCorvalaDoc::EditSource);
    EXPECT_EQ(Count(), 3);
    EXPECT_EQ(doc->m_workspace.GetCurrentSourceWidth(), 200);

    // Without a backdrop the command still switches to source editing, and makes no object.
    doc->SetEditMode(CCorvalaDoc::EditComposition);
    comp->ClearBackdrop();
    ASSERT_TRUE(Run(ID_BACKDROP_TO_SOURCE));
    EXPECT_EQ(doc->m_nEditMode, CCorvalaDoc::EditSource);
    EXPECT_EQ(Count(), 3);
}

TEST_F(ObjectCommandTest, FullResolutionIsShownWithTheHandAndEscReturnsToTheDraft)
{
    view->hide(); // keeps the progress caption that a paint would take
    view->SelectTool(Arrow);
    ASSERT_TRUE(Run(ID_RENDER_FULL_RESOLUTION));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(comp->m_main.GetWidth(), 400);
    EXPECT_EQ(comp->m_main.GetHeight(), 300);
    EXPECT_TRUE(view->Reblend().IsFullResolution());
    EXPECT_EQ(view->GetTool(), Hand);
    EXPECT_EQ(frame->StatusBar()->GetPaneText(1), "Full Resolution Quality");
    EXPECT_EQ(doc->m_strHelpPage, "fullsize.htm");

    EXPECT_EQ(view->HandleKey(VK_ESCAPE, 0, 0), 1);
    EXPECT_FALSE(view->Reblend().IsFullResolution());
    EXPECT_EQ(comp->m_main.GetWidth(), 200);
    EXPECT_EQ(view->GetTool(), Arrow);
    EXPECT_EQ(view->Reblend().GetProgressCaption(), "Blending Draft");
}

// Only Shift and Ctrl held together turn the command into showing the composite unblended.
TEST_F(ObjectCommandTest, FullResolutionWithShiftAndCtrlShowsTheCompositeUnblended)
{
    view->hide();
    const std::pair<Qt::KeyboardModifiers, bool> cases[] = {
        {Qt::ControlModifier, true}, {Qt::ShiftModifier, true}, {Qt::ShiftModifier | Qt::ControlModifier, false}};
    for (const auto& [keys, fullResolution] : cases) {
        {
            CKeyStateScope held(keys);
            ASSERT_TRUE(Run(ID_RENDER_FULL_RESOLUTION));
        }
        EXPECT_EQ(view->Reblend().IsFullResolution(), fullResolution) << keys.toInt();
        EXPECT_EQ(view->ComposeInput().IsBlendingOff(), !fullResolution) << keys.toInt();
        EXPECT_EQ(comp->m_main.GetWidth(), fullResolution ? 400 : 200) << keys.toInt();
        EXPECT_EQ(view->HandleKey(VK_ESCAPE, 0, 0), 1);
        EXPECT_FALSE(view->Reblend().IsFullResolution());
        EXPECT_FALSE(view->ComposeInput().IsBlendingOff());
    }
}

TEST_F(ObjectCommandTest, FailedOrCancelledFullResolutionLeavesTheDraftAndTheProject)
{
    view->SelectTool(Arrow);
    const int draftWidth = Object(first)->m_rendered.GetWidth();
    const std::string missing = Path("b.png");
    ASSERT_TRUE(QFile::remove(QString::fromStdString(missing)));
    ASSERT_TRUE(Run(ID_RENDER_FULL_RESOLUTION));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Error: Missing Original file\nCorvala can't find one or more original files. The original "
                           "files are not saved with the project.\n\nMissing File: " +
                               missing);
    EXPECT_EQ(comp->m_main.GetWidth(), 200);
    EXPECT_FALSE(view->Reblend().IsFullResolution());
    EXPECT_EQ(view->GetTool(), Arrow);
    // The prompt and the help page the render set stay: only Back to Draft changes them.
    EXPECT_EQ(frame->StatusBar()->GetPaneText(1), "Full Resolution Quality");
    EXPECT_EQ(doc->m_strHelpPage, "fullsize.htm");
    EXPECT_FALSE(doc->IsModified());
    EXPECT_DOUBLE_EQ(comp->m_dExportScale, 2.0);
    EXPECT_EQ(Object(first)->m_rendered.GetWidth(), draftWidth); // the objects are back at draft size

    ASSERT_TRUE(WriteFlat(missing, 80, 60, RGB(0, 0, 255)));
    PressCancelWhenTheProgressShows();
    ASSERT_TRUE(Run(ID_RENDER_FULL_RESOLUTION));
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1], "Operation was Stopped\nThe rendering was interrupted by user.");
    EXPECT_EQ(comp->m_main.GetWidth(), 200);
    EXPECT_EQ(frame->StatusBar()->GetPaneText(1), "Full Resolution Quality");
    EXPECT_EQ(doc->m_strHelpPage, "fullsize.htm");
    EXPECT_FALSE(doc->IsModified());
}

TEST_F(ObjectCommandTest, FullResolutionFromSourceEditingSwitchesToTheComposition)
{
    doc->SetEditMode(CCorvalaDoc::EditSource);
    ASSERT_TRUE(Run(ID_RENDER_FULL_RESOLUTION));
    EXPECT_EQ(doc->m_nEditMode, CCorvalaDoc::EditComposition);
    EXPECT_EQ(comp->m_main.GetWidth(), 400);
}

// A command that runs out of memory part way (here the re-blend after Bring Forward, with the
// object grown past what can be rendered) ends with the framework's message; the program goes on
// with the project as far as the command got, marked modified, its step undoable.
TEST_F(ObjectCommandTest, CommandRunningOutOfMemoryIsReportedAndTheProgramGoesOn)
{
    CCompObject& grown = *Object(first);
    grown.m_dSizeX = grown.m_dSizeY = 10000.0;
    grown.MarkChanged();
    ASSERT_EQ(comp->m_pObjects->IndexOfId(first), 0);

    QTest::keyClick(frame, Qt::Key_Up, Qt::ControlModifier); // Bring Forward
    QApplication::processEvents();
    EXPECT_EQ(messages, std::vector<std::string>{"Out of memory."});
    EXPECT_EQ(comp->m_pObjects->IndexOfId(first), 1);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_TRUE(comp->CanUndo());

    // The next command runs as usual.
    messages.clear();
    grown.m_dSizeX = grown.m_dSizeY = 1.0;
    grown.MarkChanged();
    QTest::keyClick(frame, Qt::Key_Z, Qt::ControlModifier); // Undo
    QApplication::processEvents();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(comp->m_pObjects->IndexOfId(first), 0);
    EXPECT_TRUE(grown.m_rendered.IsValid());
}

// A backdrop file that no longer has the size the project recorded, and a source gone: the failed
// render leaves the export scale as the project had it.
TEST_F(ObjectCommandTest, FailedFullResolutionKeepsTheExportScaleWhenTheBackdropFileChangedSize)
{
    ASSERT_TRUE(WriteFlat(Path("back.png"), 600, 450, RGB(128, 128, 128)));
    ASSERT_TRUE(QFile::remove(QString::fromStdString(Path("b.png"))));
    ASSERT_TRUE(Run(ID_RENDER_FULL_RESOLUTION));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_FALSE(view->Reblend().IsFullResolution());
    EXPECT_DOUBLE_EQ(comp->m_dExportScale, 2.0);
    EXPECT_FALSE(doc->IsModified());
}

// A quarter turn of the backdrop keeps the zoom; the paint that follows gives the scroll bars the
// ranges of the turned picture.
TEST_F(ObjectCommandTest, TurningTheBackdropKeepsTheZoomAndThePaintFollowsItsShape)
{
    view->resize(260, 170);
    view->ZoomToFit();
    view->SetZoom(view->GetZoom() * 2); // the picture larger than the view: both bars have a range
    view->UpdateScrollBars();
    auto ranges = [&] {
        std::vector<int> r;
        for (int bar : {SB_HORZ, SB_VERT}) {
            int low = 0, high = 0;
            view->GetScrollBarCtrl(bar)->GetScrollRange(low, high);
            r.insert(r.end(), {low, high});
        }
        return r;
    };
    const std::vector<int> wide = ranges();
    const double zoom = view->GetZoom();
    ASSERT_TRUE(Run(ID_BACKDROP_ROTATE_CW));
    ASSERT_EQ(comp->m_main.GetWidth(), 150);
    EXPECT_EQ(view->GetZoom(), zoom);

    QImage image(view->width(), view->height(), QImage::Format_RGB32);
    QPainter painter(&image);
    CQtDC dc(painter);
    view->OnDraw(dc);
    const std::vector<int> painted = ranges();
    EXPECT_NE(painted, wide);
    view->UpdateScrollBars();
    EXPECT_EQ(ranges(), painted);
}

// Esc ends "Blending OFF" with a re-blend of the whole draft: the view shows the blended picture
// again everywhere, not only where the progress bar stood.
TEST_F(ObjectCommandTest, EscAfterBlendingOffShowsTheBlendedPictureEverywhere)
{
    ASSERT_TRUE(view->isVisible());
    const std::size_t bytes = static_cast<std::size_t>(comp->m_main.GetWidth()) * comp->m_main.GetHeight() * 4;
    auto picture = [&] {
        return std::hash<std::string_view>{}(
            std::string_view(reinterpret_cast<const char*>(comp->m_main.GetBits()), bytes));
    };
    view->BlendingOff();
    QApplication::processEvents();
    const std::size_t unblended = picture();

    // Each paint of the view: the region it covered and the picture it showed.
    struct CPaints : QObject {
        std::function<std::size_t()> picture;
        std::vector<std::pair<QRegion, std::size_t>> seen;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                seen.emplace_back(static_cast<QPaintEvent*>(e)->region(), picture());
            return false;
        }
    } paints;
    paints.picture = picture;
    view->installEventFilter(&paints);
    EXPECT_EQ(view->HandleKey(VK_ESCAPE, 0, 0), 1);
    QApplication::processEvents();
    view->removeEventFilter(&paints);
    const std::size_t blended = picture();
    ASSERT_NE(blended, unblended);
    const CPoint corner = view->ImageToView(CPoint(3, 3)); // far from the bar at the bottom
    EXPECT_TRUE(std::any_of(paints.seen.begin(), paints.seen.end(), [&](const auto& p) {
        return p.second == blended && p.first.contains(QPoint(corner.x, corner.y));
    }));
}
