#include "Recorder.h"
#include "controls/LevelsSlider.h"
#include "imaging/ColorTables.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

// 264 pixels wide: a handle scale of (264 - 8) / 255 and a drag scale of 255 / 264.
struct LevelsFixture : ::testing::Test {
    CRecorder parent;
    CLevelsSlider* slider = new CLevelsSlider(&parent);
    void SetUp() override
    {
        slider->Create("msctls_trackbar32", "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 264, 12), &parent, 1000);
    }
    // The pixel column whose drag value is v.
    static int X(int v) { return (v * 264 + 254) / 255; }
    void Drag(int fromX, int toX)
    {
        QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, QPoint(fromX, 6));
        QTest::mouseMove(slider, QPoint(toX, 6));
        QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(toX, 6));
    }
    // A move with the left button held, wherever the handle was taken.
    void MoveHeld(int x)
    {
        QMouseEvent e(QEvent::MouseMove, QPointF(x, 6), slider->mapToGlobal(QPointF(x, 6)), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(slider, &e);
    }
    int RampGrey(const QImage& img, int x) const { return qRed(img.pixel(x, 6)); }
};

} // namespace

TEST_F(LevelsFixture, DefaultShowsAPlainRampAndThreeHandles)
{
    const QImage img = slider->grab().toImage();
    EXPECT_EQ(img.pixel(3, 6), Rgb(CLevelsSlider::kHandle));
    EXPECT_EQ(img.pixel(131, 6), Rgb(CLevelsSlider::kHandle));
    EXPECT_EQ(img.pixel(260, 6), Rgb(CLevelsSlider::kHandle));
    EXPECT_EQ(img.pixel(128, 0), Rgb(0x645550)); // frame, top-left colour
    EXPECT_EQ(img.pixel(135, 11), Rgb(0x524539)); // frame, bottom-right colour
    EXPECT_EQ(RGB(RampGrey(img, 60), RampGrey(img, 60), RampGrey(img, 60)), RGB(57, 57, 57)); // 60 * 255 / 264
    EXPECT_EQ(img.pixel(60, 6), img.pixel(60, 0));                                            // whole height
}

TEST_F(LevelsFixture, MiddleHandleSetsTheGamma)
{
    const int before = RampGrey(slider->grab().toImage(), 200);
    Drag(131, X(64));
    EXPECT_EQ(slider->m_middle, 64);
    EXPECT_NEAR(slider->m_gamma, 64.0 / 191.0, 1e-12);
    EXPECT_GT(RampGrey(slider->grab().toImage(), 200), before); // a gamma below 1 brightens the middle
    const std::vector<Note> notes = parent.Take();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0], (Note{WM_HSCROLL, SB_THUMBTRACK, 0, slider}));
    EXPECT_EQ(notes[1], (Note{WM_HSCROLL, SB_ENDSCROLL, 0, slider}));

    struct Case {
        int to;
        double gamma;
    };
    for (const Case& c : {Case{10, 0.1}, Case{254, 254.0}, Case{255, 10.0}, Case{128, 128.0 / 127.0}}) {
        slider->m_middle = 128;
        Drag(131, X(c.to));
        EXPECT_EQ(slider->m_middle, c.to);
        EXPECT_NEAR(slider->m_gamma, c.gamma, 1e-12) << c.to;
    }
}

TEST_F(LevelsFixture, WhiteAndBlackKeepTheMiddleInProportionAndApart)
{
    slider->m_gamma = 2.0;
    Drag(260, X(200));
    EXPECT_EQ(slider->m_white, 200);
    EXPECT_EQ(slider->m_middle, 133); // trunc(400 / 3)

    // Black cannot pass white.
    Drag(3, X(230));
    EXPECT_EQ(slider->m_black, 199);
    EXPECT_GE(slider->m_middle, slider->m_black);
    EXPECT_LE(slider->m_middle, slider->m_white);
}

TEST_F(LevelsFixture, AnOwnersGammaBelowTheDragFloorIsShownAsWritten)
{
    // A typed gamma of 20 gives the slider 1 / 20: the middle and the ramp follow it, not 0.1.
    slider->m_black = 10;
    slider->m_white = 250;
    slider->m_gamma = 0.05;
    slider->UpdateMidFromGamma();
    EXPECT_EQ(slider->m_middle, 21); // trunc((250 * 0.05 + 10) / 1.05)
    CColorTables expected;
    expected.SetLevelsRed(10, 250, 0, 255, 20.0);
    for (int v : {30, 128, 200})
        EXPECT_EQ(slider->MapRamp(v), expected.GetRedTable()[v] & 0xFF) << v;
}

TEST_F(LevelsFixture, CrossedOrTouchingPointsNeverDivideByZero)
{
    slider->m_black = 200;
    slider->m_white = 100;
    slider->m_gamma = 0.0; // below its floor
    slider->UpdateMidFromGamma();
    EXPECT_EQ(slider->m_middle, 100);
    (void)slider->grab(); // paints without trouble
    slider->m_black = slider->m_white = 100;
    slider->UpdateMidFromGamma();
    EXPECT_EQ(slider->m_middle, 100);
    slider->m_activeHandle = CLevelsSlider::kMiddle;
    MoveHeld(X(150));
    EXPECT_EQ(slider->m_gamma, 1.0);

    // Back to the identity mapping: the ramp shows no trace of the earlier one.
    slider->m_activeHandle = 0;
    slider->m_black = 0;
    slider->m_white = 255;
    slider->m_gamma = 1.0;
    EXPECT_EQ(slider->MapRamp(57), 57);
}

TEST_F(LevelsFixture, OutputModeHasTwoHandlesAndMapsTheRampToTheOutputRange)
{
    slider->m_outputMode = TRUE;
    slider->m_black = 40;
    slider->m_white = 200;
    slider->m_middle = 128;
    const QImage img = slider->grab().toImage();
    EXPECT_NE(img.pixel(131, 6), Rgb(CLevelsSlider::kHandle)); // no middle handle
    EXPECT_EQ(slider->MapRamp(0), 40);
    EXPECT_EQ(slider->MapRamp(255), 200);
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, QPoint(131, 6));
    EXPECT_EQ(slider->m_activeHandle, 0);
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(131, 6));
}

// Points typed far outside 0..255 (a box's reader saturates them to the int limits): the slider
// paints, keeps its middle between the points and drags every handle without overflowing, each
// drag storing the point the handle rules give, saturated at the int limits.
TEST_F(LevelsFixture, PointsAtTheIntLimitsPaintAndDragWithoutOverflow)
{
    const int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
    const struct {
        int black, white;
        int middle;               // after UpdateMidFromGamma with gamma 2
        int draggedBlack;         // the black handle dragged to 100
        int draggedWhite;         // the white handle dragged to 100
    } cases[] = {
        {kMax, 255, 255, 100, kMax},
        {0, kMin, kMin, kMin, 100},
        {kMax, kMin, kMin, kMin, kMax},
        {kMax - 1, kMax, kMax - 1, 100, kMax},
        {kMin, kMin + 1, kMin + 1, kMin, 100},
        {5, kMin, kMin, kMin, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.black) + " " + std::to_string(c.white));
        for (int handle : {CLevelsSlider::kBlack, CLevelsSlider::kMiddle, CLevelsSlider::kWhite}) {
            slider->m_black = c.black;
            slider->m_white = c.white;
            slider->m_gamma = 2.0;
            slider->UpdateMidFromGamma();
            EXPECT_EQ(slider->m_middle, c.middle);
            const QImage img = slider->grab().toImage();
            EXPECT_EQ(img.pixel(60, 0), img.pixel(60, 6)) << "no frame drawn across the ramp";
            // Handles of points beyond the range lie beyond the client: the ramp shows at both ends.
            if (c.black > 300 && c.white < -40) {
                EXPECT_NE(img.pixel(3, 6), Rgb(CLevelsSlider::kHandle));
                EXPECT_NE(img.pixel(260, 6), Rgb(CLevelsSlider::kHandle));
            }
            slider->m_activeHandle = handle;
            MoveHeld(X(100));
            slider->m_activeHandle = 0;
            if (handle == CLevelsSlider::kBlack) {
                EXPECT_EQ(slider->m_black, c.draggedBlack);
            } else if (handle == CLevelsSlider::kWhite) {
                EXPECT_EQ(slider->m_white, c.draggedWhite);
            } else {
                EXPECT_GE(slider->m_gamma, 0.1);
                EXPECT_TRUE(std::isfinite(slider->m_gamma));
            }
            (void)slider->grab();
        }
    }
}
