/*
 * Checks CLensBlur from the outside in: first the modulo helper and the aperture kernel, then
 * whole images passed through Apply. The helpers build four-byte pixels in plain vectors, and Blur
 * runs a copy of the settings into a prefilled target, so bytes that Apply leaves alone can be
 * told from bytes it writes. Expected values come from arithmetic on flat images, from the source
 * itself, or from a slow direct convolution with the same kernel. The last test changes the shared
 * thread count and vector path, so it has to set them again before it ends.
 */
#include "imaging/Fft2D.h"
#include "imaging/LensBlur.h"
#include "imaging/kit/Simd.h"
#include "imaging/kit/WorkerPool.h"
#include "tests/support/TestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using Pixels = std::vector<std::uint8_t>;

// Every byte is set to v first, then each fourth byte, starting at index 3, is overwritten with
// alpha.
Pixels Uniform(int width, int height, std::uint8_t v, std::uint8_t alpha)
{
    Pixels p(static_cast<std::size_t>(width) * height * 4, v);
    for (std::size_t i = 3; i < p.size(); i += 4)
        p[i] = alpha;
    return p;
}

// The bytes are copied out before the local image is destroyed. The copy assumes rows packed
// without padding, width * 4 bytes apart.
Pixels Noise(int width, int height, unsigned seed)
{
    CDib32 image;
    testkit::MakeNoise(image, width, height, seed);
    return {image.GetBits(), image.GetBits() + static_cast<std::size_t>(width) * height * 4};
}

// Taking the blur by value keeps the caller's settings unchanged. The fill value 7 marks target
// bytes that Apply did not write, which the alpha checks below depend on.
Pixels Blur(CLensBlur blur, const Pixels& src, int width, int height, std::uint8_t fill = 7)
{
    Pixels dst(src.size(), fill);
    blur.Apply(src.data(), dst.data(), width, height);
    return dst;
}

// x and y are offsets from the kernel centre at (size / 2, size / 2), so each must stay within
// -size / 2 to size / 2 - 1. For size 32, offset (2, -1) reads column 18 of row 15.
bool Inside(const std::vector<float>& k, int size, int x, int y)
{
    return k[static_cast<std::size_t>(size / 2 + y) * size + size / 2 + x] > 0.0f;
}

} // namespace

TEST(LensBlur, PositiveMod)
{
    // Each row is value, modulus, expected result. A negative value wraps upwards (-1 mod 3 is 2),
    // and a zero modulus gives 0 instead of NaN.
    const double cases[][3] = {{7, 3, 1}, {-1, 3, 2}, {-6, 3, 0}, {5, 0, 0}, {2.5, 1, 0.5}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(PositiveMod(c[0], c[1]), c[2]) << c[0] << " mod " << c[1];
}

TEST(LensBlur, ApertureShapes)
{
    const int size = 32;
    std::vector<float> k(size * size);
    CLensBlur disc;
    disc.blades = 0;
    disc.radius = 3;
    disc.BuildKernel(k.data(), size, size);
    int count = 0;
    for (float v : k)
        if (v != 0.0f) {
            ++count;
            // All 25 weights are equal and add up to 1, so blurring a flat area keeps its
            // brightness.
            EXPECT_EQ(v, 1.0f / 25.0f);
        }
    EXPECT_EQ(count, 25); // distance exactly 3 lies outside
    EXPECT_FALSE(Inside(k, size, 3, 0));
    // The squared distance is 4 + 4 = 8, just under 9, so the corners of the 5 × 5 block belong to
    // the disc.
    EXPECT_TRUE(Inside(k, size, 2, 2));

    // Four blades: a diamond with its corners on the axes; rotated by 45 degrees, a square.
    CLensBlur diamond;
    diamond.blades = 4;
    diamond.radius = 10;
    diamond.BuildKernel(k.data(), size, size);
    // Inside the diamond |x| + |y| is below 10: (5, 4) gives 9 and is in, (6, 5) gives 11 and is
    // out. A corner such as (0, 10) lies on the limit and counts as outside.
    const int in[][2] = {{9, 0}, {-9, 0}, {0, 9}, {0, -9}, {5, 4}, {-4, -5}, {0, 0}};
    const int out[][2] = {{6, 5}, {-5, 6}, {7, 7}, {0, 10}};
    for (const auto& p : in)
        EXPECT_TRUE(Inside(k, size, p[0], p[1])) << p[0] << "," << p[1];
    for (const auto& p : out)
        EXPECT_FALSE(Inside(k, size, p[0], p[1])) << p[0] << "," << p[1];
    // The sides now lie 10 × cos 45° = 7.07 from the centre, so 7 is in and 8 is out. Offset (8,
    // 0) was inside the unrotated diamond, so this also shows that BuildKernel clears old weights
    // from a reused buffer.
    diamond.rotation = 45;
    diamond.BuildKernel(k.data(), size, size);
    EXPECT_TRUE(Inside(k, size, 7, 7));
    EXPECT_TRUE(Inside(k, size, -7, 7));
    EXPECT_FALSE(Inside(k, size, 8, 0));
    EXPECT_FALSE(Inside(k, size, 0, -8));
}

TEST(LensBlur, UniformImagesKeepTheirValueOrBloom)
{
    struct Case {
        std::uint8_t value;
        float gain, threshold;
        int low, high;
    };
    // 100 is under the threshold and keeps its value; 200 × 1.2 = 240; 230 × 2 = 460 is clamped to
    // 255. The first two ranges allow one less, since a sum slightly below the whole number
    // truncates down.
    const Case cases[] = {{100, 2.0f, 192.0f, 99, 100}, {200, 1.2f, 192.0f, 239, 240}, {230, 2.0f, 192.0f, 255, 255}};
    for (const Case& c : cases) {
        CLensBlur blur;
        blur.highlightGain = c.gain;
        blur.highlightThreshold = c.threshold;
        // 100 × 20: one tile column; of the tile rows only the first has pixels to write.
        const Pixels out = Blur(blur, Uniform(100, 20, c.value, 0xEE), 100, 20);
        for (std::size_t i = 0; i < out.size(); ++i) {
            if (i % 4 == 3) {
                // The source alpha is 0xEE, so a 7 here rules out a copied alpha as well as a
                // blurred one.
                ASSERT_EQ(out[i], 7) << "alpha is never written";
            } else {
                ASSERT_GE(out[i], c.low) << int(c.value) << " at " << i;
                ASSERT_LE(out[i], c.high) << int(c.value) << " at " << i;
            }
        }
    }
}

TEST(LensBlur, GradedModesKeepOneEndSharp)
{
    // The height of 64 sets the tolerance used below: at the far end the other image still has a
    // share of 1 / 64, at most 255 / 64, or about 4 levels, and rounding adds one more.
    const int w = 40, h = 64;
    const Pixels src = Noise(w, h, 5);
    CLensBlur blur;
    blur.radius = 6;
    const Pixels plain = Blur(blur, src, w, h);
    blur.outputMode = 1;
    const Pixels down = Blur(blur, src, w, h);
    blur.outputMode = 2;
    const Pixels up = Blur(blur, src, w, h);
    const std::size_t row = static_cast<std::size_t>(w) * 4, last = row * (h - 1);
    for (std::size_t i = 0; i < row; ++i) {
        if (i % 4 == 3)
            continue;
        EXPECT_EQ(down[i], src[i]) << i;            // mode 1, first memory row: the source
        EXPECT_EQ(up[i], plain[i]) << i;            // mode 2, first memory row: the blur
        EXPECT_NEAR(down[last + i], plain[last + i], 5) << i; // s = 1 / 64 of the source
        EXPECT_NEAR(up[last + i], src[last + i], 5) << i;
    }
}

TEST(LensBlur, NoRadiusCopiesAndSameBlockWorks)
{
    const int w = 50, h = 30;
    const Pixels src = Noise(w, h, 9);
    CLensBlur blur;
    // Zero and negative radii take the same route: colours are copied and the target's alpha stays
    // as it was.
    for (float r : {0.0f, -3.0f}) {
        blur.radius = r;
        const Pixels out = Blur(blur, src, w, h);
        for (std::size_t i = 0; i < src.size(); ++i)
            ASSERT_EQ(out[i], i % 4 == 3 ? 7 : src[i]) << i;
    }
    blur.radius = 8;
    const Pixels separate = Blur(blur, src, w, h);
    Pixels inPlace = src;
    // Source and target are the same block here, so a pixel overwritten too early would be blurred
    // twice and differ from the separate run. Alpha keeps the source value because nothing writes
    // it.
    blur.Apply(inPlace.data(), inPlace.data(), w, h);
    for (std::size_t i = 0; i < src.size(); ++i)
        ASSERT_EQ(inPlace[i], i % 4 == 3 ? src[i] : separate[i]) << i;
}

// A radius above the old fixed 50-pixel margin: tiles must not bleed across their seams. The
// result is checked against a direct convolution around the seams of 256- and 512-pixel blocks.
TEST(LensBlur, WideRadiusMatchesDirectConvolutionAcrossTileSeams)
{
    const int w = 400, h = 12;
    Pixels src = Noise(w, h, 21);
    for (int y = 0; y < h; ++y) // a hard edge far from the seam makes wrap-around visible
        for (int x = 0; x < 150; ++x)
            for (int c = 0; c < 3; ++c)
                src[(static_cast<std::size_t>(y) * w + x) * 4 + c] = 250;
    CLensBlur blur;
    blur.radius = 60;
    blur.blades = 0;
    const Pixels out = Blur(blur, src, w, h);

    // The kernel must hold offsets up to 61 around its centre at 64, which reach index 125.
    const int size = 128;
    std::vector<float> k(size * size);
    CLensBlur shape = blur;
    shape.BuildKernel(k.data(), size, size);
    int worst = 0;
    const int seams[] = {150, 151, 152, 155, 156, 157, 160, 308, 311, 312, 313, 386, 389, 390, 391};
    // Only 4 rows and 15 columns are compared, because each channel value costs 123 × 123 kernel
    // lookups.
    for (int y = 0; y < h; y += 3)
        for (int x : seams)
            for (int c = 0; c < 3; ++c) {
                double sum = 0;
                // The disc holds distances below 60, so a reach of 61 covers every nonzero weight.
                for (int dy = -61; dy <= 61; ++dy)
                    for (int dx = -61; dx <= 61; ++dx) {
                        const float weight = k[static_cast<std::size_t>(size / 2 + dy) * size + size / 2 + dx];
                        if (weight == 0.0f)
                            continue;
                        // Coordinates outside the image take the nearest edge pixel. With only 12
                        // rows, most of the kernel's height falls on such repeated rows.
                        const int sy = std::clamp(y - dy, 0, h - 1), sx = std::clamp(x - dx, 0, w - 1);
                        float v = src[(static_cast<std::size_t>(sy) * w + sx) * 4 + c];
                        // The gain is applied to each source pixel before weighting, and only
                        // strictly above the threshold. Applying it to the finished sum would give
                        // other values around bright edges.
                        if (v > blur.highlightThreshold)
                            v = v * blur.highlightGain;
                        sum += v * weight;
                    }
                // The sum is clamped, then truncated. A tiny difference in the floating-point sum
                // can therefore move the result by one level, which is the error allowed below.
                const int expected = static_cast<int>(std::clamp(sum, 0.0, 255.0));
                worst = std::max(worst, std::abs(out[(static_cast<std::size_t>(y) * w + x) * 4 + c] - expected));
            }
    EXPECT_LE(worst, 1);
}

TEST(LensBlur, SameBytesForAnyThreadCountAndPath)
{
    const int w = 300, h = 200;
    const Pixels src = Noise(w, h, 13);
    CLensBlur blur;
    // Seven blades turned by 10 degrees give a kernel without mirror symmetry about the axes, so a
    // path that swaps or flips an axis would show up.
    blur.blades = 7;
    blur.rotation = 10;
    // Both settings live outside the blur object and stay in force after the call, so each run
    // sets the two of them.
    auto run = [&](int threads, simd::Level path) {
        CWorkerPool::Instance().SetThreadCount(threads);
        simd::SetWidest(path);
        return Blur(blur, src, w, h);
    };
    const Pixels reference = run(1, simd::Level::kScalar);
    for (auto path : {simd::Level::kAvx2, simd::Level::kAvx512}) {
        // Running each path with eight threads and with one tells a threading difference from a
        // vector code difference.
        EXPECT_EQ(reference, run(8, path)) << static_cast<int>(path);
        EXPECT_EQ(reference, run(1, path)) << static_cast<int>(path);
    }
    simd::SetWidest(simd::Level::kAvx512);
    CWorkerPool::Instance().Start(0);
}
