// The view's keys: liquify's Enter and Esc, the source editing keys, Ctrl+Z, and the composition
// editing keys (CViewComposeInput); and the way back from the full-resolution display.
#include "docview/CorvalaView.h"

#include "platform/qt/KeyMap.h"

#include "composition/Composition.h"
#include "composition/WaitCursor.h"

// ---------------------------------------------------------------- keys

int CCorvalaView::HandleKey(UINT key, UINT, UINT)
{
    if (!m_pDocument || m_pViewBrowser->IsBrowserShown())
        return 0;
    // Enter keeps the warp and Esc drops it; unlike the dialog's Apply, Enter stores no brush settings.
    if (m_pLiquifyMode->IsOpen() && (key == VK_RETURN || key == VK_ESCAPE)) {
        if (key == VK_RETURN)
            ApplyLiquify();
        else
            CancelLiquify();
        return 1;
    }
    const bool source = IsSource();
    switch (key) {
    case VK_TAB:
    case VK_RETURN:
    case VK_ESCAPE:
    case VK_DELETE:
        if (source) {
            const int used = m_pSourceInput->HandleKey(key);
            return key == VK_ESCAPE || key == VK_DELETE ? 1 : used;
        }
        break;
    default:
        break;
    }
    if (key == 'Z')
        return m_pEditCommands->OnUndoKey();
    return source ? 0 : m_pComposeInput->HandleKey(key);
}

// ---------------------------------------------------------------- display modes

void CCorvalaView::BackToDraft()
{
    if (!m_pReblend->IsFullResolution())
        return;
    CWaitCursor wait;
    m_pPainter->DropEscBox();
    if (CComposition* comp = Composition())
        comp->InvalidateCache();
    ReblendWithProgress("Blending Draft");
    m_pReblend->SetFullResolution(0);
    ZoomToFit();
    InvalidateErase();
    m_nTool = Arrow;
    SetStatusPrompt("Back to Draft Quality");
    ShowHelpTopic("editingmain");
}
