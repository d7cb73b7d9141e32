#include "imaging/PerspectiveWarp.h"
#include "imaging/kit/Simd.h"
#include "imaging/kit/WorkerPool.h"
#include "tests/support/TestImages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Picture coordinates (y down) into a bottom-up CDib32.
const std::uint8_t* PixelAt(const CDib32& image, int x, int y)
{
    return image.GetBits() + (static_cast<std::size_t>(image.GetHeight() - 1 - y) * image.GetWidth() + x) * 4;
}

std::vector<std::uint8_t> Bytes(const CDib32& image)
{
    return {image.GetBits(), image.GetBits() + static_cast<std::size_t>(image.GetWidth()) * image.GetHeight() * 4};
}

void Fill(CDib32& image, int width, int height, std::uint8_t b, std::uint8_t g, std::uint8_t r, std::uint8_t a)
{
    image.Create(width, height);
    for (int i = 0; i < width * height; ++i) {
        std::uint8_t* p = image.GetBits() + 4 * i;
        p[0] = b;
        p[1] = g;
        p[2] = r;
        p[3] = a;
    }
}

void WarpInto(const CDib32& src, CDib32& dst, int offsetX, int offsetY, const float c[8], double scaleX = 1.0,
              double scaleY = 1.0)
{
    CPerspectiveWarp warp;
    warp.Warp(src.GetBits(), src.GetWidth(), src.GetHeight(), offsetX, offsetY, dst.GetBits(), dst.GetWidth(),
              dst.GetHeight(), c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], scaleX, scaleY);
}

const float kUnit[8] = {0, 0, 1, 0, 0, 1, 1, 1};

} // namespace

TEST(PerspectiveWarp, UnitSquareCopiesTheSourceAtTheOffset)
{
    CDib32 src, dst;
    testkit::MakeNoise(src, 16, 8, 7);
    Fill(dst, 40, 30, 1, 2, 3, 4);
    WarpInto(src, dst, 10, 10, kUnit);

    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const std::uint8_t* d = PixelAt(dst, x, y);
            if (x >= 10 && x < 26 && y >= 10 && y < 18) {
                ASSERT_EQ(0, std::memcmp(d, PixelAt(src, x - 10, y - 10), 4)) << x << "," << y;
            } else if ((x == 9 && y >= 9 && y < 18) || (y == 9 && x >= 9 && x < 26)) {
                // The grown column and row: the edge colour with alpha 0.
                const std::uint8_t* s = PixelAt(src, std::max(x - 10, 0), std::max(y - 10, 0));
                ASSERT_EQ(0, std::memcmp(d, s, 3)) << x << "," << y;
                ASSERT_EQ(0, d[3]) << x << "," << y;
            } else {
                const std::uint8_t untouched[4] = {1, 2, 3, 4};
                ASSERT_EQ(0, std::memcmp(d, untouched, 4)) << x << "," << y;
            }
        }
}

TEST(PerspectiveWarp, HalfScaleDoublesTheSpanAndFadesAlphaAtTheEdges)
{
    CDib32 src, dst;
    Fill(src, 2, 2, 100, 150, 200, 255);
    Fill(dst, 20, 20, 0, 0, 0, 0);
    CPerspectiveWarp warp;
    warp.Warp(src.GetBits(), 2, 2, 10, 10, dst.GetBits(), 20, 20, 0, 0, 1, 0, 0, 1, 1, 1, 0.5, 0.5);
    EXPECT_EQ(warp.GetCorners()[3].x, 14.0); // W' = 2 / 0.5 = 4
    EXPECT_EQ(warp.GetCorners()[3].y, 14.0);

    // Along row 12 (v = 1): u = (x − 10) / 2. Alpha falls to 0 toward u = −1 and u = 2.
    const int expected[][2] = {{8, -1}, {9, 127}, {10, 255}, {12, 255}, {13, 127}, {14, -1}};
    for (const auto& e : expected) {
        const std::uint8_t* d = PixelAt(dst, e[0], 12);
        if (e[1] < 0) {
            EXPECT_EQ(d[3], 0) << e[0];
            EXPECT_EQ(d[0], 0) << e[0] << " is not drawn";
        } else {
            EXPECT_EQ(d[3], e[1]) << e[0];
            EXPECT_EQ(d[0], 100) << e[0];
            EXPECT_EQ(d[2], 200) << e[0];
        }
    }
    // Row 13: v = 1.5, half of it below the source: alpha 127 at full columns, 63 at the corner.
    EXPECT_EQ(PixelAt(dst, 12, 13)[3], 127);
    EXPECT_EQ(PixelAt(dst, 13, 13)[3], 63);
}

// A 4 x 3 source at scales 0.5 across and 0.25 down spans W' = 8 and H' = 12: destination pixel
// (10 + x, 5 + y) samples the source at (x / 2, y / 4). Blue is 41 a source column, green 101 a
// row, so each axis shows its own stretch (a byte of rounding allowed).
TEST(PerspectiveWarp, UnequalScalesStretchEachAxisByItsOwn)
{
    CDib32 src, dst;
    src.Create(4, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            std::uint8_t* p = src.GetBits() + ((2 - y) * 4 + x) * 4;
            p[0] = static_cast<std::uint8_t>(41 * x);
            p[1] = static_cast<std::uint8_t>(101 * y);
            p[2] = 7;
            p[3] = 255;
        }
    Fill(dst, 30, 30, 0, 0, 0, 0);
    CPerspectiveWarp warp;
    warp.Warp(src.GetBits(), 4, 3, 10, 5, dst.GetBits(), 30, 30, 0, 0, 1, 0, 0, 1, 1, 1, 0.5, 0.25);
    EXPECT_EQ(warp.GetCorners()[3].x, 18.0);
    EXPECT_EQ(warp.GetCorners()[3].y, 17.0);

    const struct {
        int x, y, blue, green;
    } expected[] = {
        {10, 5, 0, 0}, {12, 9, 41, 101}, {16, 13, 123, 202}, // source pixels (0, 0), (1, 1), (3, 2)
        {13, 7, 61, 50}, {11, 11, 20, 151},                  // halfway between them
    };
    for (const auto& e : expected) {
        const std::uint8_t* d = PixelAt(dst, e.x, e.y);
        EXPECT_NEAR(d[0], e.blue, 1) << e.x << "," << e.y;
        EXPECT_NEAR(d[1], e.green, 1) << e.x << "," << e.y;
        EXPECT_NEAR(d[3], 255, 1) << e.x << "," << e.y;
    }
    // Half a source pixel past the right and the bottom edge alpha is half; beyond, nothing is drawn.
    EXPECT_NEAR(PixelAt(dst, 17, 6)[3], 127, 1);
    EXPECT_NEAR(PixelAt(dst, 12, 15)[3], 127, 1);
    EXPECT_EQ(PixelAt(dst, 19, 6)[2], 0);
    EXPECT_EQ(PixelAt(dst, 12, 18)[2], 0);
}

TEST(PerspectiveWarp, SquareToQuadMapsTheUnitSquareOntoTheCorners)
{
    struct Case {
        const char* name;
        CPerspectiveWarp::Corner c[4];
        bool affine;
    };
    const Case cases[] = {
        {"parallelogram", {{10, 5}, {40, 8}, {13, 25}, {43, 28}}, true},
        {"trapezoid", {{10, 5}, {40, 5}, {0, 30}, {55, 30}}, false},
        {"general", {{3.5, 1.25}, {47, -2}, {-6, 33}, {51.75, 29}}, false},
    };
    const double unit[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (const Case& c : cases) {
        double m[9];
        CPerspectiveWarp::SquareToQuad(c.c, m);
        EXPECT_EQ(c.affine, m[6] == 0.0 && m[7] == 0.0) << c.name;
        for (int i = 0; i < 4; ++i) {
            double x, y;
            CPerspectiveWarp::MapPoint(m, unit[i][0], unit[i][1], x, y);
            if (c.affine) {
                EXPECT_EQ(x, c.c[i].x) << c.name << " corner " << i;
                EXPECT_EQ(y, c.c[i].y) << c.name << " corner " << i;
            } else {
                EXPECT_NEAR(x, c.c[i].x, 1e-9) << c.name << " corner " << i;
                EXPECT_NEAR(y, c.c[i].y, 1e-9) << c.name << " corner " << i;
            }
        }
    }
}

TEST(PerspectiveWarp, MatrixHelpers)
{
    const double m[9] = {2, 1, 3, 0, 4, 5, 1, 0, 6};
    double inv[9], prod[9];
    ASSERT_TRUE(CPerspectiveWarp::Invert(m, inv));
    CPerspectiveWarp::CopyMatrix(prod, inv);
    CPerspectiveWarp::MultiplyMatrix(m, prod); // prod = m × inv
    double id[9];
    SetIdentityMatrix3(id);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(prod[i], id[i], 1e-12) << i;
    EXPECT_EQ(Determinant3(m), 2 * 24 - 1 * (-5) + 3 * (-4));

    // T × m adds dx and dy times the w row; S × m scales the x and y rows.
    double t[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    CPerspectiveWarp::Translate(t, 1, -1);
    CPerspectiveWarp::Scale(t, 2, 0.5);
    const double expected[9] = {16, 20, 24, -1.5, -1.5, -1.5, 7, 8, 9};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(t[i], expected[i]) << i;

    // Singular: out is left untouched. A zero w maps as w = 1.
    const double singular[9] = {1, 2, 3, 2, 4, 6, 0, 0, 1};
    double out[9] = {42, 42, 42, 42, 42, 42, 42, 42, 42};
    EXPECT_FALSE(CPerspectiveWarp::Invert(singular, out));
    EXPECT_EQ(out[0], 42);
    const double flat[9] = {1, 0, 5, 0, 1, 7, 1, 0, 0};
    double x, y;
    CPerspectiveWarp::MapPoint(flat, 0, 3, x, y);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 10);
}

TEST(PerspectiveWarp, DegenerateQuadsDrawNothingAndFarCornersStayClipped)
{
    CDib32 src, dst;
    testkit::MakeNoise(src, 32, 24, 3);
    testkit::MakeNoise(dst, 64, 48, 4);
    const std::vector<std::uint8_t> before = Bytes(dst);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float line[8] = {0, 0, 0.5f, 0.5f, 0.25f, 0.25f, 1, 1}; // all corners on one line: singular
    const float point[8] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    const float notANumber[8] = {0, 0, nan, 0, 0, 1, 1, 1};
    for (const float* c : {line, point, notANumber}) {
        WarpInto(src, dst, 5, 5, c);
        EXPECT_EQ(before, Bytes(dst));
    }

    // Corners near the horizon or absurdly far away: the loop covers only the destination.
    const float huge[8] = {0, 0, 3e8f, 0, 0, 1, 1, 1};
    const float horizon[8] = {0, 0, 1, 0, -1e7f, 1e7f, 1e7f, 1e7f};
    const float inf = std::numeric_limits<float>::infinity();
    const float infinite[8] = {0, 0, inf, 0, 0, 1, 1, 1};
    for (const float* c : {huge, horizon, infinite})
        WarpInto(src, dst, 5, 5, c);
    // Enormous spans from a tiny scale are clamped before they become ints.
    WarpInto(src, dst, 5, 5, kUnit, 1e-300, 1e-300);
    SUCCEED();
}

// The box start and the offset come from the same mapped corners. Here the bottom-left corner is
// exactly x = 22 but maps to 21.999999999999996: taking the offset from the unmapped corner
// shifted the whole object one pixel to the right.
TEST(PerspectiveWarp, BoxStartAndOffsetAgree)
{
    CDib32 src, dst;
    Fill(src, 16, 44, 50, 60, 70, 255);
    Fill(dst, 64, 80, 0, 0, 0, 0);
    CPerspectiveWarp warp;
    warp.Warp(src.GetBits(), 16, 44, 20, 20, dst.GetBits(), 64, 80, 0.125f, 0.0625f, 0.9375f, 0, 0.125f, 1.125f,
              1.125f, 1, 1, 1);
    ASSERT_EQ(warp.GetCorners()[2].x, 22.0);
    // The left edge is the line x = 22 from y = 22.75 to 69.5.
    for (int y = 30; y < 60; y += 7) {
        EXPECT_GE(PixelAt(dst, 22, y)[3], 250) << y;
        EXPECT_LT(PixelAt(dst, 21, y)[3], 128) << y;
    }
}

TEST(PerspectiveWarp, SameBytesForAnyThreadCountAndPath)
{
    CDib32 src;
    testkit::MakeNoise(src, 97, 61, 11);
    const float trapezoid[8] = {0.1f, 0.2f, 0.95f, -0.05f, -0.2f, 1.1f, 1.3f, 0.9f};
    auto run = [&](int threads, simd::Level path) {
        CDib32 dst;
        testkit::MakeNoise(dst, 150, 110, 12);
        CWorkerPool::Instance().SetThreadCount(threads);
        simd::SetWidest(path);
        WarpInto(src, dst, 7, -9, trapezoid, 0.8, 1.25);
        return Bytes(dst);
    };
    const std::vector<std::uint8_t> reference = run(1, simd::Level::kScalar);
    for (auto path : {simd::Level::kAvx2, simd::Level::kAvx512}) {
        EXPECT_EQ(reference, run(1, path)) << static_cast<int>(path);
        EXPECT_EQ(reference, run(8, path)) << static_cast<int>(path);
    }
    EXPECT_EQ(reference, run(8, simd::Level::kScalar));
    simd::SetWidest(simd::Level::kAvx512);
    CWorkerPool::Instance().Start(0);
}

// The vector paths take a short cut for runs of pixels whose four neighbours all lie inside the
// source and clamp and mask the rest; each must give the scalar path's bytes wherever a run meets
// an edge, on whole-pixel shifts (fractions exactly 0) and flat areas (blends of equal values).
TEST(PerspectiveWarp, VectorPathsMatchTheScalarPathInsideAndAtTheEdges)
{
    struct Case {
        const char* name;
        int srcWidth, srcHeight, dstWidth, dstHeight, offsetX, offsetY;
        float corners[8];
        double scale;
        bool flat;
    };
    const Case cases[] = {
        {"whole-pixel shift", 70, 40, 90, 60, 9, 5, {0, 0, 1, 0, 0, 1, 1, 1}, 1.0, false},
        {"rotation, flat source", 64, 48, 110, 100, 20, 10, {0.3f, -0.1f, 1.2f, 0.25f, 0.05f, 0.9f, 0.95f, 1.3f}, 1.0, true},
        {"strong perspective", 120, 33, 160, 90, 2, 3, {0.2f, 0.1f, 0.7f, 0.0f, -0.1f, 1.6f, 1.25f, 1.1f}, 0.9, false},
        {"source wider than the destination", 300, 20, 67, 50, -40, 4, {0, 0, 1, 0.1f, 0, 1.2f, 1, 1}, 1.0, false},
        {"two-pixel-wide source", 2, 30, 40, 40, 5, 1, {0, 0, 1, 0, 0, 1, 1, 1}, 0.1, false},
    };
    for (const Case& c : cases) {
        CDib32 src;
        if (c.flat)
            Fill(src, c.srcWidth, c.srcHeight, 37, 200, 91, 255);
        else
            testkit::MakeNoise(src, c.srcWidth, c.srcHeight, 21);
        auto run = [&](simd::Level path) {
            CDib32 dst;
            testkit::MakeNoise(dst, c.dstWidth, c.dstHeight, 22);
            simd::SetWidest(path);
            WarpInto(src, dst, c.offsetX, c.offsetY, c.corners, c.scale, c.scale);
            return Bytes(dst);
        };
        const std::vector<std::uint8_t> reference = run(simd::Level::kScalar);
        for (auto path : {simd::Level::kAvx2, simd::Level::kAvx512}) {
            if (simd::ProcessorLevel() < path)
                continue;
            EXPECT_EQ(reference, run(path)) << c.name << ", path " << static_cast<int>(path);
        }
    }
    simd::SetWidest(simd::Level::kAvx512);
}
