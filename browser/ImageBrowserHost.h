#pragma once

#include <string>

// What the image browser dialog asks of the window that shows it (the document view). Both calls
// end with the dialog closed: the host calls CImageBrowserDlg::CloseLater, never deletes the
// dialog itself, because these calls come from inside the dialog's own handlers.
class CImageBrowserHost {
public:
    virtual ~CImageBrowserHost() = default;
    // A file was chosen: an empty path after a double-click (take the dialog's GetSelectedFiles),
    // the chosen path after "Load Manually". The host loads it and closes the browser.
    virtual void UseBrowserSelection(const std::string& path) = 0;
    // The browser's close button.
    virtual void CloseImageBrowser() = 0;
};
