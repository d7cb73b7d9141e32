#include "Recorder.h"
#include "controls/ToneCurveCtrl.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>

namespace {

// A field 340 pixels wide and 128 high: pixel column x is table position x * 255 / 340 (3 / 4),
// so a slip between pixels and table positions shows.
struct CurveFixture : ::testing::Test {
    CRecorder parent;
    CToneCurveCtrl* curve = new CToneCurveCtrl(&parent);
    void SetUp() override { curve->Create("", "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 340, 128), &parent, 1200); }
    void Press(int x, int y, Qt::MouseButton b = Qt::LeftButton)
    {
        QTest::mousePress(curve, b, Qt::NoModifier, QPoint(x, y));
    }
    void Release(int x, int y) { QTest::mouseRelease(curve, Qt::LeftButton, Qt::NoModifier, QPoint(x, y)); }
    void MoveHeld(int x, int y)
    {
        QMouseEvent e(QEvent::MouseMove, QPointF(x, y), curve->mapToGlobal(QPointF(x, y)), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(curve, &e);
    }
    void Hover(int x, int y)
    {
        QMouseEvent e(QEvent::MouseMove, QPointF(x, y), curve->mapToGlobal(QPointF(x, y)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(curve, &e);
    }
};

} // namespace

TEST_F(CurveFixture, StraightCurveFillsAnIdentityTable)
{
    const std::uint8_t* t = curve->Table();
    for (int i : {0, 1, 64, 128, 200, 255})
        EXPECT_NEAR(t[i], i, 1) << i;
    // A raised middle point lifts the middle of the table and keeps its ends.
    curve->SetPoints({{0, 0}, {0.5, 0.75}, {1, 1}});
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[255], 255);
    EXPECT_NEAR(t[128], 192, 2);
    EXPECT_GT(t[64], 64);
}

TEST_F(CurveFixture, ClickingTheCurveAddsAPointAndDragsIt)
{
    Press(102, 90); // table position 76 (76.5 rounded down)
    ASSERT_EQ(curve->Points().size(), 3u);
    EXPECT_EQ(curve->SelectedPoint(), 1);
    EXPECT_NEAR(curve->Points()[1].x, 76 / 255.0, 1e-9);
    EXPECT_NEAR(curve->Points()[1].y, 76 / 255.0, 1 / 255.0); // on the straight curve it was pressed on
    MoveHeld(136, 32);
    EXPECT_NEAR(curve->Points()[1].x, 0.4, 1e-9);
    EXPECT_NEAR(curve->Points()[1].y, 0.75, 1e-9);
    EXPECT_NEAR(curve->Table()[102], 191, 2);
    Release(136, 32);
    EXPECT_EQ(curve->SelectedPoint(), -1);
    const std::vector<Note> notes = parent.Take();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0], (Note{WM_HSCROLL, SB_THUMBTRACK, 0, curve}));
    EXPECT_EQ(notes[1], (Note{WM_HSCROLL, SB_ENDSCROLL, 0, curve}));
}

TEST_F(CurveFixture, EndPointsMoveOnlyUpAndDownAndStay)
{
    curve->SetPoints({{0, 0}, {0.5, 0.5}, {1, 1}});
    Press(1, 127);
    MoveHeld(60, 64);
    Release(60, 64);
    EXPECT_EQ(curve->Points()[0].x, 0.0);
    EXPECT_NEAR(curve->Points()[0].y, 0.5, 1e-9);
    parent.Take();

    for (int x : {0, 339}) { // right-clicks on the end points delete nothing
        Hover(x, 10);
        Press(x, 10, Qt::RightButton);
    }
    EXPECT_EQ(curve->Points().size(), 3u);
    EXPECT_TRUE(parent.Take().empty());
    Hover(170, 10);
    Press(170, 10, Qt::RightButton);
    EXPECT_EQ(curve->Points().size(), 2u);
    EXPECT_EQ(parent.Take().size(), 1u);
}

TEST_F(CurveFixture, NeighboursStaySevenPixelsApart)
{
    curve->SetPoints({{0, 0}, {0.5, 0.5}, {0.6, 0.6}, {1, 1}});
    Press(170, 64);
    ASSERT_EQ(curve->SelectedPoint(), 1);
    MoveHeld(2, 64);
    EXPECT_NEAR(curve->Points()[1].x, 7 / 340.0, 1e-9);
    MoveHeld(330, 64);
    EXPECT_NEAR(curve->Points()[1].x, 0.6 - 7 / 340.0, 1e-9);
    Release(330, 64);
}

TEST_F(CurveFixture, HitToleranceGrowsWithTheFieldAndTheHistogramStaysInside)
{
    // A point is hit within width / 30 / 255 of the pressed table position (over 0..1): about
    // 11.8 pixels either side in a field 300 wide, 1.3 in one 100 wide.
    curve->SetPoints({{0, 0}, {0.5, 0.5}, {1, 1}});
    const struct {
        int width, x, hit;
    } cases[] = {
        {300, 162, 1}, {300, 139, 1}, {300, 164, -1}, {300, 136, -1},
        {100, 51, 1},  {100, 53, -1}, {2000, 1250, 1}, {2000, 1600, 2}, {32, 10, -1},
    };
    for (const auto& c : cases) {
        curve->MoveWindow(CRect(0, 0, c.width, 64));
        EXPECT_EQ(curve->HitTest(c.x), c.hit) << c.width << " " << c.x;
    }

    // A full histogram outlines nothing, not even at the field's edges.
    curve->MoveWindow(CRect(0, 0, 100, 64));
    curve->m_showHistogram = TRUE;
    curve->m_locked = TRUE;
    std::uint8_t full[256];
    std::fill(full, full + 256, 255);
    curve->SetHistogram(full);
    const std::vector<std::uint32_t>& f = curve->Field();
    ASSERT_EQ(f.size(), 100u * 64u);
    for (int y : {1, 30, 62}) {
        EXPECT_EQ(f[static_cast<std::size_t>(y) * 100 + 0], f[static_cast<std::size_t>(y) * 100 + 1]) << y;
        EXPECT_EQ(f[static_cast<std::size_t>(y) * 100 + 99], f[static_cast<std::size_t>(y) * 100 + 98]) << y;
    }
}

TEST_F(CurveFixture, PaintsTheRenderedFieldFramedInBlack)
{
    curve->m_curveColor = 0x0000FF;
    curve->m_layerOpacity = 255;
    curve->RenderField();
    const QImage img = curve->grab().toImage();
    EXPECT_EQ(img.pixel(0, 64), qRgb(0, 0, 0));
    const std::uint32_t p = curve->Field()[static_cast<std::size_t>(127 - 100) * 340 + 200]; // below the curve
    EXPECT_EQ(img.pixel(200, 100), qRgb((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
    EXPECT_GT(qRed(img.pixel(200, 100)), 200); // tinted toward the curve colour
    EXPECT_LT(qRed(img.pixel(50, 20)), 150);   // above the curve: checkerboard
}
