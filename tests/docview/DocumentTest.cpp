/*
 * Exercises CCorvalaDoc without a real window: saving, closing, deleting, switching edit modes,
 * tool options and clearing guides. The fixture's dialogs and messages record what the document
 * asks, while dialogAnswer and answer decide the reply, so a test sets the reply before the call
 * that asks. What the document tells its observers is caught by subscribing to Changes(). Steps
 * within a test build on each other, so the recorded lists and the modified flag are reset
 * wherever a later check must see only the next call.
 */
#include "DocviewFixture.h"


#include <QFile>

namespace {

// Hears the notices and repaints the document publishes for its view.
struct CRecordingView {
    // The handler captures this, so the object must stay where it was constructed. It is declared
    // after the document in the tests and is therefore destroyed before it.
    explicit CRecordingView(CCorvalaDoc& doc)
        : subscription(doc.Changes().Subscribe([this](const CDocumentChange& c) {
              // A notice is stored as its text and length joined by a slash, so one string
              // comparison covers both, as in "Saved: My trip/2000".
              if (const auto* notice = c.As<CDocumentChange::Notice>())
                  notices.push_back(notice->text + "/" + std::to_string(static_cast<int>(notice->length)));
              else if (c.Is<CDocumentChange::Updated>())
                  ++updates;
          }))
    {
    }
    std::vector<std::string> notices;
    int updates = 0;
    // Declared last so that the list and counter exist before the handler can run, and so that the
    // subscription ends before they are destroyed.
    CDocumentNotifier::CSubscription subscription;
};

// Puts an 8 by 6 image of three bytes per pixel straight into the workspace, which gives the
// project content without a file or dialog. Repeated calls add further sources under the same
// name.
void AddSource(CCorvalaDoc& doc)
{
    std::vector<std::uint8_t> rgb(8 * 6 * 3, 90);
    doc.m_workspace.AddObjectFromRgb(rgb.data(), 8, 6, "a.png", 1.0, 0);
}

using DocumentTest = DocviewFixture;

} // namespace

TEST_F(DocumentTest, SaveAsProposesTheTitleUpToItsFirstStopAndNotifies)
{
    CCorvalaDoc doc;
    CRecordingView view(doc);
    doc.OnNewDocument();
    // The space is the first stop, so the proposed file name is "my" and the "#" is not reached.
    doc.SetTitle("my trip#2");
    // The stored folder is where the save dialog is expected to open.
    WriteProfileString("Document", "outPath", dir.path().toStdString());

    // Cancel: nothing written.
    EXPECT_FALSE(doc.DoSave("", true));
    // Asserted because the next line reads the first entry.
    ASSERT_EQ(dialogs.size(), 1u);
    const filedialog::Request& r = dialogs[0];
    EXPECT_TRUE(r.save);
    EXPECT_TRUE(r.overwritePrompt);
    EXPECT_EQ(r.title, "Save Project");
    EXPECT_EQ(r.filter, "Corvala Project (*.cvl)|*.cvl||");
    EXPECT_EQ(r.defaultExt, "*.cvl");
    EXPECT_EQ(r.fileName, "my");
    EXPECT_EQ(r.folder, dir.path().toStdString());
    EXPECT_TRUE(doc.IsModified());

    const std::string target = Path("sub/my trip.cvl");
    // The folder has to exist for this save to succeed. The later target in "missing" is never
    // given a folder, which is what makes that save fail.
    QDir().mkpath(dir.filePath("sub"));
    dialogAnswer = target;
    EXPECT_TRUE(doc.DoSave("", true));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(target)));
    EXPECT_EQ(doc.GetPathName(), target);
    // The title becomes the file name with its extension, while the notice drops the extension and
    // starts with a capital.
    EXPECT_EQ(doc.GetTitle(), "my trip.cvl");
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(GetProfileString("Document", "outPath"), Path("sub"));
    ASSERT_FALSE(view.notices.empty());
    EXPECT_EQ(view.notices.back(), "Saved: My trip/2000");

    // A save that fails keeps the project's path and its title; the folder chosen in the dialog is
    // offered next time.
    dialogAnswer = Path("missing/other.cvl");
    EXPECT_FALSE(doc.DoSave("", true));
    EXPECT_EQ(doc.GetPathName(), target);
    EXPECT_EQ(doc.GetTitle(), "my trip.cvl");
    EXPECT_EQ(GetProfileString("Document", "outPath"), Path("missing"));
    // The count covers the whole test: the failed save reports itself once, and neither the
    // cancelled nor the successful save shows a message.
    EXPECT_EQ(messages.size(), 1u);

    // With a path, Save writes without asking.
    dialogs.clear();
    // Set again because the earlier save had cleared it; otherwise the last check would pass even
    // if OnFileSave did nothing.
    doc.SetModifiedFlag(TRUE);
    doc.OnFileSave();
    EXPECT_TRUE(dialogs.empty());
    EXPECT_FALSE(doc.IsModified());
}

// Closing asks whenever the project holds work, also without a backdrop.
TEST_F(DocumentTest, AskToSaveWhenThereIsWork)
{
    CCorvalaDoc doc;
    doc.OnNewDocument();
    EXPECT_TRUE(doc.IsModified());
    // A new project is marked modified but holds no sources, so closing goes ahead without a
    // question.
    EXPECT_TRUE(doc.SaveModified());
    EXPECT_TRUE(messages.empty());

    AddSource(doc);
    // Fixes the name that the question quotes.
    doc.SetTitle("Corvala");
    answer = IDCANCEL;
    EXPECT_FALSE(doc.SaveModified());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Save changes to Corvala?");
    answer = IDNO;
    // No lets the window close but leaves the flag set, so the next call has something to ask
    // about.
    EXPECT_TRUE(doc.SaveModified());
    // Yes with a cancelled dialog keeps the window open.
    answer = IDYES;
    // The project has no path yet, so Yes leads on to the file dialog, for which this test sets no
    // answer.
    EXPECT_FALSE(doc.SaveModified());
    // The source is still there, so this shows that work alone doesn't raise the question. The
    // answer is still Yes, which would return false again if it were asked.
    doc.SetModifiedFlag(FALSE);
    messages.clear();
    EXPECT_TRUE(doc.SaveModified());
    EXPECT_TRUE(messages.empty());
}

// The wording depends on the object's part in cloning: a plain source, a source that has a clone,
// or the clone itself. Answering No keeps the list unchanged, so the three questions can be asked
// in turn on the same project.
TEST_F(DocumentTest, DeleteAsksTheRightQuestion)
{
    CCorvalaDoc doc;
    doc.OnNewDocument();
    AddSource(doc);
    doc.SelectObjectByIndex(0);
    answer = IDNO;
    doc.DeleteSelected();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Delete Source?\nDo you want to delete the selected Source?");
    EXPECT_EQ(doc.m_workspace.GetObjectList().GetCount(), 1);
    const int id = doc.m_workspace.GetObjectIdAt(0);
    // CreateClone takes an object id, whereas selection goes by index. The source stays at index 0
    // and the clone follows at index 1.
    doc.m_workspace.CreateClone(id);
    doc.SelectObjectByIndex(0);
    doc.DeleteSelected();
    // The first 21 characters are the heading line with its line break; the text after it is left
    // unchecked here.
    EXPECT_EQ(messages.back().substr(0, 21), "Delete Clone Source?\n");
    doc.SelectObjectByIndex(1);
    doc.DeleteSelected();
    EXPECT_EQ(messages.back().substr(0, 14), "Delete Clone?\n");
    answer = IDYES;
    // Deleting the source takes its clone with it, so the count drops from two to zero.
    doc.SelectObjectByIndex(0);
    doc.DeleteSelected();
    EXPECT_EQ(doc.m_workspace.GetObjectList().GetCount(), 0);
    EXPECT_EQ(doc.m_composition.GetSelectedObject(), nullptr);

    // From the source pane (source editing) and from composition editing: the placement undo
    // of the objects that stay is kept, and undo still gives their placement back.
    for (const EditMode mode : {CCorvalaDoc::EditSource, CCorvalaDoc::EditComposition}) {
        SCOPED_TRACE(mode == CCorvalaDoc::EditSource ? "source editing" : "composition editing");
        // Starts each round from an empty project, so two added sources less one deleted leave
        // exactly one.
        doc.OnNewDocument();
        AddSource(doc);
        AddSource(doc);
        doc.SelectObjectByIndex(0);
        // The pointer is used again after the other object is deleted, so that deletion must not
        // move or replace the object that stays.
        CCompObject* kept = doc.m_composition.GetSelectedObject();
        // The undo step has to be pushed before the offset changes, since it holds the placement
        // to go back to.
        doc.m_composition.PushPlacementUndo();
        const double placed = kept->m_dOffsetX;
        kept->m_dOffsetX = placed + 0.25;
        // The object to delete is the other one; the answer is still Yes from above.
        doc.SelectObjectByIndex(1);
        doc.SetEditMode(mode);
        doc.DeleteSelected();
        ASSERT_EQ(doc.m_workspace.GetObjectList().GetCount(), 1);
        ASSERT_TRUE(doc.m_composition.CanUndo());
        doc.m_composition.UndoPlacement();
        EXPECT_EQ(kept->m_dOffsetX, placed);
    }
}

TEST_F(DocumentTest, HelpPageNamesAndEditModes)
{
    CCorvalaDoc doc;
    doc.OnNewDocument();
    // The extension is added only where the name has none: "intro" becomes "intro.htm", while
    // "page.htm" and "doc.html" stay as given.
    doc.ShowHelpPage("intro");
    EXPECT_EQ(doc.m_strHelpPage, "intro.htm");
    doc.ShowHelpPage("page.htm");
    EXPECT_EQ(doc.m_strHelpPage, "page.htm");
    doc.ShowHelpPage("doc.html");
    EXPECT_EQ(doc.m_strHelpPage, "doc.html");

    AddSource(doc);
    AddSource(doc);
    // Cleared so that the check after the switch shows that changing the edit mode marks the
    // project by itself.
    doc.SetModifiedFlag(FALSE);
    doc.SetEditMode(CCorvalaDoc::EditSource);
    EXPECT_EQ(doc.m_nEditMode, CCorvalaDoc::EditSource);
    EXPECT_TRUE(doc.IsModified());
    // Nothing selected: the first object becomes current.
    EXPECT_EQ(doc.m_workspace.GetCurrentObjectId(), doc.m_workspace.GetObjectIdAt(0));
    EXPECT_EQ(doc.m_strHelpPage, "editingsource.htm");
    // Addresses are compared because the view must get the very image being edited, not an equal
    // copy: the workspace's display image for a source, m_main for the composition.
    EXPECT_EQ(&doc.GetViewImage(), &doc.m_workspace.GetDisplayImage());
    doc.SetEditMode(CCorvalaDoc::EditComposition);
    EXPECT_EQ(doc.m_strHelpPage, "editingmain.htm");
    EXPECT_EQ(&doc.GetViewImage(), &doc.m_composition.m_main);
}

TEST_F(DocumentTest, EditModeSwitchesArePublishedInOrder)
{
    CCorvalaDoc doc;
    doc.OnNewDocument();
    AddSource(doc);
    AddSource(doc);
    // Sets the starting mode before the subscription exists, so its own changes stay out of the
    // list.
    doc.SetEditMode(CCorvalaDoc::EditComposition);
    std::vector<std::string> heard;
    // The kind's name and what it carries.
    auto subscription = doc.Changes().Subscribe([&](const CDocumentChange& c) {
        using C = CDocumentChange;
        // Each change becomes its kind name plus its payload. Kinds without a handler of their own
        // fall to the generic one and leave just the name, as "Updated" does.
        std::string s(c.KindName());
        std::visit(Overloaded{
                       [&](const C::CurrentSource& k) { s += " " + std::to_string(k.index); },
                       [&](const C::EditStatus& k) { s += " " + k.text; },
                       [&](const C::Mode& k) { s += " " + std::to_string(static_cast<int>(k.mode)); },
                       [&](const C::EditModeSwitching& k) { s += " " + std::to_string(static_cast<int>(k.mode)); },
                       [&](const C::EditModeSet& k) { s += " " + std::to_string(static_cast<int>(k.mode)); },
                       [&](const C::HelpPage& k) { s += " " + k.page; },
                       [&](const C::SourceThumbnails& k) { s += k.onlyCurrent ? " current" : " all"; },
                       [&](const C::ToolOptions& k) { s += " " + std::to_string(static_cast<int>(k.part)); },
                       [](const auto&) {},
                   },
                   c.what);
        heard.push_back(s);
    });

    // Nothing is selected, so the switch first makes source 0 current, and that is why
    // CurrentSource leads the list. In the strings 1 is source editing and 0 composition editing.
    doc.SetEditMode(CCorvalaDoc::EditSource);
    // The view prepares itself on EditModeSwitching, before the document's own part; the
    // stage-lights mode ends (Mode 0).
    EXPECT_EQ(heard, (std::vector<std::string>{"CurrentSource 0", "Updated", "EditStatus Editing Source Mask", "Mode 0",
                                               "EditModeSwitching 1", "EditModeSet 1", "HelpPage editingsource.htm",
                                               "Updated"}));
    EXPECT_FALSE(doc.IsModeOn(ViewMode::StageLights));
    heard.clear();
    doc.SetEditMode(CCorvalaDoc::EditComposition);
    // The source pane goes back to the brush sliders (ToolOptions 3: the panel).
    EXPECT_EQ(heard, (std::vector<std::string>{"EditModeSwitching 0", "EditStatus Editing Composition",
                                               "SourceThumbnails current", "ToolOptions 3", "EditModeSet 0",
                                               "HelpPage editingmain.htm", "Updated"}));
    EXPECT_EQ(doc.GetToolOptions().panelMode, SourcePanelMode::Brush);
    // The same mode again only refreshes the edit-mode buttons.
    heard.clear();
    // No switching, help page or redraw may follow, which a view would otherwise do for nothing.
    doc.SetEditMode(CCorvalaDoc::EditComposition);
    EXPECT_EQ(heard, std::vector<std::string>{"EditModeSet 0"});
}

// Each setter writes its part of the tool options and publishes that part; the panel's one slider
// shows the option of the panel's own mode.
TEST_F(DocumentTest, ToolOptionSettersWriteTheRecordAndPublishTheirPart)
{
    CCorvalaDoc doc;
    std::vector<std::pair<ToolOptionsPart, bool>> heard;
    auto subscription = doc.Changes().Subscribe([&](const CDocumentChange& c) {
        if (const auto* options = c.As<CDocumentChange::ToolOptions>())
            heard.emplace_back(options->part, options->tracking);
    });
    // A reference to the document's live record, so each setter's effect can be read without
    // fetching it again.
    const CToolOptions& o = doc.GetToolOptions();

    // The last argument is the tracking flag that is published with the part: 1 here arrives as
    // true, the 0 passed to SetPushPullSize as false.
    doc.SetBrushParameters(40, 7.5, 60, 1);
    EXPECT_EQ(o.brushSize, 40);
    EXPECT_EQ(o.brushSoftness, 7.5);
    EXPECT_EQ(o.brushOpacity, 60);
    // Sets the panel's mode and writes 25 both to that mode's option and to the panel's value, yet
    // publishes only the Panel part.
    doc.SetToolPanel(SourcePanelMode::PushPullSize, 25);
    EXPECT_EQ(o.panelMode, SourcePanelMode::PushPullSize);
    EXPECT_EQ(o.pushPullSize, 25);
    EXPECT_EQ(o.panelValue, 25);
    // The panel is showing this option, so its value follows to 33.
    doc.SetPushPullSize(33, 0);
    EXPECT_EQ(o.panelValue, 33);
    doc.SetLiveCurvature(70);
    EXPECT_EQ(o.liveCurvature, 70);
    EXPECT_EQ(o.panelValue, 33); // the panel shows the push/pull size
    doc.SetToolPanel(SourcePanelMode::LiveCurvature, 50);
    EXPECT_EQ(o.liveCurvature, 50);
    // The panel now shows the live curvature, so 12 goes to the push/pull option alone and the
    // panel stays at 50.
    doc.SetPushPullSize(12, 0);
    EXPECT_EQ(o.pushPullSize, 12);
    EXPECT_EQ(o.panelValue, 50);

    using P = ToolOptionsPart;
    EXPECT_EQ(heard, (std::vector<std::pair<ToolOptionsPart, bool>>{{P::Brush, true},
                                                                    {P::Panel, false},
                                                                    {P::PushPullSize, false},
                                                                    {P::LiveCurvature, false},
                                                                    {P::Panel, false},
                                                                    {P::PushPullSize, false}}));
}

// Clear on the guide bar clears the overlay and redraws the views, also when the overlay holds
// nothing yet.
TEST_F(DocumentTest, ClearingTheGuidesRedrawsAlsoWithoutAnOverlay)
{
    CCorvalaDoc doc;
    CRecordingView view(doc);
    doc.OnNewDocument();
    AddSource(doc);
    // Confirms the starting point: adding a source alone creates no overlay.
    ASSERT_FALSE(doc.m_workspace.GetOverlay().IsValid());
    // Creating the project may already have counted updates, so the counter restarts here and the
    // 1 below belongs to ClearGuides. Returning early for a missing overlay would leave it at 0.
    view.updates = 0;
    doc.ClearGuides();
    EXPECT_EQ(view.updates, 1);
}
