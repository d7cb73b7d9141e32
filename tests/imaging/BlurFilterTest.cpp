/*
 * Checks CBlurFilter's stack blur and recursive Gaussian byte for byte against plain scalar
 * versions, which work on one line at a time and are run over the rows and then the columns. A
 * comparison with a reference copies one noise input twice, blurs one copy with the class and the
 * other with the reference, and asserts equality. Further tests pin hand-computed values, limits
 * that must leave the input alone, and equal output on one and on eight threads. The thread count
 * and the SIMD level outlive a test, so the tests that change them use fixtures that reset them.
 */
#include "imaging/BlurFilter.h"
#include "imaging/BlurKernels.h"
#include "imaging/kit/Simd.h"
#include "imaging/kit/WorkerPool.h"

#include "tests/support/TestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The published stack blur of one line, step by step with its ring of 2r + 1 samples.
void ReferenceStackLine(std::uint8_t* p, std::ptrdiff_t step, int n, unsigned r)
{
    // The weights 1, 2 .. r + 1 .. 2, 1 add up to d = (r + 1)², and the division by d becomes a
    // multiplication and a shift. The loop picks the smallest shift with 2^shift above 256 · d;
    // for r = 1, d is 4, shift 11 and mul 512, which is exactly a quarter.
    std::uint32_t d = (r + 1) * (r + 1), shift = 0;
    while ((std::uint64_t(2) << shift) <= 512ull * d)
        ++shift;
    // Rounded up, so that a constant line does not lose a unit to the truncating shift.
    const std::uint32_t mul = static_cast<std::uint32_t>(((std::uint64_t(1) << shift) + d - 1) / d);
    const unsigned div = 2 * r + 1;
    std::vector<std::uint8_t> ring(div);
    std::uint32_t sum = 0, sumIn = 0, sumOut = 0;
    const std::uint32_t s0 = p[0];
    // The left half of the window and its centre repeat the first sample, because reads before the
    // line are clamped to it.
    for (unsigned i = 0; i <= r; ++i) {
        ring[i] = static_cast<std::uint8_t>(s0);
        sum += s0 * (i + 1);
    }
    sumOut = (r + 1) * s0;
    // src stops at the last sample, so a radius longer than the line reads that sample again and
    // again.
    int src = 0;
    for (unsigned i = 1; i <= r; ++i) {
        if (static_cast<int>(i) <= n - 1)
            ++src;
        const std::uint32_t v = p[src * step];
        ring[r + i] = static_cast<std::uint8_t>(v);
        sumIn += v;
        sum += v * (r + 1 - i);
    }
    // sp is the ring slot of the window's centre. The slot r + 1 further on, modulo div, holds the
    // oldest sample: with sp = r that is slot 0.
    unsigned sp = r;
    int xp = std::min<int>(r, n - 1);
    for (int x = 0; x < n; ++x) {
        // Writing in place is possible because the samples still to be read lie ahead of x; those
        // already passed survive in the ring.
        p[x * step] = static_cast<std::uint8_t>((sum * mul) >> shift);
        // Moving one step lowers the weight of each sample in the left half and centre by one,
        // hence sumOut goes first. The new sample then replaces the oldest, and adding sumIn
        // raises each sample of the right half by one.
        sum -= sumOut;
        unsigned start = sp + r + 1;
        if (start >= div)
            start -= div;
        sumOut -= ring[start];
        if (xp < n - 1)
            ++xp;
        ring[start] = p[xp * step];
        sumIn += ring[start];
        sum += sumIn;
        if (++sp >= div)
            sp = 0;
        // The new centre changes sides: from now on its weight falls instead of rising.
        sumOut += ring[sp];
        sumIn -= ring[sp];
    }
}

void ReferenceStackBlur(Bytes& plane, int w, int h, unsigned rx, unsigned ry)
{
    // 254 is the largest radius whose product fits 32 bits: d = 65025 gives mul 259, and 255 ·
    // 65025 · 259 = 4294576125 is just below 2^32. At 255 the product would wrap.
    rx = std::min(rx, 254u);
    ry = std::min(ry, 254u);
    if (rx)
        for (int y = 0; y < h; ++y)
            ReferenceStackLine(plane.data() + y * w, 1, w, rx);
    if (ry)
        for (int x = 0; x < w; ++x)
            ReferenceStackLine(plane.data() + x, w, h, ry);
}

// The recursive Gaussian of one line, written out as the recursion reads.
void ReferenceGaussLine(std::uint8_t* p, std::ptrdiff_t step, int n, double sigma)
{
    // The filter's standard deviation is half of sigma. The formula for q changes at s = 2.5, that
    // is at sigma 5; sigma 10 gives s = 5 and q = 3.97225.
    const double s = sigma * 0.5;
    const double q = s >= 2.5 ? 0.98711 * s - 0.9633 : 3.97156 - 4.14554 * std::sqrt(1.0 - 0.26891 * s);
    const double b0 = 1.57825 + 2.44413 * q + 1.4281 * q * q + 0.422205 * q * q * q;
    const double b1 = 2.44413 * q + 2.85619 * q * q + 1.26661 * q * q * q;
    const double b2 = -(1.4281 * q * q + 1.26661 * q * q * q);
    const double b3 = 0.422205 * q * q * q;
    // B is what the three feedback weights leave of 1, so a constant line keeps its value up to
    // rounding.
    const double c1 = b1 / b0, c2 = b2 / b0, c3 = b3 / b0, B = 1.0 - (b1 + b2 + b3) / b0;
    // The step itself is the class's own, so both sides round alike and can be compared exactly.
    // What the comparison tests is the coefficients, the order of the steps and the borders.
    auto f = [&](double x, double a, double b, double c) { return CBlurFilter::RecursionStep(B, c1, c2, c3, x, a, b, c); };
    std::vector<double> y(n), z(n);
    auto x = [&](int k) { return static_cast<double>(p[k * step]); };
    // Missing history is filled with the nearest known value: the first sample for y[0], then
    // y[0]. The backward run does the same from the far end, starting from y[n - 1]. Both need n
    // to be at least 3.
    y[0] = f(x(0), x(0), x(0), x(0));
    y[1] = f(x(1), y[0], y[0], y[0]);
    y[2] = f(x(2), y[1], y[0], y[0]);
    for (int k = 3; k < n; ++k)
        y[k] = f(x(k), y[k - 1], y[k - 2], y[k - 3]);
    z[n - 1] = f(y[n - 1], y[n - 1], y[n - 1], y[n - 1]);
    z[n - 2] = f(y[n - 2], z[n - 1], z[n - 1], z[n - 1]);
    z[n - 3] = f(y[n - 3], z[n - 2], z[n - 1], z[n - 1]);
    for (int k = n - 4; k >= 0; --k)
        z[k] = f(y[k], z[k + 1], z[k + 2], z[k + 3]);
    // Truncates rather than rounds, which is why a constant can drop by a unit per pass.
    for (int k = 0; k < n; ++k)
        p[k * step] = static_cast<std::uint8_t>(static_cast<int>(z[k]));
}

void ReferenceGaussInterleaved(Bytes& px, int w, int h, double sigma, int bpp, int channels)
{
    // The rows are filtered without a check, so callers must pass a width of at least 3. A height
    // below 3 only skips the column pass.
    for (int y = 0; y < h; ++y)
        for (int c = 0; c < channels; ++c)
            ReferenceGaussLine(px.data() + y * w * bpp + c, bpp, w, sigma);
    if (h >= 3)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c)
                ReferenceGaussLine(px.data() + x * bpp + c, w * bpp, h, sigma);
}

class ThreadCount : public ::testing::Test {
protected:
    // Runs even after a fatal assertion, so a count of 8 does not carry over into later tests.
    void TearDown() override { CWorkerPool::Instance().SetThreadCount(0); }
};

class BlurPaths : public ::testing::Test {
protected:
    // The test steps down to the scalar level last; without this reset the tests after it would
    // stay there.
    void TearDown() override { simd::SetWidest(simd::Level::kAvx512); }
};

} // namespace

TEST(StackBlur, MatchesThePublishedAlgorithmForEveryRadius)
{
    // Sizes around the lane batch (32) and the radius, with clamped reads at both ends.
    for (auto [w, h] : {std::pair{37, 5}, {1, 9}, {70, 1}, {3, 40}}) {
        const Bytes input = testkit::NoiseBytes(static_cast<std::size_t>(w) * h, w * 131 + h);
        // Radii 0 to 12 one by one, then 35, 58 and on to 242. The vertical radius (r * 7) % 40
        // mostly differs, so swapped radii would show: r = 5 goes with 35.
        for (unsigned r = 0; r <= 255; r += (r < 12 ? 1 : 23)) {
            Bytes ours = input, ref = input;
            CBlurFilter::StackBlur(ours.data(), w, h, r, (r * 7) % 40);
            ReferenceStackBlur(ref, w, h, r, (r * 7) % 40);
            ASSERT_EQ(ours, ref) << w << "x" << h << " r " << r;
        }
    }
}

TEST(StackBlur, ExactValuesAndDegenerateInputs)
{
    // Radius 1 weighs 1, 2, 1 over 4: next to the impulse 255 / 4 truncates to 63, at its centre
    // 510 / 4 to 127.
    Bytes row{0, 0, 255, 0, 0};
    CBlurFilter::StackBlur(row.data(), 5, 1, 1, 0);
    EXPECT_EQ(row, (Bytes{0, 63, 127, 63, 0}));

    // A constant plane stays constant at every radius, a one-pixel-wide one under the row pass.
    for (unsigned r : {1u, 2u, 17u, 254u}) {
        Bytes plane(12 * 7, 201);
        CBlurFilter::StackBlur(plane.data(), 12, 7, r, r);
        EXPECT_EQ(plane, Bytes(12 * 7, 201)) << r;
        // In a row of one pixel every clamped read returns that pixel, and the vertical radius 0
        // skips the column pass, so the noise must survive.
        const Bytes column = testkit::NoiseBytes(9, r);
        Bytes thin = column;
        CBlurFilter::StackBlur(thin.data(), 1, 9, r, 0);
        EXPECT_EQ(thin, column) << r;
    }

    const Bytes input = testkit::NoiseBytes(50 * 6, 3);
    Bytes none = input;
    CBlurFilter::StackBlur(none.data(), 50, 6, 0, 0);
    EXPECT_EQ(none, input);
    Bytes big = input, clamped = input;
    CBlurFilter::StackBlur(big.data(), 50, 6, 300, 1000);
    CBlurFilter::StackBlur(clamped.data(), 50, 6, 254, 254);
    EXPECT_EQ(big, clamped);

    // Empty planes and a null block are left alone.
    CBlurFilter::StackBlur(nullptr, 4, 4, 3, 3);
    // Braces make this one byte of value 9, not nine bytes. With a zero width or height that byte
    // must not be touched.
    Bytes one{9};
    CBlurFilter::StackBlur(one.data(), 0, 1, 3, 3);
    CBlurFilter::StackBlur(one.data(), 1, 0, 3, 3);
    EXPECT_EQ(one, Bytes{9});
}

TEST(GaussianBlur, MatchesTheRecursionOnPlanesAndPixels)
{
    // One object serves every size, sigma and layout in turn, so state left over from an earlier
    // call would show as a mismatch.
    CBlurFilter blur;
    // 0.62 is just above the 0.61 that another test expects to do nothing; 4.99 and 5.0 lie on
    // either side of the switch in the formula for q.
    for (double sigma : {0.62, 1.3, 4.99, 5.0, 10.0, 63.0}) {
        for (auto [w, h] : {std::pair{41, 35}, {3, 3}, {70, 2}, {5, 1}}) {
            const Bytes plane = testkit::NoiseBytes(static_cast<std::size_t>(w) * h, w + h);
            Bytes ours = plane, ref = plane;
            blur.GaussianBlur(ours.data(), w, h, sigma);
            ReferenceGaussInterleaved(ref, w, h, sigma, 1, 1);
            ASSERT_EQ(ours, ref) << "plane " << w << "x" << h << " sigma " << sigma;
            for (int bpp : {3, 4}) {
                const Bytes px = testkit::NoiseBytes(static_cast<std::size_t>(w) * h * bpp, w * bpp);
                Bytes a = px, b = px;
                blur.GaussianBlurInterleaved(a.data(), w, h, sigma, bpp);
                ReferenceGaussInterleaved(b, w, h, sigma, bpp, 3);
                ASSERT_EQ(a, b) << bpp << " bytes " << w << "x" << h << " sigma " << sigma;
            }
        }
    }
}

TEST(GaussianBlur, LimitsAndConstantPlanes)
{
    CBlurFilter blur;
    const Bytes input = testkit::NoiseBytes(20 * 20, 11);
    Bytes p = input;
    blur.GaussianBlur(p.data(), 20, 20, 0.61);
    EXPECT_EQ(p, input);
    // Every ordered comparison with NaN is false, so a plain "sigma below the limit" test would
    // let it through.
    blur.GaussianBlur(p.data(), 20, 20, std::nan(""));
    EXPECT_EQ(p, input);
    // The same 400 bytes read as 2 × 200. A width below 3 stops the whole blur, although the
    // columns would be long enough; a height below 3 still lets the rows be filtered.
    Bytes narrow = input;
    blur.GaussianBlur(narrow.data(), 2, 200, 8.0);
    EXPECT_EQ(narrow, input);
    Bytes px = input;
    blur.GaussianBlurInterleaved(px.data(), 5, 20, 8.0, 2); // only 3 or 4 bytes a pixel
    EXPECT_EQ(px, input);

    // Sigma 0.62 barely moves anything. A constant loses at most one unit per pass to the
    // truncation (the coefficients add up to 1 only up to rounding).
    Bytes light = input;
    blur.GaussianBlur(light.data(), 20, 20, 0.62);
    double moved = 0;
    for (std::size_t i = 0; i < input.size(); ++i)
        moved += std::abs(light[i] - input[i]);
    EXPECT_LT(moved / input.size(), 1.5);
    for (int value : {0, 1, 128, 254, 255}) {
        Bytes flat(30 * 9, static_cast<std::uint8_t>(value));
        blur.GaussianBlur(flat.data(), 30, 9, 10.0);
        for (std::uint8_t b : flat)
            ASSERT_LE(std::abs(b - value), 2) << value;
    }

    // Standard deviation sigma / 2: the variance of a blurred impulse in a long row.
    Bytes line(401 * 3, 0);
    // The impulse stands in all three rows, so the column pass sees constant columns and the
    // spread comes from the row pass alone.
    for (int y = 0; y < 3; ++y)
        line[y * 401 + 200] = 255;
    blur.GaussianBlur(line.data(), 401, 3, 10.0);
    // The total of the middle row must be complete first, since the variance loop divides by it.
    double total = 0, var = 0;
    for (int x = 0; x < 401; ++x)
        total += line[401 + x];
    for (int x = 0; x < 401; ++x)
        var += line[401 + x] * (x - 200.0) * (x - 200.0) / total;
    EXPECT_NEAR(std::sqrt(var), 5.0, 0.6); // truncation trims the tails

    // With 4 bytes a pixel the fourth byte never changes.
    const Bytes pixels = testkit::NoiseBytes(33 * 17 * 4, 5);
    Bytes q = pixels;
    blur.GaussianBlurInterleaved(q.data(), 33, 17, 12.0, 4);
    for (std::size_t i = 3; i < q.size(); i += 4)
        ASSERT_EQ(q[i], pixels[i]);
}

TEST_F(ThreadCount, BlursGiveTheSameBytesOnOneThreadAndOnEight)
{
    const Bytes plane = testkit::NoiseBytes(301 * 203, 1), pixels = testkit::NoiseBytes(211 * 97 * 4, 2);
    // First index the thread count, second the blur; the comparison waits until both runs are
    // done.
    Bytes results[2][4];
    int i = 0;
    for (int threads : {1, 8}) {
        CWorkerPool::Instance().SetThreadCount(threads);
        CBlurFilter blur;
        results[i][0] = plane;
        CBlurFilter::StackBlur(results[i][0].data(), 301, 203, 9, 30);
        results[i][1] = plane;
        blur.GaussianBlur(results[i][1].data(), 301, 203, 7.0);
        results[i][2] = pixels;
        blur.GaussianBlurInterleaved(results[i][2].data(), 211, 97, 3.0, 4);
        results[i][3] = pixels;
        // Reads the same block as 281 × 97 pixels of 3 bytes: 81771 bytes, which fits in the 81868
        // that pixels holds.
        blur.GaussianBlurInterleaved(results[i][3].data(), 281, 97, 9.0, 3);
        ++i;
    }
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(results[0][k], results[1][k]) << k;
}

TEST_F(BlurPaths, VectorAndScalarPathsMatchTheReference)
{
    // Sizes with whole in-place column strips, narrower last strips, partial row blocks and
    // row lengths around the transpose widths (16 bytes, 8 pixels); lines of 3 to 5 samples (the
    // recursion's first and last steps touch, and the steps the kernels unroll do not fill a
    // round); the small sigmas of masks and focus blurs as well as wide ones.
    CBlurFilter blur;
    for (simd::Level level : {simd::Level::kAvx512, simd::Level::kAvx2, simd::Level::kScalar}) {
        simd::SetWidest(level);
        const std::string path = " level " + std::to_string(static_cast<int>(level));
        for (auto [w, h] : {std::pair{150, 45}, {64, 17}, {24, 33}, {9, 70}, {203, 37}, {3, 4}, {4, 5}, {5, 3}}) {
            const Bytes plane = testkit::NoiseBytes(static_cast<std::size_t>(w) * h, w * 7 + h);
            Bytes ours, ref;
            // Running sums (21), the direct form of small radii (3, 2, 1) and one of each.
            for (auto [rx, ry] : {std::pair{3u, 21u}, {2u, 2u}, {1u, 3u}}) {
                ours = plane;
                ref = plane;
                CBlurFilter::StackBlur(ours.data(), w, h, rx, ry);
                ReferenceStackBlur(ref, w, h, rx, ry);
                ASSERT_EQ(ours, ref) << "stack " << rx << "," << ry << " " << w << "x" << h << path;
            }
            // Sigmas up to 4 take the square-root formula for q, 6 and 17 the linear one.
            for (double sigma : {1.0, 2.0, 3.0, 4.0, 6.0, 17.0}) {
                ours = plane;
                ref = plane;
                blur.GaussianBlur(ours.data(), w, h, sigma);
                ReferenceGaussInterleaved(ref, w, h, sigma, 1, 1);
                ASSERT_EQ(ours, ref) << "gauss " << w << "x" << h << " sigma " << sigma << path;
                for (int bpp : {3, 4}) {
                    const Bytes px = testkit::NoiseBytes(static_cast<std::size_t>(w) * h * bpp, w * bpp + h);
                    Bytes a = px, b = px;
                    blur.GaussianBlurInterleaved(a.data(), w, h, sigma, bpp);
                    ReferenceGaussInterleaved(b, w, h, sigma, bpp, 3);
                    ASSERT_EQ(a, b) << bpp << " bytes " << w << "x" << h << " sigma " << sigma << path;
                }
            }
        }
    }
}
