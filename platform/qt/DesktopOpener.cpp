#include "platform/qt/DesktopOpener.h"

#include <QDesktopServices>
#include <QUrl>

namespace {
CDesktopOpener::Opener& Installed()
{
    static CDesktopOpener::Opener opener;
    return opener;
}
} // namespace

bool CDesktopOpener::Open(const QUrl& url)
{
    if (!url.isValid() || url.isEmpty())
        return false;
    if (const Opener& opener = Installed())
        return opener(url);
    return QDesktopServices::openUrl(url);
}

CDesktopOpener::Opener CDesktopOpener::SetOpener(Opener opener)
{
    Opener previous = std::move(Installed());
    Installed() = std::move(opener);
    return previous;
}
