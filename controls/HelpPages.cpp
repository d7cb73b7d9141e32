#include "controls/HelpPages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {
std::string& ChosenFolder()
{
    static std::string folder;
    return folder;
}

// Whether `path` is an existing page file whose real location is inside `folder`.
bool IsPageInside(const QString& path, const QString& folder)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    const QString suffix = info.suffix().toLower();
    if (suffix != QLatin1String("htm") && suffix != QLatin1String("html"))
        return false;
    const QString real = info.canonicalFilePath();
    const QString root = QFileInfo(folder).canonicalFilePath();
    return !real.isEmpty() && !root.isEmpty() && real.startsWith(root + QLatin1Char('/'));
}
} // namespace

std::string CHelpPages::ProgramFolder()
{
    if (!ChosenFolder().empty())
        return ChosenFolder();
    return QCoreApplication::applicationDirPath().toStdString();
}

void CHelpPages::SetProgramFolder(const std::string& folder) { ChosenFolder() = folder; }

std::string CHelpPages::HelpFolder() { return ProgramFolder() + "/help"; }

std::string CHelpPages::IndexPage() { return HelpFolder() + "/index.htm"; }

std::string CHelpPages::PagePath(const std::string& name)
{
    QString relative = QString::fromStdString(name);
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const bool plugin = relative.startsWith(QLatin1String("Plugins"));
    const QString program = QString::fromStdString(ProgramFolder());
    const QString folder = QDir::cleanPath(plugin ? program + QStringLiteral("/Plugins")
                                                  : QString::fromStdString(HelpFolder()));
    const QString path = QDir::cleanPath((plugin ? program : folder) + QLatin1Char('/') + relative);
    if (!path.startsWith(folder + QLatin1Char('/')))
        return IndexPage();
    // An existing file must also be inside once links are followed.
    if (QFileInfo::exists(path)) {
        const QString real = QFileInfo(path).canonicalFilePath();
        const QString root = QFileInfo(folder).canonicalFilePath();
        if (real.isEmpty() || root.isEmpty() || !real.startsWith(root + QLatin1Char('/')))
            return IndexPage();
    }
    return path.toStdString();
}

std::string CHelpPages::ResolvePage(const std::string& name)
{
    QString relative = QString::fromStdString(name);
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const bool plugin = relative.startsWith(QLatin1String("Plugins"));
    const QString program = QString::fromStdString(ProgramFolder());
    const QString folder = plugin ? program + QStringLiteral("/Plugins") : QString::fromStdString(HelpFolder());
    // Joined as text: an absolute name stays below the folder and is then checked like any other.
    const QString path = (plugin ? program : folder) + QLatin1Char('/') + relative;
    if (!relative.isEmpty() && IsPageInside(path, folder))
        return path.toStdString();
    return IndexPage();
}
