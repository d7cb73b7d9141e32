// The image browser shown over the view: Add Source and Add Backdrop open it, a file taken from it
// goes to the document as a new source or as the backdrop, and closing it gives the view back.
#include "docview/CorvalaView.h"
#include "platform/base/CommandIds.h"

#include "browser/ImageBrowserDlg.h"
#include "composition/Composition.h"
#include "composition/WaitCursor.h"
#include "controls/SkinScrollBar.h"

#include <utility>
#include <vector>

void CCorvalaView::RegisterBrowserCommands()
{
    CCmdTarget::OnCommand(ID_ADD_SOURCE, [this](unsigned) { OnAddSource(); });
    CCmdTarget::OnCommand(ID_ADD_BACKDROP, [this](unsigned) { OnAddBackdrop(); });
    OnUpdateCommand(ID_ADD_SOURCE, [this](CCmdUI& ui) { OnUpdateAddSource(ui); });
    OnUpdateCommand(ID_ADD_BACKDROP, [this](CCmdUI& ui) { OnUpdateAddBackdrop(ui); });
}

void CCorvalaView::OnUpdateAddSource(CCmdUI& ui)
{
    ui.SetCheck(IsBrowserShown() && m_pDocument && m_pDocument->GetBrowseTarget() == BrowseTarget::Source ? 1 : 0);
}

void CCorvalaView::OnUpdateAddBackdrop(CCmdUI& ui)
{
    ui.SetCheck(IsBrowserShown() && m_pDocument && m_pDocument->GetBrowseTarget() == BrowseTarget::Backdrop ? 1 : 0);
}

void CCorvalaView::OpenImageBrowser()
{
    m_pHBar->ShowWindow(SW_HIDE);
    m_pVBar->ShowWindow(SW_HIDE);
    m_pBrowser = new CImageBrowserDlg(nullptr);
    m_pBrowser->SetHost(this);
    m_pBrowser->CreateInPlace(this, this);
}

// Add Source and Add Backdrop toggle: given while the browser is shown (for either target), they
// close it and open nothing.
bool CCorvalaView::ToggleOffImageBrowser()
{
    if (!IsBrowserShown())
        return false;
    if (m_pDocument)
        m_pDocument->SetBrowseTarget(BrowseTarget::None);
    CloseImageBrowser();
    return true;
}

void CCorvalaView::OnAddSource()
{
    if (ToggleOffImageBrowser())
        return;
    LeaveLiquify();
    if (m_pDocument)
        m_pDocument->SetBrowseTarget(BrowseTarget::Source);
    OpenImageBrowser();
    ShowHelpTopic("sourcebrowser");
}

void CCorvalaView::OnAddBackdrop()
{
    if (ToggleOffImageBrowser())
        return;
    LeaveLiquify();
    if (m_pDocument)
        m_pDocument->SetBrowseTarget(BrowseTarget::Backdrop);
    CComposition* composition = Composition();
    if (composition && composition->IsStereoMode()) {
        CWaitCursor wait;
        composition->EndStereoMode();
        m_pDocument->EndMode(ViewMode::Stereo);
    }
    CloseAutoMasking();
    OpenImageBrowser();
    ShowHelpTopic("backdrbrowser");
}

void CCorvalaView::UseBrowserSelection(const std::string& path)
{
    if (!m_pBrowser)
        return;
    std::vector<std::string> files;
    if (!path.empty())
        files.push_back(path);
    else
        m_pBrowser->GetSelectedFiles(files);
    // Only the first file is taken. The document tells when it cannot be read.
    if (!files.empty() && m_pDocument) {
        if (m_pDocument->GetBrowseTarget() == BrowseTarget::Backdrop)
            m_pDocument->SetBackdrop(files.front());
        else
            m_pDocument->AddSource(files.front());
    }
    CloseImageBrowser();
}

void CCorvalaView::CloseImageBrowser()
{
    if (!m_pBrowser)
        return;
    m_pHBar->ShowWindow(SW_SHOW);
    m_pVBar->ShowWindow(SW_SHOW);
    // The call may come from inside the dialog's own handler: it goes from the event loop.
    std::exchange(m_pBrowser, nullptr)->CloseLater();
    if (m_pDocument)
        m_pDocument->SetBrowseTarget(BrowseTarget::None);
    ShowHelpTopic("index");
}
