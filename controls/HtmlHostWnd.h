#pragma once

#include "platform/qt/Wnd.h"

#include <functional>
#include <string>

class QTextBrowser;

// The window that shows the help and tutorial pages: a QTextBrowser filling the window. It shows
// its initial HTML until a page loads; a click on a link goes to the link handler with the link
// exactly as the page wrote it. The handler answers 1 to let the window follow the link itself
// (which it does only for web and mail addresses, through the desktop's opener) or 0 when it
// handled the link. The window never navigates by itself.
class CHtmlHostWnd : public CWnd {
    Q_OBJECT
public:
    explicit CHtmlHostWnd(QWidget* parent = nullptr);

    // Makes the window a child of `parent` at `rect` (parent client coordinates), showing `html`.
    bool Create(const CRect& rect, QWidget* parent, int id, const std::string& html);
    // Shows the HTML file at `path` (images beside it resolve). False, with the page left as it
    // was, when the file cannot be read.
    bool LoadFile(const std::string& path);
    // The file shown last ("" before any).
    const std::string& GetLoadedFile() const { return m_loaded; }

    using LinkHandler = std::function<int(const std::string& link)>;
    void SetLinkHandler(LinkHandler handler) { m_onLink = std::move(handler); }
    // What a click on a link with this text does.
    void ClickLink(const std::string& link);
    // Web and mail addresses: "http:", "https:" and "mailto:", in any case.
    static bool IsExternalLink(const std::string& link);

    QTextBrowser* Browser() const { return m_browser; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QTextBrowser* m_browser = nullptr;
    std::string m_loaded;
    LinkHandler m_onLink;
};
