#include "platform/qt/DesktopOpener.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <optional>

namespace {

// A launcher in place of the desktop's: it writes the argument it was given to "argument" in
// its folder and exits with `status`.
QString WriteLauncher(const QTemporaryDir& dir, int status)
{
    const QString path = dir.filePath(QStringLiteral("launch%1").arg(status));
    QFile script(path);
    EXPECT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\nexit %2\n")
                     .arg(dir.filePath(QStringLiteral("argument")))
                     .arg(status)
                     .toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace

// Whether a file opened is what the launcher's exit says, reported once; a launcher that cannot
// run opens nothing.
TEST(DesktopOpener, AFileOpensWhenTheLauncherSucceedsAndOnlyThen)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("the manual.pdf"));
    QFile(file).open(QIODevice::WriteOnly);
    struct Case {
        QString launcher;
        bool runs;
        bool opened;
    };
    const Case cases[] = {
        {WriteLauncher(dir, 0), true, true},
        {WriteLauncher(dir, 3), true, false}, // no application for the file
        {WriteLauncher(dir, 4), true, false}, // the application failed
        {dir.filePath(QStringLiteral("missing")), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.launcher.toStdString());
        QFile::remove(dir.filePath(QStringLiteral("argument")));
        const QString previous = CDesktopOpener::SetFileLauncher(c.launcher);
        std::optional<bool> opened;
        int reports = 0;
        CDesktopOpener::OpenFile(file, [&](bool result) {
            opened = result;
            ++reports;
        });
        testkit::RunEventsUntil([&] { return opened.has_value(); });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CDesktopOpener::SetFileLauncher(previous);
        EXPECT_EQ(*opened, c.opened);
        EXPECT_EQ(reports, 1);
        QFile argument(dir.filePath(QStringLiteral("argument")));
        if (c.runs) {
            ASSERT_TRUE(argument.open(QIODevice::ReadOnly));
            EXPECT_EQ(QString::fromUtf8(argument.readAll()), file) << "the path is one argument";
        }
    }
}
