#include "docview/CorvalaView.h"

#include "composition/Composition.h"
#include "docview/tools/CurveTool.h"
#include "docview/tools/ToolRegistry.h"
#include "masking/GuideOverlayResult.h"
#include "masking/SourceWorkspace.h"
#include "platform/base/CommandIds.h"

// Undo and Redo act on the list of the edit mode: the mask list of the current source in source
// editing, the placement list of the composition in composition editing.

void CCorvalaView::RegisterEditCommands()
{
    CCmdTarget::OnCommand(ID_EDIT_UNDO, [this](unsigned) { OnEditUndo(); });
    CCmdTarget::OnCommand(ID_EDIT_REDO, [this](unsigned) { OnEditRedo(); });
}

namespace {

enum class Step { Undo, Redo };

void StepEdit(CCorvalaView& view, IViewDocument& document, bool source, CCurveTool& curves, Step step)
{
    if (source) {
        CSourceWorkspace* workspace = document.GetWorkspace();
        if (!workspace || !(step == Step::Undo ? workspace->CanUndoMask() : workspace->CanRedoMask()))
            return;
        CGuideOverlayResult(*workspace).DropHairMaskCopy();
        // The step taken is an edit of its own, which records none.
        document.Edit(EditUndo::None, [&] {
            if (step == Step::Undo)
                workspace->UndoMask();
            else
                workspace->RedoMask();
        });
        // The drawing curve belonged to the mask that was replaced.
        curves.DropOutline();
        view.ResetLiveEffect();
        document.MarkCurrentSourceChanged();
    } else {
        CComposition* comp = document.GetComposition();
        if (!comp || !(step == Step::Undo ? comp->CanUndo() : comp->CanRedo()))
            return;
        document.Edit(EditUndo::None, [&] {
            if (step == Step::Undo)
                comp->UndoPlacement();
            else
                comp->RedoPlacement();
        });
        // A rectangle smaller than the progress bar stands for the whole image.
        view.ReblendWithProgress(step == Step::Undo ? "Undo" : "Redo");
    }
}

} // namespace

void CCorvalaView::OnEditUndo()
{
    if (!m_pDocument)
        return;
    StepEdit(*this, *m_pDocument, IsSource(), m_pTools->Curves(), Step::Undo);
    InvalidateErase();
}

void CCorvalaView::OnEditRedo()
{
    if (!m_pDocument)
        return;
    StepEdit(*this, *m_pDocument, IsSource(), m_pTools->Curves(), Step::Redo);
    InvalidateErase();
}
