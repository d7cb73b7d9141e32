#include "masking/MaskOperations.h"

#include "imaging/BlurFilter.h"
#include "imaging/GrayBuffer.h"
#include "imaging/kit/Paint.h"
#include "imaging/kit/Simd.h"
#include "imaging/kit/WorkerPool.h"
#include "tests/support/TestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using Pixels = std::vector<std::uint8_t>;

// w x h pixels of one colour (blue, green, red) and alpha.
Pixels Solid(int w, int h, std::uint8_t b, std::uint8_t g, std::uint8_t r, std::uint8_t a)
{
    Pixels px(static_cast<std::size_t>(w) * h * 4);
    for (std::size_t i = 0; i < px.size(); i += 4) {
        px[i] = b;
        px[i + 1] = g;
        px[i + 2] = r;
        px[i + 3] = a;
    }
    return px;
}

Pixels Noise(int w, int h, unsigned seed, int levels)
{
    Pixels px = testkit::UniformNoise<std::uint8_t>(static_cast<std::size_t>(w) * h * 4, seed, 0, levels - 1);
    for (auto& v : px)
        v = static_cast<std::uint8_t>(v * (255 / (levels - 1)));
    return px;
}

std::uint8_t& A(Pixels& px, int w, int x, int y) { return px[(static_cast<std::size_t>(y) * w + x) * 4 + 3]; }

// Alpha plane, row by row, for readable comparisons.
std::vector<int> Alphas(const Pixels& px)
{
    std::vector<int> a;
    for (std::size_t i = 3; i < px.size(); i += 4)
        a.push_back(px[i]);
    return a;
}

// The disc extreme straight from its definition.
Pixels ReferenceDisc(const Pixels& in, int w, int h, int r, int byte, bool mean, bool max)
{
    const std::vector<int> hw = maskops::DiscKernel(r);
    Pixels out = in;
    auto value = [&](int x, int y) {
        const std::uint8_t* p = &in[(static_cast<std::size_t>(y) * w + x) * 4];
        return mean ? static_cast<int>((p[0] + p[1] + p[2]) * 0.3333333333333333) : p[byte];
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int e = max ? 0 : 255;
            for (int dx = -r; dx <= r; ++dx)
                for (int dy = -hw[dx + r]; dy <= hw[dx + r]; ++dy)
                    if (x + dx >= 0 && x + dx < w && y + dy >= 0 && y + dy < h)
                        e = max ? std::max(e, value(x + dx, y + dy)) : std::min(e, value(x + dx, y + dy));
            std::uint8_t* p = &out[(static_cast<std::size_t>(y) * w + x) * 4];
            if (mean)
                p[0] = p[1] = p[2] = static_cast<std::uint8_t>(e);
            else
                p[byte] = static_cast<std::uint8_t>(e);
        }
    }
    return out;
}

TEST(MaskOperations, DiscKernelWidths)
{
    EXPECT_EQ(maskops::DiscKernel(1), (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(maskops::DiscKernel(2), (std::vector<int>{1, 2, 2, 2, 1}));
    EXPECT_EQ(maskops::DiscKernel(3), (std::vector<int>{2, 3, 3, 3, 3, 3, 2}));
    EXPECT_TRUE(maskops::DiscKernel(0).empty());
    EXPECT_TRUE(maskops::DiscKernel(-2).empty());
}

// Shrink and expand equal the disc definition for every radius and channel, on sparse and dense
// masks and on widths around the vector step, whatever the thread count.
TEST(MaskOperations, ShrinkExpandMatchDefinition)
{
    struct Case {
        int w, h, r, channel, levels;
    };
    const Case cases[] = {{37, 23, 1, 3, 2},  {16, 5, 1, 3, 256}, {33, 40, 2, 3, 3}, {50, 31, 3, 1, 256},
                          {17, 17, 4, 0, 256}, {1, 9, 2, 3, 2},   {9, 1, 1, 3, 256}, {20, 20, 5, 7, 2},
                          {12, 12, 2, -1, 256}, {3, 20, 40, 3, 256}};
    const int threads = CWorkerPool::Instance().GetThreadCount();
    for (const Case& c : cases) {
        for (bool max : {false, true}) {
            const Pixels in = Noise(c.w, c.h, static_cast<unsigned>(c.w * 31 + c.r), c.levels);
            // A negative channel selects byte 0 alone, channel 0 the colour mean.
            const int byte = c.channel > 3 ? 3 : std::max(c.channel, 0);
            const Pixels want = ReferenceDisc(in, c.w, c.h, c.r, byte, c.channel == 0, max);
            for (int t : {1, 3}) {
                CWorkerPool::Instance().SetThreadCount(t);
                Pixels px = in;
                (max ? maskops::ExpandMask : maskops::ShrinkMask)(px.data(), c.w, c.h, c.r, c.channel);
                EXPECT_EQ(px, want) << c.w << "x" << c.h << " r" << c.r << " ch" << c.channel << " max" << max
                                    << " threads " << t;
            }
        }
    }
    CWorkerPool::Instance().SetThreadCount(threads);
}

TEST(MaskOperations, ShrinkExpandOfCentrePixelAndFullMask)
{
    Pixels px = Solid(5, 5, 9, 9, 9, 0);
    A(px, 5, 2, 2) = 255;
    Pixels shrunk = px;
    maskops::ShrinkMask(shrunk.data(), 5, 5, 1, 3);
    EXPECT_EQ(Alphas(shrunk), std::vector<int>(25, 0));
    maskops::ExpandMask(px.data(), 5, 5, 1, 3);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(A(px, 5, x, y), (x >= 1 && x <= 3 && y >= 1 && y <= 3) ? 255 : 0) << x << "," << y;

    Pixels full = Solid(6, 4, 1, 2, 3, 255);
    maskops::ShrinkMask(full.data(), 6, 4, 1, 3);
    EXPECT_EQ(full, Solid(6, 4, 1, 2, 3, 255));
    // Radius 0 or less changes nothing.
    Pixels same = Noise(8, 8, 3, 256);
    const Pixels before = same;
    maskops::ExpandMask(same.data(), 8, 8, 0, 3);
    maskops::ShrinkMask(same.data(), 8, 8, -4, 3);
    EXPECT_EQ(same, before);
}

TEST(MaskOperations, PointOperations)
{
    Pixels px = Solid(4, 1, 0, 0, 0, 0);
    const int in[4] = {0, 127, 128, 255};
    for (int x = 0; x < 4; ++x)
        A(px, 4, x, 0) = static_cast<std::uint8_t>(in[x]);
    Pixels sharp = px;
    maskops::SharpenAlpha(sharp.data(), 4, 1);
    EXPECT_EQ(Alphas(sharp), (std::vector<int>{0, 0, 255, 255}));
    maskops::InvertAlpha(px.data(), 4, 1);
    EXPECT_EQ(Alphas(px), (std::vector<int>{255, 128, 127, 0}));

    // Blue, green, red: pure red 76 (76.5 truncated), white 255, grey 57 gives 56.
    Pixels colours = {0, 0, 255, 9, 255, 255, 255, 9, 57, 57, 57, 9, 0, 0, 0, 200};
    maskops::AlphaFromIntensity(colours.data(), 4, 1);
    EXPECT_EQ(Alphas(colours), (std::vector<int>{76, 255, 56, 0}));
    EXPECT_EQ(colours[0] + colours[1] + colours[2], 255);
}

// The vector table passes give the scalar lookup's bytes at widths around both vector steps
// (16 and 32 pixels) and leave the colour bytes alone; invert and sharpen are such passes.
TEST(MaskOperations, MapAlphaMatchesTheScalarLookup)
{
    const std::vector<std::uint8_t> random = testkit::UniformNoise<std::uint8_t>(256, 91, 0, 255);
    std::uint8_t invert[256], sharpen[256];
    for (int v = 0; v < 256; ++v) {
        invert[v] = static_cast<std::uint8_t>(255 - v);
        sharpen[v] = v < 128 ? 0 : 255;
    }
    for (simd::Level level : {simd::Level::kScalar, simd::Level::kAvx2, simd::Level::kAvx512})
    for (int w : {1, 15, 16, 17, 31, 32, 33, 48, 63, 64, 65, 101}) {
        const simd::ScopedWidest widest(level);
        const Pixels noise = Noise(w, 3, static_cast<unsigned>(w), 256);
        for (const std::uint8_t* table : std::initializer_list<const std::uint8_t*>{random.data(), invert, sharpen}) {
            Pixels expected = noise, got = noise;
            for (std::size_t i = 3; i < expected.size(); i += 4)
                expected[i] = table[expected[i]];
            if (table == invert)
                maskops::InvertAlpha(got.data(), w, 3);
            else if (table == sharpen)
                maskops::SharpenAlpha(got.data(), w, 3);
            else
                maskops::MapAlpha(got.data(), w, 3, table);
            EXPECT_EQ(got, expected) << "width " << w << " level " << static_cast<int>(level);
        }
    }
}

// The plane median equals the kit's 5x5 median, edges included, at widths around the vector step.
TEST(MaskOperations, MedianMatchesKitMedian)
{
    for (auto [w, h] : {std::pair{1, 1}, {3, 2}, {16, 7}, {33, 19}, {47, 5}}) {
        const Pixels noise = Noise(w, h, static_cast<unsigned>(w + h), 256);
        std::vector<std::uint8_t> plane(noise.begin(), noise.begin() + static_cast<std::ptrdiff_t>(w) * h);
        std::vector<std::uint8_t> ours(plane.size()), kit(plane.size());
        maskops::MedianFilter5x5Plane(plane.data(), ours.data(), w, h);
        kit::MedianFilter5x5(plane.data(), w, h, 1, w, kit.data(), w);
        EXPECT_EQ(ours, kit) << w << "x" << h;
    }
}

TEST(MaskOperations, RemoveSpecksDropsSpecksAndKeepsAreas)
{
    const int w = 20, h = 12;
    Pixels px = Solid(w, h, 5, 5, 5, 0);
    A(px, w, 3, 3) = 255;  // lone speck
    A(px, w, 4, 3) = 255;
    for (int y = 2; y < 10; ++y)
        for (int x = 10; x < 18; ++x)
            A(px, w, x, y) = 255;
    A(px, w, 13, 5) = 0;  // hole in the area
    maskops::RemoveSpecksAlpha(px.data(), w, h);
    EXPECT_EQ(A(px, w, 3, 3), 0);
    EXPECT_EQ(A(px, w, 4, 3), 0);
    EXPECT_EQ(A(px, w, 13, 5), 255);
    EXPECT_EQ(A(px, w, 14, 6), 255);
    EXPECT_EQ(A(px, w, 1, 10), 0);
}

// Columns 0 and 1 masked in `maskColour`, the rest in `restColour`; the fuzzy expansion keeps
// column 2 only where its colour matches (border pixels are always kept expanded).
std::vector<int> FuzzyExpand5x5(std::uint8_t maskRed, std::uint8_t restRed)
{
    Pixels px = Solid(5, 5, 0, 0, 0, 0);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            px[(y * 5 + x) * 4 + 2] = x < 2 ? maskRed : restRed;
            A(px, 5, x, y) = x < 2 ? 255 : 0;
        }
    maskops::FuzzyExpandAlpha(px.data(), 5, 5);
    return Alphas(px);
}

TEST(MaskOperations, FuzzyExpandFollowsColour)
{
    const std::vector<int> same = FuzzyExpand5x5(200, 200);
    const std::vector<int> differ = FuzzyExpand5x5(200, 20);
    // 15 is within the squared limit 500 (225), 30 is not (900).
    const std::vector<int> near = FuzzyExpand5x5(200, 185);
    const std::vector<int> far = FuzzyExpand5x5(200, 170);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 5; ++x) {
            const int i = y * 5 + x;
            const bool border = y == 0 || y == 4;
            EXPECT_EQ(same[i], x <= 2 ? 255 : 0) << i;
            EXPECT_EQ(near[i], x <= 2 ? 255 : 0) << i;
            EXPECT_EQ(differ[i], x < 2 || (x == 2 && border) ? 255 : 0) << i;
            EXPECT_EQ(far[i], differ[i]) << i;
        }
    }
}

TEST(MaskOperations, FuzzyShrinkKeepsThinLinesAndShrinksUniformAreas)
{
    const int w = 9, h = 9;
    Pixels line = Solid(w, h, 40, 40, 40, 0);
    for (int x = 1; x < w - 1; ++x)
        A(line, w, x, 4) = 255;
    const Pixels lineBefore = line;
    maskops::FuzzyShrinkAlpha(line.data(), w, h);
    EXPECT_EQ(line, lineBefore);

    // A uniform 5x5 block loses its rim: each rim pixel has a masked diagonal left.
    Pixels block = Solid(w, h, 40, 40, 40, 0);
    for (int y = 2; y < 7; ++y)
        for (int x = 2; x < 7; ++x)
            A(block, w, x, y) = 255;
    maskops::FuzzyShrinkAlpha(block.data(), w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool inner = x >= 3 && x <= 5 && y >= 3 && y <= 5;
            EXPECT_EQ(A(block, w, x, y), inner ? 255 : 0) << x << "," << y;
        }
}

// A rim pixel of a masked block shrinks only while its colour lies within squared distance 200
// of its masked diagonal neighbours' mean; the inner pixels all share one colour.
TEST(MaskOperations, FuzzyShrinkStopsAtItsColourLimit)
{
    const int w = 9, h = 9;
    const struct {
        std::uint8_t b, g, r;  // rim colour; the inner pixels are (40, 40, 40)
        int rim;               // rim alpha afterwards
    } cases[] = {{50, 50, 40, 0}, {50, 50, 41, 255}, {26, 40, 40, 0}, {40, 40, 55, 255}};
    for (const auto& c : cases) {
        Pixels px = Solid(w, h, 40, 40, 40, 0);
        for (int y = 2; y < 7; ++y)
            for (int x = 2; x < 7; ++x) {
                const bool rim = x == 2 || x == 6 || y == 2 || y == 6;
                std::uint8_t* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
                if (rim) {
                    p[0] = c.b;
                    p[1] = c.g;
                    p[2] = c.r;
                }
                p[3] = 255;
            }
        maskops::FuzzyShrinkAlpha(px.data(), w, h);
        SCOPED_TRACE(::testing::Message() << "rim " << int(c.b) << "," << int(c.g) << "," << int(c.r));
        for (int y = 2; y < 7; ++y)
            for (int x = 2; x < 7; ++x) {
                const bool rim = x == 2 || x == 6 || y == 2 || y == 6;
                EXPECT_EQ(A(px, w, x, y), rim ? c.rim : 255) << x << "," << y;
            }
    }
}

// Feather is a blur of radius 2: across a hard edge the first unmasked pixel rises and the third
// stays 0. Blur spreads further but stretches the result back to the full 0..255.
TEST(MaskOperations, FeatherReachAndBlurRange)
{
    const int w = 12, h = 4;
    Pixels px = Solid(w, h, 0, 0, 0, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 6; ++x)
            A(px, w, x, y) = 255;
    Pixels blurred = px;
    maskops::FeatherAlpha(px.data(), w, h);
    for (int y = 0; y < h; ++y) {
        EXPECT_GT(A(px, w, 6, y), 0) << y;
        EXPECT_GT(A(px, w, 7, y), 0) << y;
        EXPECT_LT(A(px, w, 5, y), 255) << y;
        EXPECT_EQ(A(px, w, 8, y), 0) << y;
        EXPECT_EQ(A(px, w, 3, y), 255) << y;
    }

    maskops::BlurAlpha(blurred.data(), w, h);
    const std::vector<int> a = Alphas(blurred);
    EXPECT_EQ(*std::min_element(a.begin(), a.end()), 0);
    EXPECT_EQ(*std::max_element(a.begin(), a.end()), 255);
    EXPECT_GT(A(blurred, w, 6, 0), 0);
    EXPECT_LT(A(blurred, w, 5, 0), 255);
}

TEST(MaskOperations, EmptyPlanesAreIgnored)
{
    std::uint8_t one[4] = {1, 2, 3, 4};
    for (auto op : {maskops::FeatherAlpha, maskops::BlurAlpha, maskops::InvertAlpha, maskops::SharpenAlpha,
                    maskops::RemoveSpecksAlpha, maskops::FuzzyExpandAlpha, maskops::FuzzyShrinkAlpha,
                    maskops::AlphaFromIntensity}) {
        op(nullptr, 5, 5);
        op(one, 0, 1);
        op(one, 1, -3);
    }
    maskops::ShrinkMask(one, 0, 0, 1, 3);
    maskops::ExpandMask(nullptr, 3, 3, 2, 3);
    EXPECT_EQ(one[3], 4);
}

// Feather and blur work on the alpha as a plane but fuse steps: feather takes the rows and columns
// through the stack blur's direct form as it copies them out and back, blur stretches the
// contrast as it writes the alpha back. Each gives the bytes of its steps one after another (the
// alpha copied into a plane; StackBlur with radius 2, or GaussianBlur with sigma 8 and
// StretchContrast; written back), on every vector level, with the colour bytes kept. Sizes
// around the vector widths (16 and 32), planes narrower and lower than the feather's window.
TEST(MaskOperations, FeatherAndBlurGiveTheBytesOfTheirPlaneSteps)
{
    using Op = void (*)(std::uint8_t*, int, int);
    using Steps = void (*)(CGrayBuffer&);
    const std::tuple<const char*, Op, Steps> ops[] = {
        {"feather", maskops::FeatherAlpha,
         [](CGrayBuffer& g) {
             CBlurFilter::StackBlur(g.GetBits(), static_cast<unsigned>(g.GetWidth()),
                                    static_cast<unsigned>(g.GetHeight()), 2, 2);
         }},
        {"blur", maskops::BlurAlpha,
         [](CGrayBuffer& g) {
             CBlurFilter().GaussianBlur(g.GetBits(), g.GetWidth(), g.GetHeight(), 8.0);
             g.StretchContrast();
         }},
    };
    for (auto [w, h] : {std::pair{37, 23}, {64, 5}, {33, 2}, {2, 17}, {1, 1}}) {
        // Alpha in a band of middle values, so that the blur's stretch has work to do.
        Pixels in = Noise(w, h, static_cast<unsigned>(w * 7 + h), 256);
        for (std::size_t i = 3; i < in.size(); i += 4)
            in[i] = static_cast<std::uint8_t>(60 + in[i] / 3);
        for (auto [name, op, steps] : ops) {
            CGrayBuffer plane;
            plane.FromAlpha(in.data(), w, h);
            steps(plane);
            Pixels expected = in;
            plane.ToAlpha(expected.data(), w, h);
            for (simd::Level level : {simd::Level::kScalar, simd::Level::kAvx2, simd::Level::kAvx512}) {
                const simd::ScopedWidest widest(level);
                Pixels got = in;
                op(got.data(), w, h);
                ASSERT_EQ(got, expected) << name << " " << w << "x" << h << " level " << static_cast<int>(level);
            }
        }
    }
}

// The AVX2 forms (alpha gather, 5 x 5 median, 3 x 3 extreme, intensity) give the bytes of the
// baseline forms, on widths around the vector widths and bands of rows cut between threads.
TEST(MaskOperations, VectorPathsGiveTheBaselineBytes)
{
    using Op = void (*)(std::uint8_t*, int, int);
    const std::pair<const char*, Op> ops[] = {
        {"feather", maskops::FeatherAlpha},         {"blur", maskops::BlurAlpha},
        {"remove specks", maskops::RemoveSpecksAlpha}, {"fuzzy expand", maskops::FuzzyExpandAlpha},
        {"fuzzy shrink", maskops::FuzzyShrinkAlpha}, {"intensity", maskops::AlphaFromIntensity},
    };
    for (auto [w, h] : {std::pair{77, 70}, {32, 9}, {31, 40}, {200, 3}}) {
        // Few colour levels, so that many neighbours lie within the fuzzy limits; alpha in blocks
        // of three levels with speckles.
        Pixels in = Noise(w, h, static_cast<unsigned>(w * 31 + h), 3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                A(in, w, x, y) = static_cast<std::uint8_t>(((x / 7 + y / 5) % 3) * 127 ^ ((x * 13 + y * 7) % 23 ? 0 : 255));
        for (auto [name, op] : ops) {
            Pixels baseline = in;
            {
                simd::ScopedWidest narrow(simd::Level::kScalar);
                op(baseline.data(), w, h);
            }
            ASSERT_NE(baseline, in) << name << " " << w << "x" << h;
            for (simd::Level level : {simd::Level::kAvx2, simd::Level::kAvx512}) {
                const simd::ScopedWidest widest(level);
                Pixels vector = in;
                op(vector.data(), w, h);
                ASSERT_EQ(vector, baseline) << name << " " << w << "x" << h << " level " << static_cast<int>(level);
            }
        }
        std::vector<std::uint8_t> plane(in.size() / 4), vector(plane.size()), baseline(plane.size());
        for (std::size_t i = 0; i < plane.size(); ++i)
            plane[i] = in[4 * i + 3];
        maskops::MedianFilter5x5Plane(plane.data(), vector.data(), w, h);
        simd::ScopedWidest narrow(simd::Level::kScalar);
        maskops::MedianFilter5x5Plane(plane.data(), baseline.data(), w, h);
        ASSERT_EQ(vector, baseline) << "median plane " << w << "x" << h;
    }
}

} // namespace
