/*
 * Checks a displacement map, which holds one (dx, dy) move for each pixel of a picture and warps
 * the picture in place by fetching each moved pixel's colour from its displaced position. Init
 * gives the map its size, zero cells and an original; the tests then write cells directly and run
 * Warp, the resampling calls or Serialize. Serialize goes both ways, depending on the archive: a
 * default one collects bytes and one built from bytes is read. Broken records and moves that are
 * not finite must never spoil the rest of the map.
 */
#include "composition/DisplacementMap.h"

#include "platform/base/Archive.h"
#include "tests/support/TestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// The map is not const because the same Serialize also loads. Comparing two of these byte records
// compares the size and all cells of two maps at once.
CArchive Stored(CDisplacementMap& map)
{
    CArchive out;
    map.Serialize(out);
    return out;
}

CArchive Loading(const CArchive& stored) { return CArchive(stored.Data()); }

// Cells lie row by row with the map's own width, so the map must have been given its size before
// this is used.
DisplacementCell& CellAt(CDisplacementMap& map, int x, int y) { return map.GetCells()[y * map.GetWidth() + x]; }

} // namespace

TEST(DisplacementMap, ZeroCellsAreInactiveAndWarpNothing)
{
    CDib32 image;
    testkit::MakeNoise(image, 20, 10, 7);
    CDisplacementMap map;
    EXPECT_EQ(map.IsActive(), 0);
    map.Init(20, 10, image);
    // Having cells does not make a map active; at least one cell must hold a move.
    EXPECT_TRUE(map.HasCells());
    EXPECT_EQ(map.IsActive(), 0);
    CDib32 warped;
    warped.Copy(image);
    // Warp overwrites the buffer it is given, so it works on a copy and the image stays for the
    // comparison.
    map.Warp(warped.GetBits(), 20, 10);
    EXPECT_IMAGES_EQ(warped, image, 0);
}

TEST(DisplacementMap, DisplacedPixelTakesBicubicColourAndKeepsAlpha)
{
    // Byte 0 = x², byte 1 = 3x + 2y, byte 2 = 200 - 9x; alpha a pattern of its own.
    CDib32 image;
    image.Create(20, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) {
            std::uint8_t* p = image.GetBits() + (y * 20 + x) * 4;
            // The square wraps in a byte from x = 16 on, but the columns sampled below, 5 to 8,
            // give 25 to 64. A curve shows the bicubic weights, which straight ramps alone would
            // not.
            p[0] = static_cast<std::uint8_t>(x * x);
            p[1] = static_cast<std::uint8_t>(3 * x + 2 * y);
            p[2] = static_cast<std::uint8_t>(200 - 9 * x);
            p[3] = static_cast<std::uint8_t>(x * 11 + y);
        }
    CDisplacementMap map;
    map.Init(20, 10, image);
    // Pixel (10, 5) takes its colour from x = 10 - 3.5 = 6.5, halfway between columns 6 and 7.
    CellAt(map, 10, 5) = {-3.5f, 0.0f};
    // The last column and row never move.
    CellAt(map, 19, 3) = {-5.0f, 0.0f};
    CellAt(map, 4, 9) = {2.0f, -4.0f};
    EXPECT_EQ(map.IsActive(), 1);

    CDib32 warped;
    warped.Copy(image);
    map.Warp(warped.GetBits(), 20, 10);

    // Columns 5..8 at tx = 0.5 with weights -0.125, 0.625, 0.625, -0.125.
    const double w[4] = {-0.125, 0.625, 0.625, -0.125};
    const std::uint8_t* src = image.GetBits() + 5 * 20 * 4;
    const std::uint8_t* got = warped.GetBits() + (5 * 20 + 10) * 4;
    for (int b = 0; b < 3; ++b) {
        double sum = 0.0;
        // Byte 0 gives -3.125 + 22.5 + 30.625 - 8 = 42. The linear bytes come to 29.5 and 141.5,
        // which round up to 30 and 142.
        for (int i = 0; i < 4; ++i)
            sum += w[i] * src[(5 + i) * 4 + b];
        const int v = static_cast<int>(sum + 0.5);
        EXPECT_EQ(got[b], std::clamp(v, 0, 255)) << "byte " << b;
    }
    // Alpha stays that of the pixel's own place, 10 * 11 + 5 = 115, and does not come from the
    // displaced position.
    EXPECT_EQ(got[3], image.GetBits()[(5 * 20 + 10) * 4 + 3]);

    // Only that pixel changed.
    int changed = 0;
    for (int i = 0; i < 200; ++i)
        changed += std::memcmp(warped.GetBits() + i * 4, image.GetBits() + i * 4, 4) != 0;
    EXPECT_EQ(changed, 1);
}

TEST(DisplacementMap, RescaledCellsScaleWithThePixelSize)
{
    CDib32 image;
    image.Create(100, 50);
    CDisplacementMap map;
    map.Init(100, 50, image);
    for (int i = 0; i < 100 * 50; ++i)
        map.GetCells()[i] = {1.0f, 1.0f};
    std::vector<DisplacementCell> out(200 * 100);
    // Moves are counted in pixels, so doubling both sides must double them from 1 to 2 for the
    // warp to look the same.
    map.ResampleCells(out.data(), 200, 100);
    for (const DisplacementCell& c : out) {
        ASSERT_NEAR(c.dx, 2.0f, 1e-4);
        ASSERT_NEAR(c.dy, 2.0f, 1e-4);
    }
}

TEST(DisplacementMap, CellsFollowAReplacedOriginal)
{
    CDib32 image;
    image.Create(100, 50);
    CDisplacementMap map;
    map.Init(100, 50, image);
    for (int i = 0; i < 100 * 50; ++i)
        map.GetCells()[i] = {1.0f, -1.0f};
    map.FitCellsToOriginal(); // same size: nothing to do
    EXPECT_EQ(map.GetWidth(), 100);
    // The new original is half as wide and twice as high. The cells take its size, and each axis
    // scales on its own: dx 1 becomes 0.5 and dy -1 becomes -2.
    map.GetOriginal().Create(50, 100);
    map.FitCellsToOriginal();
    ASSERT_EQ(map.GetWidth(), 50);
    ASSERT_EQ(map.GetHeight(), 100);
    for (int i = 0; i < 50 * 100; ++i) {
        ASSERT_NEAR(map.GetCells()[i].dx, 0.5f, 1e-4);
        ASSERT_NEAR(map.GetCells()[i].dy, -2.0f, 1e-4);
    }
}

TEST(DisplacementMap, RecordSizesAndRoundTrip)
{
    CDisplacementMap empty;
    // An empty map still writes its width, its height and the end value, four zero bytes each.
    EXPECT_EQ(Stored(empty).Data(), (std::vector<std::uint8_t>(12, 0)));

    CDib32 image;
    image.Create(2, 1);
    CDisplacementMap map;
    map.Init(2, 1, image);
    map.GetCells()[0] = {1.5f, -2.0f};
    map.GetCells()[1] = {0.0f, 3.25f};
    const CArchive stored = Stored(map);
    // Eight bytes of size, two cells of two floats (16 bytes) and the four-byte end value make 28.
    ASSERT_EQ(stored.Data().size(), 28u);

    CArchive in = Loading(stored);
    CDisplacementMap read;
    read.Serialize(in);
    // The end value must be consumed too, or whatever follows the record in an archive would be
    // read from the wrong place.
    EXPECT_EQ(in.BytesLeft(), 0u);
    ASSERT_EQ(read.GetWidth(), 2);
    ASSERT_EQ(read.GetHeight(), 1);
    EXPECT_EQ(Stored(read).Data(), stored.Data());
    // The original is not part of the record.
    EXPECT_FALSE(read.GetOriginal().IsValid());
}

TEST(DisplacementMap, HostileRecordsAreRejectedAndLeaveTheMapAlone)
{
    // Builds a record by hand, so that the stated size can disagree with the cells that follow and
    // the end value can be left out.
    auto record = [](std::int32_t w, std::int32_t h, std::vector<float> cells, bool end) {
        CArchive out;
        out << w << h;
        for (float f : cells)
            out << f;
        if (end)
            out << std::int32_t{0};
        return out.Data();
    };
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"truncated cells", record(2, 2, {1, 2, 3, 4, 5}, false)},
        {"missing end", record(1, 1, {1, 2}, false)},
        {"huge count", record(0x7FFFFFFF, 0x7FFFFFFF, {}, true)},
        {"count beyond the data", record(1000, 1000, {1, 2}, true)},
    };
    for (const auto& c : cases) {
        CDib32 image;
        image.Create(3, 1);
        CDisplacementMap map;
        map.Init(3, 1, image);
        // A cell that is not zero makes it visible if a failed load clears or overwrites the map.
        map.GetCells()[1] = {4.0f, 0.0f};
        const std::vector<std::uint8_t> before = Stored(map).Data();
        CArchive in(c.bytes);
        // The load has to throw before it changes the map. With the huge size, the cells would
        // take about 2^65 bytes, more than 64 bits can count; the 1000 x 1000 record claims
        // 8000000 bytes but carries 8.
        EXPECT_THROW(map.Serialize(in), CArchiveException) << c.name;
        EXPECT_EQ(Stored(map).Data(), before) << c.name;
    }
}

// A size below 0 carries no cells, so the map keeps those it had; a cell that is not a number
// moves nothing and the other cells are read.
TEST(DisplacementMap, DamagedSizesAndCellsCostOnlyThemselves)
{
    auto record = [](std::int32_t w, std::int32_t h, std::vector<float> cells) {
        CArchive out;
        out << w << h;
        for (float f : cells)
            out << f;
        out << std::int32_t{0};
        return out.Data();
    };
    CDib32 image;
    image.Create(3, 1);
    // Two negative sides have a positive product (-3 * -3 = 9), so each side has to be tested by
    // itself.
    for (const auto& [w, h] : {std::pair{-1, 5}, std::pair{4, -2}, std::pair{-3, -3}}) {
        CDisplacementMap map;
        map.Init(3, 1, image);
        map.GetCells()[1] = {4.0f, 0.0f};
        const std::vector<std::uint8_t> before = Stored(map).Data();
        CArchive in(record(w, h, {}));
        map.Serialize(in);
        // The record is still read to its end, so that data after it would stay in step.
        EXPECT_EQ(in.BytesLeft(), 0u) << w << " x " << h;
        EXPECT_EQ(Stored(map).Data(), before) << w << " x " << h;
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    CDisplacementMap map;
    // One bad float costs its whole cell: cell 0 loses its 0.5 and cell 2 its 0.25, while cell 1
    // between them is kept as written.
    CArchive in(record(3, 1, {nan, 0.5f, 1.5f, -2.0f, 0.25f, -inf}));
    map.Serialize(in);
    ASSERT_EQ(map.GetWidth(), 3);
    const DisplacementCell* c = map.GetCells();
    EXPECT_EQ(c[0].dx, 0.0f);
    EXPECT_EQ(c[0].dy, 0.0f);
    EXPECT_EQ(c[1].dx, 1.5f);
    EXPECT_EQ(c[1].dy, -2.0f);
    EXPECT_EQ(c[2].dx, 0.0f);
    EXPECT_EQ(c[2].dy, 0.0f);
}

// A move that is not a finite number moves nothing; moves near the largest float, rescaled to a
// picture 50 times larger, stay finite and within twice its longer side.
TEST(DisplacementMap, MovesThatAreNotFiniteMoveNothingAndRescaledMovesStayWithinReach)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    CDib32 image;
    testkit::MakeNoise(image, 20, 10, 3);
    CDisplacementMap map;
    map.Init(20, 10, image);
    struct Case {
        int x, y;
        DisplacementCell cell;
    };
    // Each component is tried with a bad value, also beside a finite one: {nan, 2} must not move
    // the pixel by 2 in y.
    const Case cases[] = {{3, 2, {nan, 0.0f}}, {5, 4, {inf, 0.0f}}, {7, 6, {0.0f, -inf}}, {9, 3, {nan, 2.0f}},
                          {11, 1, {-1.5f, inf}}};
    for (const Case& c : cases)
        CellAt(map, c.x, c.y) = c.cell;
    CDib32 warped;
    warped.Copy(image);
    map.Warp(warped.GetBits(), 20, 10);
    for (const Case& c : cases)
        EXPECT_EQ(std::memcmp(warped.GetBits() + (c.y * 20 + c.x) * 4, image.GetBits() + (c.y * 20 + c.x) * 4, 4), 0)
            << c.x << "," << c.y;

    CDib32 small;
    small.Create(2, 2);
    CDisplacementMap huge;
    huge.Init(2, 2, small);
    // Just below the largest float, about 3.4e38, so scaling by 100 / 2 = 50 would overflow to
    // infinity without a limit.
    const float big = 3e38f;
    const DisplacementCell cells[4] = {{big, -big}, {-big, big}, {big, big}, {0.0f, -big}};
    std::copy(cells, cells + 4, huge.GetCells());
    std::vector<DisplacementCell> out(100 * 100);
    huge.ResampleCells(out.data(), 100, 100);
    for (const DisplacementCell& c : out) {
        ASSERT_TRUE(std::isfinite(c.dx) && std::isfinite(c.dy));
        // The limit is twice the longer side of the new picture, 2 * 100 = 200.
        ASSERT_LE(std::fabs(c.dx), 200.0f);
        ASSERT_LE(std::fabs(c.dy), 200.0f);
    }
    // The first output cell lies at the corner cell {big, -big}; the limit is applied to each
    // component and keeps its sign.
    EXPECT_EQ(out[0].dx, 200.0f);
    EXPECT_EQ(out[0].dy, -200.0f);
}

TEST(DisplacementMap, SwapWithOriginalTwiceRestoresBothPictures)
{
    CDib32 picture, original;
    testkit::MakeNoise(original, 8, 6, 1);
    testkit::MakeNoise(picture, 8, 6, 2);
    CDisplacementMap map;
    map.Init(8, 6, original);
    map.SwapWithOriginal(picture);
    // The image now shows the original's colours under its own alpha.
    for (int i = 0; i < 48; ++i) {
        // Only the three colour bytes are compared, because the swap leaves each picture its own
        // alpha.
        EXPECT_EQ(std::memcmp(picture.GetBits() + i * 4, original.GetBits() + i * 4, 3), 0);
    }
    map.SwapWithOriginal(picture);
    CDib32 expected;
    // The same seed yields the same noise, which rebuilds the picture as it was before the first
    // swap.
    testkit::MakeNoise(expected, 8, 6, 2);
    EXPECT_IMAGES_EQ(picture, expected, 0);
    for (int i = 0; i < 48; ++i) {
        const std::uint8_t* o = map.GetOriginal().GetBits() + i * 4;
        EXPECT_EQ(std::memcmp(o, original.GetBits() + i * 4, 3), 0);
        // The map's original has its colours back but now carries the picture's alpha, so it is
        // not byte for byte what Init was given.
        EXPECT_EQ(o[3], expected.GetBits()[i * 4 + 3]);
    }
}
