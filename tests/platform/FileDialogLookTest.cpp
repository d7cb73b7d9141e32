#include "platform/qt/FileDialogLook.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <QAbstractFileIconProvider>
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QLineEdit>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QTemporaryDir>

namespace {

TEST(FileDialogLook, EachFilterShowsItsPatternsOnce)
{
    struct Case {
        const char* filter;
        const char* shown;
    };
    const Case cases[] = {
        {"Corvala Project (*.cvl)|*.cvl||", "Corvala Project (*.cvl)"},
        {"Corvala Project|*.cvl||", "Corvala Project (*.cvl)"},
        {"All Supported Image Files|*.BMP;*.JPG|PNG Files (*.PNG)|*.PNG||",
         "All Supported Image Files (*.BMP *.JPG);;PNG Files (*.PNG)"},
        {"JPG File (*.jpg)|*.jpg|Windows Bitmap (*.bmp)|*.bmp||", "JPG File (*.jpg);;Windows Bitmap (*.bmp)"},
        // A name whose brackets say something else keeps them; the patterns follow.
        {"Pictures (photos)|*.png||", "Pictures (photos) (*.png)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(filedialoglook::QtFilter(c.filter).toStdString(), c.shown) << c.filter;
}

TEST(FileDialogLook, StartsInTheStoredFolderElseThePicturesOrDocumentsFolderElseHome)
{
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.path().toUtf8());
    qunsetenv("XDG_CONFIG_HOME");
    using filedialoglook::StartFolder;
    using filedialoglook::StartKind;

    EXPECT_EQ(StartFolder("", StartKind::Pictures), home.path());
    EXPECT_EQ(StartFolder(home.filePath("gone"), StartKind::Documents), home.path());
    ASSERT_TRUE(QDir(home.path()).mkpath("Pictures") && QDir(home.path()).mkpath("Documents"));
    EXPECT_EQ(StartFolder("", StartKind::Pictures), home.filePath("Pictures"));
    EXPECT_EQ(StartFolder("", StartKind::Documents), home.filePath("Documents"));
    EXPECT_EQ(StartFolder(home.filePath("gone"), StartKind::Pictures), home.filePath("Pictures"));
    EXPECT_EQ(StartFolder(home.filePath("Documents"), StartKind::Pictures), home.filePath("Documents"));

    qputenv("HOME", oldHome);
    if (!oldConfig.isEmpty())
        qputenv("XDG_CONFIG_HOME", oldConfig);
}

} // namespace

// The file list names a file's type and icon from its name, never from its contents: a folder of
// system files that block when read (/proc/kmsg) must not hang the dialog.
TEST(FileDialogLook, FileTypesComeFromTheNameWithoutReadingTheFile)
{
    QTemporaryDir dir;
    const QByteArray png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\1\0\0\0\1\x08\x06\0\0\0", 29);
    for (const char* name : {"picture", "picture.png"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(png);
    }
    const QString sniffed = QMimeDatabase().mimeTypeForFile(dir.filePath("picture")).comment();
    ASSERT_EQ(sniffed, QMimeDatabase().mimeTypeForName("image/png").comment());

    QFileDialog dialog;
    filedialoglook::Prepare(dialog);
    const QAbstractFileIconProvider* provider = dialog.iconProvider();
    ASSERT_NE(provider, nullptr);
    EXPECT_NE(provider->type(QFileInfo(dir.filePath("picture"))), sniffed);
    EXPECT_EQ(provider->type(QFileInfo(dir.filePath("picture.png"))), sniffed);
    EXPECT_FALSE(provider->type(QFileInfo(dir.path())).isEmpty());
}

// A file chosen is read next, holding the thread: when the dialog returns, its file name's
// completions are closed (and the window below drawn again), not left on screen over the window
// until the next pass of the event loop.
TEST(FileDialogLook, AChosenFileLeavesNoCompletionsOpen)
{
    QTemporaryDir dir;
    for (const char* name : {"backdrop.png", "backdrop2.png"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QWidget window;
    window.resize(500, 400);
    window.show();
    QFileDialog dialog(&window, QStringLiteral("Load image file"), dir.path());
    filedialoglook::Prepare(dialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    bool completionsShown = false;
    QTimer::singleShot(0, &dialog, [&] {
        // The name typed so far and its completions open, then the file chosen.
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (name && name->completer()) {
            name->setText(dir.filePath(QStringLiteral("backd")));
            name->completer()->setCompletionPrefix(name->text());
            // The folder's names come in from the file system model's own thread: completions asked
            // for before they are there show nothing, so they are asked for again until they show.
            completionsShown = testkit::RunEventsUntil(
                [&] {
                    if (!name->completer()->popup()->isVisible())
                        name->completer()->complete();
                    return name->completer()->popup()->isVisible();
                },
                "the file name's completions to show");
        }
        // The file chosen: its name typed in full. The dialog does not write a selected file's name
        // into the name field while that field has the keyboard focus, which it may have here.
        const QString chosen = dir.filePath(QStringLiteral("backdrop.png"));
        dialog.selectFile(chosen);
        if (name)
            name->setText(chosen);
        static_cast<QDialog&>(dialog).accept();
    });
    ASSERT_EQ(filedialoglook::Exec(dialog), QDialog::Accepted);
    EXPECT_TRUE(completionsShown);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}
