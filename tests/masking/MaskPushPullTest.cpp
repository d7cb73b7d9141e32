#include "masking/MaskPushPull.h"

#include "imaging/Dib32.h"
#include "masking/BrushField.h"
#include "masking/MaskPlanes.h"
#include "tests/support/TestImages.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

namespace {

std::uint8_t& Alpha(CDib32& image, int x, int memRow)
{
    return image.GetBits()[(static_cast<std::size_t>(memRow) * image.GetWidth() + x) * 4 + 3];
}

// 100 x 100 noise colours; the left half (x < 50) opaque, the right half clear.
void MakeHalfMask(CDib32& image)
{
    testkit::MakeNoise(image, 100, 100, 3);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            Alpha(image, x, y) = x < 50 ? 255 : 0;
}

// Planes the test can drop or replace between steps, as the workspace may.
class CTestPlanes : public CMaskPlanes {
public:
    CGrayBuffer limit, kept;
    bool present = true;
    const CGrayBuffer* GetLimitPlane() const override { return present ? &limit : nullptr; }
    const CGrayBuffer* GetKeptMask() const override { return present ? &kept : nullptr; }
};

} // namespace

TEST(BrushField, FalloffTableAndFloatClamp)
{
    double table[brush::kFalloffEntries];
    brush::FillFalloff(table);
    EXPECT_EQ(table[0], 1.0);
    EXPECT_NEAR(table[25], 0.834998, 1e-6);
    EXPECT_NEAR(table[125], 0.320891, 1e-6);
    EXPECT_NEAR(table[249], 0.000314, 1e-6);
    for (int i = 1; i < brush::kFalloffEntries; ++i)
        ASSERT_LT(table[i], table[i - 1]) << i;

    const double big = 3.4028234663852886e+37;
    const struct {
        double in;
        float out;
    } cases[] = {
        {0.0, 0.0f},
        {1.0e-38, 0.0f},
        {-1.1754943508222875e-37, 0.0f},
        {2.0e-37, static_cast<float>(2.0e-37)},
        {1.5, 1.5f},
        {-7.25, -7.25f},
        {1.0e38, static_cast<float>(big)},
        {-1.0e300, static_cast<float>(-big)},
        {std::numeric_limits<double>::infinity(), static_cast<float>(big)},
        {std::numeric_limits<double>::quiet_NaN(), 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(brush::ClampToFloat(c.in), c.out) << c.in;
}

TEST(MaskPushPull, SizeIsHeldTo2To250AndSmallBrushesPushHarder)
{
    CMaskPushPull brush;
    EXPECT_EQ(brush.GetSize(), 30);
    EXPECT_EQ(brush.GetStrengthInUse(), 0.8);
    brush.SetSize(1);
    EXPECT_EQ(brush.GetSize(), 2);
    EXPECT_EQ(brush.GetStrengthInUse(), 0.9);
    brush.SetStrength(0.4);
    EXPECT_EQ(brush.GetStrengthInUse(), 0.9);
    brush.SetSize(3);
    EXPECT_EQ(brush.GetStrengthInUse(), 0.9);
    brush.SetSize(30);
    EXPECT_EQ(brush.GetStrengthInUse(), 0.4);
    brush.SetSize(100000);
    EXPECT_EQ(brush.GetSize(), 250);
    brush.SetSize(INT_MIN);
    EXPECT_EQ(brush.GetSize(), 2);
}

TEST(MaskPushPull, SegmentStepsAndAZeroLengthSegment)
{
    CDib32 image, display;
    MakeHalfMask(image);
    CMaskPushPull brush;
    brush.Attach(&image, &display, 0);
    EXPECT_EQ(brush.StrokeSegment(90, 50, 10, 110), 7); // length 100: 1 + trunc(200 / 30)
    EXPECT_EQ(brush.StrokeSegment(70, 50, 30, 50), 3);
    brush.ResetField();
    EXPECT_EQ(brush.StrokeSegment(70, 50, 30, 50), 0); // no saved alpha until the next press

    // A zero-length segment: one step with a zero vector. The field stays zero and the alpha
    // inside the disc is recomputed from the alpha saved at the press.
    brush.BeginStroke(20, 79, &image, nullptr); // memory row 20
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            Alpha(image, x, y) = 9;
    EXPECT_EQ(brush.StrokeSegment(20, 20, 20, 20), 1);
    for (int i = 0; i < 100 * 100; ++i)
        ASSERT_TRUE(brush.GetField()[i].dx == 0.0f && brush.GetField()[i].dy == 0.0f);
    EXPECT_EQ(Alpha(image, 20, 20), 255);
    EXPECT_EQ(Alpha(image, 20 + 29, 20), 255);
    EXPECT_EQ(Alpha(image, 20 + 31, 20), 9); // outside the disc
    EXPECT_EQ(Alpha(image, 20, 20 + 31), 9);
}

TEST(MaskPushPull, DragAcrossTheEdgePushesTheMaskAlong)
{
    CDib32 image, display, original;
    MakeHalfMask(image);
    original.Copy(image);
    CMaskPushPull brush;
    brush.Attach(&image, &display, 0);
    brush.BeginStroke(30, 49, &image, nullptr); // memory row 50
    brush.ContinueStroke(70, 49);
    brush.EndStroke(70, 49);

    // The opaque half is pushed to the right along the drag, near the drag line only.
    EXPECT_EQ(Alpha(image, 60, 50), 255);
    EXPECT_EQ(Alpha(image, 60, 95), 0);
    EXPECT_EQ(Alpha(image, 40, 5), 255);
    const int w = 100, h = 100;
    const brush::Cell* field = brush.GetField();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const brush::Cell c = field[y * w + x];
            // No displacement points outside the picture, and the border never moves.
            ASSERT_GE(x + c.dx, 0.0f);
            ASSERT_LE(x + c.dx, w - 1.0f);
            ASSERT_GE(y + c.dy, 0.0f);
            ASSERT_LE(y + c.dy, h - 1.0f);
            if (x == 0 || y == 0 || x == w - 1 || y == h - 1) {
                ASSERT_EQ(c.dx, 0.0f);
                ASSERT_EQ(c.dy, 0.0f);
                ASSERT_EQ(Alpha(image, x, y), Alpha(original, x, y));
            }
            // Colour bytes are never changed.
            for (int b = 0; b < 3; ++b)
                ASSERT_EQ(image.GetBits()[(y * w + x) * 4 + b], original.GetBits()[(y * w + x) * 4 + b]);
        }
    EXPECT_LT(field[50 * w + 60].dx, -10.0f); // the pixel takes its value from the left
    EXPECT_EQ(field[5 * w + 60].dx, 0.0f);   // out of the brush's reach

    // The display shows the touched part with the red tint.
    ASSERT_EQ(display.GetWidth(), 100);
    const std::uint8_t* s = image.GetBits() + (50 * w + 60) * 4;
    const std::uint8_t* d = display.GetBits() + (50 * w + 60) * 4;
    EXPECT_EQ(d[0], (s[0] * 129) >> 8);
    EXPECT_EQ(d[1], (s[1] * 129) >> 8);
    EXPECT_EQ(d[2], (s[2] * 129 + 127 * 255) >> 8);

    // Releasing the button zeroes the field.
    brush.ResetField();
    for (int i = 0; i < w * h; ++i)
        ASSERT_TRUE(field[i].dx == 0.0f && field[i].dy == 0.0f);
}

TEST(MaskPushPull, DisplayTintsTheMaskRedOrBlue)
{
    struct Case {
        int blueTint;
        int b, g, r;
    };
    for (const Case c : {Case{0, 0, 0, 126}, Case{1, 126, 0, 0}}) {
        CDib32 image, display;
        image.Create(3, 3);
        image.Fill(RGB(0, 0, 0), 255);
        CMaskPushPull brush;
        brush.Attach(&image, &display, c.blueTint);
        brush.RefreshDisplay(0, 0, 0, 0);
        for (int i = 0; i < 9; ++i) {
            EXPECT_EQ(display.GetBits()[i * 4 + 0], c.b);
            EXPECT_EQ(display.GetBits()[i * 4 + 1], c.g);
            EXPECT_EQ(display.GetBits()[i * 4 + 2], c.r);
        }
    }
}

TEST(MaskPushPull, LimitPlanesAreAskedForAtEveryStep)
{
    CDib32 image, display;
    MakeHalfMask(image);
    CTestPlanes planes;
    planes.limit.Create(100, 100);
    planes.kept.Create(100, 100);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            planes.limit.GetBits()[y * 100 + x] = y < 50 ? 255 : 0; // lower half editable
            planes.kept.GetBits()[y * 100 + x] = 77;
        }
    CMaskPushPull brush;
    brush.Attach(&image, &display, 0);
    brush.BeginStroke(30, 49, &image, &planes);
    brush.ContinueStroke(70, 49);
    // Outside the selection every refreshed pixel shows the kept mask, inside the push shows.
    EXPECT_EQ(Alpha(image, 60, 50), 77);
    EXPECT_EQ(Alpha(image, 40, 70), 77);
    EXPECT_EQ(Alpha(image, 60, 49), 255);
    EXPECT_EQ(Alpha(image, 60, 95), 0); // never refreshed

    // The workspace drops its planes in the middle of the drag: the brush stops using them.
    planes.present = false;
    planes.limit.Free();
    planes.kept.Free();
    brush.ContinueStroke(75, 49);
    EXPECT_NE(Alpha(image, 60, 50), 77);
    // Planes of another size are not used either.
    planes.present = true;
    planes.limit.Create(10, 10);
    planes.kept.Create(10, 10);
    brush.ContinueStroke(80, 49);
    EXPECT_NE(Alpha(image, 60, 50), 77);
}

TEST(MaskPushPull, ReplacedImagesEmptyImagesAndFarPointsAreHarmless)
{
    CDib32 image, display;
    MakeHalfMask(image);
    CMaskPushPull brush;
    brush.Attach(&image, &display, 0);
    brush.BeginStroke(30, 49, &image, nullptr);
    image.Create(10, 10); // the workspace replaced the picture meanwhile
    brush.ContinueStroke(70, 49);
    image.Free();
    brush.ContinueStroke(70, 49);
    EXPECT_EQ(image.GetBits(), nullptr);

    // A new press with a picture of another size works on a field of that size.
    CDib32 other;
    MakeHalfMask(other);
    other.Resize(60, 40);
    brush.BeginStroke(5, 5, &other, nullptr);
    EXPECT_EQ(brush.GetFieldWidth(), 60);
    EXPECT_EQ(brush.GetFieldHeight(), 40);
    brush.ContinueStroke(INT_MAX, INT_MIN);
    brush.ContinueStroke(INT_MIN, INT_MAX);

    // Nothing to attach to: the brush stays detached.
    CDib32 empty;
    CMaskPushPull detached;
    detached.Attach(&empty, &display, 0);
    EXPECT_EQ(detached.GetField(), nullptr);
    detached.BeginStroke(1, 1, &image, nullptr);
    detached.ContinueStroke(5, 5);
    detached.ResetField();
    detached.WarpStep(0, 0, 1.0, 1.0);
    detached.RefreshDisplay(0, 0, 0, 0);
    EXPECT_EQ(detached.GetField(), nullptr);
}

// Both bilinear samplers weigh each pair of a row by the horizontal fraction and the two rows by
// the vertical one: four distinct corners, sampled off the diagonal in both directions.
TEST(MaskPushPull, BilinearSamplesWeighRowsAcrossAndColumnsDown)
{
    CDib32 image, display;
    image.Create(5, 4);
    image.Fill(RGB(0, 0, 0), 0);
    Alpha(image, 1, 1) = 10;
    Alpha(image, 2, 1) = 50;
    Alpha(image, 1, 2) = 100;
    Alpha(image, 2, 2) = 220;
    CMaskPushPull brush;
    brush.Attach(&image, &display, 0);
    EXPECT_EQ(brush.SampleSavedAlpha(1.25, 1.75), 102); // rows 20 and 130, 3/4 of the way down
    EXPECT_EQ(brush.SampleSavedAlpha(1.75, 1.25), 77);  // rows 40 and 190, 1/4 of the way down
    EXPECT_EQ(brush.SampleSavedAlpha(2.0, 1.0), 50);

    std::vector<brush::Cell> cells(4 * 3, brush::Cell{0.0f, 0.0f});
    cells[1 * 4 + 1] = {1.0f, -2.0f};
    cells[1 * 4 + 2] = {3.0f, 6.0f};
    cells[2 * 4 + 1] = {-4.0f, 8.0f};
    cells[2 * 4 + 2] = {12.0f, 0.0f};
    double dx = 0, dy = 0;
    brush::SampleCells(cells.data(), 4, 3, 1.25, 1.75, dx, dy);
    EXPECT_DOUBLE_EQ(dx, 0.375);
    EXPECT_DOUBLE_EQ(dy, 4.5);
    brush::SampleCells(cells.data(), 4, 3, 1.75, 1.25, dx, dy);
    EXPECT_DOUBLE_EQ(dx, 3.875);
    EXPECT_DOUBLE_EQ(dy, 3.5);
}
