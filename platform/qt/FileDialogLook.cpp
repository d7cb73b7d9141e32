#include "platform/qt/FileDialogLook.h"

#include "platform/qt/DisplaySync.h"

#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QGuiApplication>
#include <QHeaderView>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QStringList>
#include <QTreeView>

#include <algorithm>

namespace filedialoglook {

namespace {

// The file list's types and icons from the file names only. Qt's own provider reads a file whose
// name says nothing, and some system files never answer a read (/proc/kmsg): the dialog would hang.
class CNameOnlyIconProvider : public QFileIconProvider {
public:
    QIcon icon(const QFileInfo& info) const override
    {
        if (!info.isFile())
            return QFileIconProvider::icon(info);
        return QIcon::fromTheme(ByName(info).iconName(), QFileIconProvider::icon(QAbstractFileIconProvider::File));
    }
    QString type(const QFileInfo& info) const override
    {
        if (!info.isFile())
            return QFileIconProvider::type(info);
        const QMimeType mime = ByName(info);
        return mime.comment().isEmpty() ? mime.name() : mime.comment();
    }

private:
    static QMimeType ByName(const QFileInfo& info)
    {
        return QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    }
};

} // namespace

QString FilterEntry(const QString& name, const QString& patterns)
{
    const QString shown = QLatin1Char('(') + patterns + QLatin1Char(')');
    if (name.trimmed().endsWith(shown, Qt::CaseInsensitive))
        return name.trimmed();
    return name.trimmed() + QLatin1Char(' ') + shown;
}

QString QtFilter(const std::string& filter)
{
    const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty())
            break;
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        out << FilterEntry(parts[i], patterns.simplified());
    }
    return out.join(QStringLiteral(";;"));
}

QString StartFolder(const QString& stored, StartKind kind)
{
    if (!stored.isEmpty() && QDir(stored).exists())
        return stored;
    const QString known = QStandardPaths::writableLocation(
        kind == StartKind::Pictures ? QStandardPaths::PicturesLocation : QStandardPaths::DocumentsLocation);
    if (!known.isEmpty() && QDir(known).exists())
        return known;
    return QDir::homePath();
}

void Prepare(QFileDialog& dialog)
{
    // The widget dialog: wide enough for name, size, type and date; the platform's own dialog
    // ignores this.
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
    static CNameOnlyIconProvider nameOnly;
    dialog.setIconProvider(&nameOnly);
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    dialog.resize(std::min(900, work.width() * 9 / 10), std::min(560, work.height() * 9 / 10));
    // The detail list: size, type and date take what their texts need, the name the rest.
    if (auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = list->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(QHeaderView::ResizeToContents);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
    }
}

int Exec(QFileDialog& dialog)
{
    const int result = dialog.exec();
    if (result == QDialog::Accepted) {
        QWidget* below = dialog.parentWidget();
        CDisplaySync::ShowWindowNow(below ? below->window() : nullptr);
    }
    return result;
}

} // namespace filedialoglook
