/*
 * Runs a table of document operations, each on a freshly built document, and compares the modified
 * flag afterwards with what the row expects. Each row starts from the same small project, with a
 * backdrop and two objects, and with the flag cleared just before the operation. A minimal view is
 * attached so that the document's request to remove lights comes back to it as an edit.
 */
#include "DocviewFixture.h"

#include "docview/IDocumentView.h"

#include <functional>

namespace {

// A view that carries out the light removal the document asks for, as an edit like the view's.
struct CLightsView : IDocumentView {
    // Borrowed, not owned. It must be set before RemoveAllLights can be called, which dereferences
    // it at once.
    CCorvalaDoc* doc = nullptr;
    void RemoveAllLights() override
    {
        // Edit marks the project even when its body does nothing, as the "edit" row expects, so
        // without lights it must not be called at all.
        if (doc->m_composition.HasStageLights())
            doc->Edit(EditUndo::None, [this] { doc->m_composition.RemoveStageLights(); });
    }
};

using ModifiedFlagTest = DocviewFixture;

} // namespace

// Which of the document's own operations mark the project as changed: every one that changes
// what is saved, and none that only selects, shows or sets a tool. Delete marks it whatever the
// answer, also with nothing to delete.
TEST_F(ModifiedFlagTest, OperationsThatChangeTheProjectSetTheFlagAndOthersLeaveIt)
{
    struct Case {
        const char* what;
        std::function<void(CCorvalaDoc&)> op;
        bool modified;
    };
    const Case cases[] = {
        {"select object", [](CCorvalaDoc& d) { d.SelectObjectByIndex(1); }, false},
        {"select source", [](CCorvalaDoc& d) { d.SelectSourceByIndex(1); }, false},
        {"help page", [](CCorvalaDoc& d) { d.ShowHelpPage("curve"); }, false},
        {"tool", [](CCorvalaDoc& d) { d.SetViewTool(PaintMask); }, false},
        {"brush", [](CCorvalaDoc& d) { d.SetBrushParameters(20, 0.5, 80, 1); }, false},
        {"push/pull size", [](CCorvalaDoc& d) { d.SetPushPullSize(30, 0); }, false},
        {"mask display", [](CCorvalaDoc& d) { d.ToggleMaskDisplay(); }, false},
        {"back to draft", [](CCorvalaDoc& d) { d.BackToDraft(); }, false},
        {"focus", [](CCorvalaDoc& d) { d.FocusView(); }, false},
        {"close browser", [](CCorvalaDoc& d) { d.CloseBrowserInView(); }, false},
        {"reset live effect", [](CCorvalaDoc& d) { d.ResetLiveEffect(); }, false},
        {"same edit mode", [](CCorvalaDoc& d) { d.SetEditMode(CCorvalaDoc::EditComposition); }, false},
        {"curvature, composition editing", [](CCorvalaDoc& d) { d.SetLiveCurvature(70); }, false},
        {"lights removed without lights", [](CCorvalaDoc& d) { d.RemoveAllLights(); }, false},
        // A re-blend follows an edit, which marked the project; by itself it changes nothing.
        {"re-blend", [](CCorvalaDoc& d) { d.Reblend("Opacity"); }, false},
        {"empty try-edit", [](CCorvalaDoc& d) { d.TryEdit([] { return false; }); }, false},
        {"edit mode switch", [](CCorvalaDoc& d) { d.SetEditMode(CCorvalaDoc::EditSource); }, true},
        {"curvature, source editing",
         [](CCorvalaDoc& d) {
             d.SetEditMode(CCorvalaDoc::EditSource);
             // The mode switch sets the flag by itself. Without this reset the row would pass even
             // if SetLiveCurvature marked nothing.
             d.SetModifiedFlag(FALSE);
             d.SetLiveCurvature(70);
         },
         true},
        {"delete", [](CCorvalaDoc& d) { d.SelectObjectByIndex(0), d.DeleteSelected(); }, true},
        {"delete answered No",
         [this](CCorvalaDoc& d) { answer = IDNO, d.SelectObjectByIndex(0), d.DeleteSelected(), answer = IDYES; }, true},
        {"delete without a selection", [](CCorvalaDoc& d) { d.m_composition.m_nSelectedId = 0, d.DeleteSelected(); }, true},
        {"mask stroke", [](CCorvalaDoc& d) { d.MarkCurrentSourceChanged(); }, true},
        {"lights removed",
         [](CCorvalaDoc& d) {
             // Gives the view's HasStageLights check something to find, so that the removal
             // reaches Edit.
             d.m_composition.CreateStageLights();
             d.RemoveAllLights();
         },
         true},
        {"new project", [](CCorvalaDoc& d) { d.OnNewDocument(); }, true},
        {"edit", [](CCorvalaDoc& d) { d.Edit(EditUndo::None, [] {}); }, true},
        {"try-edit that changed", [](CCorvalaDoc& d) { d.TryEdit([] { return true; }); }, true},
    };
    // The answer is shared by all rows, so the row that answers No puts IDYES back for those after
    // it.
    answer = IDYES;
    for (const Case& c : cases) {
        CCorvalaDoc doc;
        CLightsView view;
        view.doc = &doc;
        doc.AddView(&view);
        doc.OnNewDocument();
        // 16 * 12 * 3 = 576 bytes; the 8 x 6 objects below reuse the buffer and need only 144 of
        // them.
        std::vector<std::uint8_t> rgb(16 * 12 * 3, 120);
        doc.m_composition.SetBackdrop(rgb.data(), 16, 12);
        // Two objects, so that selecting index 1 has a target.
        for (int i = 0; i < 2; ++i)
            doc.m_workspace.AddObjectFromRgb(rgb.data(), 8, 6, "s.png", 1.0, 0);
        // Has to follow the whole setup: OnNewDocument alone leaves the flag set, which would fail
        // every row expecting false.
        doc.SetModifiedFlag(FALSE);
        c.op(doc);
        // Comparing with FALSE turns any nonzero result into true before it meets the bool.
        EXPECT_EQ(doc.IsModified() != FALSE, c.modified) << c.what;
    }
}
