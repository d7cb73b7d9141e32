/*
 * Drives the scroll bar control with synthetic mouse input and compares the codes its parent
 * records, the computed layout and some painted pixels with values worked out from one shared
 * setting. CRecorder is the parent and collects a note for each message. Codes() takes those notes
 * out, so successive checks within a test see just what happened since the previous one. Repeat
 * ticks are made by calling OnTimer directly, so no test has to wait for a real timer.
 */
#include "Recorder.h"
#include "controls/SkinScrollBar.h"
#include "platform/base/MulDiv.h"

#include <gtest/gtest.h>

#include <QTest>

namespace {

// Makes the timer handler callable from the tests, whatever its access in the base class.
class TestScrollBar : public CSkinScrollBar {
public:
    using CSkinScrollBar::CSkinScrollBar;
    using CSkinScrollBar::OnTimer;
};

// A vertical bar 200 high and a horizontal one 200 wide, each over 0..99 with a page of 10 at 30.
struct ScrollFixture : ::testing::Test {
    // Has to stay above the two bars: members are initialised in declaration order, and both bars
    // are handed its address on construction.
    CRecorder parent;
    TestScrollBar* bar = new TestScrollBar(&parent);
    TestScrollBar* across = new TestScrollBar(&parent);
    void SetUp() override
    {
        // Both bars are 17 thick and 200 long. The layout makes the arrows as long as the bar is
        // thick, so they cover 0-17 and 183-200 on either one, and the same pixel offsets serve
        // both directions.
        bar->Create("ScrollBar", "", WS_CHILD | WS_VISIBLE | SBS_VERT, CRect(0, 0, 17, 200), &parent, 77);
        across->Create("ScrollBar", "", WS_CHILD | WS_VISIBLE | SBS_HORZ, CRect(0, 250, 200, 267), &parent, 78);
        SCROLLINFO si;
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        si.nMin = 0;
        si.nMax = 99;
        si.nPage = 10;
        si.nPos = 30;
        // Setting the information must not notify the parent: the tests that follow expect exact
        // lists of codes without emptying the recorder first.
        bar->SetScrollInfo(si, true);
        across->SetScrollInfo(si, true);
    }
    // Takes the recorded notes and returns their codes in order, checking on the way that each
    // came from the expected bar with the message of its direction. A null argument means the
    // vertical bar. Both bars share one recorder, so a stray note from the other bar fails here
    // instead of being lost.
    std::vector<int> Codes(TestScrollBar* from = nullptr)
    {
        from = from ? from : bar;
        std::vector<int> out;
        for (const Note& n : parent.Take()) {
            EXPECT_EQ(n.message, from == bar ? WM_VSCROLL : WM_HSCROLL);
            EXPECT_EQ(n.sender, from);
            out.push_back(n.code);
        }
        return out;
    }
};

} // namespace

TEST_F(ScrollFixture, LayoutFollowsTheScrollInformation)
{
    // The same bar standing and lying: a point (along, across) is (across, along) when it stands.
    for (const bool vertical : {true, false}) {
        SCOPED_TRACE(vertical ? "vertical" : "horizontal");
        auto at = [vertical](int along, int acrossBar) { return vertical ? CPoint(acrossBar, along) : CPoint(along, acrossBar); };
        ScrollBarLayout l;
        l.vertical = vertical;
        SCROLLINFO si;
        si.nMin = 0;
        si.nMax = 99;
        si.nPage = 10;
        si.nPos = 30;
        CSkinScrollBar::ComputeLayout(vertical ? CRect(0, 0, 17, 200) : CRect(0, 0, 200, 17), l, si);
        // The arrows leave 183 - 17 = 166 pixels. A page of 10 out of 100 values is 16.6 of them,
        // which rounds to 17 and leaves 149 free. The highest position is 99 - 10 + 1 = 90, so
        // position 30 starts the thumb at 17 + 30 * 149 / 90 = 66.7, rounded to 67.
        EXPECT_EQ(l.firstArrowEnd, 17);
        EXPECT_EQ(l.secondArrowStart, 183);
        EXPECT_EQ(l.thumbLength, 17);
        EXPECT_EQ(l.freeTrack, 149);
        EXPECT_EQ(l.thumbStart, 67);
        EXPECT_EQ(CSkinScrollBar::HitTest(l, at(5, 8)), CSkinScrollBar::kFirstArrow);
        EXPECT_EQ(CSkinScrollBar::HitTest(l, at(70, 8)), CSkinScrollBar::kThumb);
        EXPECT_EQ(CSkinScrollBar::HitTest(l, at(120, 8)), CSkinScrollBar::kPageAfter);
        EXPECT_EQ(CSkinScrollBar::HitTest(l, at(195, 8)), CSkinScrollBar::kSecondArrow);
        // The far end of the free track gives the last reachable position, 90, and not nMax: the
        // final page already shows 90 to 99.
        EXPECT_EQ(CSkinScrollBar::ValueOfPixel(l, 17 + 149), 90);
    }
}

TEST_F(ScrollFixture, ArrowsAndPagesSendTheirCodesThenEndScroll)
{
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(8, 5));
    EXPECT_EQ(Codes(), (std::vector<int>{SB_LINEUP, SB_ENDSCROLL}));
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(8, 195));
    EXPECT_EQ(Codes(), (std::vector<int>{SB_LINEDOWN, SB_ENDSCROLL}));
    // Pixel 30 lies between the end of the first arrow at 17 and the thumb at 67.
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(8, 30));
    EXPECT_EQ(Codes(), (std::vector<int>{SB_PAGEUP, SB_ENDSCROLL}));

    // Held on the page area below the thumb: repeats while the pointer is inside it.
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, QPoint(8, 150));
    EXPECT_TRUE(bar->IsTimerRunning(CSkinScrollBar::kRepeatTimer));
    bar->OnTimer(CSkinScrollBar::kRepeatTimer);
    bar->OnTimer(CSkinScrollBar::kRepeatTimer);
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, QPoint(8, 150));
    // The press sends the first page code at once, each of the two ticks one more, and the release
    // a single end.
    EXPECT_EQ(Codes(), (std::vector<int>{SB_PAGEDOWN, SB_PAGEDOWN, SB_PAGEDOWN, SB_ENDSCROLL}));
    EXPECT_FALSE(bar->IsTimerRunning(CSkinScrollBar::kRepeatTimer));

    // The horizontal bar the same way along its length; held left of the thumb, it repeats too.
    QTest::mouseClick(across, Qt::LeftButton, Qt::NoModifier, QPoint(5, 8));
    EXPECT_EQ(Codes(across), (std::vector<int>{SB_LINEUP, SB_ENDSCROLL}));
    QTest::mouseClick(across, Qt::LeftButton, Qt::NoModifier, QPoint(195, 8));
    EXPECT_EQ(Codes(across), (std::vector<int>{SB_LINEDOWN, SB_ENDSCROLL}));
    QTest::mousePress(across, Qt::LeftButton, Qt::NoModifier, QPoint(30, 8));
    across->OnTimer(CSkinScrollBar::kRepeatTimer);
    QTest::mouseRelease(across, Qt::LeftButton, Qt::NoModifier, QPoint(30, 8));
    EXPECT_EQ(Codes(across), (std::vector<int>{SB_PAGEUP, SB_PAGEUP, SB_ENDSCROLL}));
    QTest::mousePress(across, Qt::LeftButton, Qt::NoModifier, QPoint(150, 8));
    across->OnTimer(CSkinScrollBar::kRepeatTimer);
    QTest::mouseRelease(across, Qt::LeftButton, Qt::NoModifier, QPoint(150, 8));
    EXPECT_EQ(Codes(across), (std::vector<int>{SB_PAGEDOWN, SB_PAGEDOWN, SB_ENDSCROLL}));

    // Once the owner's paging has brought the thumb under the pointer, the repeat stops, on
    // either bar.
    for (TestScrollBar* b : {bar, across}) {
        const QPoint p = b == bar ? QPoint(8, 30) : QPoint(30, 8);
        // The press needs the thumb at 67 again, so that pixel 30 counts as page area.
        b->SetScrollPos(30);
        QTest::mousePress(b, Qt::LeftButton, Qt::NoModifier, p);
        b->SetScrollPos(0); // the thumb now spans 17-34
        // Pixel 30 is now on the thumb, so this tick adds no code and only the one from the press
        // is expected.
        b->OnTimer(CSkinScrollBar::kRepeatTimer);
        QTest::mouseRelease(b, Qt::LeftButton, Qt::NoModifier, p);
        EXPECT_EQ(Codes(b), (std::vector<int>{SB_PAGEUP, SB_ENDSCROLL})) << (b == bar ? "vertical" : "horizontal");
    }
}

TEST_F(ScrollFixture, ThumbDragTracksAndSnapsBackWhenFarAway)
{
    // Takes hold 3 pixels into the thumb, which starts at 67; the drag keeps that offset, so
    // pointer 100 means thumb start 97.
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, QPoint(8, 70));
    QTest::mouseMove(bar, QPoint(8, 100)); // thumb start 97: value trunc-rounded 30 + 33 * 90 / 149
    SCROLLINFO si;
    si.fMask = SIF_TRACKPOS;
    bar->GetScrollInfo(si);
    const int dragged = si.nTrackPos;
    // 80 * 90 / 149 = 48.3, so the tracked value is 48.
    EXPECT_EQ(dragged, MulDiv(97 - 17, 90, 149));
    // 153 pixels sideways is beyond 8 * 17 = 136, which brings the value back to the 30 it had at
    // the press.
    QTest::mouseMove(bar, QPoint(8 + 17 * 9, 100)); // more than 8 thicknesses sideways
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, QPoint(8 + 17 * 9, 100));
    const std::vector<Note> notes = parent.Take();
    std::vector<std::pair<int, int>> got;
    for (const Note& n : notes)
        got.emplace_back(n.code, n.value);
    // The press itself already reports the unchanged position. On release the final position comes
    // before the end code, whose value is 0.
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
    // Ten values and a page of ten leave 9 - 10 + 1 = 0 as the highest position, so there is
    // nothing to scroll.
    si.nMax = 9;
    si.nPage = 10;
    bar->SetScrollInfo(si, true);
    img = bar->grab().toImage();
    // Not scrollable: no thumb, plain background gradient where it was.
    EXPECT_NE(img.pixel(2, 75), Rgb(0xE99856));
}
