/*
 * Checks an image pyramid: halving an image, expanding it again, and storing the differences as
 * bands that collapse back to the original. Slow reference functions written from the formulas
 * give the expected samples, and small cases worked by hand pin down weights, rounding and
 * saturation. Reduction and expansion are tested alone first, then the build, collapse and copy
 * sequence on whole pyramids. The pool's thread count and the SIMD level are global, so the tests
 * that change them use a fixture that resets both.
 */
#include "imaging/ImagePyramid.h"
#include "imaging/PyramidKernels.h"
#include "imaging/kit/Simd.h"
#include "imaging/kit/WorkerPool.h"
#include "tests/support/TestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace {

using Samples = std::vector<std::int16_t>;
using Bytes = std::vector<std::uint8_t>;

// REDUCE straight from its formula: 25 taps at clamped coordinates, one division.
template <typename T>
std::vector<T> ReferenceReduce(const std::vector<T>& src, int w, int h, int channels)
{
    // The weights add up to 16 per axis and 256 over the 25 taps, hence the single division by
    // 256.
    static const int wt[5] = {1, 4, 6, 4, 1};
    // Odd sides round up: 5 × 3 becomes 3 × 2.
    const int ow = (w + 1) / 2, oh = (h + 1) / 2;
    std::vector<T> out(static_cast<std::size_t>(ow) * oh * channels);
    for (int y = 0; y < oh; ++y)
        for (int x = 0; x < ow; ++x)
            for (int c = 0; c < channels; ++c) {
                int sum = 0;
                for (int i = -2; i <= 2; ++i)
                    for (int j = -2; j <= 2; ++j) {
                        // Clamping repeats the edge sample, so the divisor stays 256 at the
                        // borders, unlike the expansion, which drops missing taps.
                        const int sx = std::clamp(2 * x + j, 0, w - 1), sy = std::clamp(2 * y + i, 0, h - 1);
                        sum += wt[i + 2] * wt[j + 2] * src[(sy * w + sx) * channels + c];
                    }
                // Integer division truncates towards zero. A shift would round negative sums down
                // instead: -1 / 256 is 0, but -1 >> 8 is -1.
                out[(y * ow + x) * channels + c] = static_cast<T>(sum / 256);
            }
    return out;
}

// EXPAND from its formula: taps along each axis, renormalised by the weights present.
int ReferenceExpandValue(const Samples& coarse, int cw, int ch, int channels, int c, int fx, int fy)
{
    // Lists the coarse samples that feed fine position n on one axis and returns how many there
    // are. An even n sits on coarse sample n / 2 and takes 1, 6, 1; an odd n lies between two
    // samples and takes 4, 4. Neighbours outside the plane are left out, so the weights add up to
    // less at the edges: for size 2, positions 0 to 3 give 7, 8, 7 and 4.
    auto taps = [](int n, int size, int* idx, int* wt) {
        const int i = n / 2;
        int k = 0;
        if (n % 2 == 0) {
            if (i >= 1)
                idx[k] = i - 1, wt[k++] = 1;
            idx[k] = i, wt[k++] = 6;
            if (i + 1 < size)
                idx[k] = i + 1, wt[k++] = 1;
        } else {
            idx[k] = i, wt[k++] = 4;
            if (i + 1 < size)
                idx[k] = i + 1, wt[k++] = 4;
        }
        return k;
    };
    int xi[3] = {}, xw[3] = {}, yi[3] = {}, yw[3] = {};
    const int nx = taps(fx, cw, xi, xw), ny = taps(fy, ch, yi, yw);
    int sum = 0, sx = 0, sy = 0;
    for (int a = 0; a < nx; ++a)
        sx += xw[a];
    for (int b = 0; b < ny; ++b)
        sy += yw[b];
    for (int b = 0; b < ny; ++b)
        for (int a = 0; a < nx; ++a)
            sum += xw[a] * yw[b] * coarse[(yi[b] * cw + xi[a]) * channels + c];
    // Both axes share one truncating division; dividing per axis would round twice and could
    // differ by one.
    return sum / (sx * sy);
}

// The fine plane comes in by value and serves as the working copy. Mode 0 subtracts the expanded
// value (building a band), mode 1 adds it (collapsing), and any other mode overwrites.
Samples ReferenceExpand(const Samples& coarse, int cw, int ch, Samples fine, int fw, int fh, int mode)
{
    for (int y = 0; y < fh; ++y)
        for (int x = 0; x < fw; ++x)
            for (int c = 0; c < 3; ++c) {
                const int v = ReferenceExpandValue(coarse, cw, ch, 3, c, x, y);
                std::int16_t& s = fine[(y * fw + x) * 3 + c];
                const int r = mode == 0 ? s - v : mode == 1 ? s + v : v;
                // A sum or difference of two 16-bit samples can leave the 16-bit range, so it is
                // clamped as an int before narrowing.
                s = static_cast<std::int16_t>(std::clamp(r, -32768, 32767));
            }
    return fine;
}

// Resets both global settings after each test, also when a failed ASSERT has ended the body early.
class PyramidThreads : public ::testing::Test {
protected:
    void TearDown() override
    {
        CWorkerPool::Instance().SetThreadCount(0);
        simd::SetWidest(simd::Level::kAvx512);
    }
};

} // namespace

TEST(ImagePyramid, ReduceMatchesTheFormula)
{
    CImagePyramid p;
    // Covers the smallest allowed plane and mixes of odd and even sides, where the clamped borders
    // differ.
    for (auto [w, h] : {std::pair{2, 2}, {5, 3}, {2, 7}, {33, 18}, {64, 65}}) {
        const int ow = (w + 1) / 2, oh = (h + 1) / 2;
        // The full 16-bit range includes negative sums, so truncation towards zero is tested too.
        const Samples src = testkit::UniformNoise<std::int16_t>(static_cast<std::size_t>(w) * h * 3, w * 7 + h, -32768, 32767);
        Samples out(static_cast<std::size_t>(ow) * oh * 3);
        ASSERT_EQ(p.ReducePlane(src.data(), w, h, out.data(), ow, oh), 1);
        EXPECT_EQ(out, ReferenceReduce(src, w, h, 3)) << w << "x" << h;
        const Bytes alpha = testkit::UniformNoise<std::uint8_t>(static_cast<std::size_t>(w) * h, w + h, 0, 255);
        Bytes a(static_cast<std::size_t>(ow) * oh);
        ASSERT_EQ(p.ReduceAlpha(alpha.data(), w, h, a.data(), ow, oh), 1);
        EXPECT_EQ(a, ReferenceReduce(alpha, w, h, 1)) << w << "x" << h;
    }

    // 2 × 2: weights 11 and 5 along each axis.
    const Samples two{100, 100, 100, 20, 20, 20, 30, 30, 30, 250, 250, 250};
    // At x = 0 three taps clamp to the first sample (1 + 4 + 6 = 11) and two to the second (4 + 1
    // = 5). The sum is 121 × 100 + 55 × 20 + 55 × 30 + 25 × 250 = 21100, and 21100 / 256 truncates
    // to 82.
    Samples one(3, -1);
    ASSERT_EQ(p.ReducePlane(two.data(), 2, 2, one.data(), 1, 1), 1);
    EXPECT_EQ(one, (Samples{82, 82, 82}));

    // Too small or a wrong destination size: nothing written.
    Samples untouched(6, 7);
    // Both sides must be at least 2, and the destination must be exactly the rounded-up half: 2 ×
    // 2 accepts 1 × 1 only.
    EXPECT_EQ(p.ReducePlane(two.data(), 1, 4, untouched.data(), 1, 2), 0);
    EXPECT_EQ(p.ReducePlane(two.data(), 2, 2, untouched.data(), 2, 1), 0);
    Bytes alphaUntouched(2, 7);
    // The temporary source lives until the end of the full expression, so its pointer is valid
    // during the call.
    EXPECT_EQ(p.ReduceAlpha(Bytes(4, 1).data(), 4, 1, alphaUntouched.data(), 2, 1), 0);
    EXPECT_EQ(untouched, Samples(6, 7));
    EXPECT_EQ(alphaUntouched, Bytes(2, 7));
}

TEST(ImagePyramid, ExpandMatchesTheFormulaInEveryMode)
{
    CImagePyramid p;
    for (auto [cw, ch, fw, fh] : {std::array{2, 2, 4, 4}, {2, 2, 3, 3}, {3, 2, 5, 4}, {17, 9, 34, 17}, {20, 21, 39, 42}}) {
        // Samples within ±300 keep results within ±600, so nothing saturates here and only the
        // weights are tested.
        const Samples coarse = testkit::UniformNoise<std::int16_t>(static_cast<std::size_t>(cw) * ch * 3, cw * ch, -300, 300);
        const Samples fine = testkit::UniformNoise<std::int16_t>(static_cast<std::size_t>(fw) * fh * 3, fw + fh, -300, 300);
        for (int mode : {0, 1, 2}) {
            // ExpandPlane handles one channel of three-channel data per call, so the plane is
            // complete only after three calls with shifted pointers.
            Samples ours = fine;
            for (int c = 0; c < 3; ++c)
                p.ExpandPlane(coarse.data() + c, cw, ch, ours.data() + c, fw, fh, mode);
            EXPECT_EQ(ours, ReferenceExpand(coarse, cw, ch, fine, fw, fh, mode)) << cw << "x" << ch << " mode " << mode;
        }
    }

    // 2 × 2 onto 4 × 4 with one coarse sample K = 7840 set: the first row shows the divisors
    // 49, 56, 49, 28 and the last row 28, 32, 28, 16 (K divides by all of them).
    auto impulse = [&](int index) {
        Samples coarse(2 * 2 * 3, 0), fine(4 * 4 * 3, -1);
        coarse[index * 3] = 7840;
        p.ExpandPlane(coarse.data(), 2, 2, fine.data(), 4, 4, 2);
        Samples rows;
        for (int y : {0, 3})
            for (int x = 0; x < 4; ++x)
                rows.push_back(fine[(y * 4 + x) * 3]);
        return rows;
    };
    // At fine (0, 0) the sample has weight 6 × 6 out of 7 × 7, so 7840 × 36 / 49 = 36 × 160. At
    // (3, 0) only the right coarse column contributes, and the last row uses only the lower coarse
    // row, hence the zeros.
    EXPECT_EQ(impulse(0), (Samples{36 * 160, 24 * 140, 6 * 160, 0, 0, 0, 0, 0}));
    // Opposite corner: at fine (3, 3) it is the only tap, so it returns whole, 16 × 490 = 7840.
    EXPECT_EQ(impulse(3), (Samples{160, 4 * 140, 6 * 160, 4 * 280, 4 * 280, 16 * 245, 24 * 280, 16 * 490}));

    // Sizes other than 2c - 1 or 2c are refused.
    Samples big(6 * 4 * 3, 5), coarse(2 * 2 * 3, 1);
    p.ExpandPlane(coarse.data(), 2, 2, big.data(), 6, 4, 2);
    EXPECT_EQ(big, Samples(6 * 4 * 3, 5));
}

// Every layout the kernel takes (three channels, one channel alone, one channel of three), every
// mode, on the vector path and off it, gives the formula's samples byte for byte: widths around
// the vector steps, odd and even fine sides, sums that saturate and negative sums that truncate.
TEST_F(PyramidThreads, ExpandGivesTheFormulaInEveryLayoutOnBothPaths)
{
    // count is the number of channels written, stride the distance in samples from one pixel to
    // the next.
    struct Layout {
        int count, stride;
    };
    for (bool vector : {false, true}) {
        simd::SetWidest(vector ? simd::Level::kAvx512 : simd::Level::kScalar);
        // The sizes start at a single coarse sample, which has no neighbour on either axis.
        for (Layout layout : {Layout{3, 3}, Layout{1, 1}, Layout{1, 3}})
            for (auto [cw, ch, fw, fh] : {std::array{1, 1, 2, 1}, {2, 3, 3, 6}, {3, 2, 6, 3}, {10, 4, 19, 8},
                                          {11, 3, 22, 5}, {37, 5, 73, 10}, {38, 6, 76, 11}}) {
                const int p = layout.stride;
                const Samples coarse = testkit::UniformNoise<std::int16_t>(
                    static_cast<std::size_t>(cw) * ch * p, static_cast<unsigned>(cw * 31 + ch), -32768, 32767);
                const Samples fine = testkit::UniformNoise<std::int16_t>(
                    static_cast<std::size_t>(fw) * fh * p, static_cast<unsigned>(fw + fh), -32768, 32767);
                for (int mode : {0, 1, 2}) {
                    // expected starts as a copy of the fine plane, so in the one-of-three layout
                    // the whole-buffer comparison also proves that the two other channels were not
                    // touched.
                    Samples ours = fine, expected = fine;
                    pyramid::Expand(coarse.data(), cw, ch, ours.data(), fw, fh, layout.count, p, mode);
                    for (int y = 0; y < fh; ++y)
                        for (int x = 0; x < fw; ++x)
                            for (int c = 0; c < layout.count; ++c) {
                                const int v = ReferenceExpandValue(coarse, cw, ch, p, c, x, y);
                                std::int16_t& e = expected[(y * fw + x) * p + c];
                                const int r = mode == 0 ? e - v : mode == 1 ? e + v : v;
                                e = static_cast<std::int16_t>(std::clamp(r, -32768, 32767));
                            }
                    ASSERT_EQ(ours, expected) << (vector ? "vector " : "plain ") << layout.count << "/" << p << " "
                                              << cw << "x" << ch << " onto " << fw << "x" << fh << " mode " << mode;
                }
            }
    }
}

TEST(ImagePyramid, LaplacianRoundTripAndLevels)
{
    CImagePyramid p;
    const Bytes bgra = testkit::UniformNoise<std::uint8_t>(61 * 37 * 4, 9, 0, 255);
    // Eight levels are requested, but building stops when the next one would have a side below 2.
    p.BuildFromBgra(bgra.data(), 61, 37, 8);
    ASSERT_EQ(p.GetLevelCount(), 6); // 61x37, 31x19, 16x10, 8x5, 4x3, 2x2 (1x1 is too small)
    EXPECT_EQ(p.GetLevelSize(5), CSize(2, 2));
    // An index past the last level gives an empty size or null, and there are no alpha levels
    // until an alpha pyramid is built.
    EXPECT_EQ(p.GetLevelSize(6), CSize(0, 0));
    EXPECT_EQ(p.GetLevelSamples(6), nullptr);
    EXPECT_EQ(p.GetAlphaLevel(0), nullptr);
    // Collapsing adds the same expanded values that building subtracted, so rounding cancels out.
    // Bands of 8-bit images stay within ±255, far from saturation, which makes the round trip
    // exact.
    p.Collapse();
    Bytes out(bgra.size(), 0);
    p.CopyBaseToBgra(out.data(), 61, 37);
    for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], i % 4 == 3 ? 255 : bgra[i]) << i;

    // 5 × 3 reduces to 3 × 2 and stops; 3-byte pixels.
    const Bytes rgb = testkit::UniformNoise<std::uint8_t>(5 * 3 * 3, 4, 0, 255);
    // After 3 × 2 the next level would be 2 × 1, so two levels result from the six requested.
    p.BuildFromRgb(rgb.data(), 5, 3, 6);
    EXPECT_EQ(p.GetLevelCount(), 2);
    EXPECT_EQ(p.GetLevelSize(1), CSize(3, 2));
    // A request for 0 levels still gives the base level.
    p.BuildFromRgb(rgb.data(), 5, 3, 0);
    EXPECT_EQ(p.GetLevelCount(), 1);

    // A constant image: zero bands, a constant last level.
    Bytes flat(40 * 24 * 4, 77);
    p.BuildFromBgra(flat.data(), 40, 24, 4);
    ASSERT_EQ(p.GetLevelCount(), 4);
    for (int l = 0; l < 4; ++l) {
        const CSize s = p.GetLevelSize(l);
        const std::int16_t* v = p.GetLevelSamples(l);
        // Expansion divides by the weights present, so a constant stays constant up to the edges
        // and the bands are 0. The last level holds the reduced image itself, hence 77.
        for (int i = 0; i < s.cx * s.cy * 3; ++i)
            ASSERT_EQ(v[i], l == 3 ? 77 : 0) << l;
    }

    // Alpha pyramid: byte 3, reduced; the plane levels are gone.
    p.BuildAlphaPyramid(bgra.data(), 61, 37, 3);
    EXPECT_EQ(p.GetLevelCount(), 0);
    ASSERT_EQ(p.GetAlphaLevelCount(), 3);
    Bytes alpha(61 * 37);
    for (std::size_t i = 0; i < alpha.size(); ++i)
        alpha[i] = bgra[i * 4 + 3];
    const Bytes level1 = ReferenceReduce(alpha, 61, 37, 1);
    EXPECT_TRUE(std::equal(level1.begin(), level1.end(), p.GetAlphaLevel(1)));
    EXPECT_EQ(p.GetAlphaLevel(3), nullptr);
}

TEST(ImagePyramid, CopyClearAndClampedOutput)
{
    CPlaneBuffer plane;
    ASSERT_EQ(plane.Create(2, 1), 1);
    // On output -3 and 300 are clamped to 0 and 255, and byte 3 is written as 255, not as the
    // fourth value given here.
    plane.Fill(-3, 300, 128, 9);
    Bytes px(8, 1);
    plane.CopyToBgra(px.data(), 2, 1);
    EXPECT_EQ(px, (Bytes{0, 255, 128, 255, 0, 255, 128, 255}));
    Bytes wrongSize(12, 1);
    plane.CopyToBgra(wrongSize.data(), 3, 1);
    EXPECT_EQ(wrongSize, Bytes(12, 1));
    // A failed Create also drops the 2 × 1 plane held before: the buffer ends up invalid.
    EXPECT_EQ(plane.Create(0, 5), 0);
    EXPECT_FALSE(plane.IsValid());

    CImagePyramid a, b;
    const Bytes bgra = testkit::UniformNoise<std::uint8_t>(20 * 12 * 4, 3, 0, 255);
    a.BuildFromBgra(bgra.data(), 20, 12, 3);
    EXPECT_EQ(b.CopyFrom(a), 3);
    for (int l = 0; l < 3; ++l) {
        const CSize s = a.GetLevelSize(l);
        ASSERT_EQ(b.GetLevelSize(l), s);
        EXPECT_TRUE(std::equal(a.GetLevelSamples(l), a.GetLevelSamples(l) + s.cx * s.cy * 3, b.GetLevelSamples(l)));
    }
    // Clearing zeroes the samples but keeps the levels, so level 2 can still be read.
    b.ClearLevels();
    EXPECT_EQ(b.GetLevelSamples(2)[0], 0);
    Bytes base(bgra.size());
    a.CopyBaseToBgra(base.data(), 20, 11); // wrong size: nothing
    EXPECT_EQ(base, Bytes(bgra.size(), 0));

    // Stores saturate instead of wrapping.
    Samples s{32000, 0, 0, -32000, 0, 0};
    // Mode 0 subtracts: 32000 + 1000 = 33000 is held at 32767, and -32000 - 1000 at -32768.
    a.ApplySample(s.data(), 0, 0, 2, -1000, 0);
    a.ApplySample(s.data(), 1, 0, 2, -1000, 1);
    EXPECT_EQ(s[0], 32767);
    EXPECT_EQ(s[3], -32768);
    Samples coarse(2 * 2 * 3, 30000), fine(4 * 4 * 3, 30000);
    // 30000 + 30000 would wrap in 16 bits; it must stop at 32767.
    a.ExpandPlane(coarse.data(), 2, 2, fine.data(), 4, 4, 1);
    EXPECT_EQ(fine[0], 32767);
}

TEST_F(PyramidThreads, SameBytesOnAnyThreadCountAndVectorPath)
{
    const int w = 203, h = 131;
    const Bytes bgra = testkit::UniformNoise<std::uint8_t>(static_cast<std::size_t>(w) * h * 4, 12, 0, 255);
    std::vector<Samples> results;
    // The first run, plain code on one thread, is the reference. The second changes only the
    // vector path and the third adds threads, so the failing comparison hints at the cause.
    for (auto [threads, vector] : {std::pair{1, false}, {1, true}, {8, true}}) {
        CWorkerPool::Instance().SetThreadCount(threads);
        simd::SetWidest(vector ? simd::Level::kAvx512 : simd::Level::kScalar);
        CImagePyramid p;
        p.BuildFromBgra(bgra.data(), w, h, 6);
        Samples all;
        for (int l = 0; l < p.GetLevelCount(); ++l) {
            const CSize s = p.GetLevelSize(l);
            all.insert(all.end(), p.GetLevelSamples(l), p.GetLevelSamples(l) + s.cx * s.cy * 3);
        }
        // Building the alpha pyramid discards the plane levels, so their samples must be collected
        // first.
        p.BuildAlphaPyramid(bgra.data(), w, h, 6);
        // Takes one byte from each alpha level, at the index equal to the level number.
        for (int l = 0; l < p.GetAlphaLevelCount(); ++l)
            all.push_back(p.GetAlphaLevel(l)[l]);
        results.push_back(std::move(all));
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0], results[2]);
}
