/*
 * Exercises the colour picker by mouse events and by its painted pixels: a swatch on the left
 * opens a colour dialog, and a strip beside it is dragged for hue and lightness. The dialog is
 * replaced by a scripted answer, and the recording parent collects the notifications, so a test
 * can compare the stored colour with the notes sent along the way.
 */
#include "Recorder.h"
#include "controls/ColorSelect.h"

#include <gtest/gtest.h>

#include <QTest>

namespace {

// Answers the dialog request at once, so no modal window blocks the test. While accept is false
// the colour passed in stays as it was, like a cancelled dialog.
class TestColorSelect : public CColorSelect {
public:
    using CColorSelect::CColorSelect;
    int asked = 0;
    bool accept = false;
    COLORREF answer = 0;

protected:
    bool ChooseColor(COLORREF& colour) override
    {
        ++asked;
        if (accept)
            colour = answer;
        return accept;
    }
};

// 142 x 40: a strip 120 wide, so column 22 + 40 shows hue 120 and 22 + 60 hue 180; rows 1 to 37.
struct ColorFixture : ::testing::Test {
    CRecorder parent;
    CWnd* placeholder = new CWnd(&parent);
    TestColorSelect* select = new TestColorSelect(&parent);
    void SetUp() override
    {
        placeholder->Create("Static", "", WS_CHILD, CRect(10, 10, 152, 50), &parent, 1053);
        ASSERT_TRUE(select->CreateInPlace(&parent, placeholder));
    }
    void Press(int x, int y) { QTest::mousePress(select, Qt::LeftButton, Qt::NoModifier, QPoint(x, y)); }
    void Release(int x, int y) { QTest::mouseRelease(select, Qt::LeftButton, Qt::NoModifier, QPoint(x, y)); }
    // Built by hand so that the move carries a held left button and may lie outside the widget;
    // sendEvent delivers it before returning.
    void MoveHeld(int x, int y)
    {
        QMouseEvent e(QEvent::MouseMove, QPointF(x, y), select->mapToGlobal(QPointF(x, y)), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(select, &e);
    }
};

} // namespace

TEST_F(ColorFixture, SitsOverThePlaceholderAndPaintsSwatchAndStrip)
{
    EXPECT_EQ(select->GetRectInParent(), CRect(10, 10, 152, 50));
    EXPECT_EQ(select->GetDlgCtrlID(), CColorSelect::kControlId);
    select->SetColor(0x123456);
    const QImage img = select->grab().toImage();
    EXPECT_EQ(img.pixel(10, 20), Rgb(0x123456));
    EXPECT_EQ(img.pixel(0, 20), Rgb(0x404040));
    EXPECT_EQ(img.pixel(21, 20), Rgb(0x968984));
    EXPECT_EQ(img.pixel(62, 37), Rgb(0xFFFFFF)); // bottom row: white
    for (auto [x, y] : {std::pair{62, 2}, {82, 20}, {30, 5}, {138, 30}})
        EXPECT_EQ(img.pixel(x, y), Rgb(select->ColorAt(x, y))) << x << "," << y;

    // Without half lightness the strip starts dark at the top.
    select->m_halfLightness = FALSE;
    const QImage dark = select->grab().toImage();
    EXPECT_LT(qGreen(dark.pixel(62, 2)), 30);
}

TEST_F(ColorFixture, DraggingPicksTheStripColourAndReportsIt)
{
    Press(62, 2); // hue 120, lightness 0.5 + 2 * 0.5 / 37
    EXPECT_TRUE(select->IsPicking());
    // At full saturation red and blue are 2 x 0.527 - 1 = 0.054; times 255 that is 13.8, cut to
    // 13.
    EXPECT_EQ(select->m_color, RGB(13, 255, 13));
    MoveHeld(500, 100); // beyond the corner: kept at (w - 3, h - 3), the white bottom row
    EXPECT_EQ(select->m_color, RGB(255, 255, 255));
    MoveHeld(82, 20);
    EXPECT_EQ(select->m_color, select->ColorAt(82, 20));
    Release(82, 20);
    EXPECT_FALSE(select->IsPicking());
    const std::vector<Note> notes = parent.Take();
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0], (Note{WM_HSCROLL, SB_THUMBTRACK, 0, select}));
    EXPECT_EQ(notes[2], (Note{WM_HSCROLL, SB_ENDSCROLL, 0, select}));
    EXPECT_EQ(select->asked, 0);
}

TEST_F(ColorFixture, PickedColourComesFromTheFormulaEvenWhenCovered)
{
    auto* cover = new QWidget(&parent);
    cover->setGeometry(10, 10, 142, 40);
    cover->setStyleSheet("background: black");
    cover->show();
    cover->raise();
    Press(82, 20);
    Release(82, 20);
    // Column 82 is 60 into the strip, hue 180, and row 20 gives lightness 0.77; a colour read back
    // from the screen would be the cover's black.
    EXPECT_EQ(select->m_color, CColorSelect::HueLightnessColor(60 * 360.0 / 120, 0.5 + 20 * 0.5 / 37));
}

TEST_F(ColorFixture, SwatchOpensTheColourDialogAndAlwaysEnds)
{
    select->SetColor(0x202020);
    (void)select->grab(); // lays out the swatch
    Press(10, 20);
    Release(10, 20); // cancelled
    EXPECT_EQ(select->asked, 1);
    EXPECT_EQ(select->m_color, 0x202020u);
    select->accept = true;
    select->answer = 0x00FF80;
    Press(10, 20);
    Release(10, 20);
    EXPECT_EQ(select->m_color, 0x00FF80u);
    // Pressed in the swatch, released outside it: nothing but the end.
    Press(10, 20);
    Release(80, 20);
    // Still 2: the press in the swatch alone asks nothing, so the dialog depends on where the
    // button is released.
    EXPECT_EQ(select->asked, 2);
    EXPECT_EQ(select->m_color, 0x00FF80u);
    const std::vector<Note> notes = parent.Take();
    // One end note for each of the three press and release pairs, whether cancelled, accepted or
    // released outside.
    ASSERT_EQ(notes.size(), 3u);
    for (const Note& n : notes)
        EXPECT_EQ(n.code, SB_ENDSCROLL);
}
