#include "docview/CorvalaView.h"

#include "composition/WaitCursor.h"

#include "composition/Composition.h"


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
