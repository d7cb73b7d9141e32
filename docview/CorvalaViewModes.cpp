#include "docview/CorvalaView.h"

#include "composition/WaitCursor.h"

#include "composition/CompObject.h"
#include "composition/Composition.h"
#include "composition/StageLights.h"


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
        existed = comp->HasStageLights();
        comp->CreateStageLights();
        SetStatusPrompt("Add Stage Lights to the scene");
        Publish({CDocumentChange::StageLightsBegun});
        Publish({CDocumentChange::Lights});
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
    comp->m_pStageLights->Render(comp->m_pBackdrop, comp->m_nWorkWidth, comp->m_nWorkHeight);
    comp->InvalidateCache();
    ReblendWithProgress(CRect(), "Stage Lights");
    InvalidateErase();
}

void CCorvalaView::LeaveStageLights()
{
    // Only while the stage-lights pane was open: closing it ends the mode.
    bool closed = false;
    Publish({.kind = CDocumentChange::StageLightsEnded, .closedPane = &closed});
    if (!closed)
        return;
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
        const bool on = comp->IsStereoMode();
        SetStatusPrompt("Anaglyph 3D export");
        if (on) {
            comp->EndStereoMode();
            Publish({CDocumentChange::StereoEnded});
            ShowTransientMessage("Back to Normal");
            ShowHelpTopic("index");
        } else {
            comp->BeginStereoMode();
            Publish({CDocumentChange::StereoBegun});
            ShowTransientMessage("Prepare your Red-Cyan 3D glasses");
            ShowHelpTopic("anaglyph");
        }
    }
    // The timer fits the zoom and re-blends the new mode's draft.
    SetTimer(kAnaglyphTimer, 100);
    InvalidateErase();
}
