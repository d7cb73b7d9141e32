#include "masking/CurvePath.h"

#include "imaging/Dib32.h"
#include "imaging/GrayBuffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
CCurvePath Square(int x0, int y0, int x1, int y1)
{
    CCurvePath p;
    p.AddPoint(x0, y0);
    p.AddPoint(x1, y0);
    p.AddPoint(x1, y1);
    p.AddPoint(x0, y1);
    p.Close();
    return p;
}
} // namespace

TEST(CurvePath, PointsCollapseCloseAndMove)
{
    CCurvePath p;
    p.AddPoint(1, 2);
    p.AddPoint(1, 2);
    EXPECT_EQ(p.GetPointCount(), 1);
    p.AddPoint(5, 2);
    p.AddPoint(1, 2);
    EXPECT_EQ(p.Close(), 0);
    EXPECT_EQ(p.closed, 1);
    EXPECT_EQ(p.GetPointCount(), 3); // the last point already equalled the first

    CCurvePath q = Square(0, 0, 10, 10);
    q.MovePoint(0, 3, 4);
    EXPECT_EQ(q.GetPoint(4), (CCurvePath::Point{3, 4}));
    CCurvePath open;
    open.AddPoint(0, 0);
    open.AddPoint(9, 9);
    open.AddPoint(0, 0);
    open.MovePoint(0, 7, 7);
    EXPECT_EQ(open.GetPoint(2), (CCurvePath::Point{0, 0}));
    EXPECT_EQ(open.RemoveLastPoint(), 2);
}

TEST(CurvePath, RectangleCornersAndThinning)
{
    CCurvePath r;
    r.AddPoint(10, 20);
    r.SetRectangleTo(5, 40);
    ASSERT_EQ(r.GetPointCount(), 4);
    const CCurvePath::Point want[] = {{10, 20}, {10, 40}, {5, 40}, {5, 20}};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(r.GetPoint(i), want[i]) << i;
    int a = -1, b = -1, c = -1, d = -1;
    r.GetRectCorners(a, b, c, d);
    EXPECT_EQ((std::vector<int>{a, b, c, d}), (std::vector<int>{10, 20, 5, 40}));

    CCurvePath t;
    for (int i = 0; i < 5; ++i)
        t.AddPoint(i, 0);
    t.RemoveNearPoints(3);
    ASSERT_EQ(t.GetPointCount(), 3);
    EXPECT_EQ(t.GetPoint(1).x, 2);
    EXPECT_EQ(t.GetPoint(2).x, 4);
}

TEST(CurvePath, HitRadiusAndHitTests)
{
    CCurvePath p = Square(100, 100, 200, 200);
    // Zoom 4: 8 / 4 = 2, raised to 3.
    EXPECT_EQ(p.IsNearFirstPoint(102, 102, 4.0), 1);
    EXPECT_EQ(p.IsNearFirstPoint(103, 100, 4.0), 0);
    // Zoom 0.5: radius 16.
    EXPECT_EQ(p.IsNearFirstPoint(115, 100, 0.5), 1);
    EXPECT_EQ(p.HitTestPoint(198, 203, 1.0), 2);
    EXPECT_EQ(p.HitTestPoint(150, 150, 1.0), -1);
    EXPECT_EQ(p.HitTestPoint(100, 100, 0.0), 0); // a zero zoom never divides by zero
    CCurvePath empty;
    EXPECT_EQ(empty.HitTestPoint(0, 0, 1.0), -1);
    EXPECT_EQ(empty.IsNearFirstPoint(0, 0, 1.0), 0);
}

TEST(CurvePath, OrientationFollowsScreenTurns)
{
    // (0,0) -> (10,0) -> (10,10): with y down this turns clockwise on screen.
    EXPECT_EQ(Square(0, 0, 10, 10).IsClockwise(), 1);
    CCurvePath ccw;
    ccw.AddPoint(0, 0);
    ccw.AddPoint(0, 10);
    ccw.AddPoint(10, 10);
    ccw.AddPoint(10, 0);
    ccw.Close();
    EXPECT_EQ(ccw.IsClockwise(), 0);
}

TEST(CurvePath, StraightChordAtCurvatureOne)
{
    CCurvePath p;
    p.AddPoint(0, 0);
    p.AddPoint(99, 0);
    const auto figs = p.TraceOutline(0, 0, 1.0, 1.0, 0);
    ASSERT_EQ(figs.size(), 1u);
    for (const CPoint& v : figs[0].vertices)
        EXPECT_EQ(v.y, 0);
    EXPECT_EQ(figs[0].vertices.size(), 1u + 99u);
}

TEST(CurvePath, FillModesIntoAlphaAndPlane)
{
    const CCurvePath sq = Square(2, 1, 6, 4); // straight: pixels x 2..5, rows 1..3 from the top
    CDib32 img;
    img.Create(8, 6);
    sq.FillIntoAlpha(img.GetBits(), 8, 6, 0.0, 0, 0, 1);
    auto alpha = [&](int x, int yTop) { return img.GetBits()[((5 - yTop) * 8 + x) * 4 + 3]; };
    EXPECT_EQ(alpha(2, 1), 255);
    EXPECT_EQ(alpha(5, 3), 255);
    EXPECT_EQ(alpha(6, 3), 0);
    EXPECT_EQ(alpha(2, 4), 0);
    EXPECT_EQ(alpha(1, 1), 0);

    img.Fill(RGB(0, 0, 0), 255);
    sq.FillIntoAlpha(img.GetBits(), 8, 6, 0.0, 1, 1, 1); // remove the outside
    EXPECT_EQ(alpha(3, 2), 255);
    EXPECT_EQ(alpha(0, 0), 0);

    CGrayBuffer plane;
    plane.Create(8, 6);
    std::fill(plane.GetBits(), plane.GetBits() + 48, 100);
    sq.FillIntoGray(plane.GetBits(), 8, 6, 0.0, 0, 1, 1); // add the outside
    EXPECT_EQ(plane.GetBits()[(5 - 0) * 8 + 0], 255);
    EXPECT_EQ(plane.GetBits()[(5 - 2) * 8 + 3], 100);
    sq.FillIntoGray(plane.GetBits(), 8, 6, 0.0, 1, 0, 1); // remove the inside
    EXPECT_EQ(plane.GetBits()[(5 - 2) * 8 + 3], 0);

    sq.FillIntoGray(nullptr, 8, 6, 0.0, 0, 0, 1);
    sq.FillIntoGray(plane.GetBits(), 0, 6, 0.0, 0, 0, 1);
}

TEST(CurvePath, FeatherBelowTheBlurLimitKeepsTheEdgeHard)
{
    const CCurvePath sq = Square(10, 10, 30, 30);
    CGrayBuffer hard, soft;
    hard.Create(40, 40);
    soft.Create(40, 40);
    sq.FillIntoGray(hard.GetBits(), 40, 40, 0.0, 0, 0, 1);
    sq.FillIntoGray(soft.GetBits(), 40, 40, 0.5, 0, 0, 1);
    EXPECT_EQ(std::vector<std::uint8_t>(hard.GetBits(), hard.GetBits() + 1600),
              std::vector<std::uint8_t>(soft.GetBits(), soft.GetBits() + 1600));
    CGrayBuffer feathered;
    feathered.Create(40, 40);
    sq.FillIntoGray(feathered.GetBits(), 40, 40, 4.0, 0, 0, 1);
    const int edge = feathered.GetBits()[(39 - 20) * 40 + 10];
    EXPECT_GT(edge, 0);
    EXPECT_LT(edge, 255);
}
