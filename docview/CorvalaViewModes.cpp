/*
 * Switches the view into and out of its special modes: stage lights and anaglyph 3D on the
 * composition, interactive auto-masking and the hair brush on the source. Entering one closes what
 * would be in the way, then sets the tool or mode; zoom fitting is left to timers where it is
 * needed. The two masking runs share the workspace's overlay, where a result waits until it is
 * merged into the mask or dropped. Apply, add and cancel all leave through CloseAutoMasking, and
 * m_nAutoMaskNoPrompt tells it whether it may ask about a pending result.
 */
#include "docview/CorvalaView.h"

#include "composition/WaitCursor.h"

#include "composition/CompObject.h"
#include "composition/Composition.h"
#include "composition/StageLights.h"
#include "docview/tools/CurveTool.h"
#include "docview/tools/ToolRegistry.h"
#include "imaging/GrayBuffer.h"
#include "masking/GuideOverlayResult.h"
#include "masking/SourceWorkspace.h"
#include "platform/qt/MessageBox.h"


// ---------------------------------------------------------------- stage lights

void CCorvalaView::OnStageLights()
{
    if (!m_pDocument)
        return;
    CloseImageBrowser();
    m_nTool = StageLights;
    m_nFullRes = 0;
    if (IsSource())
        m_pDocument->SetEditMode(IViewDocument::EditComposition);
    CComposition* comp = m_pDocument->GetComposition();
    if (!comp || !comp->m_main.IsValid())
        return;
    bool existed = false;
    {
        CWaitCursor wait;
        // Must be read before CreateStageLights, because it records whether lights were there
        // earlier and so picks the timer below.
        existed = comp->HasStageLights();
        comp->CreateStageLights();
        SetStatusPrompt("Add Stage Lights to the scene");
        m_pDocument->BeginMode(ViewMode::StageLights);
        m_pDocument->LightsChanged();
    }
    // Existing lights only need the zoom fitted; new ones are rendered after the fit.
    if (existed)
        SetTimer(kFitTimer, 100);
    else
        SetTimer(kLightsFitTimer, 200);
    ShowHelpTopic("stagelights");
    InvalidateErase();
}

void CCorvalaView::RenderStageLights()
{
    CComposition* comp = Composition();
    if (!comp || !comp->m_pStageLights || !comp->m_pBackdrop)
        return;
    CWaitCursor wait;
    // The lights are rendered at the working size first, and the cache is dropped before the
    // re-blend, so that the blend does not reuse what was cached before this render.
    comp->m_pStageLights->Render(comp->m_pBackdrop, comp->m_nWorkWidth, comp->m_nWorkHeight);
    comp->InvalidateCache();
    ReblendWithProgress(CRect(), "Stage Lights");
    InvalidateErase();
}

void CCorvalaView::LeaveStageLights()
{
    // Only while the mode is on: leaving ends it (and its pane closes).
    if (!m_pDocument || !m_pDocument->IsModeOn(ViewMode::StageLights))
        return;
    m_pDocument->EndMode(ViewMode::StageLights);
    // Lights stay in the composition after the mode ends, but a set in which no active light is
    // found is removed whole.
    CComposition* comp = Composition();
    if (comp && comp->m_pStageLights && !comp->m_pStageLights->HasActiveLight().found)
        RemoveAllLights();
    SetTimer(kFitTimer, 100);
}

void CCorvalaView::RemoveAllLights()
{
    if (!m_pDocument)
        return;
    if (IsSource())
        m_pDocument->SetEditMode(IViewDocument::EditComposition);
    CComposition* comp = m_pDocument->GetComposition();
    if (!comp || !comp->m_main.IsValid())
        return;
    {
        CWaitCursor wait;
        // Without lights there is no edit and no re-blend, yet the Arrow tool is still selected
        // below. The removal records no undo step.
        if (comp->HasStageLights()) {
            Edit(EditUndo::None, [&] { comp->RemoveStageLights(); });
            ReblendWithProgress(CRect(), "Removing Stage Lights");
        }
    }
    SelectTool(Arrow);
}

// ---------------------------------------------------------------- anaglyph 3D

void CCorvalaView::OnAnaglyph3D()
{
    if (!m_pDocument)
        return;
    CloseImageBrowser();
    BackToDraft();
    if (IsSource())
        m_pDocument->SetEditMode(IViewDocument::EditComposition);
    CComposition* comp = m_pDocument->GetComposition();
    if (!comp || !comp->m_main.IsValid() || !comp->m_pBackdrop)
        return;
    {
        CWaitCursor wait;
        // The command is a toggle, decided by the composition's own stereo state. Each branch
        // changes the composition and the document's mode together, so that the two agree.
        const bool on = comp->IsStereoMode();
        SetStatusPrompt("Anaglyph 3D export");
        if (on) {
            comp->EndStereoMode();
            m_pDocument->EndMode(ViewMode::Stereo);
            ShowTransientMessage("Back to Normal");
            ShowHelpTopic("index");
        } else {
            comp->BeginStereoMode();
            m_pDocument->BeginMode(ViewMode::Stereo);
            ShowTransientMessage("Prepare your Red-Cyan 3D glasses");
            ShowHelpTopic("anaglyph");
        }
    }
    // The timer fits the zoom and re-blends the new mode's draft.
    SetTimer(kAnaglyphTimer, 100);
    InvalidateErase();
}

// ---------------------------------------------------------------- automatic masking

void CCorvalaView::ClearForOverlayRun()
{
    // Needs a document: both callers test for one first.
    m_pDocument->SetToolPanel(SourcePanelMode::Brush);
    if (CSourceWorkspace* ws = m_pDocument->GetWorkspace())
        ws->EndLiveSelection();
    // ApplyToLiveStep reuses this effect while its size fits the source, so one left over here
    // would be taken for the mask of a later step.
    ResetLiveEffect();
    m_pTools->Curves().DropOutline();
}

void CCorvalaView::OnInteractiveAutoMask()
{
    if (!m_pDocument || !IsSource())
        return;
    // Leaving liquify keeps the warp and may set the tool to PaintMask, so it has to come before
    // the new tool is set below.
    LeaveLiquify();
    CloseImageBrowser();
    ClearForOverlayRun();
    CSourceWorkspace* ws = m_pDocument->GetWorkspace();
    // Coming from the hair brush: its strokes and its copy of the mask are no guides and no result.
    if (ws && ws->GetOverlayKind() == GuideKind::Hair) {
        ws->SetOverlayKind(GuideKind::Background);
        if (ws->GetOverlay().IsValid())
            ws->ClearOverlay();
    }
    m_nTool = m_nLastMaskTool = InteractiveAutoMask;
    // Zero lets CloseAutoMasking ask about a result that was not applied.
    m_nAutoMaskNoPrompt = 0;
    m_pDocument->BeginMode(ViewMode::AutoMask);
    if (ws)
        ws->BeginOverlay();
    ShowHelpTopic("interactmask");
    InvalidateErase();
    SetStatusPrompt("Mark background, object and press Calculate - repeat if necessary to refine");
    SetTimer(kFitTimer, 100);
}

void CCorvalaView::OnHairBrush()
{
    if (!m_pDocument || !IsSource())
        return;
    LeaveLiquify();
    CloseImageBrowser();
    // Merges the pending result of a running auto-mask without asking and closes that run. It must
    // come before the tool is set, since closing selects PaintMask, and before the mask is copied
    // to the overlay, so that the copy includes the merged result.
    ApplyAutoMask();
    m_nTool = m_nLastMaskTool = HairBrush;
    ShowHelpTopic("painthair");
    ClearForOverlayRun();
    CSourceWorkspace* ws = m_pDocument->GetWorkspace();
    // The hair run ends without a question.
    m_nAutoMaskNoPrompt = 1;
    if (ws) {
        // The overlay kind is what marks a hair run: CloseAutoMasking asks no question for it, and
        // OnInteractiveAutoMask clears its overlay.
        ws->SetOverlayKind(GuideKind::Hair);
        ws->BeginOverlay();
        CGuideOverlayResult(*ws).CopyMaskToOverlay();
        ws->UpdateWholeDisplay();
    }
    SetStatusPrompt("Draw to Paint Hair Mask, release to process hair.");
    InvalidateErase();
}

bool CCorvalaView::IsAutoMaskRunning() const
{
    // The tool alone is not enough: during a hair run m_nTool is HairBrush, and the workspace's
    // overlay mode is what shows that a run is on.
    const CSourceWorkspace* ws = m_pDocument ? m_pDocument->GetWorkspace() : nullptr;
    return m_nTool == InteractiveAutoMask || (ws && ws->IsOverlayMode());
}

// A result waits in the overlay's alpha: one computed from guides, or the hair brush's copy of
// the mask. One that would leave the mask as it is records no undo step.
void CCorvalaView::ApplyPendingResult(ResultMerge merge)
{
    CSourceWorkspace* ws = Workspace();
    if (!ws)
        return;
    // The check is made with the same merge that is then applied, because whether the mask would
    // change depends on whether the result replaces it or is added to it.
    CGuideOverlayResult result(*ws);
    if (!result.OverlayHasResult() || !result.ResultChangesMask(merge))
        return;
    Edit(EditUndo::Mask, [&] { result.ApplyOverlayResult(merge); });
    m_pDocument->MarkCurrentSourceChanged();
}

void CCorvalaView::CloseAutoMasking()
{
    if (!IsAutoMaskRunning())
        return;
    CSourceWorkspace* ws = Workspace();
    // The question comes up only for a guide run with a result waiting and the prompt not switched
    // off. An answer other than Yes leaves the mask alone, and the result goes with the overlay.
    if (ws && !m_nAutoMaskNoPrompt && ws->GetOverlayKind() != GuideKind::Hair &&
        CGuideOverlayResult(*ws).OverlayHasResult() &&
        AfxMessageBox("Pending Changes\nDo you want to apply the mask you just created in the Interactive "
                      "Auto-Masking to the Source?",
                      MB_YESNO | MB_ICONQUESTION) == IDYES)
        ApplyPendingResult(ResultMerge::Replace);
    // Comes after the question, because the pending result lies in the overlay.
    if (ws)
        ws->EndOverlay();
    if (m_pDocument)
        m_pDocument->EndMode(ViewMode::AutoMask);
    // IsAutoMaskRunning also looks at the tool, so without this reset the run would still count as
    // on after its overlay has ended.
    m_nTool = PaintMask;
    ShowToolPromptAndHelp();
    ZoomToFit();
    InvalidateErase();
}

void CCorvalaView::ApplyAutoMask()
{
    if (!IsAutoMaskRunning())
        return;
    // Merged first, then the prompt is switched off: closing would otherwise ask about a result
    // that has already been applied.
    ApplyPendingResult(ResultMerge::Replace);
    m_nAutoMaskNoPrompt = 1;
    CloseAutoMasking();
}

void CCorvalaView::ApplyAutoMaskAdd()
{
    if (!IsAutoMaskRunning())
        return;
    // Differs from ApplyAutoMask only in the merge: the result is added to the mask instead of
    // replacing it.
    ApplyPendingResult(ResultMerge::Add);
    m_nAutoMaskNoPrompt = 1;
    CloseAutoMasking();
}

void CCorvalaView::CancelAutoMask()
{
    // With the prompt off, closing drops the result without a question. The next interactive run
    // sets the flag back to 0.
    m_nAutoMaskNoPrompt = 1;
    CloseAutoMasking();
}
