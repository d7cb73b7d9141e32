// Metafiles played onto the canvas: shapes with brushes and pens, mapping, world transform.
#include "tests/imaging/kit/OwnCodecHelpers.h"

#include "imaging/kit/EmfCodec.h"
#include "imaging/kit/WmfCodec.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

using namespace owncodec;

namespace {

void Le(Bytes& b, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// One WMF record: size in words, function, 16-bit parameters.
void WmfRecord(Bytes& b, unsigned function, std::initializer_list<int> params)
{
    Le(b, static_cast<std::uint32_t>(3 + params.size()), 4);
    Le(b, function, 2);
    for (int p : params)
        Le(b, static_cast<std::uint32_t>(p), 2);
}

void EmfRecord(Bytes& b, std::uint32_t type, std::initializer_list<std::uint32_t> params)
{
    Le(b, type, 4);
    Le(b, static_cast<std::uint32_t>(8 + 4 * params.size()), 4);
    for (std::uint32_t p : params)
        Le(b, p, 4);
}

std::array<std::uint8_t, 3> Pixel(const KitPicture& pic, int x, int y)
{
    const std::uint8_t* p = pic.pixels.get() + (static_cast<std::size_t>(y) * pic.width + x) * 3;
    return {p[0], p[1], p[2]};
}

using Rgb = std::array<std::uint8_t, 3>;
constexpr Rgb kWhite = {255, 255, 255}, kRed = {255, 0, 0}, kBlue = {0, 0, 255}, kBlack = {0, 0, 0};

// A placeable metafile header (extent in units, units per inch) and the metafile header with
// the number of objects the records create.
Bytes PlaceableHeader(int width, int height, int unitsPerInch, int objects)
{
    Bytes b;
    Le(b, 0x9AC6CDD7, 4);
    for (int v : {0, 0, 0, width, height, unitsPerInch})
        Le(b, static_cast<std::uint32_t>(v), 2);
    Le(b, 0, 4);
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i < 20; i += 2)
        sum ^= static_cast<std::uint16_t>(b[i] | b[i + 1] << 8);
    Le(b, sum, 2);
    for (int v : {1, 9, 0x300})
        Le(b, static_cast<std::uint32_t>(v), 2);
    Le(b, 0, 4);
    Le(b, static_cast<std::uint32_t>(objects), 2);
    Le(b, 0, 4);
    Le(b, 0, 2);
    return b;
}

} // namespace

// (ImageMagick's reader is no reference for shapes: it crops the picture to the extent of what
// is drawn. Our whole-picture files are checked against it in the interop tests.)
// Placeable header of 80 x 60 units at 192 units an inch: a 40 x 30 picture, with a window of
// 80 x 60 mapped onto it (half a pixel a unit).
TEST(Metafile, WmfShapesWithBrushesAndPens)
{
    Bytes b = PlaceableHeader(80, 60, 192, 4);
    WmfRecord(b, 0x020B, {0, 0});                  // window origin
    WmfRecord(b, 0x020C, {60, 80});                // window extent
    WmfRecord(b, 0x02FC, {0, 0x00FF, 0x0000, 0});  // red brush, slot 0
    WmfRecord(b, 0x012D, {0});
    WmfRecord(b, 0x02FA, {5, 0, 0, 0, 0});         // null pen, slot 1
    WmfRecord(b, 0x012D, {1});
    WmfRecord(b, 0x041B, {20, 30, 10, 10});        // rectangle (10, 10)-(30, 20)
    WmfRecord(b, 0x02FC, {0, 0x0000, 0x00FF, 0});  // blue brush, slot 2
    WmfRecord(b, 0x012D, {2});
    WmfRecord(b, 0x0324, {3, 40, 10, 60, 10, 40, 30}); // triangle
    WmfRecord(b, 0x02FA, {0, 0, 0, 0, 0});         // black pen, slot 3
    WmfRecord(b, 0x012D, {3});
    WmfRecord(b, 0x0214, {50, 4});                 // move to (4, 50)
    WmfRecord(b, 0x0213, {50, 60});                // line to (60, 50)
    WmfRecord(b, 0x0000, {});

    KitPicture pic;
    ASSERT_EQ(kit::ReadWmf(b.data(), b.size(), pic), kKitOk);
    ASSERT_EQ(pic.width, 40);
    ASSERT_EQ(pic.height, 30);
    ASSERT_EQ(pic.bitsPerPixel, 24);
    EXPECT_EQ(Pixel(pic, 5, 5), kRed);
    EXPECT_EQ(Pixel(pic, 14, 9), kRed);
    EXPECT_EQ(Pixel(pic, 15, 9), kWhite); // right and bottom edges excluded
    EXPECT_EQ(Pixel(pic, 14, 10), kWhite);
    EXPECT_EQ(Pixel(pic, 4, 5), kWhite);
    EXPECT_EQ(Pixel(pic, 21, 6), kBlue);
    EXPECT_EQ(Pixel(pic, 28, 13), kWhite); // outside the hypotenuse
    EXPECT_EQ(Pixel(pic, 2, 25), kBlack);
    EXPECT_EQ(Pixel(pic, 29, 25), kBlack);
    EXPECT_EQ(Pixel(pic, 30, 25), kWhite); // the last point of a line is not drawn
    EXPECT_EQ(Pixel(pic, 2, 24), kWhite);
}

TEST(Metafile, EmfShapesWorldTransformAndStockObjects)
{
    KitPicture white = Blank(40, 30, 24);
    std::memset(white.pixels.get(), 255, white.BufferSize());
    Bytes b;
    ASSERT_EQ(kit::WriteEmf(white, b), kKitOk);
    b.resize(b.size() - 20); // drop the end record, then add ours

    EmfRecord(b, 39, {1, 0, 0x000000FF, 0});           // red brush as object 1
    EmfRecord(b, 37, {1});
    EmfRecord(b, 37, {0x80000008});                    // stock null pen
    EmfRecord(b, 43, {5, 5, 15, 10});                  // rectangle
    float scale[6] = {2, 0, 0, 2, 0, 0};
    std::uint32_t raw[6];
    std::memcpy(raw, scale, sizeof raw);
    EmfRecord(b, 35, {raw[0], raw[1], raw[2], raw[3], raw[4], raw[5]});
    EmfRecord(b, 37, {0x80000004});                    // stock black brush
    // Polygon16: bounds, count 3, points (10, 8) (15, 8) (10, 13), doubled by the transform.
    EmfRecord(b, 86, {0, 0, 0, 0, 3, 10 | 8u << 16, 15 | 8u << 16, 10 | 13u << 16});
    EmfRecord(b, 14, {0, 16, 20});

    KitPicture pic;
    ASSERT_EQ(kit::ReadEmf(b.data(), b.size(), pic), kKitOk);
    ASSERT_EQ(pic.width, 40);
    ASSERT_EQ(pic.height, 30);
    EXPECT_EQ(Pixel(pic, 5, 5), kRed);
    EXPECT_EQ(Pixel(pic, 14, 9), kRed);
    EXPECT_EQ(Pixel(pic, 15, 9), kWhite);
    EXPECT_EQ(Pixel(pic, 21, 17), kBlack);
    EXPECT_EQ(Pixel(pic, 20, 24), kBlack);
    EXPECT_EQ(Pixel(pic, 28, 24), kWhite);
    EXPECT_EQ(Pixel(pic, 19, 17), kWhite);
}

// A new object takes the lowest free slot of the table; one made while the table is full is
// dropped.
TEST(Metafile, WmfObjectsTakeTheLowestFreeSlot)
{
    Bytes b = PlaceableHeader(40, 10, 96, 3);
    WmfRecord(b, 0x02FC, {0, 0x00FF, 0x0000, 0}); // red, slot 0
    WmfRecord(b, 0x02FC, {0, 0x0000, 0x00FF, 0}); // blue, slot 1
    WmfRecord(b, 0x02FC, {0, 0xFF00, 0x0000, 0}); // green, slot 2
    WmfRecord(b, 0x02FC, {0, 0x0000, 0x0000, 0}); // black: the table is full
    WmfRecord(b, 0x01F0, {2});
    WmfRecord(b, 0x01F0, {0});
    WmfRecord(b, 0x02FC, {0, 0x0000, 0x0000, 0}); // black, slot 0
    WmfRecord(b, 0x02FC, {0, 0xFFFF, 0x0000, 0}); // yellow, slot 2
    const int left[3] = {0, 20, 10};
    for (int slot = 0; slot < 3; ++slot) {
        WmfRecord(b, 0x012D, {slot});
        WmfRecord(b, 0x041B, {10, left[slot] + 10, 0, left[slot]});
    }
    WmfRecord(b, 0x0000, {});
    KitPicture pic;
    ASSERT_EQ(kit::ReadWmf(b.data(), b.size(), pic), kKitOk);
    EXPECT_EQ(Pixel(pic, 5, 5), kBlack);
    EXPECT_EQ(Pixel(pic, 15, 5), (Rgb{255, 255, 0}));
    EXPECT_EQ(Pixel(pic, 25, 5), kBlue);
}

// A small file can ask for endless drawing (here thousands of pen strokes wider than the picture);
// playing stops at a work limit and the file is refused instead of running for minutes.
TEST(Metafile, DrawingBeyondTheWorkLimitIsRefused)
{
    Bytes b = PlaceableHeader(2000, 2000, 96, 1);
    WmfRecord(b, 0x02FA, {0, 30000, 0, 0, 0}); // pen 30000 units wide
    WmfRecord(b, 0x012D, {0});
    const int points = 4000;
    Le(b, static_cast<std::uint32_t>(3 + 1 + 2 * points), 4);
    Le(b, 0x0325, 2);
    Le(b, points, 2);
    for (int i = 0; i < points; ++i) {
        Le(b, static_cast<std::uint32_t>(i % 2 ? 1999 : 0), 2);
        Le(b, static_cast<std::uint32_t>(i % 2000), 2);
    }
    WmfRecord(b, 0x0000, {});
    KitPicture pic;
    EXPECT_EQ(kit::ReadWmf(b.data(), b.size(), pic), kKitErrTooLarge);
    EXPECT_FALSE(pic.pixels);
}
