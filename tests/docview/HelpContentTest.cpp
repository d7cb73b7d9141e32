// The help folder that installs beside the program: every page the program asks for is there, and
// every link of every page leads somewhere.
#include "controls/HelpPages.h"
#include "docview/ViewTools.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cstdlib>
#include <set>
#include <string>

namespace {

// Gives the parent of the folder that CORVALA_SAMPLES names, with the ".." still in it:
// /data/samples becomes /data/samples/.., which SetUp's canonicalPath then resolves to /data. An
// unset variable gives an empty string.
QString DataFolder()
{
    const char* samples = std::getenv("CORVALA_SAMPLES");
    return samples ? QDir(QString::fromLocal8Bit(samples)).absoluteFilePath(QStringLiteral("..")) : QString();
}

struct HelpContentTest : ::testing::Test {
    void SetUp() override
    {
        // Stops here because QDir reads an empty path as the current directory, so the tests would
        // look for the help there.
        ASSERT_FALSE(DataFolder().isEmpty());
        CHelpPages::SetProgramFolder(QDir(DataFolder()).canonicalPath().toStdString());
    }
    void TearDown() override { CHelpPages::SetProgramFolder(""); }
    // An answer equal to the index page counts as "not found", so this can't confirm index.htm
    // itself; the tests check that page separately.
    static bool Exists(const std::string& page) { return CHelpPages::ResolvePage(page) != CHelpPages::IndexPage(); }
};

} // namespace

TEST_F(HelpContentTest, EveryPageTheProgramAsksForExists)
{
    std::set<std::string> names = {"editingmain", "editingsource", "sourcebrowser", "backdrbrowser", "livemask",
                                   "addcurve", "subtractcurve", "normcurve", "invertcurve", "anaglyph",
                                   "clone", "shadowclone", "addknockout", "tempadjust", "fullsize", "save32",
                                   "tutorial1"};
    // Taking the tools' pages from kTools covers a new tool without a change to the list above;
    // the set drops repeated names.
    for (const ToolInfo& tool : kTools)
        names.insert(tool.helpPage);
    ASSERT_TRUE(QFile::exists(QString::fromStdString(CHelpPages::IndexPage())));
    for (const std::string& name : names)
        EXPECT_TRUE(Exists(name + ".htm")) << name;
}

TEST_F(HelpContentTest, EveryLinkOfEveryPageLeadsSomewhere)
{
    // The keywords each window acts on; any other link must be a page of the folder.
    const std::set<QString> paneWords = {"manual", "browser", "save", "print", "quicktutorial"};
    const std::set<QString> tutorialWords = {"manual", "backdrop", "source1", "source2"};
    // Capture 1 is the attribute and capture 2 its value. Only lower-case attributes with double
    // quotes match.
    const QRegularExpression href(QStringLiteral("(href|src)=\"([^\"]*)\""));
    const QDir help(QString::fromStdString(CHelpPages::HelpFolder()));
    const QStringList pages = help.entryList({"*.htm"}, QDir::Files);
    // Without a floor on the count, a wrong or empty folder would pass, as the loop would have
    // nothing to check.
    ASSERT_GT(pages.size(), 30);
    for (const QString& page : pages) {
        QFile file(help.filePath(page));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        EXPECT_TRUE(text.contains("<h3>")) << page.toStdString() << " has no heading";
        const bool tutorial = page.startsWith("tutorial");
        for (auto it = href.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            const QString link = m.captured(2);
            if (m.captured(1) == "src") {
                EXPECT_TRUE(QFile::exists(help.filePath(link))) << page.toStdString() << ": " << link.toStdString();
                continue;
            }
            if (link.startsWith("http:") || link.startsWith("https:") || link.startsWith("mailto:"))
                continue;
            // A keyword counts only in its own kind of page: "backdrop" passes in a tutorial page,
            // but elsewhere it falls through and must resolve as a page.
            if (tutorial ? (tutorialWords.count(link) || link.startsWith("close:")) : paneWords.count(link) != 0)
                continue;
            EXPECT_TRUE(link == "index.htm" || Exists(link.toStdString()))
                << page.toStdString() << " links to " << link.toStdString();
            // The tutorial window shows its own pages only, the pane the others.
            EXPECT_EQ(link.startsWith("tutorial"), tutorial) << page.toStdString() << ": " << link.toStdString();
        }
    }
}

TEST_F(HelpContentTest, ManualIsMadeFromTheHelpPages)
{
    const char* output = std::getenv("CORVALA_TEST_OUTPUT");
    ASSERT_NE(output, nullptr);
    QFile manual(QDir(QString::fromLocal8Bit(output)).absoluteFilePath(QStringLiteral("../app/corvala.pdf")));
    ASSERT_TRUE(manual.open(QIODevice::ReadOnly)) << manual.fileName().toStdString();
    // Pages are counted in the raw bytes; the character ending each marker keeps "/Type /Pages"
    // nodes out of the count.
    const QByteArray pdf = manual.readAll();
    EXPECT_TRUE(pdf.startsWith("%PDF-"));
    // A title page with the contents, then every help page on a page of its own.
    const int pages = static_cast<int>(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "));
    const int helpPages = static_cast<int>(QDir(QString::fromStdString(CHelpPages::HelpFolder())).entryList({"*.htm"}).size());
    // Strictly greater, to leave room for the title page: 40 help pages need at least 41 here.
    EXPECT_GT(pages, helpPages);
}
