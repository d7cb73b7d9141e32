#pragma once

#include "panes/IQuickHelpPane.h"
#include "panes/PaneDialog.h"

#include <functional>
#include <string>

class CHtmlHostWnd;

// The "Quick Help" pane: the help page of the current tool or mode, in an HTML window over the
// whole pane. Links open web addresses in the desktop's browser, show another page, or run one of
// a few program actions by keyword ("manual", "browser", "save", "quicktutorial").
class CQuickHelpPane : public CPaneDialog, public IQuickHelpPane {
    Q_OBJECT
public:
    static constexpr unsigned kTemplateId = 132;
    static constexpr int kHtmlId = 102;
    // What OpenUrl returns when the desktop's opener took the address.
    static constexpr unsigned kOpened = 33;

    CQuickHelpPane();

    BOOL OnInitDialog() override;
    // Shows a page by file name ("index.htm"); a missing page or one outside the help folder shows
    // the index. Nothing while the pane has no window.
    void ShowPage(const std::string& page) override;
    // A click on a link: 1 when the HTML window is to open it itself (web and mail addresses), 0
    // when the pane handled it.
    int OnLinkClicked(const std::string& link);
    // What the "manual" link does (the application opens its PDF manual).
    void SetManualOpener(std::function<void()> open) { m_openManual = std::move(open); }

    // Opens a web address, or a file path, with the desktop's opener. Returns kOpened (above 32)
    // when the opener took it and 0 when it did not. There is no other program to fall back to.
    static unsigned OpenUrl(const std::string& target);

    CHtmlHostWnd* HtmlWindow() const { return m_html; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CHtmlHostWnd* m_html = nullptr;
    std::function<void()> m_openManual;

    // Runs a command of the main window once the click has been handled.
    void PostCommand(unsigned id);
};
