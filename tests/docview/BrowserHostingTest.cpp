#include "DocviewFixture.h"
#include "platform/base/CommandIds.h"

#include "browser/ImageBrowserDlg.h"
#include "controls/SkinScrollBar.h"
#include "docview/CorvalaApp.h"
#include "docview/CorvalaView.h"
#include "frame/MainFrame.h"
#include "platform/qt/Profile.h"
#include "tests/support/WaitFor.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QImage>
#include <QPointer>
#include <QTest>

#include <cctype>

namespace {

// The real document and view joined as the application joins them.
struct BrowserHostingTest : DocviewFixture {
    CCorvalaDoc doc;
    CCorvalaView view;

    void SetUp() override
    {
        DocviewFixture::SetUp();
        view.SetDocument(&doc);
        doc.OnNewDocument();
        view.resize(800, 600);
        view.show();
    }
    void TearDown() override
    {
        view.CloseImageBrowser();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DocviewFixture::TearDown();
    }
    int Check(unsigned id)
    {
        CCmdUI ui(id);
        view.OnUpdateCmdMsg(ui);
        return ui.GetCheck();
    }
    bool BarsHidden() const
    {
        return view.GetScrollBarCtrl(SB_HORZ)->isHidden() && view.GetScrollBarCtrl(SB_VERT)->isHidden();
    }
    std::string WritePicture(const std::string& name)
    {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const std::string path = Path(name);
        EXPECT_TRUE(image.save(QString::fromStdString(path)));
        return path;
    }
    int Count() const { return doc.m_workspace.GetObjectList().GetCount(); }
};

} // namespace

TEST_F(BrowserHostingTest, EitherCommandClosesTheOpenBrowserWithoutReopeningIt)
{
    view.OnCmdMsg(ID_ADD_SOURCE);
    QPointer<CImageBrowserDlg> browser = view.Browser().GetImageBrowser();
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->geometry(), view.rect());
    EXPECT_TRUE(BarsHidden());
    EXPECT_EQ(doc.m_nBrowseTarget, BrowseTarget::Source);
    EXPECT_EQ(Check(ID_ADD_SOURCE), 1);
    EXPECT_EQ(Check(ID_ADD_BACKDROP), 0);
    EXPECT_EQ(doc.m_strHelpPage, "sourcebrowser.htm");

    // The browser has the whole client area.
    view.resize(900, 500);
    EXPECT_EQ(browser->geometry(), view.rect());

    view.OnCmdMsg(ID_ADD_BACKDROP);
    EXPECT_FALSE(view.Browser().IsBrowserShown());
    EXPECT_EQ(doc.m_nBrowseTarget, BrowseTarget::None);
    EXPECT_FALSE(BarsHidden());
    EXPECT_EQ(Check(ID_ADD_SOURCE), 0);
    EXPECT_EQ(Check(ID_ADD_BACKDROP), 0);
    EXPECT_EQ(doc.m_strHelpPage, "index.htm");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(browser);
}

TEST_F(BrowserHostingTest, AddBackdropLeavesTheAnaglyphModeAndTakesTheChosenFile)
{
    std::vector<std::uint8_t> rgb(64 * 48 * 3, 100);
    doc.m_composition.SetBackdrop(rgb.data(), 64, 48);
    doc.m_composition.BeginStereoMode();
    ASSERT_TRUE(doc.m_composition.IsStereoMode());

    view.OnCmdMsg(ID_ADD_BACKDROP);
    EXPECT_FALSE(doc.m_composition.IsStereoMode());
    ASSERT_TRUE(view.Browser().IsBrowserShown());
    EXPECT_EQ(doc.m_nBrowseTarget, BrowseTarget::Backdrop);
    EXPECT_EQ(Check(ID_ADD_BACKDROP), 1);
    EXPECT_EQ(doc.m_strHelpPage, "backdrbrowser.htm");

    // "Load Manually" hands over a path: it becomes the backdrop, not a source.
    const std::string path = WritePicture("back.png");
    view.UseBrowserSelection(path);
    EXPECT_FALSE(view.Browser().IsBrowserShown());
    EXPECT_EQ(doc.m_strBackdropPath, path);
    EXPECT_EQ(doc.m_composition.m_main.GetWidth(), 1000);
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(doc.m_nBrowseTarget, BrowseTarget::None);
}

// Add Backdrop ends interactive auto-masking (a run without a result asks nothing); Add Source
// leaves it open.
TEST_F(BrowserHostingTest, AddBackdropEndsAutoMaskingAndAddSourceKeepsIt)
{
    std::vector<std::uint8_t> rgb(48 * 36 * 3, 90);
    doc.m_workspace.AddObjectFromRgb(rgb.data(), 48, 36, "a.png", 1.0, 0);
    doc.SetEditMode(CCorvalaDoc::EditSource);
    view.SelectTool(InteractiveAutoMask);
    ASSERT_TRUE(doc.m_workspace.IsOverlayMode());

    view.OnCmdMsg(ID_ADD_SOURCE);
    ASSERT_TRUE(view.Browser().IsBrowserShown());
    EXPECT_TRUE(doc.m_workspace.IsOverlayMode());
    view.OnCmdMsg(ID_ADD_SOURCE);

    view.OnCmdMsg(ID_ADD_BACKDROP);
    ASSERT_TRUE(view.Browser().IsBrowserShown());
    EXPECT_FALSE(doc.m_workspace.IsOverlayMode());
    EXPECT_EQ(view.GetTool(), PaintMask);
    EXPECT_TRUE(messages.empty());
}

TEST_F(BrowserHostingTest, DoubleClickAddsOnlyThePressedPicture)
{
    WritePicture("a.png");
    const std::string wanted = WritePicture("b.png");
    WritePicture("c.png");
    WriteProfileString("browser", "init", dir.path().toStdString() + "/");
    WriteProfileInt("browser", "offset", 0);

    view.OnCmdMsg(ID_ADD_SOURCE);
    ASSERT_TRUE(view.Browser().IsBrowserShown());
    CImageBrowser& browser = view.Browser().GetImageBrowser()->Browser();
    int index = -1;
    for (int i = 0; i < browser.GetEntryCount(); ++i)
        if (browser.GetEntryPath(i) == wanted)
            index = i;
    ASSERT_GE(index, 0);
    const CRect cell = browser.CellRect(index);
    const QPoint inCell((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
    QTest::mouseClick(&browser, Qt::LeftButton, {}, inCell);
    QTest::mouseDClick(&browser, Qt::LeftButton, {}, inCell);
    QCoreApplication::processEvents();

    EXPECT_FALSE(view.Browser().IsBrowserShown());
    ASSERT_EQ(Count(), 1);
    EXPECT_EQ(doc.m_workspace.GetCurrentObject()->m_strFile, wanted);
    EXPECT_EQ(doc.m_nEditMode, CCorvalaDoc::EditSource);
    EXPECT_FALSE(BarsHidden());
}

TEST_F(BrowserHostingTest, NothingTakenOrAnUnreadableFileStillClosesTheBrowser)
{
    for (const std::string& path : {std::string(), Path("missing.jpg")}) {
        view.OnCmdMsg(ID_ADD_SOURCE);
        ASSERT_TRUE(view.Browser().IsBrowserShown());
        view.UseBrowserSelection(path);
        EXPECT_FALSE(view.Browser().IsBrowserShown()) << path;
        EXPECT_EQ(doc.m_nBrowseTarget, BrowseTarget::None);
    }
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(doc.m_nEditMode, CCorvalaDoc::EditComposition);
}
// A source of another size changes the scroll ranges while the view paints: the bars must not
// paint themselves inside the view's paint.
TEST_F(BrowserHostingTest, TheViewPaintsAPictureTakenFromTheBrowser)
{
    view.OnCmdMsg(ID_ADD_SOURCE);
    view.UseBrowserSelection(WritePicture("b.png"));
    ASSERT_EQ(Count(), 1);
    view.repaint();
    QCoreApplication::processEvents();
    // With a picture shown the bars are enabled, whether or not there is something to scroll.
    EXPECT_TRUE(view.GetScrollBarCtrl(SB_HORZ)->isEnabled());
    EXPECT_TRUE(view.GetScrollBarCtrl(SB_VERT)->isEnabled());
}

// Typing a search over the grid of the browser in the running program: the keys of the tools and
// of the zoom, which are the main window's shortcuts, belong to the search text. None of them
// runs its command: the browser stays, the tool and the zoom stay as they were.
using BrowserSearchKeysTest = DocviewFixture;

TEST_F(BrowserSearchKeysTest, ShortcutKeysTypedOverTheGridGoToTheSearchText)
{
    {
        CCorvalaApp app;
        ASSERT_TRUE(app.InitInstance({}, true));
        CCorvalaDoc& doc = *app.GetDocument();
        CMainFrame& frame = *app.GetMainFrame();
        CCorvalaView& view = *app.GetView();
        QApplication::setActiveWindow(&frame);
        testkit::RunEventsUntil([&] { return frame.isActiveWindow(); });
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        const QString folder = dir.path() + "/";
        ASSERT_TRUE(picture.save(folder + "back.png"));
        ASSERT_TRUE(picture.save(folder + "vbercl.png"));
        ASSERT_TRUE(doc.SetBackdrop((folder + "back.png").toStdString())); // the tools and the zoom are live
        WriteProfileString("browser", "init", folder.toStdString());
        WriteProfileInt("browser", "offset", 0);

        ASSERT_TRUE(frame.Router().Execute(ID_ADD_SOURCE));
        QPointer<CImageBrowserDlg> dialog = view.Browser().GetImageBrowser();
        ASSERT_TRUE(dialog);
        CImageBrowser& browser = dialog->Browser();
        ASSERT_EQ(browser.GetEntryCount(), 3);
        const CRect cell = browser.CellRect(1);
        const QPoint inCell((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
        QTest::mouseClick(&browser, Qt::LeftButton, {}, inCell);
        browser.setFocus();
        QCursor::setPos(browser.mapToGlobal(inCell));
        testkit::RunEventsUntil([&] { return QCursor::pos() == browser.mapToGlobal(inCell); });
        const ToolMode tool = view.GetTool();
        const double zoom = view.GetZoom();
        auto stays = [&] { return dialog && view.Browser().IsBrowserShown() && view.GetTool() == tool && view.GetZoom() == zoom; };

        // The letters and digits of the shortcuts, eleven at most to a search.
        std::string typed;
        for (const char c : std::string("VBERCLPIWKHS10")) {
            if (typed.size() == 11) {
                QTest::keyClick(&browser, Qt::Key_Escape);
                typed.clear();
            }
            QTest::keyClick(&browser, static_cast<Qt::Key>(c));
            typed += static_cast<char>(std::tolower(c));
            ASSERT_TRUE(stays()) << c;
            EXPECT_EQ(browser.GetSearchText(), typed) << c;
        }
        // The zoom keys are no search characters: taken, they change nothing.
        const std::pair<Qt::Key, Qt::KeyboardModifiers> others[] = {
            {Qt::Key_Equal, Qt::NoModifier}, {Qt::Key_Minus, Qt::NoModifier}, {Qt::Key_Plus, Qt::KeypadModifier}};
        for (const auto& [key, modifiers] : others) {
            QTest::keyClick(&browser, key, modifiers);
            ASSERT_TRUE(stays()) << key;
            EXPECT_EQ(browser.GetSearchText(), typed) << key;
        }
        // With the pointer off the browser the keys are the program's again.
        QCursor::setPos(view.mapToGlobal(QPoint(-40, -40)));
        testkit::RunEventsUntil([&] { return QCursor::pos() == view.mapToGlobal(QPoint(-40, -40)); });
        QTest::keyClick(&browser, Qt::Key_R);
        EXPECT_EQ(view.GetTool(), Rotate);
        view.CloseImageBrowser();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
