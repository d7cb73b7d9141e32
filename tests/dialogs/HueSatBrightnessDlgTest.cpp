/*
 * These tests drive the hue/saturation and brightness/contrast dialogs as plain windows, without a
 * modal loop. A test wires a dialog to a CAdjustDialogWiring, sets any starting values, calls
 * Create, and then acts through slider positions, typed text, OnHScroll, OnReset or OnOK. Results
 * are read in three places: the list of previews, the settings record, and the dialog's own
 * m_adjust. Wiring and starting values have to come before Create, because Create already loads
 * the controls and makes the first preview. The last test needs no window and checks the number
 * readers alone.
 */
#include "AdjustDialogTestKit.h"
#include "tests/frame/FrameFixture.h"

#include "controls/SkinButton.h"
#include "dialogs/BrightnessContrastDlg.h"
#include "dialogs/HueSatDlg.h"
#include "platform/qt/MessageBox.h"

#include <QFocusEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <climits>
#include <string>
#include <vector>

namespace {

using AdjustDialogTest = FrameFixture;

// Handed-through values the two dialogs must keep in every preview.
CColorAdjustment Others()
{
    // The values all differ, and the three array entries lie on different channels, so a lost or
    // swapped value shows up when two whole records are compared.
    CColorAdjustment a;
    a.m_dGamma[1] = 2.0;
    a.m_nInBlack[0] = 10;
    a.m_nOutWhite[2] = 200;
    a.m_nBrightness = 5;
    a.m_nContrast = -6;
    a.m_nHue = 7;
    a.m_nSaturation = 8;
    a.m_nLightness = 9;
    return a;
}

} // namespace

TEST_F(AdjustDialogTest, NeutralValuesOpenCentredWithZeroEditsAndPreviewOnce)
{
    // Each dialog gets its own wiring, so the preview counts of one do not mix with those of the
    // other.
    CAdjustDialogWiring hs, bc;
    CHueSatDlg hue;
    hs.Wire(hue);
    ASSERT_TRUE(hue.Create(CHueSatDlg::IDD, nullptr));
    // A slider position is the value shifted to start at 0: hue 0 stands at 0 + 180, saturation
    // and lightness 0 at 0 + 100.
    EXPECT_EQ(hue.GetSliderPos(CHueSatDlg::kHueSlider), 180);
    EXPECT_EQ(hue.GetSliderPos(CHueSatDlg::kSaturationSlider), 100);
    EXPECT_EQ(hue.GetSliderPos(CHueSatDlg::kLightnessSlider), 100);
    for (int id : {CHueSatDlg::kHueEdit, CHueSatDlg::kSaturationEdit, CHueSatDlg::kLightnessEdit})
        EXPECT_EQ(EditText(hue, id), "0") << id;
    // Filling three sliders and three edits during Create must not preview on its own; the opening
    // makes one preview in all.
    EXPECT_EQ(hs.preview.previews.size(), 1u);
    EXPECT_EQ(hs.preview.invalidations, 1);
    hue.DestroyWindow();

    CBrightnessContrastDlg bright;
    bc.Wire(bright);
    ASSERT_TRUE(bright.Create(CBrightnessContrastDlg::IDD, nullptr));
    // Brightness and contrast run from -127 to 127, so the value 0 stands at position 127 of 254.
    EXPECT_EQ(bright.GetSliderPos(CBrightnessContrastDlg::kBrightnessSlider), 127);
    EXPECT_EQ(bright.GetSliderPos(CBrightnessContrastDlg::kContrastSlider), 127);
    EXPECT_EQ(EditText(bright, CBrightnessContrastDlg::kBrightnessEdit), "0");
    EXPECT_EQ(EditText(bright, CBrightnessContrastDlg::kContrastEdit), "0");
    EXPECT_EQ(bc.preview.previews.size(), 1u);
    bright.DestroyWindow();
}

TEST_F(AdjustDialogTest, PreviewRestoresThePixelsAndWritesAllValuesOnlyAtTheEndOfADrag)
{
    CAdjustDialogWiring w;
    CHueSatDlg dlg;
    w.Wire(dlg);
    // Set before Create, which fills the controls and makes the first preview from these values.
    dlg.m_adjust = Others();
    ASSERT_TRUE(dlg.Create(CHueSatDlg::IDD, nullptr));
    ASSERT_EQ(w.preview.previews.size(), 1u);
    EXPECT_EQ(w.preview.previews[0], Others());
    // Hue 7 stands at 7 + 180 = 187.
    EXPECT_EQ(dlg.GetSliderPos(CHueSatDlg::kHueSlider), 187);
    EXPECT_EQ(EditText(dlg, CHueSatDlg::kSaturationEdit), "8");

    dlg.SetSliderPos(CHueSatDlg::kHueSlider, 250);
    dlg.OnHScroll(SB_THUMBTRACK, 250, nullptr); // dragging: stored, not previewed
    // Position 250 means hue 250 - 180 = 70.
    EXPECT_EQ(dlg.m_adjust.m_nHue, 70);
    EXPECT_EQ(w.preview.previews.size(), 1u);
    dlg.OnHScroll(SB_ENDSCROLL, 250, nullptr);
    ASSERT_EQ(w.preview.previews.size(), 2u);
    // Only the hue may differ from the starting values; comparing whole records shows that levels,
    // brightness and contrast pass through untouched.
    CColorAdjustment expected = Others();
    expected.m_nHue = 70;
    EXPECT_EQ(w.preview.previews[1], expected);
    EXPECT_EQ(w.record, expected);
    // Each preview starts from the untouched pixels, not from the previous preview's result.
    EXPECT_EQ(w.preview.liveAtPreview[1], w.pristine);
    dlg.DestroyWindow();

    // Without a settings record nothing is previewed and the pixels stay as they are.
    CAdjustDialogWiring none;
    CBrightnessContrastDlg bc;
    none.Wire(bc);
    // Cleared after Wire, so that the wiring cannot put it back, and before Create, which would
    // preview.
    bc.m_pSettings = nullptr;
    // A known value in the live pixels lets the check below tell whether Create or OnReset wrote
    // to the first of them.
    none.live.assign(none.live.size(), 1);
    ASSERT_TRUE(bc.Create(CBrightnessContrastDlg::IDD, nullptr));
    bc.OnReset();
    EXPECT_TRUE(none.preview.previews.empty());
    EXPECT_EQ(none.live[0], 1);
    bc.DestroyWindow();
}

TEST_F(AdjustDialogTest, HueSaturationColorizeAndReset)
{
    CAdjustDialogWiring w;
    CHueSatDlg dlg;
    w.Wire(dlg);
    dlg.m_adjust = Others();
    ASSERT_TRUE(dlg.Create(CHueSatDlg::IDD, nullptr));
    auto* colorize = qobject_cast<CSkinButton*>(dlg.GetControl(CHueSatDlg::kColorize));
    ASSERT_TRUE(colorize);

    // Turning Colorize on: saturation -50 already in the preview that the click makes.
    QTest::mouseClick(colorize, Qt::LeftButton);
    QApplication::processEvents();
    // One preview comes from the opening and one from the click; moving the saturation to -50 must
    // not add a third.
    ASSERT_EQ(w.preview.previews.size(), 2u);
    EXPECT_EQ(w.preview.previews.back().m_bColorize, 1);
    EXPECT_EQ(w.preview.previews.back().m_nSaturation, -50);
    EXPECT_EQ(dlg.GetSliderPos(CHueSatDlg::kSaturationSlider), 50);
    EXPECT_EQ(EditText(dlg, CHueSatDlg::kSaturationEdit), "-50");

    // Turning it off leaves the saturation.
    dlg.SetSliderPos(CHueSatDlg::kSaturationSlider, 130);
    QTest::mouseClick(colorize, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(w.preview.previews.back().m_bColorize, 0);
    EXPECT_EQ(w.preview.previews.back().m_nSaturation, 30);

    // Reset: hue, saturation, lightness 0 in one preview; Colorize kept.
    QTest::mouseClick(colorize, Qt::LeftButton);
    QApplication::processEvents();
    // Colorize is on again here, which has put the saturation back to -50, while hue 7 and
    // lightness 9 remain from the start, so Reset has three values to clear.
    const std::size_t before = w.preview.previews.size();
    dlg.OnReset();
    ASSERT_EQ(w.preview.previews.size(), before + 1);
    const CColorAdjustment& reset = w.preview.previews.back();
    EXPECT_EQ(reset.m_nHue, 0);
    EXPECT_EQ(reset.m_nSaturation, 0);
    EXPECT_EQ(reset.m_nLightness, 0);
    EXPECT_EQ(reset.m_bColorize, 1);
    // Reset clears only the values this dialog edits; the brightness it merely hands through stays
    // at 5.
    EXPECT_EQ(reset.m_nBrightness, 5);
    dlg.OnOK();
    EXPECT_EQ(dlg.m_adjust.m_bColorize, 1);
    dlg.DestroyWindow();
}

// OK takes the typed integers as they stand, also beyond the sliders' ranges (saturated to the
// int range); the slider follows the typing only within its range, and so does the preview. A
// dialog opened on such a value shows the slider at its end.
TEST_F(AdjustDialogTest, TypedValuesAreTakenAsTyped)
{
    // sliderHue is the hue the slider stands for, not its position; the checks add 180 to get the
    // position.
    struct Case {
        const char* hue;
        const char* saturation;
        int wantHue, wantSaturation, sliderHue;
    };
    // The first row is beyond the slider but within int, the second is beyond int in both
    // directions, and the third has blanks and signs that the reader must accept.
    const Case cases[] = {
        {"500", "-300", 500, -300, 180},
        {"-99999999999999999999", "99999999999999999999", INT_MIN, INT_MAX, -180},
        {" +45 ", "-0", 45, 0, 45},
    };
    for (const Case& c : cases) {
        CAdjustDialogWiring w;
        CHueSatDlg dlg;
        w.Wire(dlg);
        ASSERT_TRUE(dlg.Create(CHueSatDlg::IDD, nullptr));
        Type(dlg, CHueSatDlg::kHueEdit, c.hue);
        Type(dlg, CHueSatDlg::kSaturationEdit, c.saturation);
        // Typed 500 is held at 180, which is position 360; the huge negative number is held at
        // -180, position 0; 45 is position 225.
        EXPECT_EQ(dlg.GetSliderPos(CHueSatDlg::kHueSlider), c.sliderHue + 180) << c.hue;
        EXPECT_EQ(w.preview.previews.back().m_nHue, c.sliderHue) << c.hue;
        // OK reads the text again instead of the slider, so 500 comes back as 500 although slider
        // and preview stopped at 180.
        dlg.OnOK();
        EXPECT_EQ(dlg.m_adjust.m_nHue, c.wantHue) << c.hue;
        EXPECT_EQ(dlg.m_adjust.m_nSaturation, c.wantSaturation) << c.saturation;
        dlg.DestroyWindow();

        CHueSatDlg reopened;
        w.Wire(reopened);
        // The unbounded value goes back in: a hue of 500 must be held to the slider's range on
        // loading just as it was on typing.
        reopened.m_adjust = dlg.m_adjust;
        ASSERT_TRUE(reopened.Create(CHueSatDlg::IDD, nullptr));
        EXPECT_EQ(reopened.GetSliderPos(CHueSatDlg::kHueSlider), c.sliderHue + 180) << c.hue;
        reopened.DestroyWindow();
    }

    CAdjustDialogWiring w;
    CBrightnessContrastDlg dlg;
    w.Wire(dlg);
    ASSERT_TRUE(dlg.Create(CBrightnessContrastDlg::IDD, nullptr));
    // 300 is far past the upper end of 127 and -128 is one step past the lower end of -127; OK
    // must keep both.
    Type(dlg, CBrightnessContrastDlg::kBrightnessEdit, "300");
    Type(dlg, CBrightnessContrastDlg::kContrastEdit, "-128");
    dlg.OnOK();
    EXPECT_EQ(dlg.m_adjust.m_nBrightness, 300);
    EXPECT_EQ(dlg.m_adjust.m_nContrast, -128);
    dlg.DestroyWindow();
    CBrightnessContrastDlg reopened;
    w.Wire(reopened);
    // The value has to be limited before the offset is added, since INT_MAX + 127 would overflow.
    // Limited first, the two extremes give 127 + 127 = 254 and -127 + 127 = 0.
    reopened.m_adjust.m_nBrightness = INT_MAX;
    reopened.m_adjust.m_nContrast = INT_MIN;
    ASSERT_TRUE(reopened.Create(CBrightnessContrastDlg::IDD, nullptr));
    EXPECT_EQ(reopened.GetSliderPos(CBrightnessContrastDlg::kBrightnessSlider), 254);
    EXPECT_EQ(reopened.GetSliderPos(CBrightnessContrastDlg::kContrastSlider), 0);
    reopened.DestroyWindow();
}

// OK with an entry that holds no integer reports it and leaves the dialog open; so does a click on
// "Colorize", which reads the entries the same way.
TEST_F(AdjustDialogTest, AnEntryThatIsNoIntegerIsReportedAndTheDialogStaysOpen)
{
    std::vector<std::string> messages;
    // The handler stands in for the message box, so a report is collected and answered at once and
    // does not block the test.
    const MessageBoxHandler old = SetMessageBoxHandler([&messages](const std::string& text, UINT) {
        messages.push_back(text);
        return IDOK;
    });
    // ParseInt is lenient, reading "+7abc" as 7 and an empty text or a lone sign as 0, so OK needs
    // a stricter check to refuse entries like these.
    const struct {
        int edit;
        const char* text;
    } bad[] = {
        {CBrightnessContrastDlg::kBrightnessEdit, "12a"},
        {CBrightnessContrastDlg::kContrastEdit, ""},
        {CBrightnessContrastDlg::kContrastEdit, "-"},
        {CBrightnessContrastDlg::kBrightnessEdit, "1 2"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.text);
        CAdjustDialogWiring w;
        CBrightnessContrastDlg dlg;
        w.Wire(dlg);
        ASSERT_TRUE(dlg.Create(CBrightnessContrastDlg::IDD, nullptr));
        // The dialog has to be visible first, or the later isVisible check could not show that a
        // refused OK left it open.
        dlg.show();
        Type(dlg, c.edit, c.text);
        // A click on OK takes the focus from the entry first: the text stays as typed.
        QFocusEvent leave(QEvent::FocusOut, Qt::MouseFocusReason);
        // The event goes straight to the inner line edit, so the test does not depend on the
        // window really holding the focus.
        QCoreApplication::sendEvent(qobject_cast<CEdit*>(dlg.GetControl(c.edit))->LineEdit(), &leave);
        EXPECT_EQ(EditText(dlg, c.edit), c.text);
        messages.clear();
        dlg.OnOK();
        EXPECT_NE(dlg.Result(), IDOK);
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(messages, std::vector<std::string>{"Please enter an integer."});
        // Mended, the entry is taken.
        Type(dlg, c.edit, "-9");
        dlg.OnOK();
        EXPECT_EQ(dlg.Result(), IDOK);
        // Picks the field that belongs to the entry under test.
        EXPECT_EQ(c.edit == CBrightnessContrastDlg::kBrightnessEdit ? dlg.m_adjust.m_nBrightness
                                                                     : dlg.m_adjust.m_nContrast,
                  -9);
        // Still the one message from the refused OK: the accepted one reports nothing.
        EXPECT_EQ(messages.size(), 1u);
        dlg.DestroyWindow();
    }

    CAdjustDialogWiring w;
    CHueSatDlg dlg;
    w.Wire(dlg);
    dlg.m_adjust = Others();
    ASSERT_TRUE(dlg.Create(CHueSatDlg::IDD, nullptr));
    dlg.show();
    Type(dlg, CHueSatDlg::kLightnessEdit, "4x");
    messages.clear();
    // Counted after typing, so only a preview made by the Colorize command would change the
    // number.
    const std::size_t previews = w.preview.previews.size();
    dlg.OnCommand(CHueSatDlg::kColorize, BN_CLICKED, nullptr);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(w.preview.previews.size(), previews) << "a refused reading previews nothing";
    dlg.OnOK();
    EXPECT_NE(dlg.Result(), IDOK);
    // The list was not cleared since the Colorize command, so the refused OK brings it to two.
    EXPECT_EQ(messages.size(), 2u);
    Type(dlg, CHueSatDlg::kLightnessEdit, "4");
    dlg.OnOK();
    EXPECT_EQ(dlg.Result(), IDOK);
    EXPECT_EQ(dlg.m_adjust.m_nLightness, 4);
    dlg.DestroyWindow();
    // The handler holds a reference to the local message list, so it must be replaced before that
    // list goes out of scope.
    SetMessageBoxHandler(old);
}

TEST_F(AdjustDialogTest, BrightnessContrastExtremesAndReset)
{
    CAdjustDialogWiring w;
    CBrightnessContrastDlg dlg;
    w.Wire(dlg);
    ASSERT_TRUE(dlg.Create(CBrightnessContrastDlg::IDD, nullptr));
    // Both positions lie outside 0 to 254 and are held at the ends: -5 becomes 0, which is -127,
    // and 1000 becomes 254, which is 127.
    dlg.SetSliderPos(CBrightnessContrastDlg::kBrightnessSlider, -5);
    dlg.SetSliderPos(CBrightnessContrastDlg::kContrastSlider, 1000);
    // The position passed is 0, yet the contrast comes out at 127: the values are read from the
    // sliders and not from this argument.
    dlg.OnHScroll(SB_ENDSCROLL, 0, nullptr);
    EXPECT_EQ(w.record.m_nBrightness, -127);
    EXPECT_EQ(w.record.m_nContrast, 127);
    EXPECT_EQ(EditText(dlg, CBrightnessContrastDlg::kBrightnessEdit), "-127");

    const std::size_t before = w.preview.previews.size();
    dlg.OnReset();
    // Both values go back to 0 in a single preview, not one for each slider.
    EXPECT_EQ(w.preview.previews.size(), before + 1);
    EXPECT_EQ(w.record.m_nBrightness, 0);
    EXPECT_EQ(w.record.m_nContrast, 0);
    EXPECT_EQ(EditText(dlg, CBrightnessContrastDlg::kContrastEdit), "0");
    dlg.DestroyWindow();
}

TEST_F(AdjustDialogTest, PositionIsKeptRelativeToTheMainWindowAndStaysOnTheScreen)
{
    QWidget main;
    main.setGeometry(100, 80, 400, 300);
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    const QRect area = screen->availableGeometry();

    CAdjustDialogWiring w;
    CHueSatDlg dlg;
    w.Wire(dlg);
    dlg.m_pMainWnd = &main;
    // The saved position is an offset from the main window: with that at 100, 80 the dialog opens
    // at 130, 120.
    dlg.m_nSavedX = 30;
    dlg.m_nSavedY = 40;
    ASSERT_TRUE(dlg.Create(CHueSatDlg::IDD, nullptr));
    EXPECT_EQ(dlg.pos(), main.pos() + QPoint(30, 40));
    dlg.move(main.pos() + QPoint(55, 66));
    dlg.DestroyWindow();
    // The offset is read after DestroyWindow, which stores where the dialog last stood relative to
    // the main window.
    EXPECT_EQ(dlg.m_nSavedX, 55);
    EXPECT_EQ(dlg.m_nSavedY, 66);

    // A position far off the screen (another monitor layout) comes back inside the work area.
    CBrightnessContrastDlg far;
    w.Wire(far);
    far.m_pMainWnd = &main;
    far.m_nSavedX = 100000;
    far.m_nSavedY = -100000;
    ASSERT_TRUE(far.Create(CBrightnessContrastDlg::IDD, nullptr));
    // The whole rectangle must lie inside the work area, not just its corner.
    EXPECT_TRUE(area.contains(far.geometry())) << far.x() << "," << far.y();
    far.DestroyWindow();
}

TEST(AdjustDialogParse, NumbersAreReadWithoutOverflow)
{
    // Leading blanks and a sign are accepted, reading stops at the first character that is no
    // digit, and a text without digits gives 0.
    EXPECT_EQ(CAdjustDialog::ParseInt(" -20"), -20);
    EXPECT_EQ(CAdjustDialog::ParseInt("+7abc"), 7);
    EXPECT_EQ(CAdjustDialog::ParseInt(""), 0);
    EXPECT_EQ(CAdjustDialog::ParseInt("-"), 0);
    // The digits go far beyond int, so the reader must stop at the limit while it adds them up.
    EXPECT_EQ(CAdjustDialog::ParseInt("123456789012345678901234567890"), INT_MAX);
    EXPECT_EQ(CAdjustDialog::ParseInt("-123456789012345678901234567890"), INT_MIN);
    EXPECT_DOUBLE_EQ(CAdjustDialog::ParseNumber("0.45"), 0.45);
    EXPECT_DOUBLE_EQ(CAdjustDialog::ParseNumber("x"), 0.0);
    // Neither NaN nor infinity may come out of the reader: "nan" gives 0, and 1e999, too large for
    // a double, is held at the finite 1e300.
    EXPECT_DOUBLE_EQ(CAdjustDialog::ParseNumber("nan"), 0.0);
    EXPECT_DOUBLE_EQ(CAdjustDialog::ParseNumber("1e999"), 1e300);
}
