/*
 * Drives the program through commands, mouse handlers and pane controls, and checks how a change
 * to the model is reported. The first two tests walk tables of rows on one running program: a
 * row's `before` step prepares, the modified flag and edit count are reset, the saved bytes are
 * taken, and then `change` is judged against them. The parameterised test gives each row a fresh
 * fixture, saves to disk between the two steps and then asks to close. Rows of the first kind
 * therefore inherit what earlier rows left behind, and those of the second do not.
 */
#include "CompositionFixture.h"

#include "composition/CompObject.h"
#include "composition/StageLights.h"
#include "dialogs/BrightnessContrastDlg.h"
#include "liquify/LiquifyDlg.h"
#include "panes/LightPresets.h"
#include "panes/LightsBarDlg.h"
#include "panes/StereoBarDlg.h"
#include "platform/base/Archive.h"
#include "platform/qt/TimerClock.h"
#include "platform/base/CommandIds.h"
#include "platform/qt/QtDC.h"

#include <QImage>
#include <QPainter>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <cctype>
#include <filesystem>

#include <functional>
#include <ostream>
#include <vector>

namespace {

// The program on its fixture project, counting the edits the document publishes, with the
// project's saved bytes as the model that an edit changes and Undo gives back.
struct EditPathTest : CompositionFixture {
    // Counts only Edited changes. Preparation steps raise it too, so the loops set it back to 0
    // just before the change under test.
    int edits = 0;
    CDocumentNotifier::CSubscription listening;

    void SetUp() override
    {
        // The base goes first, since the subscription below needs its `doc`.
        CompositionFixture::SetUp();
        listening = doc->Changes().Subscribe([this](const CDocumentChange& c) {
            if (c.Is<CDocumentChange::Edited>())
                ++edits;
        });
    }

    std::vector<std::uint8_t> Saved() const
    {
        // Uses the document's own Serialize into memory, so two results match only when what a
        // project would store matches. State that is not serialized cannot show up in the
        // comparisons.
        CArchive ar;
        doc->Serialize(ar);
        return ar.Data();
    }
    // Lays out the view's frame and handles as a paint does.
    void Paint()
    {
        // The picture is thrown away; the paint is run for the layout it leaves in the view. The
        // image is declared before the painter so that the painter is destroyed first.
        QImage image(view->width(), view->height(), QImage::Format_RGB32);
        QPainter painter(&image);
        CQtDC dc(painter);
        view->OnDraw(dc);
    }
    void Drag(CPoint from, CPoint to, UINT keys = 0)
    {
        // Sends a press, a move to the midpoint, a move to the end and a release. From (100, 80)
        // to (130, 100) the midpoint is (115, 90). The release carries `keys` without MK_LBUTTON
        // because the button is up by then.
        view->OnLButtonDown(MK_LBUTTON | keys, from);
        view->OnMouseMove(MK_LBUTTON | keys, CPoint((from.x + to.x) / 2, (from.y + to.y) / 2));
        view->OnMouseMove(MK_LBUTTON | keys, to);
        CTimerClock::Advance(300); // held past a click
        view->OnLButtonUp(keys, to);
    }
    void Click(CPoint at)
    {
        // No move and no clock advance come between press and release, which is what sets this
        // apart from Drag.
        view->OnLButtonDown(MK_LBUTTON, at);
        view->OnLButtonUp(0, at);
    }
    // Converts through the view's current mapping, so take it after the mode, zoom and layout are
    // settled, not before.
    CRect ObjectInView(int id) const { return view->ImageRectToView(comp->GetObjectRect(id)); }
    static CPoint Centre(const CRect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

    // Composition editing with the first object selected, then the tool taken.
    void Composing(ToolMode tool = Arrow)
    {
        // The object is selected under Arrow and the wanted tool is taken afterwards, so that tool
        // starts with a selection. Paint comes last because the handles it lays out depend on
        // both.
        doc->SetEditMode(CCorvalaDoc::EditComposition);
        view->SelectTool(Arrow);
        comp->SelectById(first);
        view->SelectTool(tool);
        Paint();
    }
    // Source editing of the first object, its mask cleared except for its left half, with the tool.
    void MaskingFirst(ToolMode tool = PaintMask)
    {
        doc->SetEditMode(CCorvalaDoc::EditSource);
        // Sources are chosen by position in the list while the fixture keeps ids, hence the
        // lookup.
        doc->SelectSourceByIndex(comp->m_pObjects->IndexOfId(first));
        CDib32& source = *doc->m_workspace.GetCurrentSourceImage();
        // Writes the alpha byte of each pixel directly, without going through the document's edit.
        // In a source 40 wide, columns 0 to 19 get 255 and columns 20 to 39 get 0. With both
        // values present, an invert, a stroke or a feather has something to alter.
        for (int y = 0; y < source.GetHeight(); ++y)
            for (int x = 0; x < source.GetWidth(); ++x)
                source.GetBits()[(y * source.GetWidth() + x) * 4 + 3] = x < source.GetWidth() / 2 ? 255 : 0;
        view->SelectTool(tool);
        view->ZoomToFit();
    }
    // A view point over source pixel (x, y), y from the top.
    CPoint SourcePoint(int x, int y) const { return view->ImageToView(CPoint(x, y)); }

    template <class Pane>
    Pane* OpenPane(CMainFrame::PaneId id) const
    {
        // Gives null when there is no such dialog or it is of another class, so a wrong pairing of
        // id and type shows up as a null pane.
        return dynamic_cast<Pane*>(frame->GetPaneDialog(id));
    }
    // Composition editing in anaglyph 3D mode.
    void ComposingInStereo()
    {
        Composing();
        // Sent only when the mode is off, since the program may already be in it. A failed
        // assertion here leaves just this helper, so callers have to look at HasFatalFailure.
        if (!comp->IsStereoMode())
            ASSERT_TRUE(Run(ID_ANAGLYPH_3D));
    }
    // The stereo pane's backdrop depth dragged to `depth`.
    void SetBackdropDepth(int depth)
    {
        auto* pane = OpenPane<CStereoBarDlg>(CMainFrame::kStereoPane);
        ASSERT_NE(pane, nullptr);
        // The control is moved first and the pane is then told that the scroll has ended, the
        // order in which a user's drag would reach it.
        pane->SetSliderPos(CStereoBarDlg::kBackdropDepth, depth);
        pane->OnHScroll(SB_ENDSCROLL, depth, pane->GetControl(CStereoBarDlg::kBackdropDepth));
    }
};

} // namespace

// Every command, tool and pane control that changes the model goes through the document's edit:
// afterwards the project is marked modified, the edit was published, the saved project differs,
// and (where the change records an undo step) Undo gives back the project from before.
TEST_F(EditPathTest, EveryModelChangeMarksTheProjectAndUndoGivesTheModelBack)
{
    // `before` may edit freely, because the flag, the count and the saved bytes are taken after
    // it.
    struct Case {
        const char* what;
        std::function<void()> before; // brings the program to where the change can be made
        std::function<void()> change;
        // When false the Undo check is skipped, for instance where the change is itself an undo.
        bool undone; // Undo gives back the saved project
    };
    // The rows run in this order on the same document, so clones, masks and lights made by one are
    // still there for the next. Each `before` must set the mode, tool and selection it relies on.
    const Case cases[] = {
        // Composition editing: the object commands.
        {"flip", [&] { Composing(); }, [&] { ASSERT_TRUE(Run(ID_FLIP_HORIZONTAL)); }, true},
        {"bring forward", [&] { Composing(); }, [&] { ASSERT_TRUE(Run(ID_BRING_FORWARD)); }, true},
        {"clone", [&] { Composing(); }, [&] { ASSERT_TRUE(Run(ID_CREATE_CLONE)); }, false},
        {"shadow clone", [&] { Composing(); }, [&] { ASSERT_TRUE(Run(ID_CREATE_SHADOW_CLONE)); }, false},
        {"copy and paste an object",
         [&] {
             // Copying belongs to the preparation, so that only the paste is measured.
             Composing();
             ASSERT_TRUE(Run(ID_EDIT_COPY));
         },
         [&] { ASSERT_TRUE(Run(ID_EDIT_PASTE)); }, false},
        {"add knock-out", [&] { Composing(); }, [&] { ASSERT_TRUE(Run(ID_KNOCKOUT_ADD)); }, false},
        {"paste knock-out",
         [&] {
             // The object may already have a mask from the previous row, so one is created only if
             // it is lacking. The paste then goes to the second object, not back to the one copied
             // from.
             Composing();
             if (!comp->SelectedHasKnockOutMask())
                 ASSERT_TRUE(comp->CreateSelectedKnockOutMask());
             ASSERT_TRUE(Run(ID_KNOCKOUT_COPY));
             comp->SelectById(second);
         },
         [&] { ASSERT_TRUE(Run(ID_KNOCKOUT_PASTE)); }, false},
        {"undo",
         [&] {
             // The flip is made before the flag is cleared, so the undo has to mark the project by
             // itself.
             Composing();
             ASSERT_TRUE(Run(ID_FLIP_VERTICAL));
         },
         [&] { ASSERT_TRUE(Run(ID_EDIT_UNDO)); }, false},
        // Composition editing: the mouse tools.
        {"rotate 3D",
         [&] { Composing(Rotate3D); },
         [&] {
             const CPoint centre = Centre(ObjectInView(first));
             Drag(centre, CPoint(centre.x - 20, centre.y + 10));
         },
         true},
        {"perspective corner",
         [&] { Composing(Perspective); },
         [&] {
             // Starts exactly on the corner and pulls it outwards by 6 and 4. The test further
             // down presses the same point without moving and expects no edit.
             const CRect r = ObjectInView(first);
             Drag(r.TopLeft(), CPoint(r.left - 6, r.top - 4));
         },
         true},
        {"entering stage lights",
         [&] {
             // Any lights left from before are removed, so that entering the mode has to create
             // them and the saved project differs.
             Composing();
             comp->RemoveStageLights();
         },
         [&] { ASSERT_TRUE(Run(ID_TOOL_STAGE_LIGHTS)); }, false},
        {"stage light handle",
         [&] { Composing(StageLights); },
         [&] {
             // The handle's place is read when the change runs, after the paint in Composing has
             // laid it out.
             CStageLights& lights = *comp->m_pStageLights;
             const CPoint from = Centre(lights.GetHighlightHandle(lights.HasActiveLight().value));
             Drag(from, CPoint(from.x + 30, from.y + 20));
         },
         false},
        // The panes of the modes.
        {"lights pane: ambient",
         [&] { Composing(StageLights); },
         [&] {
             auto* pane = OpenPane<CLightsBarDlg>(CMainFrame::kLightsPane);
             ASSERT_NE(pane, nullptr);
             // Picks whichever value differs from the present one: at 70 the slider goes to 40, at
             // 55 it goes to 70. The row thus changes the ambient light whatever earlier rows
             // left.
             pane->SetSliderPos(CLightsBarDlg::kAmbient, pane->GetSliderPos(CLightsBarDlg::kAmbient) == 70 ? 40 : 70);
             pane->OnHScroll(SB_ENDSCROLL, 0, pane->GetControl(CLightsBarDlg::kAmbient));
         },
         false},
        {"lights pane: add",
         [&] { Composing(StageLights); },
         [&] {
             auto* pane = OpenPane<CLightsBarDlg>(CMainFrame::kLightsPane);
             ASSERT_NE(pane, nullptr);
             pane->OnCommand(CLightsBarDlg::kAdd, BN_CLICKED, pane->GetControl(CLightsBarDlg::kAdd));
         },
         false},
        // Source editing: the mask tools, commands and the source pane's tolerance.
        {"magic wand", [&] { MaskingFirst(MagicWand); },
         [&] {
             // The wand needs the click and then Return, whereas in the colour range row below the
             // click alone is the whole change.
             Click(SourcePoint(30, 15));
             view->OnKeyDown(VK_RETURN, 1, 0);
         },
         true},
        {"colour range", [&] { MaskingFirst(FromHue); }, [&] { Click(SourcePoint(30, 15)); }, true},
        {"live tolerance",
         [&] {
             MaskingFirst(MagicWand);
             // Starts from 0 so that the later step to 80 is a real rise in tolerance.
             doc->m_colourTools.SetLiveTolerance(0);
             // A column of a slightly other red, which only a higher tolerance takes in.
             CDib32& source = *doc->m_workspace.GetCurrentSourceImage();
             // Byte 2 of a pixel is red here. Column 35 lies near the clicked column 30, so the
             // selection can grow into it when the tolerance rises. It must be written before the
             // click, which makes the selection that ApplyLiveTolerance works on.
             for (int y = 0; y < source.GetHeight(); ++y)
                 source.GetBits()[(y * source.GetWidth() + 35) * 4 + 2] = 180;
             Click(SourcePoint(30, 15));
         },
         [&] { doc->ApplyLiveTolerance(80); }, false},
        {"paint mask stroke", [&] { MaskingFirst(PaintMask); },
         [&] { Drag(SourcePoint(26, 10), SourcePoint(34, 20)); }, true},
        {"push/pull stroke", [&] { MaskingFirst(PushPull); },
         [&] { Drag(SourcePoint(16, 15), SourcePoint(26, 15)); }, true},
        {"mask command", [&] { MaskingFirst(); }, [&] { ASSERT_TRUE(Run(ID_MASK_INVERT)); }, true},
        {"copy and paste a mask",
         [&] {
             // The mask is inverted after the copy because pasting it over an identical mask would
             // change nothing.
             MaskingFirst();
             ASSERT_TRUE(Run(ID_EDIT_COPY));
             ASSERT_TRUE(Run(ID_MASK_INVERT));
         },
         [&] { ASSERT_TRUE(Run(ID_EDIT_PASTE)); }, true},
        {"mask undo",
         [&] {
             // Runs the same command as the earlier undo row, but in source editing, where it acts
             // on the mask's steps and not on the placements.
             MaskingFirst();
             ASSERT_TRUE(Run(ID_MASK_INVERT));
         },
         [&] { ASSERT_TRUE(Run(ID_EDIT_UNDO)); }, false},
        {"stereo pane: backdrop depth",
         [&] { ComposingInStereo(); }, [&] { SetBackdropDepth(12); },
         false},
    };
    // Message boxes that a command raises are answered Yes, so a confirmation does not stop the
    // change.
    answer = IDYES;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        // An ASSERT inside a lambda or helper leaves only that function, so the loop has to look
        // for the failure itself. It gives up on the remaining rows, as they build on the same
        // program.
        if (::testing::Test::HasFatalFailure())
            return;
        // These resets and the snapshot must stay between `before` and `change`; taken earlier,
        // they would credit the preparation's edits to the change.
        doc->SetModifiedFlag(FALSE);
        edits = 0;
        const std::vector<std::uint8_t> before = Saved();

        c.change();
        EXPECT_TRUE(doc->IsModified());
        EXPECT_GT(edits, 0);
        // The vectors are compared inside EXPECT_TRUE, so a failure does not print the contents of
        // two whole projects.
        EXPECT_TRUE(Saved() != before);
        if (c.undone) {
            // A single undo must bring back the saved bytes exactly, so a change that recorded two
            // steps would fail here.
            ASSERT_TRUE(Run(ID_EDIT_UNDO));
            EXPECT_TRUE(Saved() == before);
        }
    }
}

// A change that finds nothing to do is no edit: the project stays unmarked.
TEST_F(EditPathTest, ACommandThatChangesNothingLeavesTheProjectUnmarked)
{
    struct Case {
        const char* what;
        std::function<void()> before;
        std::function<void()> change;
    };
    // Each row removes the one thing its change needs: room in front of the object, a pending
    // selection, or movement of the mouse.
    const Case cases[] = {
        {"bring forward the front object", [&] { Composing(), comp->SelectById(second); },
         [&] { ASSERT_TRUE(Run(ID_BRING_FORWARD)); }},
        {"live tolerance without a pending selection", [&] { MaskingFirst(PaintMask); },
         [&] { doc->ApplyLiveTolerance(60); }},
        {"press and release on a perspective corner", [&] { Composing(Perspective); },
         [&] { Click(ObjectInView(first).TopLeft()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        doc->SetModifiedFlag(FALSE);
        edits = 0;
        const std::vector<std::uint8_t> before = Saved();
        // The change still runs in full here; the flag, the published count and the saved bytes
        // must each stay as they were.
        c.change();
        EXPECT_FALSE(doc->IsModified());
        EXPECT_EQ(edits, 0);
        EXPECT_TRUE(Saved() == before);
    }
}

namespace {

// One kind of edit made after a save: `before` brings the program to where it can be made.
struct EditAfterSaveTest;
// Holds plain function pointers that take the fixture as an argument, because the table lives
// outside any test and its lambdas have no fixture to capture.
struct EditAfterSave {
    // Also the source of the test's name, so two rows must still differ after the punctuation has
    // been dropped.
    const char* what;
    void (*before)(EditAfterSaveTest&);
    void (*change)(EditAfterSaveTest&);
};

// GoogleTest finds this by argument type and prints the row's name in place of its raw bytes.
void PrintTo(const EditAfterSave& edit, std::ostream* os)
{
    *os << edit.what;
}

// Each row gets its own fixture and program, so rows can be reordered or run alone.
struct EditAfterSaveTest : EditPathTest, ::testing::WithParamInterface<EditAfterSave> {
    void TearDown() override
    {
        // Presets are written outside the fixture's `dir`, so they do not go away with it and a
        // later test could list them. Removing a folder that was never made is no error.
        std::filesystem::remove_all(UserPresets());
        EditPathTest::TearDown();
    }
    static std::filesystem::path UserPresets()
    {
        // Has to be the folder the lights pane reads, since one row saves a preset here and then
        // loads it through the pane.
        return std::filesystem::path(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString()) /
               "Veltrane" / "Corvala" / "lights";
    }
    CLightsBarDlg* LightsPane() const { return OpenPane<CLightsBarDlg>(CMainFrame::kLightsPane); }
    // A Move stroke across the liquify window's picture, then Enter applies it.
    void Liquify()
    {
        ASSERT_TRUE(Run(ID_LIQUIFY));
        CLiquifyDlg* dlg = view->LiquifyMode().GetDialog();
        ASSERT_NE(dlg, nullptr);
        CLiquifyWnd& w = dlg->Window();
        const CLiquifyModel& m = w.Model();
        // The picture's centre in window coordinates: the offset plus half the size times the
        // zoom. With offset 10, width 36 and zoom 4 that is 10 + 18 * 4 = 82.
        const QPoint c(m.GetOffsetX() + static_cast<int>(m.GetImageWidth() / 2 * m.GetZoom()),
                       m.GetOffsetY() + static_cast<int>(m.GetImageHeight() / 2 * m.GetZoom()));
        w.SetBrushSize(40);
        QTest::mousePress(&w, Qt::LeftButton, Qt::NoModifier, c);
        // Moves to 5, 10, 15 and 20 pixels right of the centre; the release happens at the last of
        // these points.
        for (int i = 1; i <= 4; ++i)
            QTest::mouseMove(&w, c + QPoint(5 * i, 0));
        QTest::mouseRelease(&w, Qt::LeftButton, Qt::NoModifier, c + QPoint(20, 0));
        // The key goes to the view, not to the liquify window, and a result of 1 says that the
        // view took it.
        EXPECT_EQ(view->HandleKey(VK_RETURN, 0, 0), 1);
        // Qt carries out deferred deletions only when their events are delivered, so they are
        // flushed here before checking that the mode has closed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(view->LiquifyMode().IsOpen());
    }
};

// The first function of a row runs before the save and the second after it, so whatever a change
// needs in place, such as an undo step or a file to load, belongs in the first.
const EditAfterSave kEditsAfterSave[] = {
        // The imports.
        {"source added", [](EditAfterSaveTest& t) { t.Composing(); }, [](EditAfterSaveTest& t) { ASSERT_EQ(t.doc->AddSource(t.Path("b.png")), 1); }},
        {"backdrop set", [](EditAfterSaveTest& t) { t.Composing(); }, [](EditAfterSaveTest& t) { ASSERT_TRUE(t.doc->SetBackdrop(t.Path("back.png"))); }},
        {"32-bit PNG loaded",
         [](EditAfterSaveTest& t) {
             t.MaskingFirst();
             // The file is made ahead of the save. Its uniform alpha of 160 differs from the 0 and
             // 255 that MaskingFirst left in the source.
             QImage picture(36, 20, QImage::Format_ARGB32);
             picture.fill(QColor(10, 200, 30, 160));
             ASSERT_TRUE(picture.save(QString::fromStdString(t.Path("alpha.png"))));
         },
         [](EditAfterSaveTest& t) {
             // Set before the command, because the scripted file dialog returns it while the
             // command is running.
             t.dialogAnswer = t.Path("alpha.png");
             ASSERT_TRUE(t.Run(ID_LOAD_PNG32));
             ASSERT_EQ(t.doc->m_nEditMode, CCorvalaDoc::EditSource);
         }},
        {"reloaded from the original", [](EditAfterSaveTest& t) { t.MaskingFirst(); }, [](EditAfterSaveTest& t) { ASSERT_TRUE(t.Run(ID_RELOAD_FROM_ORIGINAL)); }},
        // The stage lights and their pane.
        {"lights created",
         [](EditAfterSaveTest& t) {
             t.Composing();
             t.comp->RemoveStageLights();
         },
         [](EditAfterSaveTest& t) { ASSERT_TRUE(t.Run(ID_TOOL_STAGE_LIGHTS)); }},
        {"light dragged", [](EditAfterSaveTest& t) { t.Composing(StageLights); },
         [](EditAfterSaveTest& t) {
             CStageLights& lights = *t.comp->m_pStageLights;
             const CPoint from = t.Centre(lights.GetHighlightHandle(lights.HasActiveLight().value));
             t.Drag(from, CPoint(from.x + 30, from.y + 20));
         }},
        {"light added", [](EditAfterSaveTest& t) { t.Composing(StageLights); },
         [](EditAfterSaveTest& t) { t.LightsPane()->OnCommand(CLightsBarDlg::kAdd, BN_CLICKED, t.LightsPane()->GetControl(CLightsBarDlg::kAdd)); }},
        {"lights removed", [](EditAfterSaveTest& t) { t.Composing(StageLights); }, [](EditAfterSaveTest& t) { t.doc->RemoveAllLights(); }},
        {"light preset loaded",
         [](EditAfterSaveTest& t) {
             t.Composing(StageLights);
             // A separate set of lights is saved, not the document's own. Its ambient of 0.85 is
             // the value by which the change step recognises that this preset was loaded.
             CStageLights saved;
             saved.RandomizeLights();
             saved.SetAmbient(0.85);
             const CLightPresets presets(t.UserPresets() / "none", t.UserPresets());
             ASSERT_EQ(presets.Save("Evening", saved), CLightPresets::SaveResult::Saved);
             // The pane was already up when the preset was written, so its list is read again
             // before entry 0 is used.
             t.LightsPane()->ListPresets();
         },
         [](EditAfterSaveTest& t) {
             t.LightsPane()->LoadPreset(0);
             ASSERT_DOUBLE_EQ(t.comp->m_pStageLights->GetAmbient(), 0.85);
         }},
        {"stereo value",
         [](EditAfterSaveTest& t) { t.ComposingInStereo(); }, [](EditAfterSaveTest& t) { t.SetBackdropDepth(17); }},
        // Undo and redo.
        {"placement undone",
         [](EditAfterSaveTest& t) {
             t.Composing();
             ASSERT_TRUE(t.Run(ID_FLIP_VERTICAL));
         },
         [](EditAfterSaveTest& t) { ASSERT_TRUE(t.Run(ID_EDIT_UNDO)); }},
        {"placement redone",
         [](EditAfterSaveTest& t) {
             // The flip followed by its undo leaves one step to redo; a further edit in between
             // would normally discard it.
             t.Composing();
             ASSERT_TRUE(t.Run(ID_FLIP_VERTICAL));
             ASSERT_TRUE(t.Run(ID_EDIT_UNDO));
         },
         [](EditAfterSaveTest& t) { ASSERT_TRUE(t.Run(ID_EDIT_REDO)); }},
        {"mask undone",
         [](EditAfterSaveTest& t) {
             t.MaskingFirst();
             ASSERT_TRUE(t.Run(ID_MASK_INVERT));
         },
         [](EditAfterSaveTest& t) { ASSERT_TRUE(t.Run(ID_EDIT_UNDO)); }},
        // Liquify.
        {"liquify applied", [](EditAfterSaveTest& t) { t.MaskingFirst(); }, [](EditAfterSaveTest& t) { t.Liquify(); }},
        {"liquify removed",
         [](EditAfterSaveTest& t) {
             // The warp is applied before the save, so its removal is the only change made
             // afterwards.
             t.MaskingFirst();
             t.Liquify();
         },
         [](EditAfterSaveTest& t) { ASSERT_TRUE(t.Run(ID_REMOVE_LIQUIFY)); }},
        // The mask commands: those of the document and those of the view.
        {"mask feathered", [](EditAfterSaveTest& t) { t.MaskingFirst(); }, [](EditAfterSaveTest& t) { ASSERT_TRUE(t.Run(ID_MASK_FEATHER)); }},
        {"mask specks removed", [](EditAfterSaveTest& t) { t.MaskingFirst(); }, [](EditAfterSaveTest& t) { ASSERT_TRUE(t.Run(ID_MASK_REMOVE_SPECKS)); }},
        // The backdrop's colours.
        {"backdrop adjusted", [](EditAfterSaveTest& t) { t.Composing(); },
         [](EditAfterSaveTest& t) {
             // The command blocks in a modal dialog, so the answer is queued first. The zero timer
             // fires inside the dialog's own event loop, moves the slider and presses OK, after
             // which Run returns.
             QTimer::singleShot(0, [] {
                 auto* dlg = qobject_cast<CBrightnessContrastDlg*>(QApplication::activeModalWidget());
                 ASSERT_NE(dlg, nullptr);
                 dlg->SetSliderPos(CBrightnessContrastDlg::kContrastSlider, 150);
                 dlg->OnOK();
             });
             ASSERT_TRUE(t.Run(ID_BACKDROP_BRIGHTNESS_CONTRAST));
             ASSERT_NE(t.comp->m_backdropAdjust, CColorAdjustment());
         }},
        {"backdrop colours reset",
         [](EditAfterSaveTest& t) {
             t.Composing();
             // Set directly in the field, so that the reset has a brightness of 30 to clear and no
             // edit is published on the way.
             t.comp->m_backdropAdjust.m_nBrightness = 30;
         },
         [](EditAfterSaveTest& t) { ASSERT_TRUE(t.Run(ID_BACKDROP_COLOR_RESET)); }},
};

} // namespace

// Work done after a save is asked about at close: every kind of edit, made after the project was
// saved, leaves it marked, so closing asks to save it instead of dropping the edit.
TEST_P(EditAfterSaveTest, MakesClosingAskToSave)
{
    const EditAfterSave& c = GetParam();
    c.before(*this);
    // Without this check a failed preparation would go on to save and report misleading failures.
    if (::testing::Test::HasFatalFailure())
        return;
    ASSERT_TRUE(doc->DoSave(Path("saved.cvl")));
    // If the flag survived the save, the question at close could stem from the preparation and
    // prove nothing about the change.
    ASSERT_FALSE(doc->IsModified());

    c.change(*this);
    if (::testing::Test::HasFatalFailure())
        return;
    // Boxes shown by the preparation, the save or the change are dropped, so the count below is
    // that of closing alone.
    messages.clear();
    // No lets the close go ahead without saving, which is why SaveModified is still expected to
    // return true.
    answer = IDNO;
    EXPECT_TRUE(doc->SaveModified());
    EXPECT_EQ(messages.size(), 1u);
    // The size check above does not stop the test, so an empty list must not be indexed.
    if (!messages.empty()) {
        // Searching backwards from position 0 can match only at the start, which makes this a test
        // for the prefix.
        EXPECT_EQ(messages[0].rfind("Save changes to ", 0), 0u) << messages[0];
    }
}

INSTANTIATE_TEST_SUITE_P(EachKind, EditAfterSaveTest, ::testing::ValuesIn(kEditsAfterSave),
                         [](const ::testing::TestParamInfo<EditAfterSave>& info) {
                             // Test names may hold only letters, digits and underscores, so spaces
                             // become underscores and other characters are dropped: "32-bit PNG
                             // loaded" becomes "32bit_PNG_loaded".
                             std::string name;
                             for (const char* p = info.param.what; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p)))
                                     name += *p;
                                 else if (*p == ' ')
                                     name += '_';
                             return name;
                         });
