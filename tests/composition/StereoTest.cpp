/*
 * Checks the stereo side of CComposition on small pictures, many of whose pixel bytes encode their
 * own position, so a shifted or tilted result can be compared with a formula per column. The view
 * makers read a main picture and write a separate eye buffer, depth synthesis rewrites its one
 * buffer in place, and CombineAnaglyph merges the second eye into the main buffer. One test chains
 * all three steps under two thread counts.
 */
#include "composition/Composition.h"
#include "imaging/kit/WorkerPool.h"
#include "tests/support/TestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// width x height pixels: blue = column, green = row, red = 9, alpha = 50 + column.
std::vector<std::uint8_t> ColumnPicture(int width, int height)
{
    // Blue would wrap beyond 256 columns and alpha beyond 206 (50 + 205 = 255), and ExpectColumns
    // compares with plain integers. The pictures made here are at most 100 wide.
    std::vector<std::uint8_t> p(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* q = &p[(static_cast<std::size_t>(y) * width + x) * 4];
            q[0] = static_cast<std::uint8_t>(x);
            q[1] = static_cast<std::uint8_t>(y);
            q[2] = 9;
            q[3] = static_cast<std::uint8_t>(50 + x);
        }
    return p;
}

// Checks that every row of `p` has blue = expected(column), green = row and alpha = 50 + column.
template <class Fn> void ExpectColumns(const std::vector<std::uint8_t>& p, int width, int height, Fn expected)
{
    // A failed ASSERT leaves only this helper, at the first wrong pixel; the calling test goes on
    // with its next step.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* q = &p[(static_cast<std::size_t>(y) * width + x) * 4];
            ASSERT_EQ(q[0], expected(x)) << "column " << x << " row " << y;
            ASSERT_EQ(q[1], y);
            ASSERT_EQ(q[3], 50 + x) << "alpha is never moved";
        }
}

} // namespace

TEST(StereoView, DepthShiftsTheBackdropWithMirroredEdges)
{
    const int w = 100, h = 3;
    const std::vector<std::uint8_t> main = ColumnPicture(w, h);
    // The eye starts as a copy of main because ExpectColumns also wants alpha 50 + column, which
    // the shift does not carry along with the colours.
    std::vector<std::uint8_t> eye = main;
    CComposition::MakeBackdropStereoView(eye.data(), main.data(), w, h, -20, 0, 0);
    // 20 pixels to the left; the last 20 columns mirror the right edge.
    ExpectColumns(eye, w, h, [](int x) { return x < 80 ? x + 20 : 179 - x; });

    eye = main;
    // The two edges mirror differently: here column 20 shows 0 and column 19 shows 1, so the edge
    // column appears once, while the shift to the left shows 99 in both column 79 and column 80.
    CComposition::MakeBackdropStereoView(eye.data(), main.data(), w, h, 20, 0, 0);
    ExpectColumns(eye, w, h, [](int x) { return x < 20 ? 20 - x : x - 20; });

    // A shift beyond the width still reads inside the picture.
    for (int depth : {100, 250, -250, 100000}) {
        eye = main;
        CComposition::MakeBackdropStereoView(eye.data(), main.data(), w, h, depth, 0, 0);
        for (std::size_t i = 0; i < eye.size(); i += 4)
            ASSERT_LT(eye[i], w) << depth;
    }
    eye = main;
    // At 250 on a width of 100 the left part is no longer a mirror: columns 0 to 50 all show
    // column 0, and column 99 shows 99 - 51 = 48.
    CComposition::MakeBackdropStereoView(eye.data(), main.data(), w, h, 250, 0, 0);
    ExpectColumns(eye, w, h, [](int x) { return x < 51 ? 0 : x - 51; });

    eye.assign(eye.size(), 0);
    CComposition::MakeBackdropStereoView(eye.data(), main.data(), w, h, 0, 0, 0);
    EXPECT_EQ(eye, std::vector<std::uint8_t>(eye.size(), 0)) << "nothing to do for depth and tilts 0";
}

TEST(StereoView, TiltsWarpBackdropAndObjects)
{
    const int w = 64, h = 48;
    CDib32 picture;
    testkit::MakeRamp(picture, w, h);
    const std::size_t bytes = static_cast<std::size_t>(w) * h * 4;
    std::vector<std::uint8_t> eye(picture.GetBits(), picture.GetBits() + bytes);
    CComposition::MakeBackdropStereoView(eye.data(), picture.GetBits(), w, h, 0, 0, 30);
    EXPECT_NE(0, std::memcmp(eye.data(), picture.GetBits(), bytes)) << "a vertical tilt shears the picture";

    // The object view starts from an empty buffer: zero tilts must leave it empty, so whatever
    // appears later comes from the tilt of 40.
    std::vector<std::uint8_t> object(bytes, 0);
    CComposition::MakeObjectStereoView(object.data(), picture.GetBits(), w, h, 0, 0);
    EXPECT_EQ(object, std::vector<std::uint8_t>(bytes, 0));
    CComposition::MakeObjectStereoView(object.data(), picture.GetBits(), w, h, 40, 0);
    EXPECT_NE(object, std::vector<std::uint8_t>(bytes, 0));

    // Horizontal tilt on a picture 100 wide (k = 1): +50 pulls the left edge in to 0.1 x 100,
    // -50 pushes the right edge out to 1.1 x 100, so column x shows column (x - 10) / 0.9 or
    // x / 1.1 (bilinear and truncated, so within one step).
    const int cw = 100, ch = 4;
    const std::vector<std::uint8_t> columns = ColumnPicture(cw, ch);
    for (int tilt : {50, -50}) {
        std::vector<std::uint8_t> tilted(columns.size(), 0);
        CComposition::MakeObjectStereoView(tilted.data(), columns.data(), cw, ch, tilt, 0);
        for (int y = 0; y < ch; ++y) {
            for (int x = tilt > 0 ? 10 : 0; x < cw; ++x) {
                // Column 55 shows source 50 either way: (55 - 10) / 0.9 = 50 and 55 / 1.1 = 50.
                // With the positive tilt the loop starts at 10, because smaller columns would give
                // a negative source.
                const double source = tilt > 0 ? (x - 10) / 0.9 : x / 1.1;
                ASSERT_NEAR(tilted[(static_cast<std::size_t>(y) * cw + x) * 4], source, 1.0)
                    << "tilt " << tilt << " column " << x;
            }
        }
        if (tilt > 0) {
            EXPECT_EQ(tilted[9 * 4 + 3], 0) << "left of the pulled-in edge stays empty";
        }
    }
}

TEST(StereoView, PseudoReliefShiftsByBrightnessEitherWay)
{
    const int w = 50, h = 4;
    // Dark pixels (luma below 64) get depth 192: g = 64, shift 50 x 0.01 x 0.2 x 64 = 6.4.
    const std::vector<std::uint8_t> dark = ColumnPicture(w, h);
    std::vector<std::uint8_t> p = dark;
    CComposition::SynthesizeDepthView(p.data(), w, h, 0);
    EXPECT_EQ(p, dark);
    CComposition::SynthesizeDepthView(p.data(), w, h, 50);
    // Adding 6.4 and truncating gives x + 6, and sources past the right edge clamp to it: column
    // 45 would read 51 and shows 49.
    ExpectColumns(p, w, h, [&](int x) { return std::min(x + 6, w - 1); });
    p = dark;
    // With -50, column 10 reads trunc(3.6) = 3, one less than 10 - 6, hence the 7 below; columns 0
    // to 7 all show 0.
    CComposition::SynthesizeDepthView(p.data(), w, h, -50);
    // trunc(x - 6.4): the other way, truncated toward zero.
    ExpectColumns(p, w, h, [](int x) { return std::max(x - 7, 0); });

    // Luma exactly 192 is not above 192: it keeps depth 192 like the black around it, so the
    // depth map stays flat and the whole row moves by 6; grey columns 20..29 show at 14..23.
    const int gw = 60;
    std::vector<std::uint8_t> grey(static_cast<std::size_t>(gw) * h * 4, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 20; x < 30; ++x)
            std::fill_n(&grey[(static_cast<std::size_t>(y) * gw + x) * 4], 3, 192);
    CComposition::SynthesizeDepthView(grey.data(), gw, h, 50);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < gw; ++x)
            ASSERT_EQ(grey[(static_cast<std::size_t>(y) * gw + x) * 4 + 1], x >= 14 && x < 24 ? 192 : 0)
                << "column " << x << " row " << y;
}

TEST(StereoView, SameBytesWhateverTheThreadCount)
{
    CDib32 noise, ramp;
    testkit::MakeNoise(noise, 300, 200, 7);
    testkit::MakeRamp(ramp, 300, 200);
    CWorkerPool& pool = CWorkerPool::Instance();
    // The pool is one shared instance, so its thread count is saved here and put back after the
    // runs; otherwise later tests would run with 4 threads.
    const int threads = pool.GetThreadCount();
    std::vector<std::uint8_t> results[2];
    for (int run = 0; run < 2; ++run) {
        pool.SetThreadCount(run == 0 ? 1 : 4);
        CDib32 a;
        // Each run works on fresh copies, since depth synthesis and the anaglyph overwrite a;
        // noise and ramp must reach the second run unchanged.
        a.Copy(noise);
        CComposition::SynthesizeDepthView(a.GetBits(), 300, 200, 70);
        CDib32 b;
        b.Copy(ramp);
        CComposition::MakeBackdropStereoView(b.GetBits(), ramp.GetBits(), 300, 200, -35, 20, -15);
        CComposition c;
        c.CombineAnaglyph(a.GetBits(), 300, 200, b.GetBits(), 300, 200);
        results[run].assign(a.GetBits(), a.GetBits() + 300 * 200 * 4);
        results[run].insert(results[run].end(), b.GetBits(), b.GetBits() + 300 * 200 * 4);
    }
    pool.SetThreadCount(threads);
    EXPECT_EQ(results[0], results[1]);
}

TEST(Anaglyph, ModesOnTwoKnownPixels)
{
    // Left eye (second-eye buffer) and right eye (main), blue-green-red-alpha.
    const std::uint8_t left[8] = {50, 100, 200, 11, 255, 255, 255, 12};
    const std::uint8_t right[8] = {220, 150, 30, 13, 255, 0, 0, 14};
    struct Case {
        int mode;
        std::uint8_t expected[8];
    };
    // The fourth byte stays main's alpha, 13 and 14, in each case. In mode 1 blue and green come
    // straight from the right eye, and red is the left pixel's grey: 0.299 x 200 + 0.587 x 100 +
    // 0.114 x 50 = 124.2, cut to 124.
    const Case cases[] = {
        {0, {201, 126, 190, 13, 229, 0, 255, 14}},
        {1, {220, 150, 124, 13, 255, 0, 255, 14}},
        {2, {245, 104, 135, 13, 255, 0, 255, 14}}, // second pixel clamps at both ends
        {7, {201, 126, 190, 13, 229, 0, 255, 14}}, // unknown modes act as mode 0
    };
    for (const Case& c : cases) {
        CComposition composition;
        composition.m_nAnaglyphMode = c.mode;
        std::uint8_t main[8];
        std::memcpy(main, right, 8);
        composition.CombineAnaglyph(main, 2, 1, left, 2, 1);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(main[i], c.expected[i]) << "mode " << c.mode << " byte " << i;
    }

    CComposition composition;
    std::uint8_t main[8];
    std::memcpy(main, right, 8);
    // 2 x 1 and 1 x 2 hold the same number of pixels, so width and height have to be compared
    // separately, not just the byte count. The next call covers height 0.
    composition.CombineAnaglyph(main, 2, 1, left, 1, 2);
    composition.CombineAnaglyph(main, 2, 0, left, 2, 0);
    EXPECT_EQ(0, std::memcmp(main, right, 8)) << "buffers of different sizes are left alone";
}

TEST(Anaglyph, StereoModeFollowsTheSecondEyeBuffer)
{
    CComposition composition;
    composition.RenderDraft();
    EXPECT_FALSE(composition.IsStereoMode());
    composition.m_bSkipAnaglyphOnce = 1;
    composition.BeginStereoMode();
    EXPECT_TRUE(composition.IsStereoMode());
    EXPECT_EQ(composition.m_bSkipAnaglyphOnce, 0);
    EXPECT_EQ(composition.m_secondEye.GetWidth(), composition.m_main.GetWidth());
    composition.EndStereoMode();
    EXPECT_FALSE(composition.IsStereoMode());
}
