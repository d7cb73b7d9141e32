#include "Recorder.h"
#include "controls/MultiRoller.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

namespace {

// A roller 190 pixels wide: its rectangle is (5, 14)-(195, 29).
struct RollerFixture : ::testing::Test {
    CRecorder parent;
    CMultiRoller* roller = new CMultiRoller(&parent);
    void SetUp() override
    {
        roller->SetRoller(0, "Brush Size", 50, 1, 150);
        roller->Create(CRect(10, 10, 210, 60), &parent);
        // No events are processed here: the first test presses before any paint.
    }
    void Drag(int fromX, const std::vector<int>& toX)
    {
        QTest::mousePress(roller, Qt::LeftButton, Qt::NoModifier, QPoint(fromX, 20));
        for (int x : toX)
            QTest::mouseMove(roller, QPoint(x, 20));
        QTest::mouseRelease(roller, Qt::LeftButton, Qt::NoModifier, QPoint(toX.empty() ? fromX : toX.back(), 20));
    }
};

} // namespace

TEST_F(RollerFixture, DragMapsTheRollerWidthToTheRangeBeforeAnyPaint)
{
    // Laid out when created, so the first press works without a paint.
    EXPECT_EQ(roller->GetRollerRect(0), CRect(5, 14, 195, 29));
    // 150 values over 191 pixels: 95 pixels is +74; 191 pixels is +150, limited to 150.
    Drag(10, {12, 105, 201});
    EXPECT_EQ(roller->GetRollerValue(0), 150);
    const std::vector<Note> notes = parent.Take();
    ASSERT_EQ(notes.size(), 4u);
    EXPECT_EQ(notes[0], (Note{WM_HSCROLL, SB_THUMBTRACK, 51, roller}));
    EXPECT_EQ(notes[1], (Note{WM_HSCROLL, SB_THUMBTRACK, 124, roller}));
    EXPECT_EQ(notes[2], (Note{WM_HSCROLL, SB_THUMBTRACK, 150, roller}));
    EXPECT_EQ(notes[3], (Note{WM_HSCROLL, SB_ENDSCROLL, 150, roller}));
    EXPECT_EQ(roller->GetActiveRoller(), -1);

    // Dragging back to the press point gives the value at press back; leftwards stops at 1.
    Drag(100, {60, 100});
    EXPECT_EQ(roller->GetRollerValue(0), 150);
    Drag(100, {-200});
    EXPECT_EQ(roller->GetRollerValue(0), 1);
}

TEST_F(RollerFixture, PressOutsideStartsNothingAndStillEnds)
{
    Drag(100, {}); // no movement: only the end
    Drag(100, {});
    parent.Take();
    QTest::mousePress(roller, Qt::LeftButton, Qt::NoModifier, QPoint(100, 40));
    QTest::mouseMove(roller, QPoint(180, 40));
    QTest::mouseRelease(roller, Qt::LeftButton, Qt::NoModifier, QPoint(180, 40));
    const std::vector<Note> notes = parent.Take();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], (Note{WM_HSCROLL, SB_ENDSCROLL, 0, roller}));
    EXPECT_EQ(roller->GetRollerValue(0), 50);
}

TEST_F(RollerFixture, SlotsOutsideTheTenAreIgnored)
{
    for (int index : {-1, 10}) {
        roller->SetRoller(index, "x", 7, 0, 9);
        EXPECT_EQ(roller->GetRollerValue(index), 0);
    }
    CMultiRoller fresh;
    EXPECT_EQ(fresh.GetRollerValue(9), 50);
}

TEST_F(RollerFixture, EqualMinimumAndMaximumKeepTheValueAndTheMarkAtTheLeft)
{
    roller->SetRoller(0, "Fixed", 7, 7, 7);
    Drag(10, {300});
    EXPECT_EQ(roller->GetRollerValue(0), 7);
    const std::vector<Note> notes = parent.Take();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], (Note{WM_HSCROLL, SB_ENDSCROLL, 7, roller}));
    const QImage shot = roller->grab().toImage();
    EXPECT_EQ(shot.pixel(6, 20), Rgb(0x0000FF));
}
