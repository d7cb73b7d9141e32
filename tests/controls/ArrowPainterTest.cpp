#include "controls/ArrowPainter.h"

#include "platform/base/DC.h"
#include "platform/base/Point.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Records the shapes an arrow is made of.
class CShapeRecorder : public CDC {
public:
    int SetStretchBltMode(int) override { return 0; }
    int GetStretchBltMode() const override { return 0; }
    int SetDIBitsToDevice(int, int, int, int, int, int, const void*, const BITMAPINFOHEADER&) override { return 0; }
    int StretchDIBits(int, int, int, int, int, int, int, int, const void*, const BITMAPINFOHEADER&) override
    {
        return 0;
    }
    void MoveTo(int x, int y) override { line.assign(1, CPoint(x, y)); }
    void LineTo(int x, int y) override { line.emplace_back(x, y); }
    void Polygon(const CPoint* points, int count) override { head.assign(points, points + count); }
    void Ellipse(int l, int t, int r, int b) override { dot = CRect(l, t, r, b); }
    void SelectPen(int, int, COLORREF c) override { pen = c; }

    std::vector<CPoint> line, head;
    CRect dot;
    COLORREF pen = 0;
};

} // namespace

TEST(ArrowPainter, StraightHorizontalArrowHasItsHeadTenWideAboutFourteenBeforeTheTip)
{
    CShapeRecorder dc;
    CArrowPainter().DrawHorizontalArrow(dc, 0, 50, 100, 50, RGB(190, 190, 0));
    EXPECT_EQ(dc.pen, RGB(190, 190, 0));
    ASSERT_EQ(dc.line.size(), 100u);
    EXPECT_EQ(dc.line.front(), CPoint(0, 50));
    EXPECT_EQ(dc.dot, CRect(-5, 45, 5, 55));
    ASSERT_EQ(dc.head.size(), 3u);
    EXPECT_EQ(dc.head[0], CPoint(100, 50));
    for (int i = 1; i < 3; ++i)
        EXPECT_NEAR(dc.head[i].x, 100 - 13.7, 1.5) << i;
    EXPECT_NEAR(std::abs(dc.head[1].y - dc.head[2].y), 10, 1);
}

TEST(ArrowPainter, NearlyTouchingEndsDrawNothingAndSamplesAreAtLeastFour)
{
    CShapeRecorder dc;
    CArrowPainter().DrawVerticalArrow(dc, 10, 10, 11, 11, 0);
    EXPECT_TRUE(dc.line.empty());
    EXPECT_TRUE(dc.dot.IsRectEmpty());

    // Two pixels apart: a tiny arrow with its full dot.
    CArrowPainter().DrawVerticalArrow(dc, 10, 10, 10, 12, 0);
    EXPECT_FALSE(dc.line.empty());
    EXPECT_EQ(dc.dot, CRect(5, 5, 15, 15));

    CArrowPainter few;
    few.m_samples = 2;
    few.DrawArrow(dc, 0, 0, 60, 0, 20, 0, 40, 0, 0);
    EXPECT_EQ(few.m_samples, 4);
    EXPECT_EQ(dc.line.size(), 4u);
}
