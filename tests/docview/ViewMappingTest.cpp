#include "ViewFixture.h"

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
}
