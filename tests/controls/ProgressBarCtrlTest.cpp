#include "Recorder.h"
#include "controls/ProgressBarCtrl.h"

#include <gtest/gtest.h>

namespace {

struct ProgressFixture : ::testing::Test {
    CRecorder parent;
    CProgressBarCtrl* bar = new CProgressBarCtrl(&parent);
    void SetUp() override
    {
        bar->Create("msctls_progress32", "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 20), &parent, 1003);
    }
    QImage Show(int low, int high, int pos)
    {
        bar->SetRange(low, high);
        bar->SetPos(pos);
        return bar->grab().toImage();
    }
};

} // namespace

TEST_F(ProgressFixture, ShadesComeFromTheBarColour)
{
    EXPECT_EQ(bar->GetShade(CProgressBarCtrl::kLight1), 0xFF3333u);
    EXPECT_EQ(bar->GetShade(CProgressBarCtrl::kLight2), 0xFF6666u);
    EXPECT_EQ(bar->GetShade(CProgressBarCtrl::kLight3), 0xFF9999u);
    EXPECT_EQ(bar->GetShade(CProgressBarCtrl::kDark1), 0xCC0000u);
    EXPECT_EQ(bar->GetShade(CProgressBarCtrl::kDark2), 0x990000u);
}

TEST_F(ProgressFixture, HalfwayBarIsBevelledOnTheDialogColour)
{
    const QImage img = Show(0, 100, 50);
    EXPECT_EQ(img.pixel(50, 10), Rgb(0xFF9999));  // bar face
    EXPECT_EQ(img.pixel(150, 10), Rgb(0x968984)); // background
    EXPECT_EQ(img.pixel(199, 10), Rgb(0x000000)); // outline
    EXPECT_EQ(img.pixel(0, 10), Rgb(0xFF0000));   // left edge in the bar colour
    EXPECT_EQ(img.pixel(50, 19), Rgb(0x990000));  // bottom edge in dark 2
    EXPECT_EQ(img.pixel(100, 10), Rgb(bar->GetShade(CProgressBarCtrl::kMiddleShadow)));
    EXPECT_EQ(img.pixel(101, 10), Rgb(bar->GetShade(CProgressBarCtrl::kButtonShadow)));
}

// The bar's edge is position x width / maximum in integers, measured from 0 whatever the minimum;
// the position is held within the range.
TEST_F(ProgressFixture, BarEdgeIsPositionTimesWidthOverTheMaximum)
{
    auto edge = [](const QImage& img) {
        int x = 0;
        while (x < img.width() && img.pixel(x, 10) != Rgb(0x968984))
            ++x;
        return x; // the first background column: the bar's right edge plus its two shadow columns
    };
    const QImage half = Show(0, 100, 50);
    EXPECT_EQ(edge(half), 100 + 2);
    EXPECT_EQ(edge(Show(0, 29, 29)), 200); // full: the shadows fall outside
    EXPECT_EQ(edge(Show(0, 100, 29)), 58 + 2); // 29 x 200 / 100 exactly, not a pixel short
    EXPECT_EQ(edge(Show(0, 40, 23)), 115 + 2);
    EXPECT_EQ(Show(100, 200, 150), Show(0, 4, 3)); // the minimum is not subtracted
    const QImage full = Show(0, 100, 100);
    EXPECT_EQ(full.pixel(150, 10), Rgb(0xFF9999));
    EXPECT_EQ(Show(0, 100, 250), full);
    const QImage empty = Show(0, 100, 0);
    EXPECT_EQ(Show(0, 100, -40), empty);
    EXPECT_EQ(empty.pixel(5, 10), Rgb(0x968984));
    EXPECT_EQ(empty.pixel(0, 10), Rgb(0x000000));
    // A maximum of 0 counts as 1 and divides by nothing.
    EXPECT_EQ(Show(0, 0, 0), empty);
    EXPECT_EQ(Show(-5, 0, -3), empty);
}

TEST_F(ProgressFixture, VerticalBarGrowsFromTheBottom)
{
    bar->MoveWindow(CRect(0, 0, 20, 100));
    bar->ModifyStyle(0, PBS_VERTICAL);
    QImage img = Show(0, 100, 50);
    EXPECT_EQ(img.pixel(10, 75), Rgb(0xFF9999));
    EXPECT_EQ(img.pixel(10, 25), Rgb(0x968984));
    // Lower than 4 pixels the bar is a plain framed block.
    img = Show(0, 100, 3);
    EXPECT_EQ(img.pixel(10, 98), Rgb(0xFF0000));
    EXPECT_EQ(img.pixel(10, 97), Rgb(0xCC0000));
}

TEST_F(ProgressFixture, AnswersTheProgressMessages)
{
    bar->SendMessage(PBM_SETRANGE, 0, static_cast<LPARAM>(MAKEWPARAM(3, 40)));
    EXPECT_EQ(bar->SendMessage(PBM_GETRANGE, TRUE), 3);
    EXPECT_EQ(bar->SendMessage(PBM_GETRANGE, FALSE), 40);
    EXPECT_EQ(bar->SendMessage(PBM_SETPOS, 12), 0);
    EXPECT_EQ(bar->SendMessage(PBM_DELTAPOS, 0), 12);
    EXPECT_EQ(bar->SendMessage(PBM_SETSTEP, 5), 10);
    EXPECT_EQ(bar->SendMessage(PBM_STEPIT), 12);
    EXPECT_EQ(bar->GetPos(), 17);
}
