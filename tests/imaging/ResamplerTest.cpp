/*
 * Tests image resampling from its weights up: the contribution lists, a single row, then whole
 * images with one and four bytes per pixel. An output pixel i is centred on input i / scale and
 * takes a tent-weighted mean of the inputs around it, and most expected numbers follow from that.
 * Rescale returns a block that the caller must free, or null when there is nothing to do or the
 * work was cancelled, so results go straight into owning pointers. Exact bytes matter throughout,
 * because the passes differ in whether they truncate or round.
 */
#include "imaging/ImageResampler.h"
#include "imaging/ImageResampler32.h"
#include "imaging/ResampleKernels.h"
#include "imaging/kit/Simd.h"
#include "imaging/kit/WorkerPool.h"
#include "tests/support/TestImages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Blocks from Rescale are released with std::free, not delete. A null result needs no special
// care, since unique_ptr skips the deleter for it.
struct FreeBlock {
    void operator()(std::uint8_t* p) const { std::free(p); }
};
using Block = std::unique_ptr<std::uint8_t, FreeBlock>;
using List = std::unique_ptr<ContributionList, decltype(&FreeContributions)>;

// The division is done in double: as integers, 2 / 4 would give a scale of 0. The list is released
// through FreeContributions when the pointer goes out of scope.
List Build(unsigned out, unsigned in)
{
    return List(CImageResampler::BuildContributions(out, in, static_cast<double>(out) / in), &FreeContributions);
}

// One byte per pixel; the input width is taken from the vector, so row must not be empty.
std::vector<std::uint8_t> ResampleRow(std::vector<std::uint8_t> row, int outWidth)
{
    auto list = Build(outWidth, static_cast<unsigned>(row.size()));
    std::vector<std::uint8_t> out(outWidth);
    CImageResampler::RescaleRow(row.data(), static_cast<int>(row.size()), out.data(), outWidth, 0, list.get());
    return out;
}

} // namespace

TEST(Contributions, ShrinkingByHalfHasTheTentWeights)
{
    // At scale 0.5 the tent reaches 2 inputs to each side, which gives a window of 2 × 2 + 1 = 5.
    auto list = Build(2, 4);
    ASSERT_EQ(list->count, 2);
    EXPECT_EQ(list->window, 5);
    const Contribution& a = list->entries[0];
    EXPECT_EQ(a.first, 0);
    EXPECT_EQ(a.last, 2);
    // Output 0 is centred on input 0. The tent gives 1, 0.5 and 0 at distances 0, 1 and 2, and
    // dividing by their sum of 1.5 gives these weights. The zero at the rim stays in the list.
    EXPECT_DOUBLE_EQ(a.weights[0], 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(a.weights[1], 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(a.weights[2], 0.0);
    const Contribution& b = list->entries[1];
    EXPECT_EQ(b.first, 0);
    EXPECT_EQ(b.last, 3);
    // Output 1 is centred on input 2: raw weights 0, 0.5, 1, 0.5 divided by 2. Input 4 would be
    // next but does not exist.
    const double expected[] = {0.0, 0.25, 0.5, 0.25};
    for (int k = 0; k < 4; ++k)
        EXPECT_DOUBLE_EQ(b.weights[k], expected[k]) << k;
}

TEST(Contributions, NoEntryHasMoreTapsThanItsWindow)
{
    // The pairs are output and input sizes. They mix whole and fractional ratios, and 7 from 3
    // covers enlarging.
    for (auto [out, in] : {std::pair{2u, 5u}, {3u, 7u}, {100u, 250u}, {7u, 3u}, {1u, 9u}, {333u, 1000u}}) {
        auto list = Build(out, in);
        for (int i = 0; i < list->count; ++i) {
            const Contribution& e = list->entries[i];
            EXPECT_GE(e.first, 0);
            EXPECT_LE(e.last, int(in) - 1);
            EXPECT_LE(e.last - e.first + 1, list->window) << out << "/" << in << " entry " << i;
            double sum = 0;
            for (int k = e.first; k <= e.last; ++k) {
                // Weights are stored relative to first, so weights[0] belongs to input e.first and
                // not to input 0.
                EXPECT_GE(e.weights[k - e.first], 0.0);
                sum += e.weights[k - e.first];
            }
            // Entries cut off at an image edge must add up to 1 too, or the borders would come out
            // darker.
            EXPECT_NEAR(sum, 1.0, 1e-12);
        }
    }
    // The support is rounded up before doubling: 2 × 3 + 1 = 7. Rounding down would give 5.
    EXPECT_EQ(Build(2, 5)->window, 7); // scale 0.4: support 2.5
}

TEST(Contributions, SingleOutputLeansTowardsTheFirstInputs)
{
    // The only output is centred on input 0 and the tent reaches 4 inputs, so the result is not
    // the plain mean: the first input counts four times as much as the last.
    auto list = Build(1, 4);
    const Contribution& e = list->entries[0];
    EXPECT_EQ(e.first, 0);
    EXPECT_EQ(e.last, 3);
    // Weights proportional to 1 - k/m: 4, 3, 2, 1 over 10.
    for (int k = 0; k < 4; ++k)
        EXPECT_DOUBLE_EQ(e.weights[k], (4.0 - k) / 10.0) << k;
}

TEST(RescaleRow, EnlargingAndShrinkingFollowTheTent)
{
    // Outputs sit at inputs 0, 0.5, 1 and 1.5. The second is 15.5, truncated to 15; the last has
    // only input 1 in reach, so it takes 21 in full.
    EXPECT_EQ(ResampleRow({10, 21}, 4), (std::vector<std::uint8_t>{10, 15, 21, 21}));
    // (2 × 30 + 31) / 3 = 30.33 and (31 + 2 × 100 + 7) / 4 = 59.5, both truncated.
    EXPECT_EQ(ResampleRow({30, 31, 100, 7}, 2), (std::vector<std::uint8_t>{30, 59}));
    // At scale 1 the neighbours lie at distance 1, where the tent is 0, so even the jumps between
    // 0 and 255 must come through unchanged.
    const std::vector<std::uint8_t> same = {0, 255, 17, 254, 1, 128};
    EXPECT_EQ(ResampleRow(same, 6), same);
}

TEST(Rescale32, RowsTruncateAndTheVerticalPassRounds)
{
    // Two pixels side by side: the middle of the enlarged row sums to 127.5 and is truncated.
    const std::uint8_t row[8] = {127, 127, 127, 127, 128, 128, 128, 128};
    // Each image changes in one direction only, which shows the rounding of one pass without the
    // other.
    CImageResampler32 r;
    Block wide(r.Rescale(row, 2, 1, 4, 1));
    ASSERT_TRUE(wide);
    // Index 4 is the first byte of output pixel 1, which sits halfway between the two inputs.
    EXPECT_EQ(wide.get()[4], 127);
    EXPECT_EQ(wide.get()[7], 127); // alpha is resampled like the colours
    // The same two pixels one above the other: the vertical pass rounds 127.5 to 128.
    Block tall(r.Rescale(row, 1, 2, 1, 4));
    ASSERT_TRUE(tall);
    EXPECT_EQ(tall.get()[4], 128);
    EXPECT_EQ(tall.get()[7], 128);
}

TEST(Rescale32, UnchangedSidesAreReproducedExactly)
{
    CDib32 src;
    testkit::MakeNoise(src, 37, 23, 5);
    CImageResampler32 r;
    // Null here means no new image was made: the first call asks for the size the source already
    // has, the second for a width of 0.
    EXPECT_EQ(r.Rescale(src.GetBits(), 37, 23, 37, 23), nullptr);
    EXPECT_EQ(r.Rescale(src.GetBits(), 37, 23, 0, 23), nullptr);
    Block taller(r.Rescale(src.GetBits(), 37, 23, 37, 50));
    ASSERT_TRUE(taller);
    // Row 0 of the output sits exactly on source row 0.
    EXPECT_EQ(std::memcmp(taller.get(), src.GetBits(), 37 * 4), 0);
    // Only the width changes here. Asking for 80 × 23 again then returns null, so a caller must go
    // on using the block it already has.
    Block wider(r.Rescale(src.GetBits(), 37, 23, 80, 23));
    Block back(r.Rescale(wider.get(), 80, 23, 80, 23));
    EXPECT_EQ(back, nullptr);
}

TEST(Rescale32, ProgressRunsFrom0To99AndCancelStops)
{
    CDib32 src;
    testkit::MakeNoise(src, 40, 30, 9);
    // Static variables can be used by the callback without a capture. They keep their values
    // between runs, so they are reset before each one.
    static std::vector<int> reports;
    static int stopAt;
    reports.clear();
    // No report is negative, so -1 lets the run finish.
    stopAt = -1;
    CImageResampler32 r;
    r.progressCallback = [](int p) {
        reports.push_back(p);
        // Returning 0 asks the resampler to stop; 1 lets it go on.
        return p == stopAt ? 0 : 1;
    };
    Block out(r.Rescale(src.GetBits(), 40, 30, 20, 60));
    ASSERT_TRUE(out);
    EXPECT_EQ(r.cancelled, 0);
    ASSERT_EQ(reports.size(), 30u + 20u); // one per source row, then one per column
    EXPECT_EQ(reports.front(), 0);
    // Integer division gives 1450 / 30 = 48, so the row pass stays below 50 and the first 50 comes
    // from the column pass.
    EXPECT_EQ(reports[29], 50 * 29 / 30);
    EXPECT_EQ(reports[30], 50);
    // 50 × 19 / 20 is 47 in integers, so this run ends at 97.
    EXPECT_EQ(reports.back(), 50 + 50 * 19 / 20);

    reports.clear();
    // Stopping at 50 cancels at the first column, after the whole row pass is done. That finished
    // half must not be returned.
    stopAt = 50;
    CImageResampler32 c;
    c.progressCallback = r.progressCallback;
    EXPECT_EQ(c.Rescale(src.GetBits(), 40, 30, 20, 60), nullptr);
    EXPECT_EQ(c.cancelled, 1);
    // The last report is still 50, so the callback was not called again after it asked to stop.
    EXPECT_EQ(reports.back(), 50);
}

// The fast path (threads, vector code, trimmed taps) must give the bytes of the plain passes.
TEST(Rescale, FastPathsMatchThePlainPassesByteForByte)
{
    // No size equals the 97 × 61 source, for which Rescale would return null. The list covers
    // shrinking, enlarging and results one pixel wide.
    const std::pair<int, int> sizes[] = {{1, 1}, {3, 2}, {17, 9}, {64, 48}, {200, 133}, {401, 77}, {1, 40}};
    CDib32 src;
    testkit::MakeNoise(src, 97, 61, 3);
    CGrayBuffer plane;
    testkit::MakeNoise(plane, 97, 61, 4);
    for (auto [w, h] : sizes) {
        CImageResampler32 plain32;
        // Setting a callback, even one that never cancels, selects the plain passes; the fast
        // objects below leave it unset.
        plain32.progressCallback = [](int) { return 1; };
        Block expected32(plain32.Rescale(src.GetBits(), 97, 61, w, h));
        CImageResampler plain8;
        plain8.progressCallback = [](int) { return 1; };
        Block expected8(plain8.Rescale(plane.GetBits(), 97, 61, w, h));
        for (bool vector : {true, false}) {
            for (int threads : {1, 3, 8}) {
                // Path and thread count are shared settings, so they are set before each pair of
                // fast runs and set again after the loops.
                simd::SetWidest(vector ? simd::Level::kAvx512 : simd::Level::kScalar);
                CWorkerPool::Instance().SetThreadCount(threads);
                CImageResampler32 fast32;
                Block got32(fast32.Rescale(src.GetBits(), 97, 61, w, h));
                CImageResampler fast8;
                Block got8(fast8.Rescale(plane.GetBits(), 97, 61, w, h));
                ASSERT_TRUE(got32 && got8);
                EXPECT_EQ(std::memcmp(got32.get(), expected32.get(), std::size_t(w) * h * 4), 0)
                    << w << "x" << h << " vector " << vector << " threads " << threads;
                EXPECT_EQ(std::memcmp(got8.get(), expected8.get(), std::size_t(w) * h), 0)
                    << w << "x" << h << " vector " << vector << " threads " << threads;
            }
        }
    }
    simd::SetWidest(simd::Level::kAvx512);
    CWorkerPool::Instance().Start(0);
}

// The same 127.5 that the four-byte vertical pass rounds up to 128 is cut to 127 here, so the two
// classes cannot share one rounding rule.
TEST(Rescale8, ColumnsTruncate)
{
    const std::uint8_t column[2] = {127, 128};
    CImageResampler r;
    Block tall(r.Rescale(column, 1, 2, 1, 4));
    ASSERT_TRUE(tall);
    EXPECT_EQ(tall.get()[1], 127);
    EXPECT_EQ(tall.get()[3], 128);
}

// The column pass is called directly, because Rescale returns null before reaching it when neither
// side changes.
TEST(RescaleAllColumns, EqualRowCountsCopyTheBlock)
{
    CDib32 src;
    testkit::MakeNoise(src, 5, 4, 1);
    std::vector<std::uint8_t> dst(5 * 4 * 4, 0);
    CImageResampler32 r;
    r.RescaleAllColumns(src.GetBits(), 5, 4, dst.data(), 5, 4);
    EXPECT_EQ(std::memcmp(dst.data(), src.GetBits(), dst.size()), 0);
}
