/*
 * Runs the interactive auto-mask and the hair brush, both on the workspace's overlay. A run clears
 * the other live modes, sets its tool and begins the overlay; the result then waits there until it
 * is applied to the mask or dropped. Apply, Apply Add and Cancel all end in CloseAutoMasking,
 * which closes the overlay and goes back to PaintMask. m_nNoPrompt is carried between these calls
 * and decides whether the close may ask about a waiting result.
 */
#include "docview/ViewAutoMasking.h"

#include "docview/ViewCommandHost.h"

#include "masking/GuideOverlayResult.h"
#include "masking/SourceWorkspace.h"
#include "platform/base/CmdUI.h"
#include "platform/base/CommandIds.h"
#include "platform/qt/MessageBox.h"

CViewAutoMasking::CViewAutoMasking(IViewCommandHost& view) : m_view(view)
{
    // The guide bar's buttons; each handler checks that a run is open.
    OnCommand(ID_AUTO_MASK_APPLY, [this](unsigned) { ApplyAutoMask(); });
    OnCommand(ID_AUTO_MASK_APPLY_ADD, [this](unsigned) { ApplyAutoMaskAdd(); });
    OnCommand(ID_AUTO_MASK_CANCEL, [this](unsigned) { CancelAutoMask(); });
    // Without a document the handler leaves the button state as it finds it.
    OnUpdateCommandRange(ID_AUTO_MASK_APPLY, ID_AUTO_MASK_CANCEL, [this](CCmdUI& ui) {
        if (m_view.Document())
            ui.Enable(IsRunning());
    });
}

void CViewAutoMasking::ClearForOverlayRun()
{
    // Document() is used unchecked here, so callers must have tested it first, as both run
    // starters do.
    m_view.Document()->SetToolPanel(SourcePanelMode::Brush);
    if (CSourceWorkspace* ws = m_view.Workspace())
        ws->EndLiveSelection();
    m_view.ResetLiveEffect();
    m_view.DropCurveOutline();
}

void CViewAutoMasking::OnInteractiveAutoMask()
{
    if (!m_view.Document() || !m_view.IsSource())
        return;
    m_view.LeaveLiquify();
    m_view.CloseImageBrowser();
    ClearForOverlayRun();
    CSourceWorkspace* ws = m_view.Workspace();
    // Coming from the hair brush: its strokes and its copy of the mask are no guides and no result.
    if (ws && ws->GetOverlayKind() == GuideKind::Hair) {
        // The kind is switched back before BeginOverlay below, so the new run starts with
        // background guides and without the hair run's overlay.
        ws->SetOverlayKind(GuideKind::Background);
        if (ws->GetOverlay().IsValid())
            ws->ClearOverlay();
    }
    m_view.SetTool(InteractiveAutoMask);
    m_view.SetLastMaskTool(InteractiveAutoMask);
    // An earlier Apply, Cancel or hair run leaves this at 1; without the reset, closing this run
    // would drop its result without asking.
    m_nNoPrompt = 0;
    m_view.Document()->BeginMode(ViewMode::AutoMask);
    if (ws)
        ws->BeginOverlay();
    m_view.ShowHelpTopic("interactmask");
    m_view.Invalidate();
    m_view.SetStatusPrompt("Mark background, object and press Calculate - repeat if necessary to refine");
    m_view.FitLater(100);
}

void CViewAutoMasking::OnHairBrush()
{
    if (!m_view.Document() || !m_view.IsSource())
        return;
    m_view.LeaveLiquify();
    m_view.CloseImageBrowser();
    // Ends a run that is still open and puts its result into the mask, so CopyMaskToOverlay below
    // copies the updated mask. It has to come before SetTool, because closing a run selects
    // PaintMask.
    ApplyAutoMask();
    m_view.SetTool(HairBrush);
    m_view.SetLastMaskTool(HairBrush);
    m_view.ShowHelpTopic("painthair");
    ClearForOverlayRun();
    CSourceWorkspace* ws = m_view.Workspace();
    // The hair run ends without a question.
    m_nNoPrompt = 1;
    if (ws) {
        ws->SetOverlayKind(GuideKind::Hair);
        ws->BeginOverlay();
        CGuideOverlayResult(*ws).CopyMaskToOverlay();
        ws->UpdateWholeDisplay();
    }
    m_view.SetStatusPrompt("Draw to Paint Hair Mask, release to process hair.");
    m_view.Invalidate();
}

bool CViewAutoMasking::IsRunning() const
{
    const CSourceWorkspace* ws = m_view.Workspace();
    // The hair run has HairBrush as its tool, so only the overlay test recognises it.
    return m_view.CurrentTool() == InteractiveAutoMask || (ws && ws->IsOverlayMode());
}

// A result waits in the overlay's alpha: one computed from guides, or the hair brush's copy of
// the mask. Applying it is one undo step, whether or not it changes the mask.
void CViewAutoMasking::ApplyPendingResult(ResultMerge merge)
{
    CSourceWorkspace* ws = m_view.Workspace();
    if (!ws)
        return;
    CGuideOverlayResult result(*ws);
    if (!result.OverlayHasResult())
        return;
    m_view.Edit(EditUndo::Mask, [&] { result.ApplyOverlayResult(merge); });
    m_view.Document()->MarkCurrentSourceChanged();
}

void CViewAutoMasking::CloseAutoMasking()
{
    if (!IsRunning())
        return;
    CSourceWorkspace* ws = m_view.Workspace();
    // The box comes last in the chain, so it appears only for a non-hair overlay that holds a
    // result. A hair result is dropped here unless ApplyAndClose has already applied it.
    if (ws && !m_nNoPrompt && ws->GetOverlayKind() != GuideKind::Hair &&
        CGuideOverlayResult(*ws).OverlayHasResult() &&
        AfxMessageBox("Pending Changes\nDo you want to apply the mask you just created in the Interactive "
                      "Auto-Masking to the Source?",
                      MB_YESNO | MB_ICONQUESTION) == IDYES)
        ApplyPendingResult(ResultMerge::Replace);
    // The overlay holds the pending result, so it ends only after the result had its chance to be
    // applied.
    if (ws)
        ws->EndOverlay();
    if (IViewDocument* doc = m_view.Document())
        doc->EndMode(ViewMode::AutoMask);
    m_view.SetTool(PaintMask);
    m_view.ZoomToFit();
    m_view.Invalidate();
}

void CViewAutoMasking::ApplyAndClose(ResultMerge merge)
{
    if (!IsRunning())
        return;
    ApplyPendingResult(merge);
    // Set after applying, so that the close doesn't ask about the result that was just put into
    // the mask.
    m_nNoPrompt = 1;
    CloseAutoMasking();
}

void CViewAutoMasking::ApplyAutoMask() { ApplyAndClose(ResultMerge::Replace); }

void CViewAutoMasking::ApplyAutoMaskAdd() { ApplyAndClose(ResultMerge::Add); }

void CViewAutoMasking::CancelAutoMask()
{
    m_nNoPrompt = 1;
    CloseAutoMasking();
}
