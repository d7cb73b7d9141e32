#include "DocviewFixture.h"


#include <QFile>

namespace {

// Hears the notices and repaints the document publishes for its view.
struct CRecordingView {
    explicit CRecordingView(CCorvalaDoc& doc)
        : subscription(doc.Changes().Subscribe([this](const CDocumentChange& c) {
              if (c.kind == CDocumentChange::Notice)
                  notices.push_back(c.text + "/" + std::to_string(c.value));
              else if (c.kind == CDocumentChange::Updated)
                  ++updates;
          }))
    {
    }
    std::vector<std::string> notices;
    int updates = 0;
    CDocumentNotifier::CSubscription subscription;
};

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
    doc.SetTitle("my trip#2");
    WriteProfileString("Document", "outPath", dir.path().toStdString());

    // Cancel: nothing written.
    EXPECT_FALSE(doc.DoSave("", true));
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
    QDir().mkpath(dir.filePath("sub"));
    dialogAnswer = target;
    EXPECT_TRUE(doc.DoSave("", true));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(target)));
    EXPECT_EQ(doc.GetPathName(), target);
    EXPECT_EQ(doc.GetTitle(), "my trip.cvl");
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(GetProfileString("Document", "outPath"), Path("sub"));
    ASSERT_FALSE(view.notices.empty());
    EXPECT_EQ(view.notices.back(), "Saved: My trip/2000");

    // A save that fails keeps the project's path, its title and the folder the dialog offers.
    dialogAnswer = Path("missing/other.cvl");
    EXPECT_FALSE(doc.DoSave("", true));
    EXPECT_EQ(doc.GetPathName(), target);
    EXPECT_EQ(doc.GetTitle(), "my trip.cvl");
    EXPECT_EQ(GetProfileString("Document", "outPath"), Path("sub"));
    EXPECT_EQ(messages.size(), 1u);

    // With a path, Save writes without asking.
    dialogs.clear();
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
    EXPECT_TRUE(doc.SaveModified());
    EXPECT_TRUE(messages.empty());

    AddSource(doc);
    doc.SetTitle("Corvala");
    answer = IDCANCEL;
    EXPECT_FALSE(doc.SaveModified());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Save changes to Corvala?");
    answer = IDNO;
    EXPECT_TRUE(doc.SaveModified());
    // Yes with a cancelled dialog keeps the window open.
    answer = IDYES;
    EXPECT_FALSE(doc.SaveModified());
    doc.SetModifiedFlag(FALSE);
    messages.clear();
    EXPECT_TRUE(doc.SaveModified());
    EXPECT_TRUE(messages.empty());
}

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
    doc.m_workspace.CreateClone(id);
    doc.SelectObjectByIndex(0);
    doc.DeleteSelected();
    EXPECT_EQ(messages.back().substr(0, 21), "Delete Clone Source?\n");
    doc.SelectObjectByIndex(1);
    doc.DeleteSelected();
    EXPECT_EQ(messages.back().substr(0, 14), "Delete Clone?\n");
    answer = IDYES;
    doc.SelectObjectByIndex(0);
    doc.DeleteSelected();
    EXPECT_EQ(doc.m_workspace.GetObjectList().GetCount(), 0);
    EXPECT_EQ(doc.m_composition.GetSelectedObject(), nullptr);

    // From the source pane (source editing): the placement undo, which may name the deleted
    // object, goes with it, so Undo is not left enabled doing nothing.
    AddSource(doc);
    AddSource(doc);
    doc.SelectObjectByIndex(1);
    doc.m_composition.PushPlacementUndo();
    ASSERT_TRUE(doc.m_composition.CanUndo());
    doc.SetEditMode(CCorvalaDoc::EditSource);
    doc.DeleteSelected();
    EXPECT_EQ(doc.m_workspace.GetObjectList().GetCount(), 1);
    EXPECT_FALSE(doc.m_composition.CanUndo());
}

TEST_F(DocumentTest, HelpPageNamesAndEditModes)
{
    CCorvalaDoc doc;
    doc.OnNewDocument();
    doc.ShowHelpPage("intro");
    EXPECT_EQ(doc.m_strHelpPage, "intro.htm");
    doc.ShowHelpPage("page.htm");
    EXPECT_EQ(doc.m_strHelpPage, "page.htm");
    doc.ShowHelpPage("doc.html");
    EXPECT_EQ(doc.m_strHelpPage, "doc.html");

    AddSource(doc);
    AddSource(doc);
    doc.SetModifiedFlag(FALSE);
    doc.SetEditMode(CCorvalaDoc::EditSource);
    EXPECT_EQ(doc.m_nEditMode, CCorvalaDoc::EditSource);
    EXPECT_TRUE(doc.IsModified());
    // Nothing selected: the first object becomes current.
    EXPECT_EQ(doc.m_workspace.GetCurrentObjectId(), doc.m_workspace.GetObjectIdAt(0));
    EXPECT_EQ(doc.m_strHelpPage, "editingsource.htm");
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
    doc.SetEditMode(CCorvalaDoc::EditComposition);
    std::vector<std::string> heard;
    auto subscription = doc.Changes().Subscribe([&](const CDocumentChange& c) {
        heard.push_back(std::to_string(c.kind) + ":" + std::to_string(c.value) + ":" + c.text);
    });
    auto expect = [](CDocumentChange::Kind kind, int value = 0, const std::string& text = "") {
        return std::to_string(kind) + ":" + std::to_string(value) + ":" + text;
    };

    doc.SetEditMode(CCorvalaDoc::EditSource);
    // The view prepares itself on EditModeSwitching, before the document's own part.
    EXPECT_EQ(heard, (std::vector<std::string>{expect(CDocumentChange::CurrentSource, 0),
                                               expect(CDocumentChange::Updated),
                                               expect(CDocumentChange::EditStatus, 0, "Editing Source Mask"),
                                               expect(CDocumentChange::StageLightsEnded),
                                               expect(CDocumentChange::EditModeSwitching, 1),
                                               expect(CDocumentChange::EditMode, 1),
                                               expect(CDocumentChange::HelpPage, 0, "editingsource.htm"),
                                               expect(CDocumentChange::Updated)}));
    heard.clear();
    doc.SetEditMode(CCorvalaDoc::EditComposition);
    EXPECT_EQ(heard, (std::vector<std::string>{expect(CDocumentChange::EditModeSwitching, 0),
                                               expect(CDocumentChange::EditStatus, 0, "Editing Composition"),
                                               expect(CDocumentChange::SourceThumbnails, 1),
                                               expect(CDocumentChange::ToolPanel),
                                               expect(CDocumentChange::EditMode, 0),
                                               expect(CDocumentChange::HelpPage, 0, "editingmain.htm"),
                                               expect(CDocumentChange::Updated)}));
    // The same mode again only refreshes the edit-mode buttons.
    heard.clear();
    doc.SetEditMode(CCorvalaDoc::EditComposition);
    EXPECT_EQ(heard, std::vector<std::string>{expect(CDocumentChange::EditMode, 0)});
}
