#pragma once

#include "browser/ImageBrowserHost.h"
#include "platform/base/CmdTarget.h"
#include "platform/base/Rect.h"

#include <string>
#include <vector>

class CImageBrowserDlg;
class IViewCommandHost;

// The files that come into the view: the image browser shown over it (Add Source and Add Backdrop
// open it, a file taken from it goes to the document as a new source or as the backdrop, and
// closing it gives the view back), the files dropped on the view, and the project named on the
// command line. It is the browser dialog's host.
class CViewBrowser : public CCmdTarget, public CImageBrowserHost {
public:
    explicit CViewBrowser(IViewCommandHost& view);

    // The image browser shown over the view (null while none is).
    CImageBrowserDlg* GetImageBrowser() const { return m_pBrowser; }
    bool IsBrowserShown() const { return m_pBrowser != nullptr; }
    // Lays a shown browser over the view's client area.
    void MoveBrowser(const CRect& client);

    void OnAddSource();
    void OnAddBackdrop();
    // The check marks of Add Source and Add Backdrop.
    void OnUpdateAddSource(CCmdUI& ui);
    void OnUpdateAddBackdrop(CCmdUI& ui);
    // CImageBrowserHost
    void UseBrowserSelection(const std::string& path) override;
    void CloseImageBrowser() override;

    // Files dropped on the view: the image files among them become new sources, in drop order.
    void OnDropFiles(const std::vector<std::string>& files);

    // The application's copy of the command line; the first update opens it once and empties it.
    void SetCommandLine(std::string* commandLine) { m_pCommandLine = commandLine; }
    bool HasCommandLine() const { return m_pCommandLine && !m_pCommandLine->empty(); }
    // Opens the project the command line names (quotes dropped), once.
    void OpenCommandLineProject();

private:
    // Shows the browser over the whole client area, the scroll bars hidden.
    void OpenImageBrowser();
    // Closes a shown browser; true when it did.
    bool ToggleOffImageBrowser();

    IViewCommandHost& m_view;
    std::string* m_pCommandLine = nullptr;
    CImageBrowserDlg* m_pBrowser = nullptr;
};
