#include "docview/ViewBrowser.h"

#include "docview/ViewCommandHost.h"

#include "browser/ImageBrowserDlg.h"
#include "frame/DroppedImageFiles.h"
#include "platform/base/CmdUI.h"
#include "platform/base/CommandIds.h"
#include "platform/qt/SystemPath.h"

#include <utility>

CViewBrowser::CViewBrowser(IViewCommandHost& view) : m_view(view)
{
    OnCommand(ID_ADD_SOURCE, [this](unsigned) { OnAddSource(); });
    OnCommand(ID_ADD_BACKDROP, [this](unsigned) { OnAddBackdrop(); });
    OnUpdateCommand(ID_ADD_SOURCE, [this](CCmdUI& ui) { OnUpdateAddSource(ui); });
    OnUpdateCommand(ID_ADD_BACKDROP, [this](CCmdUI& ui) { OnUpdateAddBackdrop(ui); });
}

void CViewBrowser::OnUpdateAddSource(CCmdUI& ui)
{
    IViewDocument* doc = m_view.Document();
    ui.SetCheck(IsBrowserShown() && doc && doc->GetBrowseTarget() == BrowseTarget::Source ? 1 : 0);
}

void CViewBrowser::OnUpdateAddBackdrop(CCmdUI& ui)
{
    IViewDocument* doc = m_view.Document();
    ui.SetCheck(IsBrowserShown() && doc && doc->GetBrowseTarget() == BrowseTarget::Backdrop ? 1 : 0);
}

void CViewBrowser::OpenImageBrowser()
{
    m_view.ShowScrollBars(false);
    m_pBrowser = new CImageBrowserDlg(nullptr);
    m_pBrowser->SetHost(this);
    m_pBrowser->CreateInPlace(m_view.Window(), m_view.Window());
}

void CViewBrowser::MoveBrowser(const CRect& client)
{
    if (m_pBrowser)
        m_pBrowser->MoveWindow(client, true);
}

// Add Source and Add Backdrop toggle: given while the browser is shown (for either target), they
// close it and open nothing.
bool CViewBrowser::ToggleOffImageBrowser()
{
    if (!IsBrowserShown())
        return false;
    if (IViewDocument* doc = m_view.Document())
        doc->SetBrowseTarget(BrowseTarget::None);
    CloseImageBrowser();
    return true;
}

void CViewBrowser::OnAddSource()
{
    if (ToggleOffImageBrowser())
        return;
    m_view.LeaveLiquify();
    if (IViewDocument* doc = m_view.Document())
        doc->SetBrowseTarget(BrowseTarget::Source);
    OpenImageBrowser();
    m_view.ShowHelpTopic("sourcebrowser");
}

void CViewBrowser::OnAddBackdrop()
{
    if (ToggleOffImageBrowser())
        return;
    m_view.LeaveLiquify();
    if (IViewDocument* doc = m_view.Document())
        doc->SetBrowseTarget(BrowseTarget::Backdrop);
    m_view.EndStereoMode();
    m_view.CloseAutoMasking();
    OpenImageBrowser();
    m_view.ShowHelpTopic("backdrbrowser");
}

void CViewBrowser::UseBrowserSelection(const std::string& path)
{
    if (!m_pBrowser)
        return;
    std::vector<std::string> files;
    if (!path.empty())
        files.push_back(path);
    else
        m_pBrowser->GetSelectedFiles(files);
    // Only the first file is taken. The document tells when it cannot be read.
    IViewDocument* doc = m_view.Document();
    if (!files.empty() && doc) {
        if (doc->GetBrowseTarget() == BrowseTarget::Backdrop)
            doc->SetBackdrop(files.front());
        else
            doc->AddSource(files.front());
    }
    CloseImageBrowser();
}

void CViewBrowser::CloseImageBrowser()
{
    if (!m_pBrowser)
        return;
    m_view.ShowScrollBars(true);
    // A browser that has the keyboard focus (one of its buttons, Load Manually's included) leaves
    // it to the view, not to the next control of the window.
    const QWidget* focus = m_pBrowser->window()->focusWidget();
    const bool hadFocus = focus && (focus == m_pBrowser || m_pBrowser->isAncestorOf(focus));
    // The call may come from inside the dialog's own handler: it goes from the event loop.
    std::exchange(m_pBrowser, nullptr)->CloseLater();
    if (IViewDocument* doc = m_view.Document())
        doc->SetBrowseTarget(BrowseTarget::None);
    m_view.ShowHelpTopic("index");
    if (hadFocus)
        m_view.FocusView();
}

void CViewBrowser::OnDropFiles(const std::vector<std::string>& files)
{
    IViewDocument* doc = m_view.Document();
    if (!doc)
        return;
    std::vector<std::string> kept;
    for (const std::string& f : files)
        // A folder named like a picture is no picture.
        if (IsAcceptedImageFile(f) && systempath::IsFile(f))
            kept.push_back(f);
    if (!kept.empty())
        doc->AddSourceFiles(kept);
}

void CViewBrowser::OpenCommandLineProject()
{
    if (!m_pCommandLine)
        return;
    std::string path = *m_pCommandLine;
    m_pCommandLine->clear(); // the project opens once
    if (path.empty())
        return;
    const auto first = path.find_first_not_of('"');
    const auto last = path.find_last_not_of('"');
    path = first == std::string::npos ? std::string() : path.substr(first, last - first + 1);
    if (IViewDocument* doc = m_view.Document())
        doc->OpenProject(path);
}
