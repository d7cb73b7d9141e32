/*
 * Opens addresses and files through a process-wide hook that takes precedence over the desktop.
 * Open answers by its return value; OpenFile answers through its callback, either before it
 * returns or later from the event loop when the launcher process ends. Both setters hand back the
 * previous value so that a caller can restore it.
 */
#include "platform/qt/DesktopOpener.h"

#include "platform/qt/GuardedApplication.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QUrl>

#include <memory>

namespace {
CDesktopOpener::Opener& Installed()
{
    static CDesktopOpener::Opener opener;
    return opener;
}

QString& InstalledLauncher()
{
    static QString program;
    return program;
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

void CDesktopOpener::OpenFile(const QString& path, std::function<void(bool opened)> done)
{
    const QUrl url = QUrl::fromLocalFile(path);
    // An empty path also goes through Open, which refuses the empty URL, so the callback gets
    // false and no process starts.
    if (Installed() || path.isEmpty()) {
        done(Open(url));
        return;
    }
    QString launcher = InstalledLauncher();
    if (launcher.isEmpty())
        launcher = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (launcher.isEmpty()) {
        done(QDesktopServices::openUrl(url));
        return;
    }
    // Started detached, the launcher would count as success even when it finds no application;
    // its exit status is the answer. It may run as long as the viewer it starts.
    auto* process = new QProcess(QCoreApplication::instance());
    // Both signal handlers hold a copy of `finish`, so the callback is shared: once one has used
    // and cleared it, the other finds it empty.
    auto report = std::make_shared<std::function<void(bool)>>(std::move(done));
    // Runs inside the process's signals: a failure of the answer is reported here.
    auto finish = [process, report](bool opened) {
        if (*report) {
            // Taken out and cleared before the call, so a further signal arriving while the
            // callback runs cannot report again.
            const std::function<void(bool)> call = std::move(*report);
            *report = nullptr;
            CGuardedApplication::Reporting([&] { call(opened); });
        }
        // This runs inside a signal of the process, which therefore must not be deleted until
        // control is back in the event loop.
        process->deleteLater();
    };
    QObject::connect(process, &QProcess::finished, process,
                     [finish](int code, QProcess::ExitStatus status) { finish(status == QProcess::NormalExit && code == 0); });
    // A launcher that fails to start never emits finished, so that case is answered here. After a
    // crash finished does follow, and its exit status gives the answer.
    QObject::connect(process, &QProcess::errorOccurred, process, [finish](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finish(false);
    });
    // Nobody reads the launcher's output here, so it goes to the program's own streams; the null
    // device keeps it from waiting for input.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    process->start(launcher, {path});
}

CDesktopOpener::Opener CDesktopOpener::SetOpener(Opener opener)
{
    Opener previous = std::move(Installed());
    Installed() = std::move(opener);
    return previous;
}

QString CDesktopOpener::SetFileLauncher(const QString& program)
{
    QString previous = InstalledLauncher();
    InstalledLauncher() = program;
    return previous;
}
