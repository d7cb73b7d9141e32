/*
 * Shows HTML in a text browser whose own link following is switched off. A click goes from the
 * browser's signal to ClickLink and on to the handler, whose answer decides whether the desktop
 * may open the link. Loading a page replaces the browser's text and never passes through the
 * handler.
 */
#include "controls/HtmlHostWnd.h"

#include "platform/qt/DesktopOpener.h"
#include "platform/qt/GuardedApplication.h"

#include <QFile>
#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>

namespace {
// A help page is a few kilobytes; anything far larger is not one.
constexpr qint64 kMaxPageBytes = 4 * 1024 * 1024;
} // namespace

CHtmlHostWnd::CHtmlHostWnd(QWidget* parent) : CWnd(parent)
{
    m_browser = new QTextBrowser(this);
    m_browser->setOpenLinks(false);
    m_browser->setOpenExternalLinks(false);
    m_browser->setFrameShape(QFrame::Box);
    // The link as the page wrote it: nothing was loaded with setSource, so the browser does not
    // resolve a relative link against a page address.
    connect(m_browser, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        // The link is percent-decoded on the way: "my%20page.htm" arrives as "my page.htm".
        CGuardedApplication::Reporting(
            [&] { ClickLink(QUrl::fromPercentEncoding(url.toEncoded()).toStdString()); });
    });
}

bool CHtmlHostWnd::Create(const CRect& rect, QWidget* parent, int id, const std::string& html)
{
    if (!CWnd::Create("QTextBrowser", "", WS_CHILD | WS_VISIBLE | WS_BORDER, rect, parent, id))
        return false;
    m_browser->setHtml(QString::fromStdString(html));
    m_browser->setGeometry(0, 0, width(), height());
    return true;
}

bool CHtmlHostWnd::LoadFile(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    // The size is checked first, so an oversized file is never read. A missing file has size 0 and
    // fails at open.
    if (file.size() > kMaxPageBytes || !file.open(QIODevice::ReadOnly))
        return false;
    const QString html = QString::fromUtf8(file.readAll());
    // setHtml gives the browser no page address, so relative image names need the page's folder as
    // a search path.
    m_browser->setSearchPaths({QFileInfo(file).absolutePath()});
    m_browser->setHtml(html);
    m_loaded = path;
    return true;
}

bool CHtmlHostWnd::IsExternalLink(const std::string& link)
{
    const QString l = QString::fromStdString(link);
    for (const char* prefix : {"http:", "mailto:", "https:"})
        if (l.startsWith(QLatin1String(prefix), Qt::CaseInsensitive))
            return true;
    return false;
}

void CHtmlHostWnd::ClickLink(const std::string& link)
{
    // Without a handler no link opens, not even a web address.
    if (link.empty() || !m_onLink)
        return;
    // The handler sees every link first; an answer of 1 for "index.htm" still opens nothing, as it
    // is not external.
    if (m_onLink(link) == 1 && IsExternalLink(link))
        CDesktopOpener::Open(QUrl(QString::fromStdString(link), QUrl::TolerantMode));
}

void CHtmlHostWnd::resizeEvent(QResizeEvent* event)
{
    CWnd::resizeEvent(event);
    m_browser->setGeometry(0, 0, width(), height());
}
