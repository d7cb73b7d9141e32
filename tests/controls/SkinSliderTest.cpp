/*
 * Checks how the slider turns mouse, wheel and key input into positions and into notes for its
 * parent. A change is reported at once with a tracking or step code and closed later by
 * SB_ENDSCROLL: on release for drags and keys, after a countdown for the wheel and the stepper.
 * The fixture starts at 50 in 0..100 with an empty recorder, and each Take() empties it again, so
 * the note counts apply to the latest step alone. RunCountdown() replaces real waiting by calling
 * the timer handler directly.
 */
#include "Recorder.h"
#include "controls/SkinSlider.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWheelEvent>

namespace {

class TestSlider : public CSkinSlider {
public:
    using CSkinSlider::CSkinSlider;
    using CSkinSlider::OnTimer;
};

struct SliderFixture : ::testing::Test {
    CRecorder parent;
    TestSlider* slider = new TestSlider(&parent);
    void SetUp() override
    {
        // The width of 219 matters: the pixel positions and expected values in the tests are
        // worked out from it.
        slider->Create("msctls_trackbar32", "", WS_CHILD | WS_VISIBLE, CRect(10, 10, 229, 30), &parent, 1001);
        slider->SetRange(0, 100, 0);
        slider->SetPos(50);
        // Drops whatever the set-up recorded, so that tests can count from zero.
        parent.Take();
    }
    // Delivers one vertical wheel message at a point inside the slider. sendEvent returns after
    // the event is handled, so position and notes can be checked right away.
    void Wheel(int delta)
    {
        const QPoint local(20, 10);
        QWheelEvent e(local, slider->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(slider, &e);
    }
    // Runs the end-of-change countdown to its end.
    void RunCountdown()
    {
        // Eleven ticks are enough to finish the countdown; the wheel test confirms that the timer
        // has stopped by then.
        for (int i = 0; i < 11; ++i)
            slider->OnTimer(CSkinSlider::kEndTimer);
    }
};

} // namespace

TEST_F(SliderFixture, DragSendsTrackingCodesWithTheValueAndEndsOnRelease)
{
    // (110 - 10) / (200 / 101) = 50.5, truncated to 50, plus 1 gives 51: the press alone moves the
    // slider and sends the first note.
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, QPoint(110, 12));
    EXPECT_EQ(slider->GetPos(), 51);
    QTest::mouseMove(slider, QPoint(150, 12));
    const int dragged = slider->GetPos();
    EXPECT_GT(dragged, 51);
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(150, 12));
    const std::vector<Note> notes = parent.Take();
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0], (Note{WM_HSCROLL, SB_THUMBTRACK, 51, slider}));
    EXPECT_EQ(notes[1], (Note{WM_HSCROLL, SB_THUMBTRACK, dragged, slider}));
    // The end note repeats the last dragged value, so a parent that acts only at the end still
    // gets the final position.
    EXPECT_EQ(notes[2], (Note{WM_HSCROLL, SB_ENDSCROLL, dragged, slider}));
}

TEST_F(SliderFixture, PressMapsPixelsToValuesOnTheGrid)
{
    // Width 219, range 0..100: a press at x maps to trunc((x - 10) / (200 / 101)) + 1.
    for (auto [x, want] : {std::pair{110, 51}, {10, 1}, {8, 0}, {500, 100}}) {
        slider->SetPos(50);
        QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, QPoint(x, 12));
        EXPECT_EQ(slider->GetPos(), want) << x;
    }
}

TEST_F(SliderFixture, RelativeDragWithoutMovementStillEnds)
{
    // In relative mode the press does not jump to the pointer: at x 50 the absolute mapping would
    // give 21, yet the position stays 50.
    slider->SetDragMode(TRUE, FALSE, 1.0f);
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, QPoint(50, 12));
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(50, 12));
    const std::vector<Note> notes = parent.Take();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].code, SB_ENDSCROLL);
    EXPECT_EQ(slider->GetPos(), 50);
}

TEST_F(SliderFixture, WheelStepsByOneAndEndsAfterTheCountdown)
{
    // A positive delta lowers the value and a negative one raises it.
    Wheel(120);
    EXPECT_EQ(slider->GetPos(), 49);
    Wheel(-240); // one step per message, whatever its size
    EXPECT_EQ(slider->GetPos(), 50);
    EXPECT_TRUE(slider->IsTimerRunning(CSkinSlider::kEndTimer));
    std::vector<Note> notes = parent.Take();
    // Two steps in quick succession give two tracking notes and no end between them; the end waits
    // for the countdown.
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0], (Note{WM_HSCROLL, SB_THUMBTRACK, 49, slider}));
    EXPECT_EQ(notes[1], (Note{WM_HSCROLL, SB_THUMBTRACK, 50, slider}));
    RunCountdown();
    notes = parent.Take();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], (Note{WM_HSCROLL, SB_ENDSCROLL, 50, slider}));
    EXPECT_FALSE(slider->IsTimerRunning(CSkinSlider::kEndTimer));

    // A forwarded wheel step whose point is outside the slider does nothing.
    EXPECT_EQ(slider->HandleMouseWheel(0, 120, CPoint(-1000, -1000)), 0);
}

TEST_F(SliderFixture, KeysStepByLineAndPageAndWrapAround)
{
    slider->SetRange(0, 255, 0);
    struct Case {
        int from;
        Qt::Key key;
        int to;
        int code;
    };
    // Steps wrap over the 256 values of the range. A page moves 20 here: 10 - 20 = -10 becomes
    // 246, and 250 + 20 = 270 becomes 14. A line moves 1, so 0 goes to 255.
    for (const Case& c : {Case{10, Qt::Key_PageUp, 246, SB_PAGEUP}, Case{250, Qt::Key_PageDown, 14, SB_PAGEDOWN},
                          Case{0, Qt::Key_Left, 255, SB_LINEUP}, Case{7, Qt::Key_Down, 8, SB_LINEDOWN}}) {
        slider->SetPos(c.from);
        QTest::keyClick(slider, c.key);
        EXPECT_EQ(slider->GetPos(), c.to) << c.from;
        const std::vector<Note> notes = parent.Take();
        // Just the press and the release of the key count here: SetPos changes the position
        // without telling the parent.
        ASSERT_EQ(notes.size(), 2u);
        EXPECT_EQ(notes[0], (Note{WM_HSCROLL, c.code, c.to, slider}));
        EXPECT_EQ(notes[1].code, SB_ENDSCROLL); // the key's release
    }
    slider->SetPos(30);
    // Home is not a step key for the slider: no move, and no note even on release.
    QTest::keyClick(slider, Qt::Key_Home);
    EXPECT_EQ(slider->GetPos(), 30);
    EXPECT_TRUE(parent.Take().empty());
}

TEST_F(SliderFixture, StepperWrapsAndSendsOneEndAfterABurst)
{
    // With 3 as the last argument the slider works as a stepper over labels. The range starts
    // empty and grows with them: three labels make the maximum 2.
    slider->SetRange(0, 0, 3);
    for (const char* label : {"Low", "Mid", "High"})
        slider->AddLabel(label);
    EXPECT_EQ(slider->GetRangeMax(), 2);
    slider->SetPos(0);
    const int h = slider->height();
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, QPoint(h / 2, h / 2));
    EXPECT_EQ(slider->GetPos(), 0); // 0 -> 2 -> 1 -> 0
    std::vector<Note> notes = parent.Take();
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0].value, 2);
    EXPECT_EQ(notes[0].code, SB_THUMBTRACK);
    RunCountdown();
    notes = parent.Take();
    // Three clicks share one countdown, so the burst is closed by one end note and not three.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].code, SB_ENDSCROLL);
}

TEST_F(SliderFixture, MarksKeepTheirHighlightAndAPressOnOneJumpsToIt)
{
    slider->SetRange(-100, 100, 0);
    slider->AddMark(0, TRUE);
    slider->AddMark(-5, TRUE);
    slider->AddMark(40, FALSE);
    slider->SetPos(0);
    parent.Take();
    // x(40) = 10 + trunc(200 / 200 * 140) = 150.
    QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, QPoint(150, 2));
    EXPECT_EQ(slider->GetPos(), 40);
    const std::vector<Note> notes = parent.Take();
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes[0], (Note{WM_HSCROLL, SB_THUMBTRACK, 40, slider}));

    // Highlighted marks draw in their own colour; the symmetric range fills from the centre.
    slider->SetPos(-50);
    const QImage img = slider->grab().toImage();
    // The later mark at 40 was added without highlight and must not change this one.
    EXPECT_EQ(img.pixel(10 + 100, 2), Rgb(0x8A8ACA)); // the highlighted mark at 0
    // The thumb at -50 sits at x 60 and the centre at 110, so x 105 is within the filled part.
    EXPECT_EQ(img.pixel(105, 12), Rgb(0x8381C9));     // bar from the thumb to the centre
    EXPECT_EQ(img.pixel(2, 12), Rgb(0x796962));       // groove left of the thumb
    EXPECT_EQ(img.pixel(2, 2), Rgb(0x968984));        // background
}
