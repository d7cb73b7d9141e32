#include "composition/ObjectCompositor.h"

#include "composition/CompObject.h"
#include "imaging/Dib32.h"
#include "imaging/GrayBuffer.h"
#include "imaging/ImageResampler32.h"
#include "imaging/kit/PngCodec.h"
#include "imaging/kit/Simd.h"
#include "imaging/kit/WorkerPool.h"
#include "tests/support/TestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

struct BlendArgs {
    int x = 0;
    int y = 0;
    int depth = 1;
    int opacity = 100;
    int ambient = 0;
    int focus = 0;
    const CGrayBuffer* knockOut = nullptr;
    int shadow = 0;
};

void Blend(CDib32& dst, const CDib32& image, const CCompObject& object, const BlendArgs& a)
{
    CObjectCompositor::CompositeObject(dst.GetBits(), dst.GetWidth(), dst.GetHeight(), image.GetBits(),
                                       image.GetWidth(), image.GetHeight(), a.x, a.y, a.depth, a.opacity,
                                       a.ambient, a.focus, a.knockOut, a.shadow, &object);
}

void MakeFlat(CDib32& image, int w, int h, int grey, int alpha)
{
    image.Create(w, h);
    image.Fill(RGB(grey, grey, grey), alpha);
}

// A flat object of `objectGrey` (alpha 255) blended over a flat destination of the same size.
CDib32 BlendFlat(int w, int h, int backdropGrey, int backdropAlpha, int objectGrey, const CCompObject& object,
                 const BlendArgs& args)
{
    CDib32 dst, image;
    MakeFlat(dst, w, h, backdropGrey, backdropAlpha);
    MakeFlat(image, w, h, objectGrey, 255);
    Blend(dst, image, object, args);
    return dst;
}

void Copy(CDib32& to, const CDib32& from)
{
    to.Create(from.GetWidth(), from.GetHeight());
    std::memcpy(to.GetBits(), from.GetBits(), static_cast<std::size_t>(from.GetWidth()) * from.GetHeight() * 4);
}

// Every pixel's blue, green and red equal `grey` and alpha equals `alpha`.
::testing::AssertionResult IsFlat(const CDib32& image, int grey, int alpha)
{
    const std::uint8_t* p = image.GetBits();
    for (int i = 0; i < image.GetWidth() * image.GetHeight(); ++i, p += 4) {
        if (p[0] != grey || p[1] != grey || p[2] != grey || p[3] != alpha)
            return ::testing::AssertionFailure() << "pixel " << i << " is " << int(p[0]) << "," << int(p[1]) << ","
                                                 << int(p[2]) << "," << int(p[3]) << ", expected " << grey << ","
                                                 << alpha;
    }
    return ::testing::AssertionSuccess();
}

class ObjectCompositorTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        simd::SetWidest(simd::Level::kAvx512);
        CObjectCompositor::SetRowBandsEnabled(true);
        CWorkerPool::Instance().SetThreadCount(0);
    }
};

// A constant backdrop under a constant object: every band but the coarsest is 0, so the result is
// the plain mix at every depth; ambient light pulls the coarsest level toward the backdrop.
TEST_F(ObjectCompositorTest, FlatObjectOverFlatBackdrop)
{
    struct Case {
        int width, height, depth, opacity, ambient, expected;
    };
    const Case cases[] = {
        {8, 8, 1, 50, 0, 150},   {8, 8, 2, 50, 0, 150},   {8, 8, 3, 50, 0, 150},  {8, 8, 10, 50, 0, 150},
        {8, 8, 0, 50, 0, 150},   {8, 8, -5, 50, 0, 150},  {8, 8, 3, 0, 0, 100},   {8, 8, 3, 100, 0, 200},
        // Width 8: q = 0, so the coarsest level (k = n − 1) takes t = b.
        {8, 8, 1, 100, 100, 200}, {8, 8, 3, 100, 100, 100}, {8, 8, 3, 100, 50, 150},
        // Width 1000: q = 3; four levels leave d = 0 (no effect), five give the coarsest t = b.
        {1000, 32, 4, 100, 100, 200}, {1000, 32, 5, 100, 100, 100},
        // Outside values are clamped: opacity 0..100, ambient 0..100.
        {8, 8, 3, 250, 0, 200},  {8, 8, 3, -20, 0, 100},  {8, 8, 3, 100, 400, 100}, {8, 8, 3, 100, -30, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " depth " << c.depth << " opacity "
                                          << c.opacity << " ambient " << c.ambient);
        CCompObject object;
        BlendArgs args;
        args.depth = c.depth;
        args.opacity = c.opacity;
        args.ambient = c.ambient;
        EXPECT_TRUE(IsFlat(BlendFlat(c.width, c.height, 100, 0, 200, object, args), c.expected, 255));
    }
}

// One level is a plain alpha blend: trunc(object × a + backdrop × (1 − a)), a = alpha × o / 255,
// placed by x and a bottom-up y, clipped at the destination's edges; sharpening has no effect.
TEST_F(ObjectCompositorTest, OneLevelIsPlainAlphaBlend)
{
    CDib32 backdrop, image;
    testkit::MakeNoise(backdrop, 23, 17, 7);
    testkit::MakeNoise(image, 9, 6, 8);
    CCompObject object;
    for (int focus : {0, 60}) {
        CDib32 dst;
        Copy(dst, backdrop);
        BlendArgs args;
        args.x = 18;
        args.y = -2;
        args.opacity = 70;
        args.focus = focus;
        args.ambient = 80;
        Blend(dst, image, object, args);
        for (int r = 0; r < 17; ++r)
            for (int c = 0; c < 23; ++c) {
                const std::uint8_t* b = backdrop.GetBits() + (r * 23 + c) * 4;
                const std::uint8_t* d = dst.GetBits() + (r * 23 + c) * 4;
                const int ix = c - 18, iy = r + 2;
                const bool inside = ix >= 0 && ix < 9 && iy >= 0 && iy < 6;
                const std::uint8_t* s = inside ? image.GetBits() + (iy * 9 + ix) * 4 : nullptr;
                const double a = inside ? s[3] * (70 * 0.01) / 255 : 0.0;
                for (int ch = 0; ch < 3; ++ch) {
                    const int expected = inside ? static_cast<int>(s[ch] * a + b[ch] * (1.0 - a)) : b[ch];
                    ASSERT_EQ(d[ch], expected) << "pixel " << c << "," << r << " channel " << ch << " focus " << focus;
                }
                ASSERT_EQ(d[3], 255);
            }
    }
}

// An object entirely outside, or at opacity 0, leaves the colours as they were at any depth (the
// collapse rebuilds them from the backdrop's own bands); alpha becomes 255.
TEST_F(ObjectCompositorTest, NothingCoveredRebuildsTheBackdrop)
{
    CDib32 backdrop, image;
    testkit::MakeNoise(backdrop, 40, 30, 3);
    MakeFlat(image, 10, 10, 255, 255);
    CCompObject object;
    const int placements[][3] = {{-10, 0, 100}, {40, 5, 100}, {3, 30, 100}, {5, -10, 100}, {5, 5, 0},
                                 {-2000000000, 2000000000, 100}};
    for (const auto& p : placements) {
        CDib32 dst, expected;
        Copy(dst, backdrop);
        Copy(expected, backdrop);
        for (int i = 0; i < 40 * 30; ++i)
            expected.GetBits()[i * 4 + 3] = 255;
        BlendArgs args;
        args.x = p[0];
        args.y = p[1];
        args.opacity = p[2];
        args.depth = 6;
        Blend(dst, image, object, args);
        EXPECT_IMAGES_EQ(dst, expected, 0);
    }
}

// Destinations and objects one or two pixels high or wide run the blend, both kinds of focus blur
// (the Gaussian ones from width 62 up), sharpening, ambient light, fixes and shadows without
// reading or writing outside them.
TEST_F(ObjectCompositorTest, TinyPictures)
{
    const int sizes[][2] = {{1, 1}, {1, 7}, {7, 1}, {2, 2}, {3, 2}, {100, 1}, {90, 2}};
    for (const auto& d : sizes)
        for (const auto& o : sizes)
            for (int blurMode : {0, 2}) {
                SCOPED_TRACE(::testing::Message() << d[0] << "x" << d[1] << " under " << o[0] << "x" << o[1]);
                CDib32 dst, image;
                testkit::MakeNoise(dst, d[0], d[1], 5);
                testkit::MakeNoise(image, o[0], o[1], 6);
                CCompObject object;
                object.m_nBlurMode = blurMode;
                object.m_nSmudgeFix = 3;
                for (int focus : {-100, 100})
                    for (int shadow : {0, 1})
                        Blend(dst, image, object, {.depth = 10, .ambient = 50, .focus = focus, .shadow = shadow});
                EXPECT_EQ(dst.GetBits()[3], 255);
            }
}

// The knock-out mask reduces the object's alpha by alpha × (255 − mask) / 255: 128 leaves 127,
// which the one-level blend of 200 over 100 shows as 149 (alpha 128 would give 150). A mask made
// at another size is resized to the destination first; an empty one counts as absent.
TEST_F(ObjectCompositorTest, KnockOutMask)
{
    struct Case {
        int maskWidth, maskHeight, maskValue, expected;
    };
    const Case cases[] = {{8, 8, 128, 149}, {4, 4, 128, 149}, {8, 8, 255, 100}, {8, 8, 0, 200}, {0, 0, 0, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mask " << c.maskWidth << "x" << c.maskHeight << " = " << c.maskValue);
        CGrayBuffer mask;
        if (c.maskWidth > 0) {
            mask.Create(c.maskWidth, c.maskHeight);
            std::memset(mask.GetBits(), c.maskValue, static_cast<std::size_t>(c.maskWidth) * c.maskHeight);
        }
        CCompObject object;
        BlendArgs args;
        args.knockOut = &mask;
        EXPECT_TRUE(IsFlat(BlendFlat(8, 8, 100, 0, 200, object, args), c.expected, 255));
    }
}

// A 3D object is placed only by the warp: here its corners squeeze it into the left half of its
// rectangle, and the right half keeps the backdrop although the rectangle covers it. A picture
// rendered enlarged for the warp (at full resolution, by its own factor on each axis) is shrunk
// back by those factors: 32 x 32 enlarged 2 across and 4 down spans the same 16 x 8.
TEST_F(ObjectCompositorTest, ThreeDObjectIsPlacedByTheWarpOnly)
{
    const struct {
        int width, height;
        double enlargeX, enlargeY;
    } cases[] = {{16, 8, 1.0, 1.0}, {32, 32, 2.0, 4.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        CDib32 dst, image;
        MakeFlat(dst, 16, 8, 100, 0);
        MakeFlat(image, c.width, c.height, 200, 255);
        CCompObject object;
        object.m_corners[1] = {0.5, 0.0};
        object.m_corners[3] = {0.5, 1.0};
        object.m_dPerspEnlargeX = c.enlargeX;
        object.m_dPerspEnlargeY = c.enlargeY;
        Blend(dst, image, object, {.y = 8 - c.height}); // the same top whatever the picture's height
        const std::uint8_t* row = dst.GetBits() + 4 * 16 * 4;
        for (int x : {2, 6})
            EXPECT_EQ(row[x * 4], 200) << x;
        for (int x = 10; x < 16; ++x)
            EXPECT_EQ(row[x * 4], 100) << x;
    }
}

// The shadow path darkens by the (blurred) alpha: a = alpha / 255 × o; an ordinary object's floor
// shadow multiplies by (1 − a)², a shadow clone by (1 − a); a shadow clone with colour adjustments
// tints instead: d × (1 − a)² + k × a × (1 − a), k being the destination after its adjustments.
// The destination's alpha is kept.
TEST_F(ObjectCompositorTest, ShadowDarkensByAlpha)
{
    struct Case {
        int shadowCloneOf, brightness, opacity, expected;
    };
    const double a = 0.4, f = 1.0 - a;
    std::uint8_t k[4] = {200, 200, 200, 33};
    CCompObject adjustments;
    adjustments.m_adjust.m_nBrightness = -60;
    adjustments.ApplyColorAdjustments(k, nullptr, 1, 1);
    ASSERT_NE(k[0], 200);
    const Case cases[] = {{0, 0, 100, 0},
                          {7, 0, 100, 0},
                          {0, 0, 50, 50},
                          {7, 0, 50, 100},
                          {0, 0, 0, 200},
                          {0, -60, 40, static_cast<int>(200 * (f * f))},
                          {7, -60, 40, static_cast<int>(200 * (f * f) + k[0] * a * f)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "shadow clone of " << c.shadowCloneOf << " brightness " << c.brightness
                                          << " opacity " << c.opacity);
        CCompObject object;
        object.m_nShadowCloneOf = c.shadowCloneOf;
        object.m_adjust.m_nBrightness = c.brightness;
        BlendArgs args;
        args.opacity = c.opacity;
        args.shadow = 1;
        args.depth = 5;
        EXPECT_TRUE(IsFlat(BlendFlat(20, 12, 200, 33, 90, object, args), c.expected, 33));
    }
}

// "Hard Mask" without feathering: where the object's alpha is 0 the destination returns exactly
// to its pre-blend value; where it is 255 the blended value stays.
TEST_F(ObjectCompositorTest, HardMaskRestoresOutsideTheMask)
{
    CDib32 backdrop, image;
    testkit::MakeNoise(backdrop, 48, 40, 11);
    testkit::MakeNoise(image, 20, 16, 12);
    for (int i = 0; i < 20 * 16; ++i)
        image.GetBits()[i * 4 + 3] = (i % 20) < 10 ? 255 : 0;
    CCompObject plain, fixed;
    fixed.m_nSmudgeFix = 4;
    fixed.m_bFeatherFix = 0;
    CDib32 blended, restored;
    Copy(blended, backdrop);
    Copy(restored, backdrop);
    BlendArgs args;
    args.x = 10;
    args.y = 12;
    args.depth = 5;
    Blend(blended, image, plain, args);
    Blend(restored, image, fixed, args);
    for (int r = 0; r < 40; ++r)
        for (int c = 0; c < 48; ++c) {
            const int ix = c - 10, iy = r - 12;
            const bool opaque = ix >= 0 && ix < 10 && iy >= 0 && iy < 16;
            const std::uint8_t* want = (opaque ? blended : backdrop).GetBits() + (r * 48 + c) * 4;
            const std::uint8_t* got = restored.GetBits() + (r * 48 + c) * 4;
            for (int ch = 0; ch < 3; ++ch)
                ASSERT_EQ(got[ch], want[ch]) << c << "," << r;
            ASSERT_EQ(got[3], 255);
        }
}

// Each fix pulls the spill back toward the pre-blend picture by its weight of the pre-blend
// luminance: out = blended × (1 − w) + t × w, t = pre × (1 − m) + blended × m, m the alpha share.
TEST_F(ObjectCompositorTest, SmudgeFixWeightsFollowTheirFormulas)
{
    const int backdropGrey = 200, alpha = 128;
    auto run = [&](int fix) {
        CCompObject object;
        object.m_nSmudgeFix = fix;
        object.m_bFeatherFix = 0;
        CDib32 dst, image;
        MakeFlat(dst, 16, 8, backdropGrey, 255);
        MakeFlat(image, 16, 8, 0, alpha);
        Blend(dst, image, object, {});
        return dst;
    };
    const CDib32 plain = run(0);
    ASSERT_TRUE(IsFlat(plain, plain.GetBits()[0], plain.GetBits()[3]));
    const double blended = plain.GetBits()[0];
    ASSERT_LT(blended, backdropGrey - 50);
    const double lum = backdropGrey / 255.0, m = alpha / 255.0;
    const struct {
        int fix;
        double w;
    } cases[] = {{1, lum}, {2, lum * lum}, {3, lum * lum * lum * lum}, {4, 1.0}, {5, std::pow(1.0 - lum, 4)}};
    for (const auto& c : cases) {
        const double t = backdropGrey * (1.0 - m) + blended * m;
        const int expected = static_cast<int>(blended * (1.0 - c.w) + t * c.w + 0.5);
        const CDib32 fixed = run(c.fix);
        const int got = fixed.GetBits()[0];
        EXPECT_NEAR(got, expected, 1) << "fix " << c.fix;
        EXPECT_TRUE(IsFlat(fixed, got, 255)) << "fix " << c.fix;
    }
}

// The floor shadow's blur radius is 20 × width / 1000, widened by blurring focus and narrowed by
// sharpening focus: at +100 the shadow has a hard edge.
TEST_F(ObjectCompositorTest, FocusWidensOrNarrowsTheShadowBlur)
{
    const int w = 1000, h = 3, edge = 500;
    CDib32 image;
    MakeFlat(image, w, h, 0, 255);
    for (int y = 0; y < h; ++y)
        for (int x = edge; x < w; ++x)
            image.GetBits()[(y * w + x) * 4 + 3] = 0;
    const struct {
        int focus;
        int radius;
    } cases[] = {{0, 20}, {50, 10}, {-50, 30}, {100, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.focus);
        CDib32 dst;
        MakeFlat(dst, w, h, 200, 255);
        CCompObject object;
        Blend(dst, image, object, {.depth = 3, .focus = c.focus, .shadow = 1});
        auto at = [&](int x) { return int(dst.GetBits()[(w + x) * 4]); };
        if (c.radius > 0) {
            EXPECT_LT(at(edge + c.radius / 2), 200);
        } else {
            EXPECT_EQ(at(edge - 1), 0);
            EXPECT_EQ(at(edge), 200);
        }
        EXPECT_EQ(at(edge + c.radius + 1), 200);
    }
}

// Out-of-range object settings behave like the nearest valid ones: blur mode 0..4, smudge fix
// 0..5, focus −100..100 and blend depth 1..16.
TEST_F(ObjectCompositorTest, OutsideSettingsAreClamped)
{
    CDib32 backdrop, image;
    testkit::MakeNoise(backdrop, 64, 48, 21);
    testkit::MakeNoise(image, 30, 20, 22);
    auto run = [&](int blurMode, int smudgeFix, int focus, int depth) {
        CCompObject object;
        object.m_nBlurMode = blurMode;
        object.m_nSmudgeFix = smudgeFix;
        CDib32 dst;
        Copy(dst, backdrop);
        BlendArgs args;
        args.x = 20;
        args.y = 10;
        args.depth = depth;
        args.focus = focus;
        Blend(dst, image, object, args);
        return dst;
    };
    CDib32 a = run(9, 3, -30, 4), b = run(4, 3, -30, 4);
    EXPECT_IMAGES_EQ(a, b, 0);
    a = run(-3, 17, 40, 4), b = run(0, 5, 40, 4);
    EXPECT_IMAGES_EQ(a, b, 0);
    a = run(0, 0, -5000, 3), b = run(0, 0, -100, 3);
    EXPECT_IMAGES_EQ(a, b, 0);
    a = run(0, 0, 900, 3), b = run(0, 0, 100, 3);
    EXPECT_IMAGES_EQ(a, b, 0);
    a = run(0, 0, 0, 1000), b = run(0, 0, 0, 16);
    EXPECT_IMAGES_EQ(a, b, 0);
}

// The same bytes whatever the thread count and whether the vector path runs.
TEST_F(ObjectCompositorTest, SameBytesOnEveryPath)
{
    CDib32 backdrop, image;
    testkit::MakeNoise(backdrop, 301, 203, 31);
    testkit::MakeNoise(image, 150, 90, 32);
    CCompObject object;
    object.m_nSmudgeFix = 5;
    auto run = [&](int threads, bool vector) {
        CWorkerPool::Instance().SetThreadCount(threads);
        simd::SetWidest(vector ? simd::Level::kAvx512 : simd::Level::kScalar);
        CDib32 dst;
        Copy(dst, backdrop);
        Blend(dst, image, object, {.x = 70, .y = 40, .depth = 7, .opacity = 80, .ambient = 60, .focus = 35});
        return dst;
    };
    const CDib32 reference = run(1, false);
    CDib32 other = run(1, true);
    EXPECT_IMAGES_EQ(other, reference, 0);
    other = run(4, true);
    EXPECT_IMAGES_EQ(other, reference, 0);
}

// With a reporter on the calling thread the blend reports its share on that thread after every
// run of rows of its passes over the whole canvas (the backdrop's first REDUCE, the last pass),
// never going back and ending at 1, and writes the same bytes as without one.
TEST_F(ObjectCompositorTest, ReportsItsShareBandByBand)
{
    constexpr int kWidth = 40, kHeight = 2000;
    CDib32 backdrop, image;
    testkit::MakeNoise(backdrop, kWidth, kHeight, 41);
    testkit::MakeNoise(image, 20, 300, 42);
    CCompObject object;
    const BlendArgs args{.x = 10, .y = 900, .depth = 6, .opacity = 90, .focus = 20};
    CDib32 reference;
    Copy(reference, backdrop);
    Blend(reference, image, object, args);
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        CWorkerPool::Instance().SetThreadCount(threads);
        std::vector<double> shares;
        bool elsewhere = false;
        const auto caller = std::this_thread::get_id();
        CDib32 dst;
        Copy(dst, backdrop);
        {
            const CObjectCompositor::ReportBands report([&](double share) {
                shares.push_back(share);
                elsewhere = elsewhere || std::this_thread::get_id() != caller;
            });
            Blend(dst, image, object, args);
        }
        EXPECT_IMAGES_EQ(dst, reference, 0);
        EXPECT_FALSE(elsewhere);
        const int runs = CObjectCompositor::kReportRows;
        EXPECT_GE(shares.size(), static_cast<std::size_t>((kHeight / 2 + runs - 1) / runs + (kHeight + runs - 1) / runs));
        EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
        ASSERT_FALSE(shares.empty());
        EXPECT_GT(shares.front(), 0.0);
        EXPECT_EQ(shares.back(), 1.0);
        // Gone with its reporter.
        const std::size_t heard = shares.size();
        Blend(dst, image, object, args);
        EXPECT_EQ(shares.size(), heard);
    }
}

// The blend of an object as large as the canvas reports along its passes over the object's
// footprint too (the object's first REDUCE takes as long as the backdrop's): a tall object gets
// a report more for each run of its reduced rows than a short one on the same canvas.
TEST_F(ObjectCompositorTest, ReportsAlongTheObjectsFootprint)
{
    constexpr int kWidth = 30, kHeight = 2400;
    CDib32 backdrop;
    testkit::MakeNoise(backdrop, kWidth, kHeight, 43);
    CCompObject object;
    const auto reports = [&](int objectHeight) {
        CDib32 image, dst;
        testkit::MakeNoise(image, 24, objectHeight, 44);
        Copy(dst, backdrop);
        std::size_t heard = 0;
        {
            const CObjectCompositor::ReportBands report([&](double) { ++heard; });
            Blend(dst, image, object, BlendArgs{.x = 3, .y = 10, .depth = 6, .opacity = 90});
        }
        return heard;
    };
    const std::size_t runs = (2300 / 2 + CObjectCompositor::kReportRows - 1) / CObjectCompositor::kReportRows;
    EXPECT_GE(reports(2300), reports(20) + runs - 1);
}

// The steps of a blend that have no passes of their own to report (the shadow's blur and
// darkening, the focus step's Gaussian and lens blurs over the whole canvas) report as they go,
// shares rising, and write the same bytes as without a reporter: each adds several reports to the
// blend without it.
TEST_F(ObjectCompositorTest, ShadowAndFocusStepsReportAsTheyGo)
{
    constexpr int kWidth = 1000, kHeight = 600;
    CDib32 backdrop, image;
    testkit::MakeNoise(backdrop, kWidth, kHeight, 45);
    testkit::MakeNoise(image, 300, 400, 46);
    const auto run = [&](const BlendArgs& args, int blurMode, std::vector<double>& shares) {
        CCompObject object;
        object.m_nBlurMode = blurMode;
        CDib32 reference, dst;
        Copy(reference, backdrop);
        Blend(reference, image, object, args);
        Copy(dst, backdrop);
        {
            const CObjectCompositor::ReportBands report([&](double share) { shares.push_back(share); });
            Blend(dst, image, object, args);
        }
        EXPECT_IMAGES_EQ(dst, reference, 0);
        EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
    };
    CWorkerPool::Instance().SetThreadCount(3);
    const BlendArgs plain{.x = 90, .y = 100, .depth = 4, .opacity = 90};
    std::vector<double> unblurred;
    run(plain, 0, unblurred);
    const struct {
        const char* name;
        int focus, blurMode, shadow;
        std::size_t without; // reports of the blend without the step
    } cases[] = {
        {"shadow", 0, 0, 1, 0},
        {"Gaussian focus blur", -40, 0, 0, unblurred.size()},
        {"Real Lens Blur", -40, 1, 0, unblurred.size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BlendArgs args = plain;
        args.focus = c.focus;
        args.shadow = c.shadow;
        std::vector<double> shares;
        run(args, c.blurMode, shares);
        EXPECT_GE(shares.size(), c.without + 4);
    }
}

// The object pyramid is built only on the rows where the mask pyramid is non-zero; the blend must
// come out exactly as with a full build, for objects touching the top or bottom edge, one row
// high, faint enough to vanish at coarse levels, on even and odd sizes and every depth.
TEST_F(ObjectCompositorTest, RowBandsMatchFullPyramid)
{
    struct Case {
        int width, height, objectWidth, objectHeight, x, y, alpha;
    };
    const Case cases[] = {
        {61, 47, 20, 9, 10, 19, 255},  {61, 47, 20, 9, 10, 0, 255},   {61, 47, 20, 9, 10, 38, 255},
        {61, 47, 20, 1, 30, 23, 255},  {64, 48, 64, 48, 0, 0, 200},   {64, 48, 9, 5, 50, -3, 255},
        {64, 48, 9, 5, 50, 45, 255},   {33, 90, 12, 3, 4, 60, 3},     {40, 200, 40, 17, 0, 91, 255},
    };
    for (const Case& c : cases)
        for (int depth : {1, 2, 3, 5, 10}) {
            SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " object " << c.objectWidth << "x"
                                              << c.objectHeight << " at " << c.x << "," << c.y << " depth " << depth);
            CDib32 backdrop, image;
            testkit::MakeNoise(backdrop, c.width, c.height, 41);
            testkit::MakeNoise(image, c.objectWidth, c.objectHeight, 42);
            for (int i = 0; i < c.objectWidth * c.objectHeight; ++i)
                image.GetBits()[i * 4 + 3] = static_cast<std::uint8_t>(std::min<int>(image.GetBits()[i * 4 + 3], c.alpha));
            CCompObject object;
            CDib32 banded, full;
            Copy(banded, backdrop);
            Copy(full, backdrop);
            const BlendArgs args{.x = c.x, .y = c.y, .depth = depth, .opacity = 90, .ambient = 30, .focus = 20};
            Blend(banded, image, object, args);
            CObjectCompositor::SetRowBandsEnabled(false);
            Blend(full, image, object, args);
            CObjectCompositor::SetRowBandsEnabled(true);
            EXPECT_IMAGES_EQ(banded, full, 0);
        }
}

// The pyramids built on boxes around the object's footprint must give the bytes of the whole-
// canvas blend: objects at each edge of the canvas, partly or wholly outside it, one pixel, far
// smaller than the canvas at depth 10, with every smudge fix (feathered or not), sharpening,
// ambient light, a knock-out mask, a 3D warp and a focus blur; and so must the shadow's box.
TEST_F(ObjectCompositorTest, FootprintBlendMatchesWholeCanvas)
{
    struct Case {
        int width, height, objectWidth, objectHeight, x, y, depth;
    };
    const Case placements[] = {
        {97, 71, 30, 20, 33, 25, 10}, {97, 71, 30, 20, -12, 25, 5},  {97, 71, 30, 20, 80, 25, 5},
        {97, 71, 30, 20, 40, -9, 10}, {97, 71, 30, 20, 40, 60, 3},   {97, 71, 30, 20, 75, 58, 10},
        {97, 71, 1, 1, 48, 35, 10},   {96, 70, 1, 1, 0, 0, 2},       {97, 71, 30, 20, 200, 35, 4},
        {300, 40, 17, 9, 141, 15, 10}, {64, 48, 64, 48, 0, 0, 6},    {5, 3, 7, 2, -1, 1, 10},
        // Small objects at the corners and inside a wider canvas, at depths whose reach stays
        // inside it: the backdrop's levels are held on boxes cut on every side.
        {403, 151, 6, 5, 0, 0, 4},    {403, 151, 6, 5, 398, 147, 4}, {403, 151, 6, 5, -3, 148, 5},
        {403, 151, 6, 5, 201, 71, 3}, {403, 151, 2, 2, 120, 33, 6},  {403, 151, 9, 4, 401, 60, 2},
    };
    struct Settings {
        int smudgeFix, feather, ambient, focus, blurMode;
        bool knockOut, warp;
        int shadow;
    };
    const Settings settings[] = {
        {0, 0, 0, 0, 0, false, false, 0},   {1, 0, 30, 25, 0, false, false, 0}, {2, 1, 0, 0, 0, true, false, 0},
        {5, 1, 70, 40, 0, false, true, 0},  {3, 0, 20, -30, 0, false, false, 0}, {4, 1, 0, -15, 2, true, true, 0},
        {0, 0, 0, -40, 0, false, false, 1}, {0, 0, 0, 0, 0, true, true, 1},
    };
    for (const Case& c : placements)
        for (const Settings& t : settings) {
            SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " object " << c.objectWidth << "x"
                                              << c.objectHeight << " at " << c.x << "," << c.y << " depth " << c.depth
                                              << " smudge " << t.smudgeFix << " focus " << t.focus
                                              << (t.warp ? " warped" : "") << (t.shadow ? " shadow" : ""));
            CDib32 backdrop, image;
            testkit::MakeNoise(backdrop, c.width, c.height, 51);
            testkit::MakeNoise(image, c.objectWidth, c.objectHeight, 52);
            CGrayBuffer knockOut;
            if (t.knockOut) {
                knockOut.Create(c.width, c.height);
                for (int i = 0; i < c.width * c.height; ++i)
                    knockOut.GetBits()[i] = static_cast<std::uint8_t>(i % 7 == 0 ? 255 : i % 3 * 60);
            }
            CCompObject object;
            object.m_nSmudgeFix = t.smudgeFix;
            object.m_bFeatherFix = t.feather;
            object.m_nBlurMode = t.blurMode;
            if (t.warp) {
                object.m_corners[1] = {0.8, 0.1};
                object.m_corners[2] = {0.1, 0.9};
            }
            const BlendArgs args{.x = c.x, .y = c.y, .depth = c.depth, .opacity = 85, .ambient = t.ambient,
                                 .focus = t.focus, .knockOut = t.knockOut ? &knockOut : nullptr,
                                 .shadow = t.shadow};
            CDib32 footprint, whole;
            Copy(footprint, backdrop);
            Copy(whole, backdrop);
            Blend(footprint, image, object, args);
            CObjectCompositor::SetRowBandsEnabled(false);
            Blend(whole, image, object, args);
            CObjectCompositor::SetRowBandsEnabled(true);
            EXPECT_IMAGES_EQ(footprint, whole, 0);
        }
}

// A small object's blend holds the backdrop's levels only as far as the blend reaches, not over a
// large canvas.
TEST_F(ObjectCompositorTest, SmallObjectsTakeMemoryForTheirReachNotTheCanvas)
{
    CDib32 dst, image;
    MakeFlat(dst, 4000, 3000, 90, 255);
    testkit::MakeNoise(image, 2, 2, 71);
    CCompObject object;
    testkit::ResetPeakMemory();
    Blend(dst, image, object, {.x = 1700, .y = 1100, .depth = 4, .opacity = 90});
    const std::uint64_t growth = testkit::PeakMemoryGrowth();
    RecordProperty("peak_growth_kib", std::to_string(growth / 1024));
    // The whole canvas's level 1 alone is 18 MB.
    EXPECT_LT(growth, std::uint64_t(6) << 20) << growth / 1024 << " KiB";
}

// A tall canvas on eight threads: the rows are shared out in runs whose starts fall on odd and
// even rows alike; the footprint blend must still give the bytes of the whole-canvas one, with and
// without the smudge fix.
TEST_F(ObjectCompositorTest, FootprintBlendOnRowRunsOfAnyStart)
{
    CWorkerPool::Instance().SetThreadCount(8);
    CDib32 backdrop, image;
    testkit::MakeNoise(backdrop, 40, 1050, 61);
    testkit::MakeNoise(image, 30, 900, 62);
    for (int smudgeFix : {0, 3}) {
        SCOPED_TRACE(::testing::Message() << "smudge " << smudgeFix);
        CCompObject object;
        object.m_nSmudgeFix = smudgeFix;
        const BlendArgs args{.x = 6, .y = 77, .depth = 8, .opacity = 90, .ambient = 40, .focus = 15};
        CDib32 footprint, whole;
        Copy(footprint, backdrop);
        Copy(whole, backdrop);
        Blend(footprint, image, object, args);
        CObjectCompositor::SetRowBandsEnabled(false);
        Blend(whole, image, object, args);
        CObjectCompositor::SetRowBandsEnabled(true);
        EXPECT_IMAGES_EQ(footprint, whole, 0);
    }
}

// Reads a PNG into a bottom-up blue, green, red, alpha image.
bool ReadPng(const std::filesystem::path& path, CDib32& image)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    KitPicture picture;
    if (bytes.empty() || kit::ReadPng(bytes.data(), bytes.size(), picture, 32) != kKitOk)
        return false;
    image.Create(picture.width, picture.height);
    for (int r = 0; r < picture.height; ++r) {
        const std::uint8_t* s = picture.pixels.get() + static_cast<std::size_t>(picture.height - 1 - r) * picture.width * 4;
        std::uint8_t* d = image.GetBits() + static_cast<std::size_t>(r) * picture.width * 4;
        for (int c = 0; c < picture.width; ++c) {
            d[4 * c] = s[4 * c + 2];
            d[4 * c + 1] = s[4 * c + 1];
            d[4 * c + 2] = s[4 * c];
            d[4 * c + 3] = s[4 * c + 3];
        }
    }
    return true;
}

// Every other pixel of every other row, enough times to reach at most `maxWidth`.
void Halve(CDib32& image, int maxWidth)
{
    while (image.GetWidth() > maxWidth) {
        const int w = image.GetWidth() / 2, h = image.GetHeight() / 2;
        CDib32 half;
        half.Create(w, h);
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
                std::memcpy(half.GetBits() + (r * w + c) * 4, image.GetBits() + (2 * r * image.GetWidth() + 2 * c) * 4, 4);
        image = std::move(half);
    }
}

// A real photograph with an elliptical cut of another blended in at depth 6 with ambient light,
// focus blur and the softer smudge fix, against a golden image made once and checked by eye.
TEST_F(ObjectCompositorTest, GoldenBlendOnPhotograph)
{
    const char* samples = std::getenv("CORVALA_SAMPLES");
    const char* data = std::getenv("CORVALA_TEST_DATA");
    ASSERT_TRUE(data);
    CDib32 dst, image, expected;
    if (!samples || !ReadPng(std::filesystem::path(samples) / "coffee.png", dst) ||
        !ReadPng(std::filesystem::path(samples) / "chelsea.png", image))
        GTEST_SKIP() << "sample photographs not found";
    Halve(dst, 160);
    Halve(image, 120);
    const int w = image.GetWidth(), h = image.GetHeight();
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            const double dx = (c - w / 2.0) / (w / 2.0), dy = (r - h / 2.0) / (h / 2.0);
            image.GetBits()[(r * w + c) * 4 + 3] = dx * dx + dy * dy < 0.8 ? 255 : 0;
        }
    CCompObject object;
    object.m_nSmudgeFix = 2;
    Blend(dst, image, object, {.x = 30, .y = 10, .depth = 6, .opacity = 90, .ambient = 40, .focus = -60});
    const auto golden = std::filesystem::path(data) / "composition" / "blend_golden.png";
    if (std::getenv("CORVALA_WRITE_GOLDEN")) {
        testkit::WritePng(golden.string(), dst);
        GTEST_SKIP() << "golden written to " << golden;
    }
    ASSERT_TRUE(ReadPng(golden, expected)) << golden;
    EXPECT_IMAGES_EQ(dst, expected, 0);
}

} // namespace
