/*
 * Tests the pixel buffers CDib32, CGrayBuffer and CRgbBuffer on small pictures whose results can
 * be worked out by hand. Most tests create a buffer, fill it, run one operation and read single
 * pixels back from memory. CDib32 keeps its rows bottom-up with blue, green, red, alpha in each
 * pixel, while the plain RGB and RGBA blocks it exchanges run top-down with red first, so many
 * expected values look swapped or reversed. Several tests also compare the block's address before
 * and after a call, to prove that it was reused or left alone.
 */
#include "imaging/Dib32.h"
#include "imaging/GrayBuffer.h"
#include "imaging/RgbBuffer.h"
#include "imaging/kit/WorkerPool.h"
#include "tests/support/TestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {
// Returns blue, green, red, alpha, so RGB(1, 2, 3) with alpha 4 reads {3, 2, 1, 4}. memRow counts
// in memory order, where row 0 is the bottom of the picture. The values are ints so that a failure
// prints numbers instead of characters.
std::array<int, 4> Pixel(const CDib32& d, int x, int memRow)
{
    const std::uint8_t* p = d.GetBits() + (static_cast<std::size_t>(memRow) * d.GetWidth() + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}
} // namespace

TEST(Dib32, CreateFillsTheHeaderAndReusesTheBlockAtTheSameSize)
{
    CDib32 d;
    EXPECT_FALSE(d.IsValid());
    d.Create(3, 2);
    const BITMAPINFOHEADER* h = d.GetHeader();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->biSize, 40u);
    EXPECT_EQ(h->biWidth, 3);
    EXPECT_EQ(h->biHeight, 2);
    EXPECT_EQ(h->biPlanes, 1);
    EXPECT_EQ(h->biBitCount, 32);
    // Zero is allowed here for an uncompressed bitmap.
    EXPECT_EQ(h->biSizeImage, 0u);
    std::uint8_t* bits = d.GetBits();
    // Dirties the block, so the zeros expected below can only come from the second Create, which
    // has to clear the memory it keeps.
    std::memset(bits, 0x5A, 3 * 2 * 4);
    d.Create(3, 2);
    EXPECT_EQ(d.GetBits(), bits);
    EXPECT_EQ(std::vector<std::uint8_t>(bits, bits + 24), std::vector<std::uint8_t>(24, 0));
    d.Free();
    EXPECT_FALSE(d.IsValid());
    EXPECT_EQ(d.GetHeader(), nullptr);
}

TEST(Dib32, CopyFromAnEmptyBufferLeavesTheTarget)
{
    CDib32 target, empty;
    target.Create(2, 2);
    target.Fill(RGB(1, 2, 3), 4);
    target.Copy(empty);
    EXPECT_EQ(Pixel(target, 1, 1), (std::array<int, 4>{3, 2, 1, 4}));
}

TEST(Dib32, CheckerboardCellsAndParity)
{
    CDib32 d;
    d.Create(100, 30);
    d.Fill(RGB(0, 0, 0), 77);
    d.FillCheckerboard(0, RGB(255, 0, 0), RGB(0, 0, 255));
    // 100 / 8 = 12-pixel cells; the first cell takes the second colour.
    EXPECT_EQ(Pixel(d, 0, 0), (std::array<int, 4>{255, 0, 0, 77}));
    // The last pixel of the first cell; the next column or row starts a cell of the other colour,
    // and moving on in both directions returns to the first. Alpha stays at 77 throughout.
    EXPECT_EQ(Pixel(d, 11, 11), (std::array<int, 4>{255, 0, 0, 77}));
    EXPECT_EQ(Pixel(d, 12, 0), (std::array<int, 4>{0, 0, 255, 77}));
    EXPECT_EQ(Pixel(d, 0, 12), (std::array<int, 4>{0, 0, 255, 77}));
    EXPECT_EQ(Pixel(d, 12, 12), (std::array<int, 4>{255, 0, 0, 77}));

    CDib32 narrow;
    // 7 / 8 is 0, so the cell size has to be held at one pixel: the colours then alternate from
    // pixel to pixel and from row to row.
    narrow.Create(7, 2);
    narrow.FillCheckerboard(0, RGB(255, 255, 255), RGB(0, 0, 0));
    for (int x = 0; x < 7; ++x)
        EXPECT_EQ(Pixel(narrow, x, 0)[0], x % 2 ? 255 : 0) << x;
    EXPECT_EQ(Pixel(narrow, 0, 1)[0], 255);
}

TEST(Dib32, CompositeOnCheckerboard)
{
    CDib32 d;
    d.Create(30, 2); // cells of 30 / 15 = 2 pixels
    d.Fill(RGB(0, 0, 0), 0);
    std::uint8_t* p = d.GetBits();
    p[0] = p[1] = p[2] = 255;
    p[3] = 255; // opaque white at (0, 0)
    d.CompositeOnCheckerboard();
    // The expected values fit weights that add up to 255 followed by a division by 256: 255 · 255
    // / 256 gives 254, and the cells of 130 and 100 come out as 129 and 99. Alpha keeps its old
    // value.
    EXPECT_EQ(Pixel(d, 0, 0), (std::array<int, 4>{254, 254, 254, 255}));
    EXPECT_EQ(Pixel(d, 1, 0), (std::array<int, 4>{129, 129, 129, 0})); // cell of 130
    EXPECT_EQ(Pixel(d, 2, 0), (std::array<int, 4>{99, 99, 99, 0}));    // cell of 100
}

TEST(Dib32, FloorShadowIsFlatBlackWithScaledAlpha)
{
    CDib32 d;
    d.Create(10, 30);
    d.Fill(RGB(200, 100, 50), 255);
    d.MakeFloorShadow(50);
    EXPECT_EQ(d.GetWidth(), 10);
    // The height shrinks to a twelfth, rounded down: 30 / 12 gives 2. The width stays.
    EXPECT_EQ(d.GetHeight(), 2);
    // 50 percent of 255 is 127.5, truncated to 127.
    EXPECT_EQ(Pixel(d, 4, 1), (std::array<int, 4>{0, 0, 0, 127}));
}

// A shadow taller than one run of rows is darkened over its whole height, each row once and at
// its own place, however its rows are shared out: every row has an alpha of its own.
TEST(Dib32, FloorShadowDarkensEveryRowOnceWhateverTheRuns)
{
    CDib32 picture;
    picture.Create(3, 1200); // a shadow of 100 rows
    for (int y = 0; y < 1200; ++y)
        for (int x = 0; x < 3; ++x) {
            std::uint8_t* p = picture.GetBits() + (static_cast<std::size_t>(y) * 3 + x) * 4;
            p[0] = static_cast<std::uint8_t>(y);
            p[1] = static_cast<std::uint8_t>(x * 50 + 1);
            p[2] = 200;
            // Alpha climbs from 0 to 255 over the 1200 rows, about 2.5 per row once shrunk to 100,
            // so a row written to the wrong place has the wrong alpha. The colours vary only to
            // prove that they end up black.
            p[3] = static_cast<std::uint8_t>(y * 255 / 1199);
        }
    // The expected alpha comes from the same reduction done through Resize, so the comparison
    // isolates the darkening step.
    CDib32 resized;
    resized.Copy(picture);
    resized.Resize(3, 100);
    struct Case {
        int threads, chunk;
    };
    // Runs of 7 do not divide 100 rows evenly: 14 full runs leave one of 2 rows.
    for (const Case c : {Case{1, 0}, Case{2, 0}, Case{8, 0}, Case{3, 7}}) {
        SCOPED_TRACE(testing::Message() << c.threads << " threads, runs of " << c.chunk);
        CWorkerPool::Instance().SetThreadCount(c.threads);
        CWorkerPool::SetChunkForTesting(c.chunk);
        CDib32 shadow;
        shadow.Copy(picture);
        shadow.MakeFloorShadow(70);
        // Reset before the first ASSERT, because a failed one leaves the test at once and the run
        // length would stay set for later tests.
        CWorkerPool::SetChunkForTesting(0);
        ASSERT_EQ(shadow.GetHeight(), 100);
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 3; ++x) {
                // Scaled in double and truncated. A row darkened twice would stand out: alpha 200
                // becomes 140 once, but 98 the second time.
                const int alpha = static_cast<int>(Pixel(resized, x, y)[3] * (70 * 0.01));
                ASSERT_EQ(Pixel(shadow, x, y), (std::array<int, 4>{0, 0, 0, alpha})) << x << "," << y;
            }
    }
    CWorkerPool::Instance().Start(0);
}

TEST(Dib32, PadToAspectCentresTheOldPicture)
{
    CDib32 d;
    d.Create(4, 2);
    d.Fill(RGB(9, 9, 9), 255);
    d.PadToAspect(1.0); // 4 × 4, old rows at memory rows 1 and 2
    ASSERT_EQ(d.GetWidth(), 4);
    ASSERT_EQ(d.GetHeight(), 4);
    // The added border is zero in all four bytes, so it is transparent and not just black.
    EXPECT_EQ(Pixel(d, 0, 0), (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_EQ(Pixel(d, 3, 1), (std::array<int, 4>{9, 9, 9, 255}));
    EXPECT_EQ(Pixel(d, 0, 2), (std::array<int, 4>{9, 9, 9, 255}));
    EXPECT_EQ(Pixel(d, 0, 3), (std::array<int, 4>{0, 0, 0, 0}));

    d.Create(2, 4);
    d.Fill(RGB(9, 9, 9), 255);
    d.PadToAspect(1.0); // taller than the ratio: widened to 4, offset 1
    ASSERT_EQ(d.GetWidth(), 4);
    EXPECT_EQ(Pixel(d, 0, 0)[3], 0);
    EXPECT_EQ(Pixel(d, 1, 0)[3], 255);
    EXPECT_EQ(Pixel(d, 3, 3)[3], 0);
}

TEST(Dib32, RgbTopDownConversionsSwapAndReverse)
{
    const std::uint8_t block[] = {255, 0, 0, 0, 0, 255}; // red above blue
    CDib32 d;
    d.SetFromRgbTopDown(block, 1, 2);
    // Memory row 0 is the bottom of the picture, hence blue, and blue is the first byte of a
    // pixel. The block has no alpha, which is stored as 0.
    EXPECT_EQ(Pixel(d, 0, 0), (std::array<int, 4>{0xFF, 0, 0, 0}));
    EXPECT_EQ(Pixel(d, 0, 1), (std::array<int, 4>{0, 0, 0xFF, 0}));
    std::uint8_t back[6] = {};
    d.CopyToRgbTopDown(back, 1, 2);
    EXPECT_EQ(std::memcmp(back, block, 6), 0);

    const std::uint8_t raw[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    d.SetFrom24Bit(raw, 2, 2);
    std::uint8_t out[12] = {};
    d.CopyTo24Bit(out, 2, 2);
    EXPECT_EQ(std::memcmp(out, raw, 12), 0);
    // A 3 × 2 copy would need 18 bytes and run past these 12, so the size check has to come before
    // any write.
    std::uint8_t untouched[12] = {};
    d.CopyTo24Bit(untouched, 3, 2); // another size: nothing
    EXPECT_EQ(untouched[0], 0);
}

TEST(Dib32, PasteToRgbTopDownClipsToTheBlock)
{
    CDib32 d;
    d.Create(2, 2);
    d.Fill(RGB(10, 20, 30), 255);
    std::vector<std::uint8_t> block(3 * 3 * 3, 0);
    // The picture covers columns 2 and 3 and rows -1 and 0 of the block. Column 3 and row -1 fall
    // outside, which leaves one pixel of the four.
    d.PasteToRgbTopDown(block.data(), 3, 3, 2, -1); // only the bottom-left pixel lands, at (2, 0)
    int written = 0;
    // Each source pixel has a red of 10, so counting non-zero red bytes counts the pixels written
    // anywhere in the block.
    for (int i = 0; i < 9; ++i)
        written += block[i * 3] != 0;
    EXPECT_EQ(written, 1);
    // The block stores red first: 10 comes first and 30, the blue, last.
    EXPECT_EQ(block[2 * 3 + 0], 10);
    EXPECT_EQ(block[2 * 3 + 2], 30);
}

TEST(Dib32, AlphaHelpersAndResizeLimits)
{
    CDib32 d;
    d.Create(3, 3);
    d.Fill(RGB(1, 2, 3), 200);
    d.CopyAlphaToRed();
    EXPECT_EQ(Pixel(d, 2, 2), (std::array<int, 4>{3, 2, 200, 200}));
    d.ClearAlpha();
    EXPECT_EQ(Pixel(d, 0, 0)[3], 0);
    std::uint8_t* bits = d.GetBits();
    // Neither the present size nor a zero width may do anything; an unchanged address and width
    // show that the old block is still in place.
    d.Resize(3, 3);
    d.Resize(0, 5);
    EXPECT_EQ(d.GetBits(), bits);
    EXPECT_EQ(d.GetWidth(), 3);
    d.Resize(6, 2);
    EXPECT_EQ(d.GetWidth(), 6);
    EXPECT_EQ(d.GetHeight(), 2);
    EXPECT_EQ(d.GetHeader()->biWidth, 6);
    // A uniform picture stays uniform at any size. Alpha is 0 by now, so the surviving colours
    // also show that resizing does not weight them by alpha.
    EXPECT_EQ(Pixel(d, 5, 1), (std::array<int, 4>{3, 2, 200, 0}));
}

TEST(Dib32, CropInPlaceKeepsThePartInTheSameBlock)
{
    // Every byte distinct by position, so that a row or column taken from the wrong place shows.
    const int W = 37, H = 23;
    // One column adds 7, one row 31 and one channel 3, modulo 256, so the expected byte can be
    // computed from the source position without keeping a copy of the picture.
    const auto value = [](int x, int y, int c) { return static_cast<std::uint8_t>((x * 7 + y * 31 + c * 3) & 255); };
    struct Case {
        int left, firstRow, width, height;
    };
    // Rows only, columns only, both, a shift by one column (rows move one at a time), one pixel,
    // and a part whose width reaches the last column.
    for (const Case c : {Case{0, 0, W, 10}, Case{0, 0, 20, H}, Case{3, 5, 30, 11}, Case{1, 0, W - 1, H},
                         Case{36, 22, 1, 1}, Case{9, 2, W - 9, 19}}) {
        SCOPED_TRACE(testing::Message() << c.left << "," << c.firstRow << " " << c.width << "x" << c.height);
        CDib32 image;
        image.Create(W, H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                for (int k = 0; k < 4; ++k)
                    image.GetBits()[(static_cast<std::size_t>(y) * W + x) * 4 + k] = value(x, y, k);
        const std::uint8_t* block = image.GetBits();
        // The rows close up to the new width inside the block. For the part 1,0 36x23, row y moves
        // from pixel y * 37 + 1 to y * 36, a shift of y + 1 pixels and less than a row, so source
        // and target overlap and the order of copying matters.
        image.CropInPlace(c.left, c.firstRow, c.width, c.height);
        EXPECT_EQ(image.GetBits(), block);
        ASSERT_EQ(image.GetWidth(), c.width);
        ASSERT_EQ(image.GetHeight(), c.height);
        EXPECT_EQ(image.GetHeader()->biWidth, c.width);
        EXPECT_EQ(image.GetHeader()->biHeight, c.height);
        // Counts the wrong bytes and checks once, so a bad crop gives one failure per case instead
        // of thousands.
        int wrong = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                for (int k = 0; k < 4; ++k)
                    wrong += image.GetBits()[(static_cast<std::size_t>(y) * c.width + x) * 4 + k] !=
                             value(c.left + x, c.firstRow + y, k);
        EXPECT_EQ(wrong, 0);
    }
}

TEST(GrayBuffer, CreateRefusesNonPositiveSizes)
{
    CGrayBuffer g;
    g.Create(0, 5);
    EXPECT_FALSE(g.IsValid());
    g.Create(4, 1);
    std::uint8_t* bits = g.GetBits();
    // A mark to show that creating the same size again clears the pixels while keeping the block.
    bits[2] = 7;
    g.Create(4, 1);
    EXPECT_EQ(g.GetBits(), bits);
    EXPECT_EQ(bits[2], 0);
}

TEST(GrayBuffer, StretchContrastCases)
{
    CGrayBuffer g;
    g.Create(3, 1);
    g.GetBits()[0] = 40;
    g.GetBits()[1] = 200;
    g.GetBits()[2] = 120;
    g.StretchContrast();
    EXPECT_EQ(g.GetBits()[0], 0);
    EXPECT_EQ(g.GetBits()[1], 255);
    // The range 40 to 200 is spread over 0 to 255: (120 - 40) · 255 / 160 = 127.5, truncated to
    // 127.
    EXPECT_EQ(g.GetBits()[2], 127);
    // A flat picture has no range to divide by and must keep its value, at both ends of the scale
    // and between them.
    for (int v : {0, 255, 90}) {
        std::memset(g.GetBits(), v, 3);
        g.StretchContrast();
        EXPECT_EQ(g.GetBits()[1], v);
    }
}

TEST(GrayBuffer, ThresholdInvertAndAlpha)
{
    CGrayBuffer g;
    g.Create(4, 1);
    const std::uint8_t v[] = {127, 128, 0, 255};
    std::memcpy(g.GetBits(), v, 4);
    // With both limits at 128 this is a hard step: 127 goes to 0 and 128 to 255.
    g.Threshold(128, 128);
    EXPECT_EQ(std::vector<int>(g.GetBits(), g.GetBits() + 4), (std::vector<int>{0, 255, 0, 255}));
    g.Invert();
    EXPECT_EQ(g.GetBits()[0], 255);

    CDib32 d;
    d.Create(4, 1);
    d.Fill(RGB(1, 2, 3), 9);
    g.ToAlpha(d.GetBits(), 4, 1);
    // After the inversion the mask reads 255, 0, 255, 0, and these values replace the old alpha of
    // 9.
    EXPECT_EQ(Pixel(d, 1, 0)[3], 0);
    EXPECT_EQ(Pixel(d, 0, 0)[3], 255);
    g.ToAlpha(d.GetBits(), 2, 2); // another size: nothing
    EXPECT_EQ(Pixel(d, 0, 0)[3], 255);

    CGrayBuffer red;
    // Channel 2 is red in the blue, green, red, alpha order, so the fill's red of 1 comes back.
    red.FromChannel(d.GetBits(), 4, 1, 2);
    EXPECT_EQ(red.GetBits()[3], 1);
    red.FromAlpha(d.GetBits(), 4, 1);
    EXPECT_EQ(red.GetBits()[1], 0);
}

TEST(RgbBuffer, AddsSaturatingAndLeavesAlpha)
{
    CRgbBuffer layer;
    layer.Create(2, 1);
    layer.Fill(RGB(100, 50, 10)); // stored blue, green, red
    EXPECT_EQ(layer.GetBits()[0], 10);
    CDib32 d;
    d.Create(2, 1);
    d.Fill(RGB(200, 10, 250), 33);
    layer.AddToBgra(d.GetBits(), 2, 1);
    // Blue 250 + 10 and red 200 + 100 stop at 255 instead of wrapping, green is 10 + 50 = 60, and
    // alpha keeps its 33.
    EXPECT_EQ(Pixel(d, 1, 0), (std::array<int, 4>{255, 60, 255, 33}));
    // 1 × 2 has as many pixels as 2 × 1, so comparing the pixel count would not be enough. A
    // second addition would show as green 110.
    layer.AddToBgra(d.GetBits(), 1, 2); // another size: nothing
    EXPECT_EQ(Pixel(d, 1, 0), (std::array<int, 4>{255, 60, 255, 33}));
}

TEST(Dib32, RgbaTopDownRoundTripsWithItsAlpha)
{
    const int w = 5, h = 3;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
    // 7 is odd, so the 60 bytes all differ modulo 256 and any swapped channel, pixel or row is
    // noticed.
    for (std::size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = static_cast<std::uint8_t>(i * 7 + 1);
    CDib32 dib;
    dib.SetFromRgbaTopDown(rgba.data(), w, h);
    ASSERT_TRUE(dib.IsValid());
    // The first row of the block is the last row in memory, as blue, green, red, alpha.
    const std::uint8_t* last = dib.GetBits() + static_cast<std::size_t>(h - 1) * w * 4;
    EXPECT_EQ((std::array<int, 4>{last[0], last[1], last[2], last[3]}),
              (std::array<int, 4>{rgba[2], rgba[1], rgba[0], rgba[3]}));
    std::vector<std::uint8_t> back(rgba.size());
    dib.CopyToRgbaTopDown(back.data(), w, h);
    // An exact match also means that the colours were not scaled by their alpha on the way in or
    // out.
    EXPECT_EQ(back, rgba);
}

// A blank is zeros that are not written: a dirty block kept in the buffer pool is never handed out
// as one, and a large blank takes no memory until it is drawn on.
TEST(Dib32, ABlankIsZerosThatAreNotWritten)
{
    constexpr int kWidth = 1500, kHeight = 1000; // large enough for the buffer pool
    {
        // The inner scope destroys this buffer before the blank is created, so its block of 0xA5
        // bytes is free to be handed out again.
        CDib32 dirty;
        dirty.CreateForOverwrite(kWidth, kHeight);
        std::memset(dirty.GetBits(), 0xA5, static_cast<std::size_t>(kWidth) * kHeight * 4);
    }
    CDib32 blank;
    blank.CreateBlank(kWidth, kHeight);
    ASSERT_TRUE(blank.IsValid());
    EXPECT_EQ(blank.GetHeader()->biWidth, kWidth);
    EXPECT_EQ(blank.GetHeader()->biHeight, kHeight);
    const std::uint8_t* p = blank.GetBits();
    EXPECT_EQ(std::count(p, p + static_cast<std::size_t>(kWidth) * kHeight * 4, 0),
              static_cast<std::ptrdiff_t>(kWidth) * kHeight * 4);

    // What memory it takes is far below its size (a sanitizer's shadow of it is an eighth).
    constexpr std::uint64_t kLarge = 8000ull * 6000 * 4;
    // Measured from here, so that the dirty buffer and the full read of the first blank do not
    // count towards the growth.
    testkit::ResetPeakMemory();
    CDib32 large;
    large.CreateBlank(8000, 6000);
    ASSERT_TRUE(large.IsValid());
    // Writing one byte makes the system back only the memory around it, not the whole picture.
    large.GetBits()[0] = 1; // drawn on in one place
    // The limit is 48 million of 192 million bytes. Clearing the picture by writing zeros would
    // touch all of it and go far beyond that.
    EXPECT_LT(testkit::PeakMemoryGrowth(), kLarge / 4);
}
