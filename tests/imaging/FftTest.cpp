/*
 * Checks a two-dimensional Fourier transform that works in place on separate real and imaginary
 * float arrays. The result is compared with the defining sum in double precision, then inverted
 * and compared with the input. A last test requires the vector paths to give exactly the scalar
 * floats, switching the global SIMD level before each transform.
 */
#include "imaging/Fft2D.h"
#include "tests/support/TestImages.h"
#include "imaging/kit/Simd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace {

std::vector<float> Noise(std::size_t n, unsigned seed) { return testkit::UniformNoise<float>(n, seed, -100, 100); }

} // namespace

TEST(Fft, Log2AndBitReversal)
{
    // Anything that is not a positive power of two gives -1, zero and negative numbers included.
    const int cases[][2] = {{1, 0}, {2, 1}, {256, 8}, {1024, 10}, {100, -1}, {0, -1}, {-8, -1}, {6, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(CFft2D::Log2(c[0]), c[1]) << c[0];

    std::vector<float> re = {0, 1, 2, 3, 4, 5, 6, 7}, im = {10, 11, 12, 13, 14, 15, 16, 17};
    FftBitReverse(8, re.data(), im.data());
    // Indices swap by their reversed three bits: 1 (001) with 4 (100) and 3 (011) with 6 (110),
    // while 0, 2, 5 and 7 stay. The offset of 10 in im shows that both arrays move alike.
    EXPECT_EQ(re, (std::vector<float>{0, 4, 2, 6, 1, 5, 3, 7}));
    EXPECT_EQ(im, (std::vector<float>{10, 14, 12, 16, 11, 15, 13, 17}));
}

TEST(Fft, MatchesTheDiscreteTransformAndInverts)
{
    const int w = 16, h = 8;
    const std::vector<float> re0 = Noise(w * h, 1), im0 = Noise(w * h, 2);
    std::vector<float> re = re0, im = im0;
    // The argument is the largest log2 of a side, so 4 allows sides up to 16.
    CFft2D fft(4);
    fft.Transform2D(re.data(), im.data(), w, h, 1);
    for (int ky = 0; ky < h; ++ky)
        for (int kx = 0; kx < w; ++kx) {
            // The sum has no scale factor, so the forward transform must have none either; the
            // inverse alone divides by w × h, here 128.
            std::complex<double> sum = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    sum += std::complex<double>(re0[y * w + x], im0[y * w + x]) *
                           std::polar(1.0, -2 * M_PI * (double(kx * x) / w + double(ky * y) / h));
            // The bound is wider than for the round trip because a coefficient adds up 128 samples
            // of up to 100 in size, and float rounding grows with it.
            EXPECT_NEAR(re[ky * w + kx], sum.real(), 2e-3) << kx << "," << ky;
            EXPECT_NEAR(im[ky * w + kx], sum.imag(), 2e-3) << kx << "," << ky;
        }
    fft.Transform2D(re.data(), im.data(), w, h, 0);
    for (int i = 0; i < w * h; ++i) {
        EXPECT_NEAR(re[i], re0[i], 1e-4) << i;
        EXPECT_NEAR(im[i], im0[i], 1e-4) << i;
    }

    // A side that is not a power of two, or longer than the tables: nothing happens.
    std::vector<float> a = re0, b = im0;
    // 12 is not a power of two; 32 needs five levels where the tables hold four.
    fft.Transform2D(a.data(), b.data(), 12, 8, 1);
    fft.Transform2D(a.data(), b.data(), 32, 4, 1);
    EXPECT_EQ(a, re0);
}

TEST(Fft, VectorPathsGiveTheScalarBits)
{
    // Line counts in whole blocks of 16 and 8 lanes and with a block of 8 after those of 16; odd
    // and even level counts.
    CFft2D fft(8);
    const int sizes[][2] = {{256, 256}, {64, 128}, {256, 8}, {8, 32}, {32, 24}, {128, 40}, {4, 2}};
    for (simd::Level level : {simd::Level::kAvx512, simd::Level::kAvx2}) {
        for (const auto& s : sizes) {
            const std::size_t n = static_cast<std::size_t>(s[0]) * s[1];
            std::vector<float> reV = Noise(n, 3), imV = Noise(n, 4);
            std::vector<float> reS = reV, imS = imV;
            // The inverse runs on the forward output, so each path continues from its own result.
            for (int forward : {1, 0}) {
                simd::SetWidest(level);
                fft.Transform2D(reV.data(), imV.data(), s[0], s[1], forward);
                simd::SetWidest(simd::Level::kScalar);
                fft.Transform2D(reS.data(), imS.data(), s[0], s[1], forward);
                // Exact equality is intended: a kernel that reorders additions or fuses a multiply
                // with an add on one path only can fail here.
                ASSERT_EQ(reV, reS) << s[0] << "x" << s[1] << " level " << static_cast<int>(level);
                ASSERT_EQ(imV, imS) << s[0] << "x" << s[1] << " level " << static_cast<int>(level);
            }
        }
    }
    // The level is global, so it is put back for the tests that follow.
    simd::SetWidest(simd::Level::kAvx512);
}
