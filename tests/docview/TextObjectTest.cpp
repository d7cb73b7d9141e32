#include "DocviewFixture.h"

#include "composition/Composition.h"
#include "composition/ObjectList.h"
#include "controls/ColorSelect.h"
#include "dialogs/QuickTextDlg.h"
#include "docview/CorvalaApp.h"
#include "docview/CorvalaView.h"
#include "frame/MainFrame.h"
#include "imaging/kit/MemoryBudget.h"
#include "platform/base/CommandIds.h"
#include "platform/qt/Button.h"
#include "platform/qt/GuardedApplication.h"

#include <QApplication>
#include <QTimer>

#include <cstdlib>
#include <deque>
#include <functional>

namespace {

using TextObjectTest = DocviewFixture;

std::string Samples()
{
    const char* folder = std::getenv("CORVALA_SAMPLES");
    return folder ? folder : "data/Samples";
}

// Answers each Quick Text dialog that opens with the next of the queued actions.
class CTextDialogScript {
public:
    CTextDialogScript()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<CQuickTextDlg*>(w); d && d->IsModal() && d->isVisible()) {
                    ++shown;
                    if (m_actions.empty()) {
                        d->EndDialog(IDCANCEL);
                        continue;
                    }
                    auto act = std::move(m_actions.front());
                    m_actions.pop_front();
                    act(*d);
                }
        });
        m_timer.start(10);
    }
    void Then(std::function<void(CQuickTextDlg&)> act) { m_actions.push_back(std::move(act)); }
    int shown = 0;

private:
    QTimer m_timer;
    std::deque<std::function<void(CQuickTextDlg&)>> m_actions;
};

void Type(CQuickTextDlg& d, const std::string& text) { d.GetControl(CQuickTextDlg::kText)->SetWindowText(text); }

} // namespace

TEST_F(TextObjectTest, TextObjectsAreAddedEditedSavedReopenedAndDeletedByClearingTheText)
{
    CCorvalaApp app;
    ASSERT_TRUE(app.InitInstance({}, true));
    CCorvalaDoc& doc = *app.GetDocument();
    const CCommandRouter& router = app.GetMainFrame()->Router();
    QApplication::processEvents();
    ASSERT_TRUE(doc.SetBackdrop(Samples() + "/backdrop.jpg"));
    CComposition& comp = doc.m_composition;
    const CObjectList& objects = doc.m_workspace.GetObjectList();
    CTextDialogScript script;

    // A new text object, drawn and selected.
    script.Then([](CQuickTextDlg& d) {
        EXPECT_EQ(d.GetControl(CQuickTextDlg::kText)->GetWindowText(), "");
        Type(d, "Hello");
        qobject_cast<CButton*>(d.GetControl(CQuickTextDlg::kBold))->SetCheck(BST_CHECKED);
        d.ColorChooser()->SetColor(RGB(200, 30, 30));
        d.OnOK();
    });
    ASSERT_TRUE(router.Execute(ID_TEXT));
    ASSERT_EQ(objects.GetCount(), 1);
    const int textId = comp.m_nSelectedId;
    const CCompObject* text = objects.FindObjectById(textId);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->m_strText, "Hello");
    EXPECT_EQ(text->m_bTextBold, 1);
    EXPECT_EQ(static_cast<COLORREF>(text->m_crTextColor), RGB(200, 30, 30));
    EXPECT_GT(text->m_source.GetWidth(), 0);
    EXPECT_TRUE(doc.IsModified());

    // With a picture object selected the command makes another text object.
    ASSERT_GT(doc.AddSource(Samples() + "/source1.jpg"), 0);
    doc.SetEditMode(CCorvalaDoc::EditComposition);
    const int pictureId = doc.m_workspace.GetCurrentObjectId();
    comp.SelectById(pictureId);
    script.Then([](CQuickTextDlg& d) {
        EXPECT_EQ(d.GetControl(CQuickTextDlg::kText)->GetWindowText(), "");
        Type(d, "Second");
        d.OnOK();
    });
    ASSERT_TRUE(router.Execute(ID_TEXT));
    EXPECT_EQ(objects.GetCount(), 3);
    EXPECT_NE(comp.m_nSelectedId, pictureId);
    EXPECT_EQ(objects.FindObjectById(comp.m_nSelectedId)->m_strText, "Second");

    // Editing the first: the dialog shows its values; the object keeps its id; the project is
    // marked.
    comp.SelectById(textId);
    doc.SetModifiedFlag(FALSE);
    script.Then([](CQuickTextDlg& d) {
        EXPECT_EQ(d.GetControl(CQuickTextDlg::kText)->GetWindowText(), "Hello");
        EXPECT_EQ(qobject_cast<CButton*>(d.GetControl(CQuickTextDlg::kBold))->GetCheck(), BST_CHECKED);
        EXPECT_EQ(d.ColorChooser()->m_color, RGB(200, 30, 30));
        Type(d, "Hi there");
        qobject_cast<CButton*>(d.GetControl(CQuickTextDlg::kBackgroundBlend))->SetCheck(BST_CHECKED);
        qobject_cast<CButton*>(d.GetControl(CQuickTextDlg::kOverlay))->SetCheck(BST_UNCHECKED);
        d.OnOK();
    });
    ASSERT_TRUE(router.Execute(ID_TEXT));
    EXPECT_EQ(comp.m_nSelectedId, textId);
    EXPECT_EQ(objects.FindObjectById(textId)->m_strText, "Hi there");
    EXPECT_EQ(objects.FindObjectById(textId)->m_nTextBlend, 1);
    EXPECT_TRUE(doc.IsModified());
    // Cancel changes nothing.
    doc.SetModifiedFlag(FALSE);
    ASSERT_TRUE(router.Execute(ID_TEXT));
    EXPECT_EQ(objects.FindObjectById(textId)->m_strText, "Hi there");
    EXPECT_FALSE(doc.IsModified());

    const std::string project = Path("text.cvl");
    ASSERT_TRUE(doc.DoSave(project));
    ASSERT_TRUE(doc.OnNewDocument());
    ASSERT_NE(app.OpenDocumentFile(project), nullptr);
    ASSERT_EQ(objects.GetCount(), 3);
    const CCompObject* reopened = nullptr;
    for (int i = 0; i < objects.GetCount(); ++i)
        if (objects.GetAt(i)->m_strText == "Hi there")
            reopened = objects.GetAt(i);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->m_bTextBold, 1);
    EXPECT_EQ(reopened->m_nTextBlend, 1);
    EXPECT_EQ(static_cast<COLORREF>(reopened->m_crTextColor), RGB(200, 30, 30));

    // Clearing the text deletes the object, without a question.
    comp.SelectById(reopened->m_nId);
    const int reopenedId = reopened->m_nId;
    script.Then([](CQuickTextDlg& d) {
        Type(d, "");
        d.OnOK();
    });
    ASSERT_TRUE(router.Execute(ID_TEXT));
    EXPECT_EQ(objects.FindObjectById(reopenedId), nullptr);
    EXPECT_EQ(objects.GetCount(), 2);
    EXPECT_EQ(comp.m_nSelectedId, 0);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(script.shown, 5);
}

// A long line is drawn whole at the full height. A line whose picture does not fit in the memory
// free gets the memory message and changes nothing: no object, the project not marked, no edit
// published.
TEST_F(TextObjectTest, ALongLineIsDrawnWholeAndOneWhosePictureCannotBeMadeChangesNothing)
{
    CCorvalaApp app;
    ASSERT_TRUE(app.InitInstance({}, true));
    CCorvalaDoc& doc = *app.GetDocument();
    const CCommandRouter& router = app.GetMainFrame()->Router();
    QApplication::processEvents();
    ASSERT_TRUE(doc.SetBackdrop(Samples() + "/backdrop.jpg"));
    const CObjectList& objects = doc.m_workspace.GetObjectList();
    CTextDialogScript script;

    const std::string line(100, 'M');
    script.Then([&line](CQuickTextDlg& d) {
        Type(d, line);
        d.OnOK();
    });
    ASSERT_TRUE(router.Execute(ID_TEXT));
    ASSERT_EQ(objects.GetCount(), 1);
    EXPECT_EQ(objects.GetAt(0)->m_strText, line);
    EXPECT_GE(objects.GetAt(0)->m_source.GetHeight(), 300);
    EXPECT_TRUE(messages.empty());

    int edits = 0;
    const CDocumentNotifier::CSubscription listening = doc.Changes().Subscribe([&edits](const CDocumentChange& c) {
        edits += c.Is<CDocumentChange::Edited>() ? 1 : 0;
    });
    doc.SetModifiedFlag(FALSE);
    doc.m_composition.SelectById(0);
    script.Then([](CQuickTextDlg& d) {
        Type(d, "Hello");
        d.OnOK();
    });
    kit::SetAvailableMemoryForTesting(1u << 20);
    EXPECT_FALSE(CGuardedApplication::Reporting([&] { router.Execute(ID_TEXT); }));
    kit::SetAvailableMemoryForTesting(0);
    EXPECT_EQ(messages, std::vector<std::string>{"Out of memory."});
    EXPECT_EQ(objects.GetCount(), 1);
    EXPECT_EQ(objects.GetAt(0)->m_strText, line);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(edits, 0);
}

// A text laid out wider than any picture a project takes is refused by the box itself, from its
// layout: it says the line is too long (memory is plentiful), the box stays open with the text, and
// nothing is drawn or changed until it is shortened. A text object stored where its line measured
// narrower opens as it was, and OK on its unchanged text says the same.
TEST_F(TextObjectTest, TheBoxRefusesALineWiderThanAPictureAndStaysOpen)
{
    CCorvalaApp app;
    ASSERT_TRUE(app.InitInstance({}, true));
    CCorvalaDoc& doc = *app.GetDocument();
    const CCommandRouter& router = app.GetMainFrame()->Router();
    QApplication::processEvents();
    ASSERT_TRUE(doc.SetBackdrop(Samples() + "/backdrop.jpg"));
    doc.SetModifiedFlag(FALSE);
    const CObjectList& objects = doc.m_workspace.GetObjectList();
    CTextDialogScript script;

    // An M is far wider than 164 pixels at 300: 400 of them pass 65,500. OK on that line alone
    // ends the script's step: the box must still be there for the next one, with the line.
    const std::string wide(400, 'M'), shorter(40, 'M');
    script.Then([&](CQuickTextDlg& d) {
        Type(d, wide);
        d.OnOK();
        EXPECT_NE(d.Result(), IDOK);
    });
    script.Then([&](CQuickTextDlg& d) {
        EXPECT_EQ(messages, std::vector<std::string>{CQuickTextDlg::kLineTooLong});
        EXPECT_EQ(objects.GetCount(), 0);
        EXPECT_EQ(d.GetControl(CQuickTextDlg::kText)->GetWindowText(), wide);
        Type(d, shorter);
        d.OnOK();
    });
    ASSERT_TRUE(router.Execute(ID_TEXT));
    EXPECT_EQ(script.shown, 2); // the same box, seen open again after the warning
    ASSERT_EQ(objects.GetCount(), 1);
    const int id = objects.GetAt(0)->m_nId;
    EXPECT_EQ(objects.GetAt(0)->m_strText, shorter);
    EXPECT_EQ(messages, std::vector<std::string>{CQuickTextDlg::kLineTooLong});
    EXPECT_TRUE(doc.IsModified());

    // The object as a machine with narrower letters stored it: the wide line over its picture.
    doc.m_workspace.GetObjectList().FindObjectById(id)->m_strText = wide;
    const int pictureWidth = objects.GetAt(0)->m_source.GetWidth();
    messages.clear();
    doc.m_composition.SelectById(id);
    script.Then([&](CQuickTextDlg& d) {
        EXPECT_EQ(d.GetControl(CQuickTextDlg::kText)->GetWindowText(), wide);
        d.OnOK();
        EXPECT_TRUE(d.IsModal());
        d.EndDialog(IDCANCEL);
    });
    ASSERT_TRUE(router.Execute(ID_TEXT));
    EXPECT_EQ(script.shown, 3);
    EXPECT_EQ(messages, std::vector<std::string>{CQuickTextDlg::kLineTooLong});
    ASSERT_EQ(objects.GetCount(), 1);
    EXPECT_EQ(objects.GetAt(0)->m_strText, wide);
    EXPECT_EQ(objects.GetAt(0)->m_source.GetWidth(), pictureWidth);
}
