/*
 * Switches a composition in and out of stereo display in two stages. The command changes the mode
 * of the composition and of the document together and asks the view for a later draft;
 * ShowNewDraft then fits the zoom and re-blends. The composition's own flag decides which way the
 * command switches, so the two modes must change as a pair.
 */
#include "docview/ViewAnaglyph.h"

#include "docview/ViewCommandHost.h"

#include "composition/Composition.h"
#include "composition/WaitCursor.h"
#include "platform/base/CmdUI.h"
#include "platform/base/CommandIds.h"

CViewAnaglyph::CViewAnaglyph(IViewCommandHost& view) : m_view(view)
{
    OnCommand(ID_ANAGLYPH_3D, [this](unsigned) { OnAnaglyph3D(); });
    OnUpdateCommand(ID_ANAGLYPH_3D, [this](CCmdUI& ui) {
        if (m_view.Document())
            ui.SetCheck(m_view.Composition() && m_view.Composition()->IsStereoMode() ? 1 : 0);
    });
}

void CViewAnaglyph::OnAnaglyph3D()
{
    if (!m_view.Document())
        return;
    m_view.CloseImageBrowser();
    m_view.BackToDraft();
    // Stereo is a mode of composition editing, so source editing is left before the composition is
    // looked at.
    if (m_view.IsSource())
        m_view.Document()->SetEditMode(IViewDocument::EditComposition);
    CComposition* comp = m_view.Composition();
    if (!comp || !comp->m_main.IsValid() || !comp->m_pBackdrop)
        return;
    {
        CWaitCursor wait;
        const bool on = comp->IsStereoMode();
        m_view.SetStatusPrompt("Anaglyph 3D export");
        if (on) {
            EndStereoMode();
            m_view.ShowTransientMessage("Back to Normal");
            m_view.ShowHelpTopic("index");
        } else {
            comp->BeginStereoMode();
            m_view.Document()->BeginMode(ViewMode::Stereo);
            m_view.ShowTransientMessage("Prepare your Red-Cyan 3D glasses");
            m_view.ShowHelpTopic("anaglyph");
        }
    }
    // The view fits the zoom and re-blends the new mode's draft a moment later.
    m_view.ShowStereoDraftLater(100);
    m_view.Invalidate();
}

void CViewAnaglyph::EndStereoMode()
{
    CComposition* comp = m_view.Composition();
    if (!comp || !comp->IsStereoMode())
        return;
    CWaitCursor wait;
    // The test above makes a second call harmless, so the document's mode is ended only when the
    // composition really was in stereo.
    comp->EndStereoMode();
    m_view.Document()->EndMode(ViewMode::Stereo);
}

void CViewAnaglyph::ShowNewDraft()
{
    // The order counts: the cache is dropped before blending so that nothing from the former mode
    // is reused, and the document is told last, once the new draft has been blended.
    m_view.ZoomToFit();
    if (CComposition* c = m_view.Composition())
        c->InvalidateCache();
    m_view.ReblendWithProgress("Preparing Objects, Wait...");
    m_view.Invalidate();
    if (IViewDocument* doc = m_view.Document())
        doc->StereoChanged();
}
