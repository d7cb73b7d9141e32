#include "masking/LiquifyModel.h"

#include "imaging/Dib32.h"
#include "platform/base/WinDefs.h"
#include "tests/support/TestImages.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

namespace {

constexpr int kSide = 100;

// A model in a 400 x 400 window showing a 100 x 100 noise picture at zoom 1, centred.
struct LiquifyFixture : ::testing::Test {
    CLiquifyModel model;
    CDib32 picture;

    void SetUp() override
    {
        testkit::MakeNoise(picture, kSide, kSide, 7);
        model.OnSize(400, 400); // before the source: nothing to fit, the zoom stays 1
        model.SetColourSource(picture.GetBits(), kSide, kSide, nullptr);
    }
    brush::Cell CellAt(int x, int y) const { return model.GetCells()[y * kSide + x]; }
    // Window position of the centre of cell (cx, cy) at the current zoom and offsets.
    void CellToWindow(int cx, int cy, int& x, int& y) const
    {
        x = model.GetOffsetX() + static_cast<int>((cx + 0.5) * model.GetZoom());
        y = model.GetOffsetY() + static_cast<int>((kSide - 1 - cy + 0.5) * model.GetZoom());
    }
    void Click(int x, int y)
    {
        model.OnLeftDown(x, y);
        model.OnLeftUp(x, y);
    }
};

TEST_F(LiquifyFixture, ZoomOutClicksRoundToTenthsAndStopAtAFifth)
{
    model.ZoomCommand(1);
    EXPECT_EQ(model.GetToolState(), 200);
    const double expected[] = {0.8, 0.6, 0.5, 0.4, 0.3, 0.2, 0.2};
    for (double zoom : expected) {
        Click(200, 200);
        EXPECT_NEAR(model.GetZoom(), zoom, 1e-9);
        EXPECT_FALSE(model.IsDragging());
    }
}

TEST_F(LiquifyFixture, ZoomInClicksMultiplyUnroundedUpToTwenty)
{
    model.ZoomCommand(0);
    EXPECT_EQ(model.GetToolState(), 100);
    EXPECT_EQ(model.GetTool(), CLiquifyModel::kMove); // the tool keeps its value
    double zoom = 1.0;
    for (int i = 0; i < 12; ++i) {
        Click(200, 200);
        zoom = std::min(zoom * 1.4, 20.0);
        EXPECT_NEAR(model.GetZoom(), zoom, 1e-9) << "click " << i;
    }
    EXPECT_DOUBLE_EQ(model.GetZoom(), 20.0);
}

TEST(LiquifyModel, ZoomInDragFitsTheRectangleAndATinyDragIsAClickAtItsCorner)
{
    CDib32 big;
    testkit::MakeNoise(big, 1000, 1000, 5);
    CLiquifyModel model;
    model.OnSize(400, 400);
    model.SetColourSource(big.GetBits(), 1000, 1000, nullptr);
    model.ZoomCommand(0);
    int ix, iy;
    model.WindowToImage(100, 120, ix, iy);
    // A drag of 2 pixels zooms in by 1.4 and brings its first corner's picture point to the centre.
    model.OnLeftDown(100, 120);
    model.OnMouseMove(102, 122);
    int l, t, r, b;
    ASSERT_TRUE(model.GetZoomRect(l, t, r, b));
    EXPECT_EQ(r - l, 2);
    model.OnLeftUp(102, 122);
    EXPECT_NEAR(model.GetZoom(), 1.4, 1e-9);
    int cx, cy;
    model.WindowToImage(200, 200, cx, cy);
    EXPECT_EQ(cx, ix);
    EXPECT_EQ(cy, iy);

    // A 100-pixel square in a 400-pixel window: factor 4.01, times 1.4, to tenths.
    model.OnLeftDown(200, 200);
    model.OnLeftUp(100, 100);
    EXPECT_NEAR(model.GetZoom(), 5.6, 1e-9);
    EXPECT_FALSE(model.GetZoomRect(l, t, r, b));
}

TEST_F(LiquifyFixture, WindowPositionsMapToBottomUpCells)
{
    for (double zoom : {1.0, 2.0, 0.5}) {
        model.SetZoom(zoom);
        for (auto [cx, cy] : {std::pair{0, 0}, std::pair{10, 80}, std::pair{99, 99}}) {
            int x, y, gx, gy;
            CellToWindow(cx, cy, x, y);
            model.WindowToCell(x, y, gx, gy);
            EXPECT_NEAR(gx, cx, 1) << zoom;
            EXPECT_NEAR(gy, cy, 1) << zoom;
        }
    }
}

TEST_F(LiquifyFixture, FreezeDiscAtSizeThirty)
{
    model.SetBrushSize(30);
    model.SetTool(CLiquifyModel::kAddFreeze);
    model.SetLastPoint(50, 50);
    model.FreezeSegment(50, 50);
    const CGrayBuffer& mask = model.GetFreezeMask();
    ASSERT_TRUE(mask.IsValid());
    auto at = [&](int x, int y) { return mask.GetBits()[y * kSide + x]; };
    EXPECT_EQ(at(50, 50), 255);
    EXPECT_EQ(at(60, 53), 255); // 109 <= 111
    EXPECT_EQ(at(60, 55), 0);   // 125 > 111
    EXPECT_EQ(at(40, 47), 255);
    // Frozen pixels show green.
    const std::uint8_t* shown = model.GetDisplay().GetBits() + (50 * kSide + 50) * 4;
    const std::uint8_t* source = model.GetSource().GetBits() + (50 * kSide + 50) * 4;
    EXPECT_EQ(shown[1], (source[1] * (256 - 127) + 255 * 127) >> 8);

    model.SetTool(CLiquifyModel::kEraseFreeze);
    model.SetLastPoint(50, 50);
    model.FreezeSegment(55, 50);
    EXPECT_EQ(at(50, 50), 0);
    EXPECT_EQ(at(60, 53), 0);
}

TEST(LiquifyModel, RevertAtTheCentreWithFullStrengthHalvesTheCell)
{
    CDib32 picture;
    testkit::MakeNoise(picture, kSide, kSide, 3);
    std::vector<brush::Cell> cells(kSide * kSide, brush::Cell{4.0f, -2.0f});
    CLiquifyModel model;
    model.SetColourSource(picture.GetBits(), kSide, kSide, cells.data());
    model.SetTool(CLiquifyModel::kRevert);
    model.SetBrushStrength(1.0);
    model.ApplyBrush(50, 50, 0.0, 0.0);
    std::vector<brush::Cell> out(kSide * kSide);
    model.GetDisplacement(out.data());
    EXPECT_FLOAT_EQ(out[50 * kSide + 50].dx, 2.0f);
    EXPECT_FLOAT_EQ(out[50 * kSide + 50].dy, -1.0f);
    EXPECT_FLOAT_EQ(out[50 * kSide + 90].dx, 4.0f); // outside the disc
}

TEST_F(LiquifyFixture, ToolsWarpTheCellsButNotFrozenPixels)
{
    std::vector<brush::Cell> ones(kSide * kSide, brush::Cell{1.0f, 1.0f});
    model.SetColourSource(picture.GetBits(), kSide, kSide, ones.data());
    // Freeze a disc right of the brush; every tool then leaves those cells alone.
    model.SetBrushSize(30);
    model.SetTool(CLiquifyModel::kAddFreeze);
    model.SetLastPoint(60, 50);
    model.FreezeSegment(60, 50);
    for (int tool : {0, 1, 2, 3, 4, 5}) {
        model.SetTool(tool);
        model.ApplyBrush(50, 50, 3.0, 1.0);
        EXPECT_EQ(CellAt(60, 50).dx, 1.0f) << tool;
        EXPECT_EQ(CellAt(60, 50).dy, 1.0f) << tool;
    }
    EXPECT_NE(CellAt(45, 50).dx, 1.0f);

    // Magnify makes pixels left of the centre sample nearer it (the picture swells); Minify
    // the other way; the rotations turn the samples about the centre.
    const struct {
        int tool;
        int x, y;
        double dxSign, dySign;
    } cases[] = {
        {CLiquifyModel::kMagnify, 40, 50, 1, 0},
        {CLiquifyModel::kMinify, 40, 50, -1, 0},
        {CLiquifyModel::kRotateCW, 40, 50, 0, -1},
        {CLiquifyModel::kRotateCCW, 40, 50, 0, 1},
    };
    for (const auto& c : cases) {
        CLiquifyModel fresh;
        fresh.SetColourSource(picture.GetBits(), kSide, kSide, nullptr);
        fresh.SetTool(c.tool);
        fresh.ApplyBrush(50, 50, 0.0, 0.0);
        const brush::Cell cell = fresh.GetCells()[c.y * kSide + c.x];
        EXPECT_EQ(cell.dx > 0.01f ? 1 : cell.dx < -0.01f ? -1 : 0, c.dxSign) << c.tool;
        EXPECT_EQ(cell.dy > 0.01f ? 1 : cell.dy < -0.01f ? -1 : 0, c.dySign) << c.tool;
    }
}

TEST_F(LiquifyFixture, MoveDragPushesContentAlongAndThePreviewShowsTheWarp)
{
    model.SetTool(CLiquifyModel::kMove);
    int x0, y0, x1, y1;
    CellToWindow(30, 50, x0, y0);
    CellToWindow(60, 50, x1, y1);
    model.OnLeftDown(x0, y0);
    EXPECT_TRUE(model.IsDragging());
    model.OnMouseMove((x0 + x1) / 2, y0);
    model.OnLeftUp(x1, y1);
    EXPECT_FALSE(model.IsDragging());
    // Pixels ahead of the stroke take their values from behind it.
    EXPECT_LT(CellAt(55, 50).dx, -1.0f);
    EXPECT_NEAR(CellAt(55, 50).dy, 0.0f, 1e-3);
    // The preview is the source sampled at every pixel plus its cell.
    CDib32 rendered;
    rendered.Copy(model.GetDisplay());
    model.RenderPreview();
    EXPECT_EQ(0, std::memcmp(rendered.GetBits() + (50 * kSide + 55) * 4, model.GetDisplay().GetBits() + (50 * kSide + 55) * 4, 3));
    std::uint8_t expected[4];
    model.SampleSource(55 + CellAt(55, 50).dx, 50 + CellAt(55, 50).dy, expected);
    EXPECT_EQ(0, std::memcmp(expected, model.GetDisplay().GetBits() + (50 * kSide + 55) * 4, 3));
}

TEST_F(LiquifyFixture, RightDragRevertsWithTheBrushAndRestoresTheTool)
{
    std::vector<brush::Cell> cells(kSide * kSide, brush::Cell{2.0f, 2.0f});
    model.SetColourSource(picture.GetBits(), kSide, kSide, cells.data());
    model.SetTool(CLiquifyModel::kRotateCW);
    model.ZoomCommand(0);
    int x, y;
    CellToWindow(50, 50, x, y);
    model.OnLeftUp(x, y); // no press: nothing
    EXPECT_EQ(model.GetZoom(), 1.0);
    model.OnRightDown(x, y);
    EXPECT_EQ(model.GetTool(), CLiquifyModel::kRevert);
    model.OnMouseMove(x, y);
    model.OnLeftUp(x, y); // the left button was never pressed
    EXPECT_TRUE(model.IsDragging());
    model.OnRightUp(x, y);
    EXPECT_FALSE(model.IsDragging());
    EXPECT_LT(CellAt(50, 50).dx, 2.0f);
    EXPECT_EQ(model.GetTool(), CLiquifyModel::kRotateCW);
    EXPECT_EQ(model.GetToolState(), CLiquifyModel::kRotateCW); // the zoom mode is left for good
}

// A press of the other button during a drag takes the drag over: the right button turns it
// into Revert from its own point until it is released; the left button, during a right drag,
// goes on from its point and its release applies the brush there.
TEST_F(LiquifyFixture, APressOfTheOtherButtonTakesTheDragOver)
{
    std::vector<brush::Cell> cells(kSide * kSide, brush::Cell{2.0f, 2.0f});
    model.SetColourSource(picture.GetBits(), kSide, kSide, cells.data());
    model.SetBrushSize(5);
    model.SetTool(CLiquifyModel::kMove);
    int ax, ay, bx, by, cx, cy;
    CellToWindow(20, 50, ax, ay);
    CellToWindow(30, 50, bx, by);
    CellToWindow(70, 30, cx, cy);
    model.OnLeftDown(ax, ay);
    model.OnMouseMove(bx, by);
    ASSERT_NE(CellAt(28, 50).dx, 2.0f); // the move pushed along its path

    model.OnRightDown(cx, cy);
    EXPECT_EQ(model.GetTool(), CLiquifyModel::kRevert);
    EXPECT_EQ(model.GetToolState(), CLiquifyModel::kRevert);
    EXPECT_TRUE(model.IsDragging());
    // The next move reverts at the pointer; nothing is pushed from the old point to it.
    model.OnMouseMove(cx, cy);
    EXPECT_LT(CellAt(70, 30).dx, 2.0f);
    EXPECT_EQ(CellAt(50, 40).dx, 2.0f);
    EXPECT_EQ(CellAt(50, 40).dy, 2.0f);
    model.OnRightUp(cx, cy);
    EXPECT_FALSE(model.IsDragging());
    EXPECT_EQ(model.GetTool(), CLiquifyModel::kMove);
    model.OnLeftUp(cx, cy); // the drag has ended: nothing more
    EXPECT_EQ(CellAt(50, 40).dx, 2.0f);

    // A right drag from the zoom-in mode, then a left press at another point: the left release
    // reverts there and ends the drag; the right release gives the tool back.
    model.SetTool(CLiquifyModel::kRotateCW);
    model.ZoomCommand(0);
    int dx, dy;
    CellToWindow(80, 80, dx, dy);
    model.OnRightDown(ax, ay);
    model.OnLeftDown(dx, dy);
    EXPECT_TRUE(model.IsDragging());
    int l, t, r, b;
    EXPECT_FALSE(model.GetZoomRect(l, t, r, b));
    model.OnLeftUp(dx, dy);
    EXPECT_FALSE(model.IsDragging());
    EXPECT_LT(CellAt(80, 80).dx, 2.0f);
    EXPECT_EQ(model.GetTool(), CLiquifyModel::kRevert);
    model.OnRightUp(dx, dy);
    EXPECT_EQ(model.GetTool(), CLiquifyModel::kRotateCW);
    EXPECT_EQ(model.GetToolState(), CLiquifyModel::kRotateCW);
    EXPECT_DOUBLE_EQ(model.GetZoom(), 1.0);
}

// A brush of radius 1 is one pixel wide: it changes the cell under it alone.
TEST_F(LiquifyFixture, ABrushOfSizeOneTouchesOneCell)
{
    std::vector<brush::Cell> cells(kSide * kSide, brush::Cell{2.0f, -2.0f});
    model.SetColourSource(picture.GetBits(), kSide, kSide, cells.data());
    model.SetBrushSize(1);
    EXPECT_EQ(model.GetBrushSize(), 1);
    model.SetTool(CLiquifyModel::kRevert);
    model.SetBrushStrength(1.0);
    model.ApplyBrush(40, 60, 0.0, 0.0);
    for (int y = 58; y <= 62; ++y)
        for (int x = 38; x <= 42; ++x)
            EXPECT_EQ(CellAt(x, y).dx, x == 40 && y == 60 ? 1.0f : 2.0f) << x << "," << y;
}

TEST_F(LiquifyFixture, BrushSizeIsHeldToTheScratchBlockAndFarPositionsAreSafe)
{
    model.SetBrushSize(100000);
    EXPECT_EQ(model.GetBrushSize(), 250);
    model.SetBrushSize(-5);
    EXPECT_EQ(model.GetBrushSize(), 1);
    model.SetBrushSize(0);
    EXPECT_EQ(model.GetBrushSize(), 1);
    model.SetBrushSize(250);
    for (int tool : {0, 2, 3}) {
        model.SetTool(tool);
        model.ApplyBrush(INT_MAX, INT_MIN, 1e300, -1e300);
        model.ApplyBrush(50, 50, 1e300, -1e300);
        model.SetLastPoint(INT_MIN, INT_MAX);
        model.MoveSegment(-INT_MAX, 0);
    }
    for (int i = 0; i < kSide * kSide; ++i) {
        const brush::Cell c = model.GetCells()[i];
        const int x = i % kSide, y = i / kSide;
        ASSERT_TRUE(x + c.dx >= 0 && x + c.dx <= kSide - 1 && y + c.dy >= 0 && y + c.dy <= kSide - 1) << i;
    }
    model.SetBrushSize(20);
    model.SetTool(CLiquifyModel::kAddFreeze);
    model.SetLastPoint(-5000, 90);
    model.FreezeSegment(5000, 10);
    EXPECT_EQ(model.GetFreezeMask().GetBits()[50 * kSide + 50], 255);
}

TEST_F(LiquifyFixture, ScrollBarsShowWhenThePictureOverflows)
{
    CDib32 wide;
    testkit::MakeNoise(wide, 700, 300, 1);
    CLiquifyModel m;
    m.OnSize(600, 400);
    m.SetColourSource(wide.GetBits(), 700, 300, nullptr);
    EXPECT_EQ(m.GetHorzBar().max, 113);
    EXPECT_TRUE(m.GetHorzBar().visible);
    EXPECT_FALSE(m.GetVertBar().visible);
    m.OnScroll(true, SB_THUMBTRACK, 50);
    EXPECT_EQ(m.GetOffsetX(), -50);
    m.OnScroll(true, SB_PAGEDOWN, 0);
    m.OnScroll(true, SB_PAGEDOWN, 0);
    m.OnScroll(true, SB_PAGEDOWN, 0);
    EXPECT_EQ(m.GetHorzBar().position, 110);
    m.OnScroll(true, SB_LINEDOWN, 0);
    EXPECT_EQ(m.GetOffsetX(), -113);
    m.OnScroll(true, SB_ENDSCROLL, 0);
    EXPECT_EQ(m.GetOffsetX(), -113);

    m.ZoomToFit();
    EXPECT_NEAR(m.GetZoom(), 600.0 / 715, 1e-12);
    EXPECT_FALSE(m.GetHorzBar().visible);
    EXPECT_FALSE(m.GetVertBar().visible);
    // An empty window keeps the zoom rather than fitting to nothing.
    m.OnSize(0, 0);
    EXPECT_NEAR(m.GetZoom(), 600.0 / 715, 1e-12);
    m.OnSize(1, 1);
    EXPECT_GT(m.GetZoom(), 0.0);

    // A picture far larger than the window is fitted below a hundredth.
    CDib32 long_;
    testkit::MakeNoise(long_, 20000, 10, 3);
    CLiquifyModel fit;
    fit.OnSize(100, 100);
    fit.SetColourSource(long_.GetBits(), 20000, 10, nullptr);
    fit.ZoomToFit();
    EXPECT_DOUBLE_EQ(fit.GetZoom(), 100.0 / 20015);
}

TEST(LiquifyModel, MaskAndBlankSources)
{
    CDib32 picture;
    testkit::MakeNoise(picture, 20, 20, 2);
    picture.GetBits()[3] = 0;
    picture.GetBits()[7] = 200;
    CLiquifyModel model;
    model.SetMaskSource(picture.GetBits(), 20, 20, nullptr);
    EXPECT_FALSE(model.IsColourSource());
    EXPECT_EQ(model.GetSource().GetBits()[0], 255);
    EXPECT_EQ(model.GetSource().GetBits()[4 + 2], 55);
    EXPECT_EQ(model.GetSource().GetBits()[4 + 3], 200);

    model.SetBlankSource(800, 800, RGB(255, 255, 255));
    const std::uint8_t* p = model.GetSource().GetBits();
    EXPECT_EQ(p[(11 * 800 + 20) * 4], 0);   // on the grid
    EXPECT_EQ(p[(11 * 800 + 21) * 4], 255); // between lines
    EXPECT_EQ(model.GetCellsWidth(), 800);
    EXPECT_EQ(model.GetCursorId(), CLiquifyModel::kCursorBrush);
}

} // namespace
