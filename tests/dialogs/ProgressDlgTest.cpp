/*
 * Tests the progress dialog that disables its owner window while long work runs. The static
 * Percent is checked alone with a table; the other tests open the dialog on a real owner widget
 * and follow range, position and cancel requests through to the texts and the bar. Open and
 * DestroyWindow, or the destructor, must balance: the owner's enabled state and the global busy
 * flag return to what they were.
 */
#include "controls/CaptionBar.h"
#include "controls/ProgressBarCtrl.h"
#include "dialogs/ProgressDlg.h"
#include "platform/base/BusyFlag.h"

#include <gtest/gtest.h>

#include <QTest>

TEST(ProgressDlg, PercentCountsUpAndWrapsPastTheEnd)
{
    struct Case {
        int pos, low, high, percent;
    };
    // Fractions are cut off: 2 in 0..3 is 66. Values past 100 drop the hundreds: 130 gives 30, and
    // 9 in 1..5 is 200 percent, which gives 0. Positions below the range give 0, and an empty
    // range takes the position itself as the percentage, so 150 in 7..7 gives 50.
    const Case cases[] = {
        {37, 0, 100, 37}, {100, 0, 100, 100}, {101, 0, 100, 1}, {130, 0, 100, 30}, {200, 0, 100, 0},
        {-5, 0, 100, 0},  {5, 0, 0, 5},       {0, 0, 0, 0},      {100, 7, 7, 100},  {150, 7, 7, 50},
        {2, 0, 3, 66},    {3, 1, 5, 50},      {0, 1, 5, 0},      {9, 1, 5, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CProgressDlg::Percent(c.pos, c.low, c.high), c.percent) << c.pos << " in " << c.low << ".." << c.high;
}

TEST(ProgressDlg, OpenDisablesTheOwnerUntilDestroyed)
{
    QWidget owner;
    owner.show();
    CProgressDlg dlg("Rendering for Export...");
    ASSERT_TRUE(dlg.Open(&owner));
    EXPECT_FALSE(owner.isEnabled());
    EXPECT_TRUE(dlg.isEnabled());
    EXPECT_TRUE(CBusyFlag::IsSet());
    EXPECT_EQ(dlg.GetWindowText(), "Rendering for Export...");
    EXPECT_EQ(dlg.PercentText(), " 0 %");

    dlg.SetRange(0, 4);
    dlg.SetObjectText("Object 2");
    // The angle brackets must come back unchanged, as a file name may contain them.
    dlg.SetFileText("/photos/a<b>.jpg");
    dlg.SetSizeText("4000 x 3000");
    EXPECT_EQ(dlg.GetDlgItem(1021)->GetWindowText(), "Object 2");
    EXPECT_EQ(dlg.GetDlgItem(1005)->GetWindowText(), "/photos/a<b>.jpg");
    // SetPos returns the position before the call, here 0 and then 1 below.
    EXPECT_EQ(dlg.SetPos(1), 0);
    EXPECT_EQ(dlg.PercentText(), "25%");
    EXPECT_EQ(dlg.SetPos(3), 1);
    EXPECT_EQ(dlg.PercentText(), "75%");

    // Enter does nothing; Cancel twice before a poll counts once.
    QTest::keyClick(&dlg, Qt::Key_Return);
    EXPECT_FALSE(dlg.CheckCancel());
    EXPECT_TRUE(dlg.IsCreated());
    QTest::keyClick(&dlg, Qt::Key_Escape);
    dlg.OnCommand(IDCANCEL, BN_CLICKED, nullptr);
    // Reading the request also clears it, so the second call returns false although cancel came
    // twice.
    EXPECT_TRUE(dlg.CheckCancel());
    EXPECT_FALSE(dlg.CheckCancel());

    dlg.DestroyWindow();
    EXPECT_TRUE(owner.isEnabled());
    EXPECT_FALSE(CBusyFlag::IsSet());
}

TEST(ProgressDlg, OwnerIsEnabledOnceWhateverEndsTheDialog)
{
    QWidget owner;
    owner.show();
    {
        CProgressDlg dlg("Rendering...");
        ASSERT_TRUE(dlg.Open(&owner));
    } // only the destructor
    EXPECT_TRUE(owner.isEnabled());
    EXPECT_FALSE(CBusyFlag::IsSet());

    // An owner that another modal state had disabled stays disabled.
    owner.setEnabled(false);
    {
        // Open must note that the owner was already disabled. Otherwise closing would enable a
        // window that another modal state still holds.
        CProgressDlg dlg("Rendering...");
        ASSERT_TRUE(dlg.Open(&owner));
        dlg.DestroyWindow();
    }
    EXPECT_FALSE(owner.isEnabled());
}

// The work after the dialog (an export's file write) runs without events: the owner must have
// repainted where the dialog was before DestroyWindow returns, not after that work.
TEST(ProgressDlg, OwnerRepaintsBeforeDestroyWindowReturns)
{
    class CPainted : public QWidget {
    public:
        int paints = 0;

    protected:
        void paintEvent(QPaintEvent*) override { ++paints; }
    } owner;
    owner.resize(300, 200);
    owner.show();
    CProgressDlg dlg("Rendering for Export...");
    ASSERT_TRUE(dlg.Open(&owner));
    dlg.show();
    // Lets the first paints happen now, so that they are not counted as the repaint under test.
    QCoreApplication::processEvents();
    const int before = owner.paints;
    // This only queues a paint. No events are processed after it in the test, so a higher count
    // must come from within DestroyWindow.
    owner.update();
    dlg.DestroyWindow();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_GT(owner.paints, before);
}

TEST(ProgressDlg, ShowsItsOwnCaptionBarAndProgressBar)
{
    QWidget owner;
    owner.show();
    CProgressDlg dlg("Rendering...");
    ASSERT_TRUE(dlg.Open(&owner));
    CCaptionBar* caption = dlg.CaptionBar();
    CProgressBarCtrl* bar = dlg.ProgressBar();
    ASSERT_TRUE(caption && bar);
    EXPECT_EQ(dlg.GetDlgItem(1019), caption);
    EXPECT_EQ(dlg.GetDlgItem(1003), bar);
    EXPECT_EQ(dlg.GetControl(1003), bar);
    EXPECT_EQ(caption->GetWindowText(), "Currently Processing");
    EXPECT_EQ(caption->grab().toImage().pixel(1, 1), qRgb(0x56, 0x98, 0xE9));

    dlg.SetRange(0, 4);
    dlg.SetPos(2);
    EXPECT_EQ(bar->GetPos(), 2);
    // Starting values outside the range show whether GetRange really wrote both.
    int low = -1, high = -1;
    bar->GetRange(low, high);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 4);
    const QImage img = bar->grab().toImage();
    // Position 2 of 0..4 fills half the bar, so a quarter of the way in lies in the filled part
    // and three quarters in the unfilled part.
    EXPECT_EQ(img.pixel(img.width() / 4, img.height() / 2), qRgb(0x99, 0x99, 0xFF));
    EXPECT_EQ(img.pixel(img.width() * 3 / 4, img.height() / 2), qRgb(0x84, 0x89, 0x96));
    dlg.DestroyWindow();
}
