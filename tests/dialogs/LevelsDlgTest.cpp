#include "AdjustDialogTestKit.h"
#include "tests/frame/FrameFixture.h"

#include "controls/LevelsSlider.h"
#include "controls/SkinTabCtrl.h"
#include "dialogs/HistogramCtrl.h"
#include "dialogs/LevelsDlg.h"
#include "platform/qt/TimerClock.h"

#include <QMouseEvent>
#include <QPalette>

#include <limits>

namespace {

struct LevelsDlgTest : FrameFixture {
    CAdjustDialogWiring w;
    CLevelsDlg dlg;

    void Open()
    {
        w.Wire(dlg);
        ASSERT_TRUE(dlg.Create(CLevelsDlg::IDD, nullptr));
    }
    void TearDown() override
    {
        dlg.DestroyWindow();
        FrameFixture::TearDown();
    }
    void SelectTab(int tab)
    {
        dlg.Tabs()->SetCurSel(tab);
        dlg.LoadChannelControls();
    }
    // The input slider's handles moved and released.
    void ReleaseInput(int black, int white, double sliderGamma = 1.0)
    {
        dlg.InputSlider()->m_black = black;
        dlg.InputSlider()->m_white = white;
        dlg.InputSlider()->m_gamma = sliderGamma;
        dlg.OnHScroll(SB_ENDSCROLL, 0, nullptr);
    }
    std::vector<std::string> Edits()
    {
        std::vector<std::string> texts;
        for (int id : {CLevelsDlg::kInBlackEdit, CLevelsDlg::kGammaEdit, CLevelsDlg::kInWhiteEdit,
                       CLevelsDlg::kOutBlackEdit, CLevelsDlg::kOutWhiteEdit})
            texts.push_back(EditText(dlg, id));
        return texts;
    }
};

} // namespace

TEST_F(LevelsDlgTest, NeutralOpeningShowsRgbZeroEditsIdentityCurvesAndNoShading)
{
    Open();
    EXPECT_EQ(dlg.GetCurrentTab(), CLevelsDlg::TabRgb);
    EXPECT_EQ(dlg.Tabs()->GetItemText(0), "RGB");
    EXPECT_EQ(dlg.Tabs()->GetItemText(4), "Intensity");
    EXPECT_EQ(Edits(), (std::vector<std::string>{"0", "1", "255", "0", "255"}));
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(dlg.Curves().GetRedTable()[i], i);
        ASSERT_EQ(dlg.Curves().GetBlueTable()[i], i);
    }
    const CDib32& bars = dlg.Histogram().Bars();
    const CDib32& shown = dlg.Histogram().Shown();
    ASSERT_TRUE(shown.IsValid());
    EXPECT_TRUE(std::equal(bars.GetBits(), bars.GetBits() + bars.GetWidth() * bars.GetHeight() * 4, shown.GetBits()));
    EXPECT_TRUE(dlg.OutputSlider()->m_outputMode);
    EXPECT_EQ(w.preview.previews.size(), 1u);
}

TEST_F(LevelsDlgTest, TypedValuesAreClampedAndPreviewOnce400MsAfterTheLastKeystroke)
{
    Open();
    Type(dlg, CLevelsDlg::kInBlackEdit, "-20");
    Type(dlg, CLevelsDlg::kInWhiteEdit, "300");
    Type(dlg, CLevelsDlg::kGammaEdit, "0");
    const std::size_t before = w.preview.previews.size();
    EXPECT_EQ(before, 1u) << "typing previews nothing at once";
    CTimerClock::Advance(CLevelsDlg::kEditDelayMs - 1);
    Type(dlg, CLevelsDlg::kOutBlackEdit, "12");
    CTimerClock::Advance(CLevelsDlg::kEditDelayMs - 1);
    EXPECT_EQ(w.preview.previews.size(), before);
    CTimerClock::Advance(1);
    ASSERT_EQ(w.preview.previews.size(), before + 1);
    CTimerClock::Advance(10 * CLevelsDlg::kEditDelayMs);
    ASSERT_EQ(w.preview.previews.size(), before + 1);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(w.record.m_nInBlack[c], 0);
        EXPECT_EQ(w.record.m_nInWhite[c], 255);
        EXPECT_DOUBLE_EQ(w.record.m_dGamma[c], 0.1);
        EXPECT_EQ(w.record.m_nOutBlack[c], 12);
    }
    // The gamma edit shows the stored gamma after the next slider update.
    dlg.OnHScroll(SB_THUMBTRACK, 0, nullptr);
    EXPECT_EQ(EditText(dlg, CLevelsDlg::kGammaEdit), "0.1");

}

// A typed black point is only raised to 0 and a white point only lowered to 255: black is not
// checked against white, and a gamma is taken as typed when it is above 0.
TEST_F(LevelsDlgTest, TypedPointsAreBoundedOnOneSideOnlyAndBlackMayPassWhite)
{
    Open();
    const struct {
        int edit;
        const char* text;
        int inBlack, inWhite, outBlack, outWhite;
        double gamma;
    } cases[] = {
        {CLevelsDlg::kInBlackEdit, "-20", 0, 255, 0, 255, 1.0},
        {CLevelsDlg::kInBlackEdit, "300", 300, 255, 0, 255, 1.0},
        {CLevelsDlg::kInWhiteEdit, "-5", 0, -5, 0, 255, 1.0},
        {CLevelsDlg::kInWhiteEdit, "300", 0, 255, 0, 255, 1.0},
        {CLevelsDlg::kOutBlackEdit, "-3", 0, 255, 0, 255, 1.0},
        {CLevelsDlg::kOutBlackEdit, "270", 0, 255, 270, 255, 1.0},
        {CLevelsDlg::kOutWhiteEdit, "400", 0, 255, 0, 255, 1.0},
        {CLevelsDlg::kOutWhiteEdit, "-7", 0, 255, 0, -7, 1.0},
        {CLevelsDlg::kGammaEdit, "-1", 0, 255, 0, 255, 0.1},
        {CLevelsDlg::kGammaEdit, "50", 0, 255, 0, 255, 50.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.edit) + " " + c.text);
        dlg.OnReset();
        Type(dlg, c.edit, c.text);
        dlg.OnOK();
        for (int ch = 0; ch < 3; ++ch) {
            EXPECT_EQ(dlg.m_adjust.m_nInBlack[ch], c.inBlack);
            EXPECT_EQ(dlg.m_adjust.m_nInWhite[ch], c.inWhite);
            EXPECT_EQ(dlg.m_adjust.m_nOutBlack[ch], c.outBlack);
            EXPECT_EQ(dlg.m_adjust.m_nOutWhite[ch], c.outWhite);
            EXPECT_NEAR(dlg.m_adjust.m_dGamma[ch], c.gamma, 1e-9);
        }
    }
    // Crossed points reach the record as typed, and the curves are still made.
    dlg.OnReset();
    Type(dlg, CLevelsDlg::kInWhiteEdit, "100");
    Type(dlg, CLevelsDlg::kInBlackEdit, "200");
    dlg.OnOK();
    EXPECT_EQ(dlg.m_adjust.m_nInWhite[0], 100);
    EXPECT_EQ(dlg.m_adjust.m_nInBlack[0], 200);
    dlg.OnHScroll(SB_ENDSCROLL, 0, nullptr);
    EXPECT_EQ(dlg.InputSlider()->m_black, 200);
    EXPECT_EQ(dlg.InputSlider()->m_white, 100);
    EXPECT_EQ(w.record.m_nInBlack[0], 200);
}

TEST_F(LevelsDlgTest, AGammaOtherThanOneShowsOnOpeningAndAcrossTabsAndIsKept)
{
    // Red gamma 2 and green 0.5: the slider holds the reciprocal, the edit the gamma itself.
    dlg.m_adjust.m_dGamma[0] = 2.0;
    dlg.m_adjust.m_dGamma[1] = 0.5;
    Open();
    EXPECT_EQ(Edits()[1], "2");
    EXPECT_DOUBLE_EQ(dlg.InputSlider()->m_gamma, 0.5);
    SelectTab(CLevelsDlg::TabGreen);
    EXPECT_EQ(Edits()[1], "0.5");
    EXPECT_DOUBLE_EQ(dlg.InputSlider()->m_gamma, 2.0);
    SelectTab(CLevelsDlg::TabRed);
    EXPECT_EQ(Edits()[1], "2");
    dlg.OnOK();
    EXPECT_DOUBLE_EQ(dlg.m_adjust.m_dGamma[0], 2.0);
    EXPECT_DOUBLE_EQ(dlg.m_adjust.m_dGamma[1], 0.5);
    EXPECT_DOUBLE_EQ(dlg.m_adjust.m_dGamma[2], 1.0);
}

TEST_F(LevelsDlgTest, ReleaseWritesTheTabsChannels)
{
    Open();
    SelectTab(CLevelsDlg::TabRed);
    ReleaseInput(30, 220, 0.5);
    EXPECT_EQ(w.record.m_nInBlack[0], 30);
    EXPECT_EQ(w.record.m_nInWhite[0], 220);
    EXPECT_DOUBLE_EQ(w.record.m_dGamma[0], 2.0);
    EXPECT_EQ(w.record.m_nInBlack[1], 0);
    EXPECT_EQ(w.record.m_nInBlack[2], 0);
    // The curve box is repainted, its tables unchanged: they follow only picks and Reset.
    EXPECT_EQ(dlg.Curves().GetRedTable()[128], 128);
    EXPECT_EQ(dlg.Curves().GetGreenTable()[128], 128);

    // Intensity keeps the sliders; a release there writes all three channels alike.
    SelectTab(CLevelsDlg::TabIntensity);
    EXPECT_EQ(dlg.InputSlider()->m_black, 30);
    ReleaseInput(40, 200);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(w.record.m_nInBlack[c], 40) << c;

    // RGB shows the red channel.
    SelectTab(CLevelsDlg::TabGreen);
    ReleaseInput(5, 250);
    SelectTab(CLevelsDlg::TabRgb);
    EXPECT_EQ(dlg.InputSlider()->m_black, 40);
    EXPECT_EQ(Edits()[0], "40");

    dlg.OnReset();
    EXPECT_EQ(w.record, CColorAdjustment());
    EXPECT_EQ(Edits(), (std::vector<std::string>{"0", "1", "255", "0", "255"}));

    // Reset on "Intensity" loads no channel: the sliders keep what they showed.
    SelectTab(CLevelsDlg::TabIntensity);
    ReleaseInput(40, 200);
    dlg.OnReset();
    EXPECT_EQ(w.record, CColorAdjustment());
    EXPECT_EQ(dlg.InputSlider()->m_black, 40);
    EXPECT_EQ(Edits()[2], "200");
}

// Opening with levels already set shows the identity curves: the tables start as the identity.
TEST_F(LevelsDlgTest, OpeningWithLevelsSetShowsTheIdentityCurves)
{
    for (int c = 0; c < 3; ++c)
        dlg.m_adjust.m_nInBlack[c] = 60;
    Open();
    EXPECT_EQ(dlg.InputSlider()->m_black, 60);
    for (int i : {0, 128, 255}) {
        EXPECT_EQ(dlg.Curves().GetRedTable()[i], i);
        EXPECT_EQ(dlg.Curves().GetBlueTable()[i], i);
    }
}

TEST_F(LevelsDlgTest, DropperPicksFromTheProgramsOwnWindowAndPutsBlackUnderWhite)
{
    Open();
    QWidget target;
    target.setAutoFillBackground(true);
    target.setGeometry(300, 300, 60, 60);
    auto paint = [&target](QColor c) {
        QPalette palette = target.palette();
        palette.setColor(QPalette::Window, c);
        target.setPalette(palette);
    };
    paint(QColor(90, 120, 30));
    target.show();
    QApplication::processEvents();
    const CPoint inside(330, 330);
    EXPECT_EQ(CLevelsDlg::SampleScreenColor(inside), RGB(90, 120, 30));

    SelectTab(CLevelsDlg::TabGreen);
    dlg.BeginDropper(1);
    EXPECT_EQ(dlg.GetDropperMode(), 1);
    dlg.PickAt(inside);
    EXPECT_EQ(dlg.GetDropperMode(), 0);
    EXPECT_EQ(w.record.m_nInBlack[0], 90);
    EXPECT_EQ(w.record.m_nInBlack[1], 120);
    EXPECT_EQ(w.record.m_nInBlack[2], 30);
    EXPECT_EQ(dlg.InputSlider()->m_black, 120) << "a single-channel tab shows the pick";

    // A white point darker than the black point pulls the black point under it; pure black on a
    // channel whose black point is above 0 gives white 0 and black -1.
    paint(QColor(60, 0, 200));
    QApplication::processEvents();
    dlg.BeginDropper(2);
    dlg.PickAt(inside);
    EXPECT_EQ(w.record.m_nInWhite[0], 60);
    EXPECT_EQ(w.record.m_nInBlack[0], 59);
    EXPECT_EQ(w.record.m_nInWhite[1], 0);
    EXPECT_EQ(w.record.m_nInBlack[1], -1);
    EXPECT_EQ(w.record.m_nInWhite[2], 200);
    EXPECT_EQ(w.record.m_nInBlack[2], 30);
    EXPECT_LT(dlg.Curves().GetBlueTable()[30], 5) << "a pick rebuilds the curves";

    // The click that picks goes on to the dialog's own handling: on the close box it closes.
    dlg.show();
    ASSERT_TRUE(dlg.isVisible());
    dlg.BeginDropper(1);
    const CRect box = dlg.CloseBoxRect();
    QTest::mouseClick(&dlg, Qt::LeftButton, Qt::NoModifier, QPoint((box.left + box.right) / 2, (box.top + box.bottom) / 2));
    EXPECT_EQ(dlg.GetDropperMode(), 0);
    EXPECT_FALSE(dlg.isVisible());
}

// Typed points past the int limits (the boxes' reader saturates them) are stored as typed, bounded
// on one side only; the dialog paints them, its handles drag and its dropper picks without
// overflowing, and the histogram shades every column for a point beyond the range.
TEST_F(LevelsDlgTest, PointsTypedPastTheIntLimitsPaintDragAndPick)
{
    const int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
    Open();
    Type(dlg, CLevelsDlg::kInBlackEdit, "99999999999");
    const CDib32& bars = dlg.Histogram().Bars();
    const CDib32& shown = dlg.Histogram().Shown();
    const int last = (bars.GetWidth() - 1) * 4;
    EXPECT_LT(shown.GetBits()[last], bars.GetBits()[last]) << "a black point past 255 darkens every column";
    Type(dlg, CLevelsDlg::kInWhiteEdit, "-99999999999");
    Type(dlg, CLevelsDlg::kOutBlackEdit, "99999999999");
    Type(dlg, CLevelsDlg::kOutWhiteEdit, "-99999999999");
    dlg.OnOK();
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(dlg.m_adjust.m_nInBlack[c], kMax);
        EXPECT_EQ(dlg.m_adjust.m_nInWhite[c], kMin);
        EXPECT_EQ(dlg.m_adjust.m_nOutBlack[c], kMax);
        EXPECT_EQ(dlg.m_adjust.m_nOutWhite[c], kMin);
    }
    (void)dlg.grab();

    // Each input handle dragged (the handles lie beyond the bar, so taken as held) and released.
    CLevelsSlider* in = dlg.InputSlider();
    for (int handle : {CLevelsSlider::kBlack, CLevelsSlider::kMiddle, CLevelsSlider::kWhite}) {
        in->m_activeHandle = handle;
        QMouseEvent move(QEvent::MouseMove, QPointF(40, 5), in->mapToGlobal(QPointF(40, 5)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(in, &move);
        QTest::mouseRelease(in, Qt::LeftButton, Qt::NoModifier, QPoint(40, 5));
        QCoreApplication::sendPostedEvents();
        (void)dlg.grab();
    }
    // Black can go no lower than the lowest int; white then no lower than just above black.
    EXPECT_EQ(w.record.m_nInBlack[0], kMin);
    EXPECT_GT(w.record.m_nInWhite[0], kMin);
    EXPECT_LE(w.record.m_nInWhite[0], 255);

    // A gamma so small that the slider's gamma is endless puts the middle on the white point.
    dlg.OnReset();
    Type(dlg, CLevelsDlg::kGammaEdit, "1e-320");
    EXPECT_EQ(in->m_middle, 255);
    (void)dlg.grab();

    // The black dropper under a white point at the bottom of the int range: black stays there.
    QWidget target;
    target.setAutoFillBackground(true);
    QPalette palette = target.palette();
    palette.setColor(QPalette::Window, QColor(90, 120, 30));
    target.setPalette(palette);
    target.setGeometry(300, 300, 60, 60);
    target.show();
    QApplication::processEvents();
    dlg.OnReset();
    Type(dlg, CLevelsDlg::kInWhiteEdit, "-99999999999");
    CTimerClock::Advance(CLevelsDlg::kEditDelayMs);
    dlg.BeginDropper(1);
    dlg.PickAt(CPoint(330, 330));
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(w.record.m_nInWhite[c], kMin);
        EXPECT_EQ(w.record.m_nInBlack[c], kMin) << c;
    }
    (void)dlg.grab();
}

TEST(HistogramCtrl, ColumnsSpreadOverTheBinsAndPureWhiteIsLeftOut)
{
    CWnd parent;
    CHistogramCtrl histogram(&parent);
    ASSERT_TRUE(histogram.Create(CRect(0, 0, 300, 40), &parent));
    int red[256] = {}, green[256] = {}, blue[256] = {}, fourth[256] = {};
    red[200] = 1000;
    red[255] = 50000; // pure white: neither drawn nor in the scale
    histogram.SetHistograms(red, green, blue, fourth, 255);
    EXPECT_EQ(histogram.GetLargestCount(0), 1000);
    const CDib32& bars = histogram.Bars();
    auto redAt = [&bars](int x, int y) { return bars.GetBits()[(static_cast<std::size_t>(y) * bars.GetWidth() + x) * 4 + 2]; };
    // Column 236 is bin 200 (255 / 300 * 236 = 200.6): a full bar, tinted red; the empty bins'
    // columns keep the grey above their bottom row.
    EXPECT_GT(redAt(236, 1), 150);
    EXPECT_GT(redAt(236, 38), 150);
    EXPECT_LT(redAt(10, 20), 120);
    EXPECT_LT(redAt(299, 20), 120);

    // Shading: left of the black point darkened, right of the white point washed out.
    histogram.SetInputLevels(51, 204);
    const CDib32& shown = histogram.Shown();
    const std::uint8_t* left = shown.GetBits() + 10 * 4;
    const std::uint8_t* middle = shown.GetBits() + 150 * 4;
    const std::uint8_t* right = shown.GetBits() + 290 * 4;
    EXPECT_LT(left[0], bars.GetBits()[10 * 4]);
    EXPECT_EQ(middle[0], bars.GetBits()[150 * 4]);
    EXPECT_GT(right[0], bars.GetBits()[290 * 4]);
}

// The skinned layout moves controls near the bottom into the button row; the channel controls
// stay above it, in their rows, and the histogram keeps the height of its box.
TEST_F(LevelsDlgTest, ChannelControlsStayAboveTheButtonRow)
{
    Open();
    const CRect button = dlg.GetControl(IDOK)->GetRectInParent();
    for (int id : {1106, 1046, 1048, 1000, 1022, 1011, 1009, 1012, 1005, 1017, 1517, 1518, 1055, 1056}) {
        SCOPED_TRACE(id);
        ASSERT_NE(dlg.GetControl(id), nullptr);
        EXPECT_LE(dlg.GetControl(id)->GetRectInParent().bottom, button.top);
    }
    const CRect box = dlg.GetControl(1046)->GetRectInParent();
    EXPECT_EQ(box.Height(), dlg.MapDialogRect(CRect(0, 0, 1, 96)).Height());
    EXPECT_LE(box.bottom, dlg.GetControl(1000)->GetRectInParent().top);
    EXPECT_LE(dlg.GetControl(1000)->GetRectInParent().bottom, dlg.GetControl(1011)->GetRectInParent().top);
}

// The histogram and curve boxes sit on the tabs' page just under the tab row, with no empty band
// between, and the page holds the channel controls.
TEST_F(LevelsDlgTest, TheBoxesStartJustUnderTheTabRow)
{
    Open();
    auto* tabs = dynamic_cast<CSkinTabCtrl*>(dlg.GetControl(1106));
    ASSERT_NE(tabs, nullptr);
    const CRect tabRect = tabs->GetRectInParent();
    CRect firstTab;
    ASSERT_TRUE(tabs->GetItemRect(0, &firstTab));
    ASSERT_GT(firstTab.bottom, 0);
    const int pageTop = tabRect.top + firstTab.bottom; // the page begins under the tab row
    const int gap = dlg.MapDialogRect(CRect(0, 0, 1, 6)).Height();
    for (int id : {1046, 1048}) {
        SCOPED_TRACE(id);
        const CRect box = dlg.GetControl(id)->GetRectInParent();
        EXPECT_GE(box.top, pageTop);
        EXPECT_LE(box.top, pageTop + gap);
    }
    for (int id : {1000, 1022, 1011, 1009, 1012, 1005, 1017, 1517, 1518, 1055, 1056})
        EXPECT_LE(dlg.GetControl(id)->GetRectInParent().bottom, tabRect.bottom) << id;
}

// The dropper runs from its button to the next left click: a right or middle click leaves it
// armed, and the left click that follows picks.
TEST_F(LevelsDlgTest, OnlyALeftClickEndsTheDropper)
{
    Open();
    dlg.show();
    QApplication::processEvents();
    dlg.BeginDropper(2);
    for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
        QTest::mouseClick(&dlg, button, Qt::NoModifier, QPoint(5, 40));
        EXPECT_EQ(dlg.GetDropperMode(), 2) << button;
    }
    QTest::mouseClick(&dlg, Qt::LeftButton, Qt::NoModifier, QPoint(5, 40));
    EXPECT_EQ(dlg.GetDropperMode(), 0);
}
