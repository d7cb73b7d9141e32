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

// Whether the existing `path` is inside `folder` once links are followed.
bool IsRealPathInside(const QString& path, const QString& folder)
{
    const QString real = QFileInfo(path).canonicalFilePath();
    const QString root = QFileInfo(folder).canonicalFilePath();
    return !real.isEmpty() && !root.isEmpty() && real.startsWith(root + QLatin1Char('/'));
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
    return IsRealPathInside(path, folder);
}

// Where the page `name` lies: the folder it must stay in (the help folder, or the plug-ins' for a
// name starting "Plugins") and the path joined as text, so an absolute name stays below the folder
// and is then checked like any other.
struct PageLocation {
    QString folder;
    QString path;
};

PageLocation LocatePage(const std::string& name)
{
    QString relative = QString::fromStdString(name);
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const bool plugin = relative.startsWith(QLatin1String("Plugins"));
    const QString program = QString::fromStdString(CHelpPages::ProgramFolder());
    const QString folder =
        plugin ? program + QStringLiteral("/Plugins") : QString::fromStdString(CHelpPages::HelpFolder());
    return {folder, (plugin ? program : folder) + QLatin1Char('/') + relative};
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
    const PageLocation at = LocatePage(name);
    const QString folder = QDir::cleanPath(at.folder), path = QDir::cleanPath(at.path);
    if (!path.startsWith(folder + QLatin1Char('/')))
        return IndexPage();
    // An existing file must also be inside once links are followed.
    if (QFileInfo::exists(path) && !IsRealPathInside(path, folder))
        return IndexPage();
    return path.toStdString();
}

std::string CHelpPages::ResolvePage(const std::string& name)
{
    if (name.empty())
        return IndexPage();
    const PageLocation at = LocatePage(name);
    return IsPageInside(at.path, at.folder) ? at.path.toStdString() : IndexPage();
}
