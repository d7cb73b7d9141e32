#include "ViewFixture.h"

#include <cmath>
#include <numbers>

TEST_F(ViewFixture, ReblendShowsTheBarOverTheAreaThenHidesItAndRendersAgain)
{
    SetBackdrop(400, 300);
    Resize(412, 312);
    CRect area;
    struct Case {
        const char* name;
        CRect given;
        int objectWidth, objectHeight; // 0: no selection
        CRect bar;
    };
    // The bar is a 6-pixel strip at the bottom of the area, 1 pixel in on each side; an area too
    // small for it stands for the whole image with its bottom raised by 20.
    const Case cases[] = {
        {"given", CRect(10, 10, 110, 60), 0, 0, CRect(11, 54, 109, 60)},
        {"below the minimum", CRect(0, 0, 1, 1), 0, 0, CRect(1, 274, 399, 280)},
        {"selected object", CRect(), 100, 80, CRect(51, 114, 149, 120)},
        {"two-pixel object", CRect(), 2, 80, CRect(1, 274, 399, 280)},
        {"ten-pixel-high object", CRect(), 100, 10, CRect(51, 44, 149, 50)},
        {"nine-pixel-high object", CRect(), 100, 9, CRect(1, 274, 399, 280)},
        {"nothing selected", CRect(), 0, 0, CRect(1, 274, 399, 280)},
    };
    for (const Case& c : cases) {
        doc.m_composition.m_nSelectedId = 0;
        if (c.objectWidth)
            AddSelectedObject(c.objectWidth, c.objectHeight, 50, 40);
        // A stale render and a pending long notice.
        doc.m_composition.m_main.Fill(RGB(0, 0, 0), 0);
        view.ShowTransientMessage("Moved");
        view.ReblendWithProgress(c.given, "Moving");

        ASSERT_TRUE(view.Reblend().ProgressBar().IsCreated()) << c.name;
        view.Reblend().ProgressBar().GetArea(area);
        EXPECT_EQ(area, c.bar) << c.name;
        EXPECT_EQ(view.Reblend().ProgressBar().m_nShown, SW_HIDE) << c.name;
        EXPECT_EQ(view.Reblend().ProgressBar().m_nGrey, 0) << c.name; // the accent colour outside anaglyph mode
        EXPECT_EQ(doc.m_composition.m_main.GetBits()[0], 128) << c.name; // rendered again
        EXPECT_TRUE(view.Painter().GetLongNotice().empty()) << c.name;
    }
}

// The render's progress fills the bar; in anaglyph mode the bar is grey.
TEST_F(ViewFixture, ReblendProgressFillsTheBarGreyInAnaglyphMode)
{
    SetBackdrop(400, 300);
    Resize(412, 312);
    view.ReblendWithProgress(CRect(10, 10, 110, 60), "Moving");
    CViewProgressBar& bar = view.Reblend().ProgressBar();
    bar.Show(SW_SHOW);
    view.SetBlendProgress(50);
    EXPECT_EQ(bar.GetFillWidth(), 49); // half of the 98-pixel bar

    doc.m_composition.m_secondEye.Create(400, 300);
    view.ReblendWithProgress(CRect(10, 10, 110, 60), "Moving");
    EXPECT_EQ(bar.m_nGrey, 1);
}

TEST_F(ViewFixture, ProgressCaptionIsShownOnceThenBlendingAgain)
{
    SetBackdrop(400, 300);
    Resize(412, 312);
    view.ReblendWithProgress("Rotating");
    view.Reblend().ProgressBar().m_nShown = SW_SHOW;
    auto captionPixels = [&](COLORREF colour) {
        const QImage image = Paint();
        int n = 0;
        for (int y = 240; y < 275; ++y)
            for (int x = 0; x < 400; ++x)
                n += At(image, x, y) == colour ? 1 : 0;
        return n;
    };
    EXPECT_GT(captionPixels(RGB(86, 152, 223)), 0);
    EXPECT_TRUE(view.Reblend().GetProgressCaption().empty());
    // In anaglyph mode the caption is grey.
    doc.m_composition.m_secondEye.Create(400, 300);
    EXPECT_EQ(captionPixels(RGB(86, 152, 223)), 0);
}

TEST_F(ViewFixture, Apply3DRotationTurnsTheAnglesIntoCornersAndKeepsThemForAZeroFrame)
{
    SetBackdrop(400, 300);
    Resize(412, 312);
    CCompObject& object = AddSelectedObject(120, 80, 50, 50);
    // Half a turn about the view axis: every corner lands on the opposite one.
    object.m_dRot3DZ = std::numbers::pi;
    view.Apply3DRotation();
    const double expected[4][2] = {{1, 1}, {0, 1}, {1, 0}, {0, 0}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(object.m_corners[k].x, expected[k][0], 0.02) << k;
        EXPECT_NEAR(object.m_corners[k].y, expected[k][1], 0.02) << k;
    }
    // The re-blend's bar runs along the bottom of the object's frame.
    CRect area;
    view.Reblend().ProgressBar().GetArea(area);
    EXPECT_EQ(area, CRect(51, 124, 169, 130));

    // At a small zoom a 2-pixel object's frame is 0 view pixels wide: the corners stay.
    CCompObject& small = AddSelectedObject(2, 2, 50, 50);
    small.m_dRot3DY = 0.5;
    small.m_corners[1] = {0.9, 0.1};
    view.SetZoom(0.1);
    view.Apply3DRotation();
    EXPECT_DOUBLE_EQ(small.m_corners[1].x, 0.9);
    EXPECT_DOUBLE_EQ(small.m_corners[1].y, 0.1);
    for (const auto& c : small.m_corners)
        EXPECT_TRUE(std::isfinite(c.x) && std::isfinite(c.y));
}

// Zoomed and scrolled, the bar sits under the selected object where the view shows it.
TEST_F(ViewFixture, ReblendBarFollowsTheObjectInAZoomedAndScrolledView)
{
    SetBackdrop(400, 300);
    Resize(1012, 712);
    view.SetZoom(3.0); // 1200 x 900 in 1000 x 700: the image's corner at (-100, -100)
    view.UpdateScrollBars();
    view.ScrollTo(-60, -40, 0); // the corner at (-40, -60)
    ASSERT_EQ(view.ImageToView({0, 0}), CPoint(-40, -60));
    AddSelectedObject(100, 80, 50, 40); // shown at (110, 60) - (410, 300)
    view.ReblendWithProgress(CRect(), "Moving");
    CRect area;
    view.Reblend().ProgressBar().GetArea(area);
    EXPECT_EQ(area, CRect(111, 294, 409, 300));
}
