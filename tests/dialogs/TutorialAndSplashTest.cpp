/*
 * Tests the tutorial window and the splash screen, both reached through a static Current that
 * holds the one instance. Time is moved by hand with CTimerClock::Advance, so blinking, delayed
 * closing and the splash's display time are checked to the millisecond without waiting. Closing
 * clears Current at once, while the object itself goes later through the event loop, which is why
 * a QPointer is watched until it turns null. The tutorial's sample links run through a static
 * loader to the frame and from there to a fake document that records them.
 */
#include "tests/frame/HelpFolderFixture.h"

#include "controls/HtmlHostWnd.h"
#include "dialogs/SplashWnd.h"
#include "dialogs/TutorialDlg.h"
#include "platform/qt/Button.h"
#include "platform/qt/Profile.h"

#include "platform/qt/TimerClock.h"
#include "tests/support/WaitFor.h"

#include <QApplication>
#include <QTextBrowser>
#include <QWindow>

namespace {

// Gives each tutorial test a frame with a fake document and connects the sample loader to it. The
// loader and the current tutorial are static state, so both are reset after each test.
struct TutorialTest : HelpFolderFixture {
    CMainFrame frame;
    CFakeDocument document;
    void SetUp() override
    {
        HelpFolderFixture::SetUp();
        frame.SetActiveDocument(&document, nullptr);
        frame.setGeometry(100, 100, 1200, 800);
        frame.winId(); // the window and its frame exist, as in the program
        // The sample links reach the document through the frame, as the application sets them up.
        CTutorialDlg::SetSampleLoader([this](const std::string& keyword) { frame.LoadSample(keyword); });
    }
    void TearDown() override
    {
        // The loader's lambda captures this fixture, so it must not stay installed once the
        // fixture is gone.
        CTutorialDlg::SetSampleLoader({});
        // Some tests leave the tutorial open. Deleting it here keeps the next test from finding it
        // through Current.
        if (CTutorialDlg* t = CTutorialDlg::Current())
            delete t;
        HelpFolderFixture::TearDown();
    }
    // Plain text without markup, enough to tell which help page is loaded.
    static QString Text(CTutorialDlg& t) { return t.HtmlWindow()->Browser()->toPlainText(); }
    static CButton* ShowOnStartBox(CTutorialDlg& t)
    {
        return qobject_cast<CButton*>(t.GetControl(CTutorialDlg::kShowOnStart));
    }
};

} // namespace

TEST_F(TutorialTest, OpensOnceWithItsSettingAndWritesTheBoxAtOnce)
{
    // Stored before the window opens, because the box takes its first state from this setting.
    WriteProfileInt("Settings", "TutorialStart", 0);
    CTutorialDlg::ShowTutorial(&frame);
    CTutorialDlg* tutorial = CTutorialDlg::Current();
    ASSERT_NE(tutorial, nullptr);
    EXPECT_TRUE(tutorial->isVisible());
    EXPECT_TRUE(Text(*tutorial).contains("TUTORIAL ONE"));
    EXPECT_EQ(ShowOnStartBox(*tutorial)->GetCheck(), BST_UNCHECKED);
    // Near the frame's bottom-right corner.
    const QRect f = frame.frameGeometry();
    // The tutorial keeps 225 from the frame's right edge and 40 from its bottom. With a frame at
    // 100, 100 of 1200 by 800 and a tutorial of 400 by 300, that is x = 1300 - 400 - 225 = 675 and
    // y = 900 - 300 - 40 = 560.
    const QRect t = tutorial->frameGeometry();
    EXPECT_EQ(t.x(), f.x() + f.width() - t.width() - 225);
    EXPECT_EQ(t.y(), f.y() + f.height() - t.height() - 40);

    ShowOnStartBox(*tutorial)->SetCheck(BST_CHECKED);
    // SetCheck changes only the box, so the click's command is sent by hand to have the setting
    // written. The defaults passed when reading back are the opposite of the expected values, so a
    // missing entry fails too.
    tutorial->OnCommand(CTutorialDlg::kShowOnStart, BN_CLICKED, nullptr);
    EXPECT_EQ(GetProfileInt("Settings", "TutorialStart", 0), 1);
    ShowOnStartBox(*tutorial)->SetCheck(BST_UNCHECKED);
    tutorial->OnCommand(CTutorialDlg::kShowOnStart, BN_CLICKED, nullptr);
    EXPECT_EQ(GetProfileInt("Settings", "TutorialStart", 1), 0);

    // A second "Show Tutorial" blinks the one window every 200 ms: on, off, on, off, on, off.
    CTutorialDlg::ShowTutorial(&frame);
    EXPECT_EQ(CTutorialDlg::Current(), tutorial);
    EXPECT_TRUE(tutorial->IsTimerRunning(CTutorialDlg::kBlinkTimer));
    // Five ticks, or 1000 ms, leave the timer running; the sixth, at 1200 ms, stops it with the
    // window shown again.
    CTimerClock::Advance(5 * 200);
    EXPECT_EQ(tutorial->GetBlinkCount(), 5);
    EXPECT_TRUE(tutorial->IsTimerRunning(CTutorialDlg::kBlinkTimer));
    CTimerClock::Advance(200);
    EXPECT_FALSE(tutorial->IsTimerRunning(CTutorialDlg::kBlinkTimer));
    EXPECT_EQ(tutorial->GetBlinkCount(), 6);

    // "Close" destroys the window, and the object goes with it.
    QPointer<CTutorialDlg> watch(tutorial);
    tutorial->OnCommand(IDCANCEL, BN_CLICKED, nullptr);
    EXPECT_EQ(CTutorialDlg::Current(), nullptr);
    testkit::RunEventsUntil([&] { return watch.isNull(); });
}

// The tutorial is a window of its own: opening it takes the activation from the main window. (The
// offscreen platform activates every window it shows; a window system that honours it is asked by
// the window's "show without activating" mark, which the tutorial must not carry.)
TEST_F(TutorialTest, OpeningTakesTheActivation)
{
    // The frame must hold the activation first, or the later check could not show that the
    // tutorial took it.
    frame.show();
    QApplication::setActiveWindow(&frame);
    testkit::RunEventsUntil([&] { return frame.isActiveWindow(); });
    CTutorialDlg::ShowTutorial(&frame);
    CTutorialDlg* tutorial = CTutorialDlg::Current();
    ASSERT_NE(tutorial, nullptr);
    ASSERT_NE(tutorial->windowHandle(), nullptr);
    EXPECT_FALSE(tutorial->windowHandle()->property("_q_showWithoutActivating").toBool());
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), tutorial);
    EXPECT_FALSE(frame.isActiveWindow());
}

TEST_F(TutorialTest, FoldsToAStripKeepingItsBottomEdgeAndUnfoldsOnShowTutorial)
{
    CTutorialDlg::ShowTutorial(&frame);
    CTutorialDlg* tutorial = CTutorialDlg::Current();
    ASSERT_NE(tutorial, nullptr);
    // Kept for two checks: folding must leave the width and bottom edge as they were, and
    // unfolding must restore this exact rectangle.
    const QRect open = tutorial->geometry();
    tutorial->OnCommand(CTutorialDlg::kMinimize, BN_CLICKED, nullptr);
    EXPECT_TRUE(tutorial->IsMinimized());
    const QRect folded = tutorial->geometry();
    EXPECT_EQ(folded.height(), CTutorialDlg::kFoldedHeight);
    EXPECT_EQ(folded.width(), open.width());
    // The top edge moves down by as much as the height shrinks, so the strip stays where the
    // window's bottom was.
    EXPECT_EQ(folded.y() + folded.height(), open.y() + open.height());
    EXPECT_EQ(tutorial->GetControl(CTutorialDlg::kMinimize)->GetWindowText(), "Restore");
    EXPECT_FALSE(tutorial->HtmlWindow()->isVisible());
    // Every control of the strip lies inside it.
    for (int id : {CTutorialDlg::kMinimize, IDCANCEL, CTutorialDlg::kShowOnStart})
        EXPECT_LE(tutorial->GetControl(id)->geometry().bottom(), CTutorialDlg::kFoldedHeight) << id;

    CTutorialDlg::ShowTutorial(&frame);
    EXPECT_FALSE(tutorial->IsMinimized());
    EXPECT_EQ(tutorial->geometry(), open);
    EXPECT_EQ(tutorial->GetControl(CTutorialDlg::kMinimize)->GetWindowText(), "Minimize");
    EXPECT_TRUE(tutorial->HtmlWindow()->isVisible());
}

TEST_F(TutorialTest, LinksLoadSamplesShowPagesAndCloseLaterWhileShowTutorialBringsItBack)
{
    CTutorialDlg::ShowTutorial(&frame);
    CTutorialDlg* tutorial = CTutorialDlg::Current();
    ASSERT_NE(tutorial, nullptr);

    // A bare keyword names a sample, a name ending in .htm a page, and "close:" a delayed close.
    // These return 0, while the web address further down returns 1, even with a capital letter in
    // its scheme.
    EXPECT_EQ(tutorial->OnLinkClicked("source1"), 0);
    EXPECT_EQ(tutorial->OnLinkClicked("backdrop"), 0);
    // Both keywords arrive in click order, having passed through the loader and the frame.
    EXPECT_EQ(document.samples, (std::vector<std::string>{"source1", "backdrop"}));
    EXPECT_TRUE(tutorial->isVisible());

    EXPECT_EQ(tutorial->OnLinkClicked("tutorial2.htm"), 0);
    EXPECT_TRUE(Text(*tutorial).contains("TUTORIAL TWO"));
    // A missing page loads nothing: the page shown stays; a name leaving the folder gives the index.
    EXPECT_EQ(tutorial->OnLinkClicked("missing.htm"), 0);
    EXPECT_TRUE(Text(*tutorial).contains("TUTORIAL TWO"));
    EXPECT_EQ(tutorial->OnLinkClicked("../secret.htm"), 0);
    EXPECT_TRUE(Text(*tutorial).contains("INDEX"));
    EXPECT_EQ(tutorial->OnLinkClicked("Https://example.org"), 1);

    EXPECT_EQ(tutorial->OnLinkClicked("close:1"), 0);
    // One millisecond short of the 200 ms delay the window must still be there.
    CTimerClock::Advance(199);
    EXPECT_TRUE(tutorial->isVisible());
    CTimerClock::Advance(1);
    EXPECT_FALSE(tutorial->isVisible());
    // A closing link only hides the window, unlike the "Close" button, which destroys it. The same
    // object can therefore be shown again.
    EXPECT_EQ(CTutorialDlg::Current(), tutorial);
    CTutorialDlg::ShowTutorial(&frame);
    EXPECT_TRUE(tutorial->isVisible());
}

TEST_F(FrameFixture, SplashShowsOnceForOneAndAHalfSecondsWhenEnabled)
{
    QWidget owner;
    CSplashWnd::EnableSplash(FALSE);
    // While the splash is disabled, the call must create nothing.
    CSplashWnd::ShowSplashScreen(&owner);
    EXPECT_EQ(CSplashWnd::Current(), nullptr);

    CSplashWnd::EnableSplash(TRUE);
    CSplashWnd::ShowSplashScreen(&owner);
    CSplashWnd* splash = CSplashWnd::Current();
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(splash->size(), QSize(519, 352));
    EXPECT_TRUE(splash->isVisible());
    // A second call while the splash is up must not create another one.
    CSplashWnd::ShowSplashScreen(&owner);
    EXPECT_EQ(CSplashWnd::Current(), splash);
    int splashes = 0;
    // Counted among the owner's children, because Current alone would not reveal a second splash
    // left beside the first.
    for (QObject* child : owner.children())
        splashes += qobject_cast<CSplashWnd*>(child) != nullptr;
    EXPECT_EQ(splashes, 1);

    // The picture with a black border.
    const QImage shot = splash->grab().toImage();
    EXPECT_EQ(shot.pixelColor(0, 0), QColor(Qt::black));
    // The last pixel of a 519 by 352 window is at 518, 351. The centre, at 259, 176, must show the
    // picture and not the border's black.
    EXPECT_EQ(shot.pixelColor(518, 351), QColor(Qt::black));
    EXPECT_NE(shot.pixelColor(259, 176), QColor(Qt::black));

    QPointer<CSplashWnd> watch(splash);
    CTimerClock::Advance(CSplashWnd::kShowMs - 1);
    EXPECT_EQ(CSplashWnd::Current(), splash);
    CTimerClock::Advance(1);
    EXPECT_EQ(CSplashWnd::Current(), nullptr);
    testkit::RunEventsUntil([&] { return watch.isNull(); });
    // The switch is static and would otherwise stay on for later tests.
    CSplashWnd::EnableSplash(FALSE);
}
