#include "Recorder.h"
#include "controls/SkinScrollBar.h"
#include "platform/base/MulDiv.h"

#include <gtest/gtest.h>

#include <QTest>

namespace {

class TestScrollBar : public CSkinScrollBar {
public:
    using CSkinScrollBar::CSkinScrollBar;
    using CSkinScrollBar::OnTimer;
};

struct ScrollFixture : ::testing::Test {
    CRecorder parent;
    TestScrollBar* bar = new TestScrollBar(&parent);
    void SetUp() override
    {
        bar->Create("ScrollBar", "", WS_CHILD | WS_VISIBLE | SBS_VERT, CRect(0, 0, 17, 200), &parent, 77);
        SCROLLINFO si;
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        si.nMin = 0;
        si.nMax = 99;
        si.nPage = 10;
        si.nPos = 30;
        bar->SetScrollInfo(si, true);
    }
    std::vector<int> Codes()
    {
        std::vector<int> out;
        for (const Note& n : parent.Take()) {
            EXPECT_EQ(n.message, WM_VSCROLL);
            EXPECT_EQ(n.sender, bar);
            out.push_back(n.code);
        }
        return out;
    }
};

} // namespace

TEST_F(ScrollFixture, LayoutFollowsTheScrollInformation)
{
    ScrollBarLayout l;
    l.vertical = true;
    SCROLLINFO si;
    si.nMin = 0;
    si.nMax = 99;
    si.nPage = 10;
    si.nPos = 30;
    CSkinScrollBar::ComputeLayout(CRect(0, 0, 17, 200), l, si);
    EXPECT_EQ(l.firstArrowEnd, 17);
    EXPECT_EQ(l.secondArrowStart, 183);
    EXPECT_EQ(l.thumbLength, 17);
    EXPECT_EQ(l.freeTrack, 149);
    EXPECT_EQ(l.thumbStart, 67);
    EXPECT_EQ(CSkinScrollBar::HitTest(l, CPoint(8, 5)), CSkinScrollBar::kFirstArrow);
    EXPECT_EQ(CSkinScrollBar::HitTest(l, CPoint(8, 70)), CSkinScrollBar::kThumb);
    EXPECT_EQ(CSkinScrollBar::HitTest(l, CPoint(8, 120)), CSkinScrollBar::kPageAfter);
    EXPECT_EQ(CSkinScrollBar::ValueOfPixel(l, 17 + 149), 90);
}

TEST_F(ScrollFixture, ArrowsAndPagesSendTheirCodesThenEndScroll)
{
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(8, 5));
    EXPECT_EQ(Codes(), (std::vector<int>{SB_LINEUP, SB_ENDSCROLL}));
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(8, 195));
    EXPECT_EQ(Codes(), (std::vector<int>{SB_LINEDOWN, SB_ENDSCROLL}));
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(8, 30));
    EXPECT_EQ(Codes(), (std::vector<int>{SB_PAGEUP, SB_ENDSCROLL}));

    // Held on the page area below the thumb: repeats while the pointer is inside it.
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, QPoint(8, 150));
    EXPECT_TRUE(bar->IsTimerRunning(CSkinScrollBar::kRepeatTimer));
    bar->OnTimer(CSkinScrollBar::kRepeatTimer);
    bar->OnTimer(CSkinScrollBar::kRepeatTimer);
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, QPoint(8, 150));
    EXPECT_EQ(Codes(), (std::vector<int>{SB_PAGEDOWN, SB_PAGEDOWN, SB_PAGEDOWN, SB_ENDSCROLL}));
    EXPECT_FALSE(bar->IsTimerRunning(CSkinScrollBar::kRepeatTimer));
}

TEST_F(ScrollFixture, ThumbDragTracksAndSnapsBackWhenFarAway)
{
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, QPoint(8, 70));
    QTest::mouseMove(bar, QPoint(8, 100)); // thumb start 97: value trunc-rounded 30 + 33 * 90 / 149
    SCROLLINFO si;
    si.fMask = SIF_TRACKPOS;
    bar->GetScrollInfo(si);
    const int dragged = si.nTrackPos;
    EXPECT_EQ(dragged, MulDiv(97 - 17, 90, 149));
    QTest::mouseMove(bar, QPoint(8 + 17 * 9, 100)); // more than 8 thicknesses sideways
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, QPoint(8 + 17 * 9, 100));
    const std::vector<Note> notes = parent.Take();
    std::vector<std::pair<int, int>> got;
    for (const Note& n : notes)
        got.emplace_back(n.code, n.value);
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{SB_THUMBTRACK, 30},
                                                      {SB_THUMBTRACK, dragged},
                                                      {SB_THUMBTRACK, 30},
                                                      {SB_THUMBPOSITION, 30},
                                                      {SB_ENDSCROLL, 0}}));
}

TEST_F(ScrollFixture, PaintsFrameThumbAndUnscrollableArrows)
{
    QImage img = bar->grab().toImage();
    EXPECT_EQ(img.pixel(0, 100), Rgb(0x524539)); // frame
    EXPECT_EQ(img.pixel(2, 75), Rgb(0xE99856));  // thumb face (grip dots lie at x 6 and 10)
    EXPECT_EQ(img.pixel(1, 68), Rgb(0x8C7D73));  // corner pixel inside the thumb's frame

    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE;
    si.nMin = 0;
    si.nMax = 9;
    si.nPage = 10;
    bar->SetScrollInfo(si, true);
    img = bar->grab().toImage();
    // Not scrollable: no thumb, plain background gradient where it was.
    EXPECT_NE(img.pixel(2, 75), Rgb(0xE99856));
}
