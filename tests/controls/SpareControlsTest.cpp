/*
 * Checks five smaller controls, each built directly in its test under a CRecorder parent: a levels
 * bar, a combo box, two decorated statics and a light sphere. Painting is tested by grabbing the
 * widget and reading single pixels, and dragging by sending press, held moves and release and then
 * counting the notes. Several tests write the controls' public fields directly, so the order of
 * assignment, recalculation and painting matters.
 */
#include "Recorder.h"
#include "controls/CaptionFrame.h"
#include "controls/FlatComboBox.h"
#include "controls/GradientStatic.h"
#include "controls/LevelsBar.h"
#include "controls/LightSphere.h"
#include "platform/base/PaintHelpers.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

namespace {

// Sends a move with the left button held. As in any move event no button caused it, so button() is
// NoButton and the held one appears in buttons(). The event is handled before the call returns,
// also for points outside the widget.
void MoveHeld(QWidget* w, int x, int y)
{
    QMouseEvent e(QEvent::MouseMove, QPointF(x, y), w->mapToGlobal(QPointF(x, y)), Qt::NoButton, Qt::LeftButton,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

} // namespace

TEST(LevelsBar, ShowsTheMappedRampBetweenThePointsAndEndsOnlyAHeldDrag)
{
    CRecorder parent;
    auto* bar = new CLevelsBar(&parent);
    bar->Create("", "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 264, 20), &parent, 1);
    bar->m_black = 40;
    bar->m_white = 200;
    // Has to follow the two assignments, because the middle point depends on the black and white
    // points.
    bar->UpdateMidFromGamma();
    const QImage img = bar->grab().toImage();
    EXPECT_EQ(img.pixel(60, 1), Rgb(0x968984));                 // above the ramp
    EXPECT_EQ(img.pixel(60, 3), Rgb(CLevelsBar::kRampFrame));    // its frame
    // Column 20 stands for 20 * 255 / 264 = 19, below the black point of 40.
    EXPECT_EQ(img.pixel(20, 10), Rgb(CLevelsBar::kOutside));     // below the black point
    // Column 150 of 264 stands for level 144 in integer arithmetic; the ramp must show the table's
    // grey for that level.
    const int g = bar->DisplayTable()[150 * 255 / 264];
    EXPECT_EQ(img.pixel(150, 10), qRgb(g, g, g));
    EXPECT_GT(g, 150 * 255 / 264);                              // stretched between the points

    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(100, 10)); // no handle there
    EXPECT_TRUE(parent.Take().empty());
    // The handle is located through the control, so the press is sure to hit it.
    const int at = bar->HandleRect(bar->m_white).CenterPoint().x;
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, QPoint(at, 10));
    MoveHeld(bar, 230, 10);
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, QPoint(230, 10));
    // 230 * 255 / 264 = 222.2, so the white point becomes 222.
    EXPECT_EQ(bar->m_white, 222);
    const std::vector<Note> notes = parent.Take();
    // One note for the move and one for the release; the press sends none, and neither did the
    // click beside the handles.
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].code, SB_THUMBTRACK);
    EXPECT_EQ(notes[1].code, SB_ENDSCROLL);
}

namespace {
// Replaces the query for the real pointer by a flag, so the hover test does not depend on where
// the cursor is.
class TestFlatCombo : public CFlatComboBox {
public:
    using CFlatComboBox::CFlatComboBox;
    bool over = false;

protected:
    bool PointerOver() const override { return over; }
};
} // namespace

TEST(FlatComboBox, CompletesTypedTextAndLightsUpWhileHovered)
{
    CRecorder parent;
    auto* combo = new TestFlatCombo(&parent);
    combo->Create("ComboBox", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, CRect(0, 0, 150, 100), &parent, 1);
    for (const char* s : {"Apple", "Apricot", "Banana"})
        combo->AddString(s);
    EXPECT_EQ(combo->Combo()->palette().color(QPalette::Base), QColor(0xCB, 0xCF, 0xDA));

    QLineEdit* edit = combo->Combo()->lineEdit();
    // A combo box has a line edit only when it is editable, which CBS_DROPDOWN asks for here.
    ASSERT_TRUE(edit);
    edit->setFocus();
    QTest::keyClicks(edit, "apr");
    // "ap" would fit two entries; the third letter leaves one. The match ignores case and takes
    // over the entry's spelling.
    EXPECT_EQ(edit->text(), "Apricot");
    // The added part is selected, so typing on replaces it.
    EXPECT_EQ(edit->selectedText(), "icot");
    edit->clear();
    QTest::keyClicks(edit, "ch");
    EXPECT_EQ(edit->text(), "ch"); // nothing begins so: the typed text stays

    combo->over = true;
    // Hover is updated by the timer tick, so changing the flag alone has no effect yet.
    combo->OnTimer(CFlatComboBox::kHoverTimer);
    EXPECT_TRUE(combo->IsHover());
    (void)combo->Combo()->grab();
    // The state is recorded while drawing, which is why the combo box is grabbed first.
    EXPECT_EQ(combo->LastDrawnState(), 2);
    combo->over = false;
    combo->OnTimer(CFlatComboBox::kHoverTimer);
    EXPECT_FALSE(combo->IsHover());
    // The timer has no more to do once the pointer has left, so it stops itself.
    EXPECT_FALSE(combo->IsTimerRunning(CFlatComboBox::kHoverTimer));
}

TEST(DecoratedStatics, GradientAndCaptionFramePaintTheirParts)
{
    CRecorder parent;
    auto* gradient = new CGradientStatic(&parent);
    gradient->Create("Static", "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 40, 20), &parent, 1);
    gradient->m_first = 0x0000FF;
    gradient->m_second = 0xFF0000;
    QImage img = gradient->grab().toImage();
    EXPECT_EQ(img.pixel(0, 10), Rgb(0x000000));
    // The blend factor falls with the row: 1 - 1 / 20 = 0.95 near the top and 1 - 18 / 20 = 0.1
    // near the bottom.
    EXPECT_EQ(img.pixel(10, 1), Rgb(BlendColors(0x0000FF, 0xFF0000, 1.0f - 1 / 20.0f)));
    EXPECT_EQ(img.pixel(10, 18), Rgb(BlendColors(0x0000FF, 0xFF0000, 1.0f - 18 / 20.0f)));

    auto* frame = new CCaptionFrame(&parent);
    frame->Create("Static", "Colours", WS_CHILD | WS_VISIBLE, CRect(50, 0, 150, 60), &parent, 2);
    img = frame->grab().toImage();
    EXPECT_EQ(img.pixel(2, 2), Rgb(CCaptionFrame::kBand));
    EXPECT_EQ(img.pixel(0, 59), Rgb(CCaptionFrame::kBand)); // frame below the band
    EXPECT_EQ(img.pixel(99, 30), Rgb(CCaptionFrame::kBand));
}

TEST(LightSphere, GuardsEmptyRangesTinyClientsAndCoincidentColourPoints)
{
    CRecorder parent;
    auto* sphere = new CLightSphere(&parent);
    sphere->Create("", "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 112, 112), &parent, 1);
    sphere->m_xMin = sphere->m_xMax = 30; // a range without extent: the light sits in the middle
    EXPECT_EQ(sphere->FractionX(), 0.5);
    sphere->Render();
    // The picture is 12 smaller than the client area: 112 - 12 = 100.
    EXPECT_EQ(sphere->ImageWidth(), 100);

    // The only colour point on the pixel asked for: no distances, no 0/0, the base colour.
    sphere->SetColorPoints({0x0000FF}, {10}, {20});
    EXPECT_EQ(sphere->BlendPointColours(10, 20, 0x404040), 0x404040u);
    sphere->SetColorPoints({0x0000FF, 0x00FF00}, {10, 200}, {20, 20});
    // The distances to the two points are 180 and 261.7; cut to whole numbers they add up to 441.
    // 255 * 81 / 441 = 46.8, truncated to 46.
    EXPECT_EQ(GetRValue(sphere->BlendPointColours(10, 200, 0x000000)), 46); // the nearer point weighs 81/441

    sphere->MoveWindow(CRect(0, 0, 10, 10)); // smaller than the picture's margins
    sphere->Render();
    // 10 - 12 would be negative, so the width is held at 0, and painting must cope with having no
    // picture.
    EXPECT_EQ(sphere->ImageWidth(), 0);
    (void)sphere->grab();
}

// A field wider than high and ranges of their own per axis; the drag goes right and up, then out
// past both near ends.
TEST(LightSphere, DraggingMovesTheLightWithinItsRange)
{
    CRecorder parent;
    auto* sphere = new CLightSphere(&parent);
    sphere->Create("", "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 152, 112), &parent, 1);
    sphere->m_yMax = 200; // the light at y 50 is a quarter of the way down
    sphere->Render();
    const QImage before = sphere->grab().toImage(); // records the inner rectangle
    ASSERT_EQ(sphere->InnerRect(), CRect(5, 5, 147, 107));
    // The inner rectangle is 142 by 102: 5 + 0.5 * 142 = 76 across and 5 + 0.25 * 102 = 30.5 down
    // give the two lines.
    EXPECT_EQ(before.pixel(76, 90), Rgb(0x232388)); // crosshair through the light at 50 % across
    EXPECT_EQ(before.pixel(20, 30), Rgb(0x232388)); // and at 25 % down
    // Pressed below the light, which is at y 30. The drag counts from the press and does not jump
    // to the pointer.
    QTest::mousePress(sphere, Qt::LeftButton, Qt::NoModifier, QPoint(76, 56));
    MoveHeld(sphere, 104, 36); // 28 of 142 pixels: 19.7 of 100; -20 of 102: -39.2 of 200
    // 50 + 19.7 = 69.7 rounds to 70, and 50 - 39.2 = 10.8 rounds to 11.
    EXPECT_EQ(sphere->m_lightX, 70);
    EXPECT_EQ(sphere->m_lightY, 11);
    MoveHeld(sphere, 400, -300);
    EXPECT_EQ(sphere->m_lightX, 100);
    // The unrounded values are held to the range as well, not just the rounded ones.
    EXPECT_EQ(sphere->m_lightXExact, 100.0);
    EXPECT_EQ(sphere->m_lightY, 0);
    EXPECT_EQ(sphere->m_lightYExact, 0.0);
    MoveHeld(sphere, -400, 500);
    EXPECT_EQ(sphere->m_lightX, 0);
    EXPECT_EQ(sphere->m_lightY, 200);
    QTest::mouseRelease(sphere, Qt::LeftButton, Qt::NoModifier, QPoint(-400, 500));
    const std::vector<Note> notes = parent.Take();
    // Three moves and the release; the press adds no note of its own.
    ASSERT_EQ(notes.size(), 4u);
    EXPECT_EQ(notes[3].code, SB_ENDSCROLL);
}
