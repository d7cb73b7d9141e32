#include "CompositionFixture.h"

#include "browser/ImageBrowserDlg.h"
#include "controls/SkinButton.h"
#include "frame/FrameStatusBar.h"
#include "masking/GuideOverlayResult.h"
#include "panes/CompositionPanelDlg.h"
#include "panes/GuideBarDlg.h"
#include "panes/SourcePanelDlg.h"
#include "platform/base/CommandIds.h"
#include "tests/support/WaitFor.h"

#include <QFile>
#include <QFontMetrics>
#include <QTest>

#include <cstdlib>
#include <functional>

namespace {

// The whole program with its two objects, driven the ways a user drives it.
struct ProgramFlowTest : CompositionFixture {
    CSourcePanelDlg* sourcePane = nullptr;

    void SetUp() override
    {
        CompositionFixture::SetUp();
        sourcePane = dynamic_cast<CSourcePanelDlg*>(frame->GetPaneDialog(CMainFrame::kSourcePane));
        ASSERT_NE(sourcePane, nullptr);
        ASSERT_TRUE(sourcePane->IsCreated());
    }

    // Red, green and blue of the composite at the image point.
    std::vector<int> Composite(CPoint p) const
    {
        const CDib32& main = comp->m_main;
        const std::uint8_t* px = main.GetBits() + (std::size_t(main.GetHeight() - 1 - p.y) * main.GetWidth() + p.x) * 4;
        return {px[2], px[1], px[0]};
    }
    void ClickSourcePane(int id) { static_cast<CWnd*>(sourcePane)->OnCommand(id, BN_CLICKED, sourcePane->GetDlgItem(id)); }
    // The frame on screen and the active window, the keyboard focus in the view.
    void ShowFrame()
    {
        // Wide: the view's height decides the fit of a source.
        frame->resize(1500, 700);
        frame->show();
        QApplication::setActiveWindow(frame);
        testkit::RunEventsUntil([&] { return frame->isActiveWindow(); });
    }
    CGuideBarDlg* GuidePane() const
    {
        return dynamic_cast<CGuideBarDlg*>(frame->GetPaneDialog(CMainFrame::kGuidePane));
    }
    // Source editing with the guide pane open and laid out, a result pending when asked for.
    void StartGuides(bool withResult)
    {
        doc->SetEditMode(CCorvalaDoc::EditSource);
        view->SelectTool(InteractiveAutoMask);
        ASSERT_TRUE(doc->m_workspace.IsOverlayMode());
        testkit::RunEventsUntil([&] { return !frame->IsPaneClosed(CMainFrame::kGuidePane); });
        QApplication::processEvents();
        if (withResult) {
            CDib32& overlay = doc->m_workspace.GetOverlay();
            overlay.GetBits()[3] = 255;
            ASSERT_TRUE(CGuideOverlayResult(doc->m_workspace).OverlayHasResult());
        }
    }
    bool Enabled(unsigned id)
    {
        CCmdUI ui(id);
        frame->Router().Update(ui);
        return ui.IsEnabled();
    }
};

} // namespace

// The object removed is the selected one: here not the last added, nor the topmost, nor the
// source the workspace has current.
TEST_F(ProgramFlowTest, EveryWayOfRemovingAnObjectBlendsTheCompositeAgainAtOnce)
{
    answer = IDYES;
    const struct {
        const char* way;
        std::function<void()> remove;
    } ways[] = {
        {"Delete key", [this] { frame->HandleViewKey(VK_DELETE); }},
        {"Object > Remove", [this] { Run(ID_REMOVE_OBJECT); }},
        {"Source pane Delete", [this] { ClickSourcePane(CSourcePanelDlg::IDC_DELETE); }},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        const int id = AddObject(std::string(w.way) + ".png", RGB(0, 255, 0), 60, 50);
        const int kept = AddObject(std::string(w.way) + " kept.png", RGB(255, 255, 0), 20, 100);
        doc->SetEditMode(CCorvalaDoc::EditComposition);
        comp->SelectById(id);
        comp->InvalidateCache();
        comp->RenderDraft();
        const CPoint centre = comp->GetObjectRect(id).CenterPoint();
        const CPoint keptCentre = comp->GetObjectRect(kept).CenterPoint();
        auto yellow = [&] { return Composite(keptCentre)[0] > 200 && Composite(keptCentre)[1] > 200; };
        ASSERT_GT(Composite(centre)[1], 200); // green, blended in
        ASSERT_TRUE(yellow());

        w.remove();
        EXPECT_EQ(Object(id), nullptr);
        EXPECT_LE(std::abs(Composite(centre)[1] - 128), 1); // the grey backdrop again
        EXPECT_NE(Object(kept), nullptr);
        EXPECT_TRUE(yellow());
        doc->m_workspace.DeleteObject(kept); // the next way's pair on a clear place
    }
}

TEST_F(ProgramFlowTest, NewOrOpenWhileEditingASourceLeavesSourceEditing)
{
    // Open: the project's own objects, in composition editing.
    ASSERT_TRUE(doc->SaveProject(Path("p.cvl")));
    doc->SetEditMode(CCorvalaDoc::EditSource);
    doc->SetModifiedFlag(FALSE);
    ASSERT_NE(app.OpenDocumentFile(Path("p.cvl")), nullptr);
    EXPECT_EQ(doc->m_nEditMode, CCorvalaDoc::EditComposition);
    EXPECT_EQ(sourcePane->GetDlgItem(CSourcePanelDlg::IDC_EDIT_SOURCE)->GetWindowText(), "Edit Source");
    EXPECT_EQ(Count(), 2);

    // New: an empty composition, with the commands of a new document.
    doc->SetEditMode(CCorvalaDoc::EditSource);
    ASSERT_EQ(sourcePane->GetDlgItem(CSourcePanelDlg::IDC_EDIT_SOURCE)->GetWindowText(), "Editing Source");
    ASSERT_TRUE(Enabled(ID_SAVE_PNG32));
    answer = IDNO; // the changed project is not saved
    ASSERT_TRUE(Run(ID_FILE_NEW));

    EXPECT_EQ(doc->m_nEditMode, CCorvalaDoc::EditComposition);
    EXPECT_EQ(view->GetTool(), Arrow);
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(&doc->GetViewImage(), &comp->m_main);
    EXPECT_EQ(sourcePane->GetDlgItem(CSourcePanelDlg::IDC_EDIT_SOURCE)->GetWindowText(), "Edit Source");
    for (unsigned id : {ID_SAVE_PNG32, ID_LOAD_MASK_ONLY, ID_RELOAD_FROM_ORIGINAL, ID_MASK_CLEAR})
        EXPECT_FALSE(Enabled(id)) << id;
    messages.clear();
    Run(ID_SAVE_PNG32);
    EXPECT_TRUE(messages.empty());
}

// The tools the program picks itself (a new source, a new backdrop, the end of automatic masking)
// are set without their help page.
TEST_F(ProgramFlowTest, QuickHelpStaysWhenTheProgramChoosesTheTool)
{
    // Adding a source gives the Paint Mask tool; the help page stays.
    ASSERT_TRUE(WriteFlat(Path("c.jpg"), 60, 40, RGB(10, 200, 10)));
    const std::string page = doc->m_strHelpPage;
    ASSERT_EQ(doc->AddSource(Path("c.jpg")), 1);
    ASSERT_EQ(view->GetTool(), PaintMask);
    EXPECT_EQ(doc->m_strHelpPage, page);

    // Apply, Apply+ and Cancel end automatic masking with the Paint Mask tool; the help page stays.
    const std::function<void()> ends[] = {[this] { view->ApplyAutoMask(); }, [this] { view->ApplyAutoMaskAdd(); },
                                          [this] { view->CancelAutoMask(); }};
    for (const std::function<void()>& end : ends) {
        view->SelectTool(InteractiveAutoMask);
        ASSERT_EQ(doc->m_strHelpPage, "interactmask.htm");
        end();
        ASSERT_EQ(view->GetTool(), PaintMask);
        EXPECT_EQ(doc->m_strHelpPage, "interactmask.htm");
    }

    // Opening a backdrop gives the Arrow tool; the help page stays.
    ASSERT_TRUE(doc->SetBackdrop(Path("c.jpg")));
    ASSERT_EQ(view->GetTool(), Arrow);
    EXPECT_EQ(doc->m_strHelpPage, "interactmask.htm");
}

// Esc takes the pins away, and the prompt asks for the first (green) pin again.
TEST_F(ProgramFlowTest, EscWithTheTwoPointToolAsksForTheGreenPinAgain)
{
    doc->SetEditMode(CCorvalaDoc::EditSource);
    view->SelectTool(TwoPointAutoMask);
    ASSERT_EQ(view->GetTool(), TwoPointAutoMask);
    QTest::mouseClick(view, Qt::LeftButton, {}, view->rect().center());
    ASSERT_EQ(view->SourceInput().GetPinState(), 1);
    ASSERT_EQ(frame->StatusBar()->GetPaneText(1), "Now Place Blue Pin INSIDE the object");

    EXPECT_EQ(view->HandleKey(VK_ESCAPE, 0, 0), 1);
    EXPECT_EQ(view->SourceInput().GetPinState(), -1);
    EXPECT_EQ(frame->StatusBar()->GetPaneText(1), "Place the Green Pin OUTSIDE the object");
}

TEST_F(ProgramFlowTest, APictureThatCannotBeReadChangesNothingAndSaysNothing)
{
    // Bad files: nothing, text, a JPEG cut after its header, a JPEG whose header is garbage.
    ASSERT_TRUE(WriteFlat(Path("good.jpg"), 64, 48, RGB(200, 10, 10)));
    const std::vector<std::uint8_t> jpeg = ReadAll(Path("good.jpg"));
    ASSERT_GT(jpeg.size(), 200u);
    std::vector<std::uint8_t> garbage = jpeg;
    for (std::size_t i = 2; i < 60; ++i)
        garbage[i] = 0x5A;
    auto write = [this](const std::string& name, const QByteArray& bytes) {
        QFile f(QString::fromStdString(Path(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write("empty.jpg", {});
    write("text.jpg", "this is not a picture\n");
    write("text.png", "this is not a picture either\n");
    write("cut.jpg", QByteArray(reinterpret_cast<const char*>(jpeg.data()), 20));
    write("garbage.jpg", QByteArray(reinterpret_cast<const char*>(garbage.data()), qsizetype(garbage.size())));

    const char* const files[] = {"empty.jpg", "text.jpg", "text.png", "cut.jpg", "garbage.jpg", "missing.jpg"};
    const int objects = Count();
    const std::string backdrop = comp->m_strBackdropFile;
    for (const char* file : files) {
        SCOPED_TRACE(file);
        for (bool asBackdrop : {false, true}) {
            messages.clear();
            if (asBackdrop)
                EXPECT_FALSE(doc->SetBackdrop(Path(file)));
            else
                doc->AddSource(Path(file));
            EXPECT_TRUE(messages.empty()) << messages.front();
            EXPECT_EQ(Count(), objects);
            EXPECT_EQ(comp->m_strBackdropFile, backdrop);
            EXPECT_EQ(doc->m_nEditMode, CCorvalaDoc::EditComposition);
        }
    }
}

// Each caption a pane's button shows, measured with the button's own font against the room the
// button gives its text (a check box's text starts right of its box).
TEST_F(ProgramFlowTest, EveryPaneCaptionFitsItsButton)
{
    std::vector<std::string> cut;
    auto check = [&cut](const CSkinButton* b, const std::string& text) {
        const int room = b->IsCheckStyle() || b->IsRadioStyle() ? b->width() - 18 : b->width() - 4;
        const int needs = QFontMetrics(b->font()).horizontalAdvance(QString::fromStdString(text));
        if (needs > room)
            cut.push_back("'" + text + "' needs " + std::to_string(needs) + " of " + std::to_string(room));
    };
    auto checkPane = [&](CMainFrame::PaneId paneId) {
        frame->ShowPane(paneId);
        QApplication::processEvents();
        CPaneDialog* pane = frame->GetPaneDialog(paneId);
        ASSERT_TRUE(pane && pane->IsCreated()) << paneId;
        for (const CSkinButton* b : pane->findChildren<CSkinButton*>()) {
            if (b->isHidden())
                continue;
            check(b, b->GetWindowText());
            if (!b->m_altCaption.empty())
                check(b, b->m_altCaption);
        }
    };
    for (CMainFrame::PaneId pane : {CMainFrame::kCompositionPane, CMainFrame::kSourcePane, CMainFrame::kLightsPane,
                     CMainFrame::kStereoPane, CMainFrame::kGuidePane})
        checkPane(pane);

    // The captions the panes set as the work goes on.
    auto* composition = dynamic_cast<CCompositionPanelDlg*>(frame->GetPaneDialog(CMainFrame::kCompositionPane));
    auto button = [](CPaneDialog* pane, int id) { return qobject_cast<CSkinButton*>(pane->GetDlgItem(id)); };
    for (const char* text : {"Edit Composition", "Editing Composition"})
        check(button(composition, CCompositionPanelDlg::kEditComposition), text);
    for (const char* text : {"Smudge Fix", "Hard Mask", "Halo Fix"})
        check(button(composition, CCompositionPanelDlg::kSmudgeFix), text);
    for (const char* text : {"Add Mode", "Subtract", "Adding", "Removing"})
        check(button(sourcePane, CSourcePanelDlg::IDC_ADD_MODE), text);
    for (const char* text : {"Inside", "Outside"})
        check(button(sourcePane, CSourcePanelDlg::IDC_INSIDE), text);

    // The source pane's edit button in each kind of source editing, as the program sets it. The
    // two buttons of the top row keep their places whatever the captions: the longer captions of
    // clone and knock-out editing are drawn centred on the button, cut at both ends.
    CSkinButton* edit = button(sourcePane, CSourcePanelDlg::IDC_EDIT_SOURCE);
    CSkinButton* add = button(sourcePane, CSourcePanelDlg::IDC_ADD_SOURCE);
    const QRect editPlace = edit->geometry(), addPlace = add->geometry();
    doc->SetEditMode(CCorvalaDoc::EditSource);
    EXPECT_EQ(edit->GetWindowText(), "Editing Source");
    check(edit, edit->GetWindowText());
    doc->SetEditMode(CCorvalaDoc::EditComposition);
    comp->SelectById(first);
    ASSERT_TRUE(Run(ID_CREATE_CLONE));
    doc->SetEditMode(CCorvalaDoc::EditSource);
    EXPECT_EQ(edit->GetWindowText(), "Editing Clone Source");
    doc->SetEditMode(CCorvalaDoc::EditComposition);
    comp->SelectById(second);
    ASSERT_TRUE(Run(ID_KNOCKOUT_ADD)); // and edits it
    EXPECT_EQ(edit->GetWindowText(), "Editing Knock-Out Mask");
    check(add, add->GetWindowText());
    EXPECT_EQ(edit->geometry(), editPlace);
    EXPECT_EQ(add->geometry(), addPlace);
    EXPECT_TRUE(cut.empty()) << ::testing::PrintToString(cut);
}

// Whatever had the keyboard focus before, once the progress dialog of a render, an export or a
// batch of new sources has closed, or the guide pane or the image browser has closed, the keys act
// on the view (the arrow keys nudge the selected object): the dialog's disabling of the window
// took the focus, the closed pane or browser had it.
TEST_F(ProgramFlowTest, TheKeysActOnTheViewOnceTheProgressDialogAPaneOrTheBrowserCloses)
{
    ShowFrame();
    ASSERT_TRUE(WriteFlat(Path("c.png"), 30, 20, RGB(0, 90, 0)));
    ASSERT_TRUE(WriteFlat(Path("d.png"), 20, 30, RGB(90, 0, 0)));
    CCompositionPanelDlg* compositionPane =
        dynamic_cast<CCompositionPanelDlg*>(frame->GetPaneDialog(CMainFrame::kCompositionPane));
    ASSERT_NE(compositionPane, nullptr);
    const struct {
        const char* name;
        std::function<void()> run;
    } cases[] = {
        {"export",
         [&] {
             dialogAnswer = Path("export.jpg");
             frame->Router().Execute(ID_EXPORT_FULL_RESOLUTION);
         }},
        {"batch", [&] { doc->AddSourceFiles({Path("c.png"), Path("d.png")}); }},
        {"guide pane's Cancel",
         [&] {
             StartGuides(false);
             dynamic_cast<CSkinButton*>(GuidePane()->GetControl(CGuideBarDlg::kCancel))->Click();
         }},
        {"guide pane's Apply after Calculate",
         [&] {
             StartGuides(true);
             dynamic_cast<CSkinButton*>(GuidePane()->GetControl(CGuideBarDlg::kCalculate))->setFocus();
             dynamic_cast<CSkinButton*>(GuidePane()->GetControl(CGuideBarDlg::kApply))->Click();
         }},
        {"Load Manually in the backdrop browser",
         [&] {
             frame->Router().Execute(ID_ADD_BACKDROP);
             CImageBrowserDlg* browser = view->Browser().GetImageBrowser();
             ASSERT_NE(browser, nullptr);
             browser->GetDlgItem(CImageBrowserDlg::IDC_LOAD_MANUALLY)->setFocus(Qt::MouseFocusReason);
             view->UseBrowserSelection(Path("c.png"));
         }},
        {"render", [&] { frame->Router().Execute(ID_RENDER_FULL_RESOLUTION); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        doc->SetEditMode(CCorvalaDoc::EditComposition);
        // Started from the composition pane's first button, which had the focus.
        compositionPane->GetControl(CCompositionPanelDlg::kEditComposition)->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        c.run();
        // The window system makes the window active again once the dialog is gone.
        QApplication::setActiveWindow(frame);
        QApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), view)
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
        EXPECT_TRUE(messages.empty()) << messages.front();
        messages.clear();
    }
}

// The guide pane's room goes to the view when the pane closes, and the source is fitted to the
// view at that size: by Apply, by Cancel, and by No to the question about a pending result.
TEST_F(ProgramFlowTest, TheSourceIsFittedToTheViewTheClosedGuidePaneLeaves)
{
    ShowFrame();
    const struct {
        const char* name;
        bool withResult;
        std::function<void()> close;
    } cases[] = {
        {"Apply", false,
         [&] { dynamic_cast<CSkinButton*>(GuidePane()->GetControl(CGuideBarDlg::kApply))->Click(); }},
        {"Cancel", false,
         [&] { dynamic_cast<CSkinButton*>(GuidePane()->GetControl(CGuideBarDlg::kCancel))->Click(); }},
        {"No to Pending Changes", true,
         [&] {
             answer = IDNO;
             doc->SelectSourceByIndex(1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartGuides(c.withResult);
        view->ZoomToFit();
        const double whileOpen = view->GetZoom();
        c.close();
        ASSERT_TRUE(frame->IsPaneClosed(CMainFrame::kGuidePane));
        const double afterClosing = view->GetZoom();
        // The fit of the view once the window has settled.
        QApplication::processEvents();
        view->ZoomToFit();
        EXPECT_NE(view->GetZoom(), whileOpen);
        EXPECT_EQ(afterClosing, view->GetZoom());
        EXPECT_EQ(messages.size(), c.withResult ? 1u : 0u);
        messages.clear();
    }
}
