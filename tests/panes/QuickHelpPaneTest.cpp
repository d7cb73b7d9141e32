#include "tests/frame/HelpFolderFixture.h"

#include "controls/HelpPages.h"
#include "controls/HtmlHostWnd.h"
#include "panes/QuickHelpPane.h"
#include "platform/base/CommandIds.h"
#include "platform/qt/DesktopOpener.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTextBrowser>
#include <QUrl>

namespace {

class CRecordingTarget : public CCmdTarget {
public:
    CRecordingTarget() { OnCommandRange(1, 65535, [this](unsigned id) { ids.push_back(id); }); }
    std::vector<unsigned> ids;
};

} // namespace

TEST_F(HelpFolderFixture, PageNamesResolveOnlyInsideTheirFolder)
{
    const std::string index = Path("help/index.htm").toStdString();
    const struct {
        const char* name;
        std::string expected;
    } cases[] = {
        {"curve.htm", Path("help/curve.htm").toStdString()},
        {"nothere.htm", index},
        {"", index},
        {"../../etc/passwd", index},
        {"../secret.htm", index},
        {"/etc/passwd", index},
        {"link.htm", index},      // a link that leaves the folder
        {"notes.txt", index},     // not a page
        {"Plugins\\warp\\page.htm", Path("Plugins/warp/page.htm").toStdString()},
        {"plugins\\warp\\page.htm", index}, // lower-case: a help page name like any other
        {"Plugins\\..\\secret.htm", index},
        {"Plugins\\warp\\missing.htm", index},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CHelpPages::ResolvePage(c.name), c.expected) << c.name;
}

TEST_F(HelpFolderFixture, PaneShowsPagesAndHandlesLinks)
{
    CMainFrame frame;
    CRecordingTarget app;
    frame.SetAppCommands(&app);
    int tutorials = 0;
    frame.SetTutorialOpener([&] { ++tutorials; });
    auto* pane = new CQuickHelpPane;
    int manuals = 0;
    pane->SetManualOpener([&] { ++manuals; });
    pane->ShowPage("curve.htm"); // no window yet: nothing
    frame.SetPaneDialog(CMainFrame::kQuickHelpPane, std::unique_ptr<CPaneDialog>(pane));
    ASSERT_TRUE(frame.LoadFrame());
    ASSERT_TRUE(pane->IsCreated());
    CHtmlHostWnd* html = pane->HtmlWindow();
    ASSERT_NE(html, nullptr);
    EXPECT_EQ(html->GetLoadedFile(), Path("help/index.htm").toStdString());
    EXPECT_TRUE(html->Browser()->toPlainText().contains("INDEX"));

    // The document's help page shows while the pane is open; a closed pane stays closed.
    CChangingDocument doc;
    pane->SetDocument(&doc);
    doc.changes.Publish(CDocumentChange::HelpPage{"curve.htm"});
    EXPECT_TRUE(html->Browser()->toPlainText().contains("CURVE"));
    frame.ClosePane(CMainFrame::kQuickHelpPane);
    doc.changes.Publish(CDocumentChange::HelpPage{"index.htm"});
    EXPECT_TRUE(html->Browser()->toPlainText().contains("CURVE"));
    EXPECT_TRUE(frame.IsPaneClosed(CMainFrame::kQuickHelpPane));
    frame.ShowPane(CMainFrame::kQuickHelpPane);
    pane->ShowPage("nothere.htm");
    EXPECT_TRUE(html->Browser()->toPlainText().contains("INDEX"));

    // Web addresses go to the desktop's opener once, whatever the case of the scheme.
    emit html->Browser()->anchorClicked(QUrl("HTTPS://example.org/x"));
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/x"});
    EXPECT_EQ(pane->OnLinkClicked("mailto:a@b.c"), 1);

    // The link text reaches the pane as the page wrote it.
    emit html->Browser()->anchorClicked(QUrl("Plugins\\warp\\page.htm"));
    EXPECT_TRUE(html->Browser()->toPlainText().contains("PLUGIN"));
    emit html->Browser()->anchorClicked(QUrl("manual"));
    EXPECT_EQ(manuals, 1);
    EXPECT_EQ(pane->OnLinkClicked("Manual"), 0); // not the keyword: a page, so the index
    EXPECT_EQ(manuals, 1);
    EXPECT_TRUE(html->Browser()->toPlainText().contains("INDEX"));

    // Commands: none from "command:" links, which are no pages either (the page shown stays);
    // Add Source and Save As run before the click returns, the tutorial opens after it.
    pane->ShowPage("curve.htm");
    EXPECT_EQ(pane->OnLinkClicked("command:32776"), 0);
    EXPECT_EQ(pane->OnLinkClicked("COMMAND:57604"), 0);
    EXPECT_TRUE(html->Browser()->toPlainText().contains("CURVE"));
    EXPECT_EQ(pane->OnLinkClicked("browser"), 0);
    EXPECT_EQ(pane->OnLinkClicked("save"), 0);
    EXPECT_EQ(pane->OnLinkClicked("print"), 0);
    EXPECT_EQ(app.ids, (std::vector<unsigned>{ID_ADD_SOURCE, ID_FILE_SAVE_AS}));
    EXPECT_EQ(pane->OnLinkClicked("quicktutorial"), 0);
    EXPECT_EQ(tutorials, 0);
    QApplication::processEvents();
    EXPECT_EQ(app.ids, (std::vector<unsigned>{ID_ADD_SOURCE, ID_FILE_SAVE_AS}));
    EXPECT_EQ(tutorials, 1);
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(HelpFolderFixture, OpenUrlHandsAddressesAndFilesToTheDesktop)
{
    EXPECT_EQ(CQuickHelpPane::OpenUrl("https://example.org/home"), CQuickHelpPane::kOpened);
    EXPECT_EQ(CQuickHelpPane::OpenUrl(Path("secret.htm").toStdString()), CQuickHelpPane::kOpened);
    EXPECT_EQ(CQuickHelpPane::OpenUrl(""), 0u);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], "https://example.org/home");
    EXPECT_EQ(opened[1], QUrl::fromLocalFile(Path("secret.htm")).toString().toStdString());
    CDesktopOpener::SetOpener([](const QUrl&) { return false; });
    EXPECT_EQ(CQuickHelpPane::OpenUrl("https://example.org"), 0u);
}
