#include "CompositionFixture.h"

#include "panes/CompositionPanelDlg.h"
#include "platform/base/CommandIds.h"

#include <vector>

namespace {

struct DocumentEditTest : CompositionFixture {
    std::vector<CDocumentChange> published;
    CDocumentNotifier::CSubscription listening;

    void SetUp() override
    {
        CompositionFixture::SetUp();
        listening = doc->Changes().Subscribe([this](const CDocumentChange& c) {
            if (c.Is<CDocumentChange::Edited>())
                published.push_back(c);
        });
    }
};

} // namespace

// The document's edit records the step on the model it names, applies the change once, marks the
// project and tells its observers which step it recorded.
TEST_F(DocumentEditTest, AnEditRecordsOneStepAppliesTheChangeMarksAndPublishes)
{
    struct Case {
        EditUndo undo;
        int placementSteps;
        int maskSteps;
    };
    const Case cases[] = {{EditUndo::Placement, 1, 0}, {EditUndo::Mask, 0, 1}, {EditUndo::None, 0, 0}};
    doc->SetEditMode(CCorvalaDoc::EditSource);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.undo));
        comp->DestroyUndoList();
        while (doc->m_workspace.CanUndoMask())
            doc->m_workspace.UndoMask();
        doc->SetModifiedFlag(FALSE);
        published.clear();
        int applied = 0;
        bool modifiedDuringChange = true;
        doc->Edit(c.undo, [&] {
            ++applied;
            modifiedDuringChange = doc->IsModified() != FALSE;
        });
        EXPECT_EQ(applied, 1);
        EXPECT_FALSE(modifiedDuringChange); // the step is recorded before the change, the flag after
        EXPECT_EQ(comp->GetUndoList().GetUndoCount(), c.placementSteps);
        EXPECT_EQ(doc->m_workspace.CanUndoMask() ? 1 : 0, c.maskSteps);
        EXPECT_TRUE(doc->IsModified());
        ASSERT_EQ(published.size(), 1u);
        EXPECT_EQ(published[0].As<CDocumentChange::Edited>()->undo, c.undo);
    }
}

// Undo after an edit gives back the model from before the change.
TEST_F(DocumentEditTest, UndoAfterAnEditRestoresWhatTheChangeReplaced)
{
    comp->SelectById(first);
    const double angle = comp->GetSelectedObject()->m_dAngle;
    doc->Edit(EditUndo::Placement, [&] { comp->GetSelectedObject()->m_dAngle = angle + 30; });
    ASSERT_TRUE(Run(ID_EDIT_UNDO));
    EXPECT_EQ(comp->GetSelectedObject()->m_dAngle, angle);
}

// A reset from the composition pane is the view's reset command: one undo step, the project
// marked, the draft blended again under the reset's caption. The view keeps its full-resolution
// flag (and the Hand tool) until Back to Draft runs.
TEST_F(DocumentEditTest, PaneResetIsTheViewsCommandAndKeepsTheFullResolutionFlag)
{
    view->hide(); // keeps the progress caption that a paint would take
    auto* pane = dynamic_cast<CCompositionPanelDlg*>(frame->GetPaneDialog(CMainFrame::kCompositionPane));
    ASSERT_NE(pane, nullptr);
    struct Case {
        const char* what;
        std::function<void()> reset;
    };
    const Case cases[] = {
        {"pane", [&] { pane->OnCommand(CCompositionPanelDlg::kResetRotation, BN_CLICKED,
                                       pane->GetControl(CCompositionPanelDlg::kResetRotation)); }},
        {"view", [&] { ASSERT_TRUE(Run(ID_RESET_ROTATION)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view->SelectTool(Arrow);
        comp->SelectById(first);
        ASSERT_TRUE(Run(ID_RENDER_FULL_RESOLUTION));
        ASSERT_TRUE(view->Reblend().IsFullResolution());
        comp->SelectById(first);
        comp->GetSelectedObject()->m_dAngle = 25;
        comp->DestroyUndoList();
        doc->SetModifiedFlag(FALSE);
        published.clear();

        c.reset();
        EXPECT_TRUE(view->Reblend().IsFullResolution());
        EXPECT_EQ(comp->m_main.GetWidth(), 200); // the draft
        EXPECT_EQ(view->GetTool(), Hand);
        EXPECT_EQ(comp->GetSelectedObject()->m_dAngle, 0);
        EXPECT_EQ(comp->GetUndoList().GetUndoCount(), 1);
        EXPECT_TRUE(doc->IsModified());
        EXPECT_EQ(published.size(), 1u);
        EXPECT_EQ(view->Reblend().GetProgressCaption(), "Resetting Rotation");
    }
}
