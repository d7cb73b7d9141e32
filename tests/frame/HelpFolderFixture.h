/*
 * Gives each test a temporary program folder, points the help pages at it and replaces the desktop
 * opener with one that only records. The base fixture is set up first and torn down last.
 */
#pragma once

#include "FrameFixture.h"

#include "controls/HelpPages.h"
#include "platform/qt/DesktopOpener.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <string>
#include <vector>

// Creates missing parent folders first. A failed ASSERT_TRUE leaves only this function; the caller
// goes on.
inline void WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A program folder with a few help pages, a plug-in page, a file outside "help" and a link from
// "help" to it.
struct HelpFolderFixture : FrameFixture {
    QTemporaryDir program;
    QString Path(const char* relative) const { return program.filePath(QString::fromLatin1(relative)); }
    void SetUp() override
    {
        FrameFixture::SetUp();
        WriteFile(Path("help/index.htm"), "<p>INDEX</p>");
        WriteFile(Path("help/curve.htm"), "<p>CURVE</p><a href=\"manual\">m</a>");
        WriteFile(Path("help/notes.txt"), "not a page");
        WriteFile(Path("help/tutorial1.htm"), "<p>TUTORIAL ONE</p>");
        WriteFile(Path("help/tutorial2.htm"), "<p>TUTORIAL TWO</p>");
        WriteFile(Path("Plugins/warp/page.htm"), "<p>PLUGIN</p>");
        WriteFile(Path("secret.htm"), "<p>SECRET</p>");
        QFile::link(Path("secret.htm"), Path("help/link.htm"));
        CHelpPages::SetProgramFolder(program.path().toStdString());
        // The recorder captures this fixture, so TearDown must put the previous opener back before
        // the fixture is destroyed. Returning true reports each address as opened.
        m_previous = CDesktopOpener::SetOpener([this](const QUrl& url) {
            opened.push_back(url.toString().toStdString());
            return true;
        });
    }
    void TearDown() override
    {
        CDesktopOpener::SetOpener(m_previous);
        CHelpPages::SetProgramFolder("");
        FrameFixture::TearDown();
    }
    // Addresses handed to the desktop opener, in order of the calls.
    std::vector<std::string> opened;

private:
    CDesktopOpener::Opener m_previous;
};
