#include "docview/ViewStageLights.h"

#include "docview/ViewCommandHost.h"

#include "composition/Composition.h"
#include "composition/StageLights.h"
#include "composition/WaitCursor.h"

void CViewStageLights::OnStageLights()
{
    if (!m_view.Document())
        return;
    m_view.CloseImageBrowser();
    // Lights are set in the draft. Going back to it takes the Arrow tool, so it comes first.
    m_view.BackToDraft();
    m_view.SetTool(StageLights);
    if (m_view.IsSource())
        m_view.Document()->SetEditMode(IViewDocument::EditComposition);
    CComposition* comp = m_view.Composition();
    if (!comp || !comp->m_main.IsValid())
        return;
    bool existed = false;
    {
        CWaitCursor wait;
        existed = comp->HasStageLights();
        // New lights light the scene, which is a change of the project.
        if (!existed)
            m_view.TryEdit([&] {
                comp->CreateStageLights();
                return comp->HasStageLights();
            });
        m_view.SetStatusPrompt("Add Stage Lights to the scene");
        m_view.Document()->BeginMode(ViewMode::StageLights);
        m_view.Document()->LightsChanged();
    }
    // Existing lights only need the zoom fitted; new ones are rendered after the fit.
    if (existed)
        m_view.FitLater(100);
    else
        m_view.FitAndRenderLightsLater(200);
    m_view.ShowHelpTopic("stagelights");
    m_view.Invalidate();
}

void CViewStageLights::RenderStageLights()
{
    CComposition* comp = m_view.Composition();
    if (!comp || !comp->m_pStageLights || !comp->m_pBackdrop)
        return;
    CWaitCursor wait;
    comp->m_pStageLights->Render(comp->m_pBackdrop, comp->m_nWorkWidth, comp->m_nWorkHeight);
    comp->InvalidateCache();
    m_view.ReblendWithProgress(CRect(), "Stage Lights");
    m_view.Invalidate();
}

void CViewStageLights::LeaveStageLights()
{
    // Only while the mode is on: leaving ends it (and its pane closes).
    IViewDocument* doc = m_view.Document();
    if (!doc || !doc->IsModeOn(ViewMode::StageLights))
        return;
    doc->EndMode(ViewMode::StageLights);
    CComposition* comp = m_view.Composition();
    if (comp && comp->m_pStageLights && !comp->m_pStageLights->HasActiveLight().found)
        RemoveAllLights();
    m_view.FitLater(100);
}

void CViewStageLights::RemoveAllLights()
{
    if (!m_view.Document())
        return;
    if (m_view.IsSource())
        m_view.Document()->SetEditMode(IViewDocument::EditComposition);
    CComposition* comp = m_view.Composition();
    if (!comp || !comp->m_main.IsValid())
        return;
    {
        CWaitCursor wait;
        if (comp->HasStageLights()) {
            m_view.Edit(EditUndo::None, [&] { comp->RemoveStageLights(); });
            m_view.ReblendWithProgress(CRect(), "Removing Stage Lights");
        }
    }
    m_view.SelectTool(Arrow);
}
