#include "masking/CurvePath.h"

#include "platform/base/DC.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
// Records the shapes a path draws.
class RecordingDC : public CDC {
public:
    std::vector<CRect> ellipses;
    std::vector<std::pair<CPoint, CPoint>> lines;
    int saves = 0, restores = 0;
    CPoint pos;

    int SetStretchBltMode(int) override { return 0; }
    int GetStretchBltMode() const override { return 0; }
    int SetDIBitsToDevice(int, int, int, int, int, int, const void*, const BITMAPINFOHEADER&) override { return 0; }
    int StretchDIBits(int, int, int, int, int, int, int, int, const void*, const BITMAPINFOHEADER&) override
    {
        return 0;
    }
    int SaveDC() override { return ++saves; }
    bool RestoreDC(int) override { return ++restores > 0; }
    void MoveTo(int x, int y) override { pos = {x, y}; }
    void LineTo(int x, int y) override
    {
        lines.push_back({pos, {x, y}});
        pos = {x, y};
    }
    void Ellipse(int l, int t, int r, int b) override { ellipses.push_back({l, t, r, b}); }
};

CCurvePath Square()
{
    CCurvePath p;
    p.AddPoint(10, 10);
    p.AddPoint(50, 10);
    p.AddPoint(50, 50);
    p.AddPoint(10, 50);
    p.Close();
    return p;
}
} // namespace

TEST(CurvePathDraw, OutlineMarkersAndExtent)
{
    const CCurvePath p = Square();
    RecordingDC dc;
    p.Draw(dc, 100, 200, 2.0, 2.0, 1, 1);
    ASSERT_EQ(dc.ellipses.size(), 4u); // the closing copy gets no marker
    EXPECT_EQ(dc.ellipses[0], CRect(116, 216, 124, 224));
    ASSERT_EQ(dc.lines.size(), 4u);
    EXPECT_EQ(dc.lines[0].first, CPoint(120, 220));
    EXPECT_EQ(dc.lines[3].second, CPoint(120, 220));

    RecordingDC pts;
    CRect extent;
    p.DrawPoints(pts, 0, 0, 1.0, 2, extent);
    EXPECT_EQ(extent, CRect(10, 10, 50, 50));
    EXPECT_EQ(pts.ellipses[2], CRect(45, 45, 55, 55)); // the highlighted point is larger
    EXPECT_EQ(pts.saves, 1);
    EXPECT_EQ(pts.restores, 1);

    RecordingDC curve;
    CCurvePath round = Square();
    round.curvature = 0.0;
    round.Draw(curve, 0, 0, 1.0, 1.0, 0, 0);
    EXPECT_EQ(curve.lines.size(), 4u * 99u);
}

TEST(CurvePathDraw, ArrowsOnEveryVertexOrEveryOther)
{
    const CCurvePath p = Square();
    RecordingDC dc;
    p.DrawDirectionArrows(dc, 0, 0, 1.0, 1, 0, 30, 0);
    EXPECT_EQ(dc.lines.size(), 4u * 3u);
    RecordingDC half;
    p.DrawDirectionArrows(half, 0, 0, 1.0, 1, 0, 30, 1);
    EXPECT_EQ(half.lines.size(), 2u * 3u);
    // At the corner (10, 10) the arrow points out along the diagonal: the shaft runs from 10 to 30
    // pixels away, truncated toward zero.
    EXPECT_EQ(dc.lines[0].first, CPoint(2, 2));
    EXPECT_EQ(dc.lines[0].second, CPoint(-11, -11));
}

// A closed path of one point has only its closing copy: no marker is drawn, nothing hits, and the
// markers' extent is left as it was; the same point open is a marker and a target.
TEST(CurvePathDraw, AClosedPathOfOnePointHasNoMarkerAndNoTarget)
{
    CCurvePath open;
    open.AddPoint(30, 40);
    CCurvePath closed = open;
    closed.Close();
    ASSERT_EQ(closed.GetPointCount(), 1);
    const struct {
        const CCurvePath& path;
        std::size_t markers;
        int hit;
    } cases[] = {{open, 1, 0}, {closed, 0, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.markers);
        RecordingDC outline, points;
        c.path.Draw(outline, 0, 0, 1.0, 1.0, 1, 1);
        EXPECT_EQ(outline.ellipses.size(), c.markers);
        CRect extent(1, 2, 3, 4);
        c.path.DrawPoints(points, 0, 0, 1.0, -1, extent);
        EXPECT_EQ(points.ellipses.size(), c.markers);
        EXPECT_EQ(extent, c.markers ? CRect(30, 40, 30, 40) : CRect(1, 2, 3, 4));
        EXPECT_EQ(c.path.HitTestPoint(31, 41, 1.0), c.hit);
    }
}
