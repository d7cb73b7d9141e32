// Undo and Redo on the edit mode's list, and the Text command's edits, deletions and their undo
// lists.
#include "CompositionFixture.h"

#include "dialogs/QuickTextDlg.h"
#include "masking/MaskOperations.h"
#include "platform/base/CmdUI.h"
#include "platform/base/CommandIds.h"
#include "platform/qt/Button.h"

#include <QTimer>

#include <deque>
#include <functional>

namespace {

// Answers each Quick Text dialog that opens with the next queued action (Cancel when none is left).
class CQuickTextScript {
public:
    CQuickTextScript()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<CQuickTextDlg*>(w); d && d->IsModal() && d->isVisible()) {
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

private:
    QTimer m_timer;
    std::deque<std::function<void(CQuickTextDlg&)>> m_actions;
};

CButton* Box(CQuickTextDlg& d, int id) { return qobject_cast<CButton*>(d.GetControl(id)); }

// Types the text, ticks the boxes as given and presses OK.
std::function<void(CQuickTextDlg&)> Answer(const std::string& text, bool bold = false, bool italic = false)
{
    return [=](CQuickTextDlg& d) {
        d.GetControl(CQuickTextDlg::kText)->SetWindowText(text);
        Box(d, CQuickTextDlg::kBold)->SetCheck(bold ? BST_CHECKED : BST_UNCHECKED);
        Box(d, CQuickTextDlg::kItalic)->SetCheck(italic ? BST_CHECKED : BST_UNCHECKED);
        d.OnOK();
    };
}

struct EditStepTest : CompositionFixture {
    CQuickTextScript script;

    // A new text object made with the Text command; it is selected.
    int AddText(const std::string& text, bool bold = false, bool italic = false)
    {
        comp->Deselect();
        script.Then(Answer(text, bold, italic));
        EXPECT_TRUE(Run(ID_TEXT));
        return comp->m_nSelectedId;
    }
    bool Enabled(unsigned id)
    {
        CCmdUI ui(id);
        frame->Router().Update(ui);
        return ui.IsEnabled();
    }
    void MoveSelected(int x, int y)
    {
        doc->Edit(EditUndo::Placement, [&] { comp->MoveSelectedTo(x, y); });
    }
};

// Editing a text object shows its own style in the dialog: Bold and Italic each as the object has it.
TEST_F(EditStepTest, EditingATextObjectShowsItsBoldAndItalic)
{
    const struct {
        bool bold, italic;
    } cases[] = {{true, false}, {false, true}};
    for (const auto& c : cases) {
        const int id = AddText("Style", c.bold, c.italic);
        ASSERT_GT(id, 0);
        int bold = -1, italic = -1;
        script.Then([&](CQuickTextDlg& d) {
            bold = Box(d, CQuickTextDlg::kBold)->GetCheck();
            italic = Box(d, CQuickTextDlg::kItalic)->GetCheck();
            d.EndDialog(IDCANCEL);
        });
        ASSERT_TRUE(Run(ID_TEXT));
        EXPECT_EQ(bold, c.bold ? BST_CHECKED : BST_UNCHECKED) << c.bold << c.italic;
        EXPECT_EQ(italic, c.italic ? BST_CHECKED : BST_UNCHECKED) << c.bold << c.italic;
    }
}

// A clone shows its original's picture: new text in the original reaches the clone too.
TEST_F(EditStepTest, EditingATextObjectUpdatesItsClones)
{
    const int text = AddText("Hi");
    ASSERT_GT(text, 0);
    const int clone = doc->m_workspace.CreateClone(text);
    ASSERT_GT(clone, 0);
    comp->InvalidateCache();
    comp->RenderDraft();
    const int narrow = Object(clone)->m_rendered.GetWidth();
    ASSERT_GT(narrow, 0);
    comp->SelectById(text);
    script.Then(Answer("Hello there, wide"));
    ASSERT_TRUE(Run(ID_TEXT));
    ASSERT_EQ(comp->m_nSelectedId, text);
    EXPECT_GT(Object(text)->m_rendered.GetWidth(), narrow);
    EXPECT_EQ(Object(clone)->m_rendered.GetWidth(), Object(text)->m_rendered.GetWidth());
}

// OK on an empty dialog for a new object makes nothing and changes nothing: the picture object
// stays selected and its placement steps stay undoable.
TEST_F(EditStepTest, EmptyTextForANewObjectKeepsTheSelectionAndTheUndoList)
{
    MoveSelected(30, 40);
    ASSERT_TRUE(comp->CanUndo());
    const int count = Count();
    script.Then(Answer(""));
    ASSERT_TRUE(Run(ID_TEXT));
    EXPECT_EQ(Count(), count);
    EXPECT_EQ(comp->m_nSelectedId, first);
    EXPECT_TRUE(comp->CanUndo());
}

// Clearing a text object's text deletes it; the placement undo is left as it was, and undo skips
// the steps that name the deleted object, changing nothing else.
TEST_F(EditStepTest, DeletingATextObjectByClearingItsTextLeavesTheUndoListAlone)
{
    const int text = AddText("Gone");
    ASSERT_GT(text, 0);
    MoveSelected(50, 60);
    ASSERT_TRUE(comp->CanUndo());
    script.Then(Answer(""));
    ASSERT_TRUE(Run(ID_TEXT));
    EXPECT_EQ(Object(text), nullptr);
    EXPECT_TRUE(comp->CanUndo());
    const CRect placed = comp->GetObjectRect(first);
    ASSERT_TRUE(Run(ID_EDIT_UNDO));
    EXPECT_EQ(comp->GetObjectRect(first), placed);
}

TEST_F(EditStepTest, UndoAndRedoReblendUnderTheirOwnCaptions)
{
    MoveSelected(30, 40);
    // The caption is drawn, and taken, by the view's next paint: none while it is hidden.
    view->hide();
    ASSERT_TRUE(Run(ID_EDIT_UNDO));
    EXPECT_EQ(view->Reblend().GetProgressCaption(), "Undo");
    ASSERT_TRUE(Run(ID_EDIT_REDO));
    EXPECT_EQ(view->Reblend().GetProgressCaption(), "Redo");
}

// Interactive auto-masking keeps the mask lists out of reach: Undo and Redo are greyed.
TEST_F(EditStepTest, UndoAndRedoAreDisabledDuringInteractiveAutoMasking)
{
    doc->SetEditMode(CCorvalaDoc::EditSource);
    for (auto op : {maskops::MaskOperation::Invert, maskops::MaskOperation::Clear})
        doc->ApplyMaskOperation(op);
    ASSERT_TRUE(Run(ID_EDIT_UNDO));
    ASSERT_TRUE(doc->CanUndoMask());
    ASSERT_TRUE(doc->CanRedoMask());
    const struct {
        ToolMode tool;
        bool enabled;
    } cases[] = {{PaintMask, true}, {InteractiveAutoMask, false}, {PaintMask, true}};
    for (const auto& c : cases) {
        view->SetTool(c.tool);
        EXPECT_EQ(Enabled(ID_EDIT_UNDO), c.enabled) << c.tool;
        EXPECT_EQ(Enabled(ID_EDIT_REDO), c.enabled) << c.tool;
    }
}

} // namespace
