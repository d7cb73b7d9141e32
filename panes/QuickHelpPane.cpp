/*
 * Shows help pages in an HTML window that fills the pane and turns clicks on their links into
 * other pages or commands. The first page, pages requested by a document change and pages reached
 * by a link all pass through ShowPage, which does nothing until the window exists. Commands leave
 * through SendFrameCommand, either directly or delayed by PostCommand.
 */
#include "panes/QuickHelpPane.h"

#include "controls/HelpPages.h"
#include "controls/HtmlHostWnd.h"
#include "platform/base/CommandIds.h"
#include "platform/qt/DesktopOpener.h"
#include "platform/qt/GuardedApplication.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QUrl>

CQuickHelpPane::CQuickHelpPane() : CPaneDialog(kTemplateId) {}

BOOL CQuickHelpPane::OnInitDialog()
{
    CPaneDialog::OnInitDialog();
    m_html = new CHtmlHostWnd(this);
    m_html->Create(GetClientRect(), this, kHtmlId, "<body>Missing Help file</body>");
    m_html->SetLinkHandler([this](const std::string& link) { return OnLinkClicked(link); });
    ShowPage("index.htm");
    return TRUE;
}

void CQuickHelpPane::resizeEvent(QResizeEvent* event)
{
    CPaneDialog::resizeEvent(event);
    // A resize can arrive before OnInitDialog has made the HTML window.
    if (m_html) {
        m_html->MoveWindow(GetClientRect());
        m_html->Invalidate();
    }
}

void CQuickHelpPane::ShowPage(const std::string& page)
{
    if (!IsCreated() || !m_html)
        return;
    m_html->LoadFile(CHelpPages::ResolvePage(page));
}

void CQuickHelpPane::OnDocumentChange(const CDocumentChange& change)
{
    const auto* help = change.As<CDocumentChange::HelpPage>();
    // A request that comes while the pane is closed is dropped, not kept for its reopening.
    if (help && !IsPaneClosed())
        ShowPage(help->page);
}

// Returns 1 only for an external link and 0 for whatever is handled or ignored here. The names are
// compared exactly, and a link matching none of them is taken as a page.
int CQuickHelpPane::OnLinkClicked(const std::string& link)
{
    if (link.empty())
        return 0;
    if (CHtmlHostWnd::IsExternalLink(link))
        return 1;
    if (QString::fromStdString(link).startsWith(QLatin1String("command:"), Qt::CaseInsensitive))
        return 0; // no page of the pane names a command it may run
    if (link == "manual") {
        if (m_openManual)
            m_openManual();
    } else if (link == "browser") {
        SendFrameCommand(ID_ADD_SOURCE);
    } else if (link == "save") {
        SendFrameCommand(ID_FILE_SAVE_AS);
    } else if (link == "print") {
        // nothing to print from the pane
    } else if (link == "quicktutorial") {
        PostCommand(ID_SHOW_TUTORIAL);
    } else {
        ShowPage(link);
    }
    return 0;
}

void CQuickHelpPane::PostCommand(unsigned id)
{
    // The tutorial opens after the click handler has returned.
    QPointer<CQuickHelpPane> self(this);
    // A timeout of zero runs the command on a later pass of the event loop. Passing this as the
    // context cancels it if the pane is destroyed first.
    QTimer::singleShot(0, this, [self, id] {
        if (self)
            CGuardedApplication::Reporting([&] { self->SendFrameCommand(id); });
    });
}

unsigned CQuickHelpPane::OpenUrl(const std::string& target)
{
    const QString text = QString::fromStdString(target).trimmed();
    if (text.isEmpty())
        return 0;
    // An address with a scheme ("https://...", "mailto:..."), else a path of this machine.
    QUrl url(text, QUrl::StrictMode);
    // A scheme of one letter is taken for a drive, so "C:/docs/a.htm" opens as a file.
    // "readme.txt" has no scheme and is resolved against the current directory.
    if (!url.isValid() || url.scheme().size() < 2)
        url = QUrl::fromLocalFile(QFileInfo(text).absoluteFilePath());
    return CDesktopOpener::Open(url) ? kOpened : 0u;
}
