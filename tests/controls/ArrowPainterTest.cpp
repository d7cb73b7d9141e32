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

// The ends differ in both coordinates, one arrow runs against the axis: the curve leaves its start
// and meets its tip along the arrow's axis, the head ten wide about fourteen before the tip.
TEST(ArrowPainter, CurvesLeaveAndMeetAlongTheirAxisWithTheHeadTenWideBeforeTheTip)
{
    const struct {
        bool horizontal;
        CPoint from, to;
    } cases[] = {
        {true, {0, 50}, {100, 80}},
        {false, {80, 100}, {50, 0}},
    };
    for (const auto& c : cases) {
        CShapeRecorder dc;
        if (c.horizontal)
            CArrowPainter().DrawHorizontalArrow(dc, c.from.x, c.from.y, c.to.x, c.to.y, RGB(190, 190, 0));
        else
            CArrowPainter().DrawVerticalArrow(dc, c.from.x, c.from.y, c.to.x, c.to.y, RGB(190, 190, 0));
        EXPECT_EQ(dc.pen, RGB(190, 190, 0));
        ASSERT_EQ(dc.line.size(), 100u);
        EXPECT_EQ(dc.line.front(), c.from);
        EXPECT_NEAR(dc.line.back().x, c.to.x, 1); // the samples are truncated
        EXPECT_NEAR(dc.line.back().y, c.to.y, 1);
        EXPECT_EQ(dc.dot, CRect(c.from.x - 5, c.from.y - 5, c.from.x + 5, c.from.y + 5));
        // Along the axis first: a tenth of the way the curve is still within a pixel of the start's
        // row (column).
        const CPoint early = dc.line[10];
        EXPECT_NEAR(c.horizontal ? early.y : early.x, c.horizontal ? c.from.y : c.from.x, 1) << c.horizontal;
        ASSERT_EQ(dc.head.size(), 3u);
        EXPECT_EQ(dc.head[0], c.to);
        const int sign = c.horizontal ? (c.to.x > c.from.x ? 1 : -1) : (c.to.y > c.from.y ? 1 : -1);
        for (int i = 1; i < 3; ++i) {
            const CPoint& p = dc.head[i];
            EXPECT_NEAR(c.horizontal ? p.x : p.y, (c.horizontal ? c.to.x : c.to.y) - sign * 13.7, 1.5) << i;
            EXPECT_NEAR(c.horizontal ? p.y : p.x, c.horizontal ? c.to.y : c.to.x, 6) << i;
        }
        EXPECT_NEAR(c.horizontal ? std::abs(dc.head[1].y - dc.head[2].y) : std::abs(dc.head[1].x - dc.head[2].x), 10, 1);
    }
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
