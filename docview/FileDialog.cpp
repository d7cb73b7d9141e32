/*
 * Asks the user for one path to open or save, and splits paths into folder, file name and stem.
 * Run hands the request to an installed handler if there is one; otherwise it sets up a Qt dialog
 * from it and returns the first file chosen. The handler slot is shared state, so a handler stays
 * in force until SetHandler replaces it.
 */
#include "docview/FileDialog.h"

#include "platform/qt/FileDialogLook.h"
#include "platform/qt/SystemPath.h"

#include <QApplication>
#include <QFileDialog>
#include <QStringList>

namespace filedialog {

namespace {

Handler& InstalledHandler()
{
    static Handler handler;
    return handler;
}

} // namespace

std::optional<std::string> Run(const Request& request)
{
    if (const Handler& handler = InstalledHandler())
        return handler(request);
    QString ext = QString::fromStdString(request.defaultExt);
    // Strips the leading pattern characters, so "*.cvl" and ".cvl" both become "cvl", the form
    // that the comparison below and the default suffix need.
    while (ext.startsWith(QLatin1Char('*')) || ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    // Projects start in the user's documents, pictures in the user's pictures.
    const auto kind = ext.compare(QStringLiteral("cvl"), Qt::CaseInsensitive) == 0 ? filedialoglook::StartKind::Documents
                                                                                    : filedialoglook::StartKind::Pictures;
    QFileDialog dialog(QApplication::activeWindow(), QString::fromStdString(request.title),
                       filedialoglook::StartFolder(QString::fromStdString(request.folder), kind),
                       filedialoglook::QtFilter(request.filter));
    filedialoglook::Prepare(dialog);
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!request.overwritePrompt)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setDefaultSuffix(ext);
    const QString name = QString::fromStdString(request.fileName);
    // A name with a star is a pattern such as "*.png", not a file to preselect.
    if (!name.isEmpty() && !name.contains(QLatin1Char('*')))
        dialog.selectFile(name);
    if (filedialoglook::Exec(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return systempath::FromQString(dialog.selectedFiles().front());
}

Handler SetHandler(Handler handler)
{
    Handler previous = std::move(InstalledHandler());
    // The slot was just moved from and its content is unspecified, so it must be assigned even
    // when the new handler is empty.
    InstalledHandler() = std::move(handler);
    return previous;
}

std::string FolderOf(const std::string& path)
{
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

std::string FileNameOf(const std::string& path)
{
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string StemOf(const std::string& path)
{
    std::string name = FileNameOf(path);
    // The dot is sought in the file name alone, so one in a folder's name cuts nothing: "a.b/c"
    // gives "c", and "x.tar.gz" gives "x.tar".
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

} // namespace filedialog
