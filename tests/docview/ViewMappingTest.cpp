#include "ViewFixture.h"
#include "controls/SkinScrollBar.h"
#include "platform/base/CommandIds.h"

#include <tuple>

TEST_F(ViewFixture, MapsBetweenViewAndImageAroundTheCentredOrigin)
{
    SetBackdrop(800, 600);
    Resize(1012, 712);
    view.SetZoom(0.5);
    view.UpdateScrollBars();
    EXPECT_EQ(view.ImageToView({0, 0}), CPoint(300, 200));
    EXPECT_EQ(view.ViewToImage({500, 350}), CPoint(400, 300));
    EXPECT_EQ(view.ImageToView({400, 300}), CPoint(500, 350));
    EXPECT_EQ(view.ImageRectToView(CRect(0, 0, 800, 600)), CRect(300, 200, 700, 500));

    // At zoom 3 a view pixel inside an image pixel truncates to it.
    view.SetZoom(3.0);
    const CPoint origin = view.ImageToView({0, 0});
    EXPECT_EQ(view.ViewToImage({origin.x + 1, origin.y}).x, 0);
    EXPECT_EQ(view.ImageToView({1, 0}).x, origin.x + 3);

    // Scrolled right and down (2400 x 1800 in 1000 x 700): the image moves left and up.
    view.UpdateScrollBars();
    view.ScrollTo(100, 50, 0);
    EXPECT_EQ(view.ImageToView({0, 0}), CPoint(-800, -600));
    EXPECT_EQ(view.ViewToImage({500, 350}), CPoint(433, 316));
}

TEST_F(ViewFixture, ScrollRangesCollapseForASmallImageAndClampTheOffsets)
{
    SetBackdrop(200, 100);
    Resize(1012, 712);
    view.ScrollTo(50, -40, 0);
    EXPECT_EQ(view.GetScrollX(), 0);
    EXPECT_EQ(view.GetScrollY(), 0);

    // With a picture both bars are enabled, also with nothing to scroll (range 0 to 0).
    auto enabled = [this] {
        return std::make_pair(view.GetScrollBarCtrl(SB_HORZ)->isEnabled(), view.GetScrollBarCtrl(SB_VERT)->isEnabled());
    };
    auto range = [this](int bar) {
        int low = 0, high = 0;
        view.GetScrollBarCtrl(bar)->GetScrollRange(low, high);
        return std::make_pair(low, high);
    };
    view.SetZoom(4.0); // 800 x 400 in a 1000 x 700 area: still no overhang
    view.UpdateScrollBars();
    EXPECT_EQ(range(SB_HORZ), std::make_pair(0, 0));
    EXPECT_EQ(enabled(), std::make_pair(true, true));
    view.SetZoom(6.0); // 1200 x 600: overhang 100 across only
    view.UpdateScrollBars();
    EXPECT_EQ(range(SB_HORZ), std::make_pair(-100, 100));
    EXPECT_EQ(range(SB_VERT), std::make_pair(0, 0));
    EXPECT_EQ(enabled(), std::make_pair(true, true));
    view.SetZoom(8.0); // 1600 x 800: overhang 300 and 50
    view.UpdateScrollBars();
    EXPECT_EQ(enabled(), std::make_pair(true, true));
    view.ScrollTo(1000, -1000, 0);
    EXPECT_EQ(view.GetScrollX(), 300);
    EXPECT_EQ(view.GetScrollY(), -50);
    // Codes above the thumb codes change nothing; a line step moves by 5.
    view.OnHScroll(SB_ENDSCROLL, 0, nullptr);
    EXPECT_EQ(view.GetScrollX(), 300);
    view.OnHScroll(SB_LINELEFT, 0, nullptr);
    EXPECT_EQ(view.GetScrollX(), 295);
    view.OnZoomFit();
    EXPECT_EQ(enabled(), std::make_pair(true, true));
    // Without a picture there is nothing to show: both bars are disabled.
    doc.m_mode = IViewDocument::EditSource;
    view.UpdateScrollBars();
    EXPECT_EQ(enabled(), std::make_pair(false, false));
}

TEST_F(ViewFixture, MappingWithoutAnImageOrAtZoomZeroStaysFinite)
{
    Resize(400, 300);
    view.SetZoom(0.0);
    EXPECT_EQ(view.ViewToImage({100, 100}), CPoint(0, 0));
    EXPECT_EQ(view.ToImageLength(50), 0);
    view.ZoomToFit(); // no view image in source editing without a source: nothing happens
    doc.m_mode = IViewDocument::EditSource;
    view.ZoomToFit();
    EXPECT_FALSE(view.IsFit());
}

TEST_F(ViewFixture, ZoomFitStepsAndLimits)
{
    SetBackdrop(1000, 500);
    Resize(1024, 524);
    view.OnZoomFit();
    EXPECT_DOUBLE_EQ(view.GetZoom(), 1.0);
    EXPECT_TRUE(view.IsFit());
    view.OnZoomIn();
    EXPECT_FALSE(view.IsFit());
    EXPECT_DOUBLE_EQ(view.GetZoom(), 1.5);

    view.SetZoom(15.0);
    view.OnZoomIn();
    EXPECT_DOUBLE_EQ(view.GetZoom(), 22.5);
    view.OnZoomIn();
    EXPECT_DOUBLE_EQ(view.GetZoom(), 22.5);

    view.SetZoom(0.11);
    view.OnZoomOut();
    EXPECT_NEAR(view.GetZoom(), 0.0733, 0.0001);
    view.OnZoomOut();
    EXPECT_NEAR(view.GetZoom(), 0.0733, 0.0001);

    view.OnZoomActual();
    EXPECT_DOUBLE_EQ(view.GetZoom(), 1.0);
    // The commands arrive through the command table too.
    EXPECT_TRUE(view.OnCmdMsg(ID_ZOOM_IN));
    EXPECT_DOUBLE_EQ(view.GetZoom(), 1.5);
}

TEST_F(ViewFixture, ZoomFitInAWindowWithoutSizeKeepsTheFactor)
{
    SetBackdrop(100, 100);
    view.resize(0, 0);
    view.ZoomToFit();
    EXPECT_DOUBLE_EQ(view.GetZoom(), 1.0);
}

// Zoom to fit takes the smaller of the two factors, each side with its margin of 24: a wide and a
// tall picture in the same window fit by different sides.
TEST_F(ViewFixture, ZoomFitTakesTheTighterSide)
{
    Resize(500, 300);
    for (const auto& [width, height, expected] :
         {std::tuple{200, 100, 500.0 / 224}, std::tuple{100, 200, 300.0 / 224}}) {
        SetBackdrop(width, height);
        view.SetZoom(1.0);
        view.OnZoomFit();
        EXPECT_DOUBLE_EQ(view.GetZoom(), expected) << width << " x " << height;
    }
}

// The scroll codes of both bars: lines of 5, pages of 20, the thumb's position, clamped to the
// range at either end; actual size collapses the ranges again.
TEST_F(ViewFixture, ScrollCodesStepWithinTheRange)
{
    SetBackdrop(200, 100);
    Resize(1012, 712);
    view.SetZoom(8.0); // 1600 x 800 in a 1000 x 700 area: ranges of 300 across and 50 down
    view.UpdateScrollBars();
    CSkinScrollBar* across = view.GetScrollBarCtrl(SB_HORZ);
    CSkinScrollBar* down = view.GetScrollBarCtrl(SB_VERT);
    const std::tuple<int, int, int> steps[] = {
        {SB_LINERIGHT, 0, 5},        {SB_PAGERIGHT, 0, 25},     {SB_LINELEFT, 0, 20},
        {SB_PAGELEFT, 0, 0},         {SB_THUMBTRACK, 137, 137}, {SB_THUMBPOSITION, -290, -290},
        {SB_PAGELEFT, 0, -300},      {SB_LINELEFT, 0, -300},    {SB_THUMBTRACK, 999, 300},
        {SB_ENDSCROLL, -100, 300},
    };
    for (const auto& [code, value, expected] : steps) {
        view.OnHScroll(code, value, nullptr);
        EXPECT_EQ(view.GetScrollX(), expected) << code << " " << value;
        EXPECT_EQ(across->GetScrollPos(), expected) << code << " " << value;
    }
    for (int expected : {20, 40, 50}) {
        view.OnVScroll(SB_PAGEDOWN, 0, nullptr);
        EXPECT_EQ(view.GetScrollY(), expected);
        EXPECT_EQ(down->GetScrollPos(), expected);
    }
    EXPECT_EQ(view.GetScrollX(), 300);

    view.OnZoomActual(); // 200 x 100: nothing to scroll
    int low = 1, high = 1;
    across->GetScrollRange(low, high);
    EXPECT_EQ(std::make_pair(low, high), std::make_pair(0, 0));
    EXPECT_EQ(std::make_pair(view.GetScrollX(), view.GetScrollY()), std::make_pair(0, 0));
}
