#include "masking/CurvePath.h"

#include "imaging/Dib32.h"
#include "imaging/GrayBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// Below curvature 1 a closed outline runs smoothly through its first point: the first span takes
// the point before the closing copy as its lead-in and the closing span takes point 1 as its
// lead-out. On a 60 x 30 rectangle every span then swings s / 4 of its side beyond it halfway
// along (s = (1 - curvature) / 2): at curvature 0 to x 12.5 and 87.5, y 6.25 and 43.75; samples
// at or past the offset plus one are made integer as trunc(v - 0.5).
TEST(CurvePath, ClosedOutlineBulgesEvenlyThroughItsFirstPoint)
{
    const struct {
        double curvature;
        int left, top, right, bottom;
    } cases[] = {{0.0, 12, 5, 86, 43}, {-1.0, 4, 2, 94, 46}};
    for (const auto& c : cases) {
        CCurvePath p = Square(20, 10, 80, 40);
        p.curvature = c.curvature;
        const auto figs = p.TraceOutline(0, 0, 1.0, 1.0, 0);
        ASSERT_EQ(figs.size(), 1u);
        const std::vector<CPoint>& v = figs[0].vertices;
        ASSERT_EQ(v.size(), 1u + 4u * 99u);
        auto box = [](auto first, auto last) {
            CRect r(1000, 1000, -1000, -1000);
            for (auto it = first; it != last; ++it) {
                r.left = std::min(r.left, it->x);
                r.top = std::min(r.top, it->y);
                r.right = std::max(r.right, it->x);
                r.bottom = std::max(r.bottom, it->y);
            }
            return r;
        };
        EXPECT_EQ(box(v.begin(), v.end()), CRect(c.left, c.top, c.right, c.bottom)) << c.curvature;
        // The first span bulges above the top side, the closing span left of the left side.
        EXPECT_EQ(box(v.begin() + 1, v.begin() + 100).top, c.top) << c.curvature;
        EXPECT_EQ(box(v.end() - 99, v.end()).left, c.left) << c.curvature;
    }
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

// Adding the inside to a mask that holds something already: min(255, a + g) per pixel, g being
// what the outline covers on an empty mask; the colour bytes stay.
TEST(CurvePath, AddingTheInsideKeepsWhatTheMaskHeld)
{
    const CCurvePath sq = Square(6, 4, 18, 12);
    CDib32 empty, held;
    empty.Create(24, 16);
    held.Create(24, 16);
    for (int i = 0; i < 24 * 16; ++i) {
        std::uint8_t* p = held.GetBits() + 4 * i;
        p[0] = static_cast<std::uint8_t>(i);
        p[3] = static_cast<std::uint8_t>(i % 24 * 9); // a ramp across: 0 .. 207
    }
    CDib32 before;
    before.Copy(held);
    sq.FillIntoAlpha(empty.GetBits(), 24, 16, 2.0, 0, 0, 1);
    sq.FillIntoAlpha(held.GetBits(), 24, 16, 2.0, 0, 0, 1);
    int partial = 0;
    for (int i = 0; i < 24 * 16; ++i) {
        const int a = before.GetBits()[4 * i + 3], g = empty.GetBits()[4 * i + 3];
        partial += g > 0 && g < 255 && a + g < 255 ? 1 : 0;
        ASSERT_EQ(held.GetBits()[4 * i + 3], std::min(255, a + g)) << i;
        ASSERT_EQ(held.GetBits()[4 * i], before.GetBits()[4 * i]) << i;
    }
    EXPECT_GT(partial, 0); // the feathered edge adds onto held values below the top
    EXPECT_EQ(held.GetBits()[(15 * 24 + 2) * 4 + 3], 18); // outside the outline: as it was
    EXPECT_EQ(held.GetBits()[(7 * 24 + 12) * 4 + 3], 255);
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
