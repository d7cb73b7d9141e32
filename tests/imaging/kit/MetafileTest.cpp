// Metafiles played onto the canvas: shapes with brushes and pens, mapping, world transform.
#include "tests/imaging/kit/OwnCodecHelpers.h"

#include "imaging/kit/DibFormat.h"
#include "imaging/kit/EmfCodec.h"
#include "imaging/kit/KitState.h"
#include "imaging/kit/MetafileCanvas.h"
#include "imaging/kit/WmfCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    EXPECT_EQ(kit::ReadWmf(b.data(), b.size(), pic), kKitErrTooComplex);
    EXPECT_FALSE(pic.pixels);
}

namespace {

// A bitmap record's header and pixels: 40-byte header, colour table, stored rows.
struct Dib {
    Bytes header; // header and colour table
    Bytes bits;
};

Dib MakeDib(int width, int height, int bitCount, std::uint32_t compression, bool topDown, std::uint32_t seed)
{
    Dib d;
    const std::uint32_t colours = bitCount <= 8 ? (1u << bitCount) : 0;
    Le(d.header, 40, 4);
    Le(d.header, static_cast<std::uint32_t>(width), 4);
    Le(d.header, static_cast<std::uint32_t>(topDown ? -height : height), 4);
    Le(d.header, 1, 2);
    Le(d.header, static_cast<std::uint32_t>(bitCount), 2);
    Le(d.header, compression, 4);
    for (int i = 0; i < 5; ++i)
        Le(d.header, 0, 4);
    if (compression == 3) // bit fields 5-6-5
        for (std::uint32_t m : {0xF800u, 0x07E0u, 0x001Fu})
            Le(d.header, m, 4);
    std::uint32_t r = seed;
    auto next = [&r] { return static_cast<std::uint8_t>((r = r * 1103515245u + 12345u) >> 16); };
    for (std::uint32_t i = 0; i < colours; ++i)
        for (int k = 0; k < 4; ++k)
            d.header.push_back(k < 3 ? next() : 0);
    if (compression == 1 || compression == 2) {
        // Rows of an encoded run, an absolute run and a skip; a delta over two rows; an end.
        const bool four = compression == 2;
        for (int y = 0; y < height; ++y) {
            if (y == height / 2) {
                d.bits.insert(d.bits.end(), {0, 2, 3, 2});
                y += 1;
                continue;
            }
            const int run = std::min(width, 5 + y % 7);
            d.bits.insert(d.bits.end(), {static_cast<std::uint8_t>(run), next()});
            const int literal = std::min(width - run, 6);
            if (literal >= 3) {
                d.bits.insert(d.bits.end(), {0, static_cast<std::uint8_t>(literal)});
                const int bytes = four ? (literal + 1) / 2 : literal;
                for (int i = 0; i < bytes; ++i)
                    d.bits.push_back(next());
                if (bytes & 1)
                    d.bits.push_back(0);
            }
            d.bits.insert(d.bits.end(), {0, 0});
        }
        d.bits.insert(d.bits.end(), {0, 1});
    } else {
        const std::size_t stride = (static_cast<std::size_t>(width) * bitCount + 31) / 32 * 4;
        for (std::size_t i = 0; i < stride * static_cast<std::size_t>(height); ++i)
            d.bits.push_back(next());
    }
    return d;
}

} // namespace

// A metafile's bitmap is decoded only where the drawing samples it, a row at a time: the canvas
// ends as it would with the bitmap decoded whole and stretched, for every depth and coding,
// enlarged, shrunk, mirrored, cut to a part of the source and drawn partly off the canvas.
TEST(Metafile, BitmapsDrawAsTheyDoDecodedWhole)
{
    struct Depth {
        int bitCount;
        std::uint32_t compression;
    };
    const Depth depths[] = {{1, 0}, {4, 0}, {8, 0}, {16, 0}, {16, 3}, {24, 0}, {32, 0}, {8, 1}, {4, 2}};
    struct Placement {
        const char* name;
        int width, height;                    // the bitmap's
        double x, y, w, h, sx, sy, sw, sh;     // destination and source rectangles
    };
    const Placement placements[] = {
        {"enlarged", 13, 11, 3, 4, 40, 31, 0, 0, 13, 11},
        {"shrunk", 97, 71, 5, 2, 21, 15, 0, 0, 97, 71},
        {"mirrored", 23, 17, 50, 45, -33, -29, 0, 0, 23, 17},
        {"part of the source", 41, 37, 1, 1, 44, 39, 7, 5, 19, 23},
        {"partly off the canvas", 30, 20, -10, 30, 50, 40, 0, 0, 30, 20},
    };
    for (const Depth& depth : depths)
        for (const Placement& pl : placements)
            for (const bool topDown : {false, true}) {
                if (topDown && depth.compression != 0)
                    continue; // run-length bitmaps are stored bottom-up
                SCOPED_TRACE(std::to_string(depth.bitCount) + " bits, coding " + std::to_string(depth.compression) +
                             ", " + pl.name + (topDown ? ", top down" : ""));
                const Dib dib = MakeDib(pl.width, pl.height, depth.bitCount, depth.compression, topDown, 7u + pl.width);
                kit::dib::DibHeader header;
                ASSERT_EQ(kit::dib::ParseHeader(dib.header.data(), dib.header.size(), header), kKitOk);
                CMetafileCanvas drawn, reference;
                ASSERT_EQ(drawn.Create(53, 47), kKitOk);
                ASSERT_EQ(reference.Create(53, 47), kKitOk);
                ASSERT_EQ(drawn.DrawBitmap(header, dib.bits.data(), dib.bits.size(), pl.x, pl.y, pl.w, pl.h, pl.sx, pl.sy,
                                           pl.sw, pl.sh),
                          kKitOk);
                KitPicture whole;
                ASSERT_EQ(kit::dib::DecodePixels(header, dib.bits.data(), dib.bits.size(), whole), kKitOk);
                reference.StretchPicture(whole, pl.x, pl.y, pl.w, pl.h, pl.sx,
                                         header.topDown ? pl.sy : header.height - pl.sy - pl.sh, pl.sw, pl.sh);
                const KitPicture a = drawn.TakePicture(), b = reference.TakePicture();
                ASSERT_EQ(a.BufferSize(), b.BufferSize());
                EXPECT_EQ(std::memcmp(a.pixels.get(), b.pixels.get(), a.BufferSize()), 0);
            }
    // A run-length stream that ends before its rows is refused, drawn or not.
    Dib cut = MakeDib(20, 20, 8, 1, false, 3);
    cut.bits.resize(cut.bits.size() / 2);
    kit::dib::DibHeader header;
    ASSERT_EQ(kit::dib::ParseHeader(cut.header.data(), cut.header.size(), header), kKitOk);
    CMetafileCanvas canvas;
    ASSERT_EQ(canvas.Create(30, 30), kKitOk);
    EXPECT_EQ(canvas.DrawBitmap(header, cut.bits.data(), cut.bits.size(), 0, 0, 20, 20, 0, 0, 20, 20), kKitErrRead);
    EXPECT_EQ(canvas.DrawBitmap(header, cut.bits.data(), cut.bits.size(), 0, 0, 20, 20, 0, 0, 0, 0), kKitErrRead);
}

// Playing a metafile asks the thread's cancel check between records and gives up when it says so.
TEST(Metafile, PlayingStopsWhenTheThreadsCancelCheckSaysSo)
{
    Bytes wmf = PlaceableHeader(100, 100, 96, 1);
    for (int i = 0; i < 50; ++i)
        WmfRecord(wmf, 0x041B, {i + 20, 90, i, 10}); // rectangles
    WmfRecord(wmf, 0, {});
    int asked = 0;
    kit::SetCancelCheck([&asked] { return ++asked == 5; });
    KitPicture pic;
    EXPECT_EQ(kit::ReadWmf(wmf.data(), wmf.size(), pic), kKitErrCancelled);
    EXPECT_EQ(asked, 5);
    EXPECT_FALSE(pic.pixels);
    kit::SetCancelCheck({});
    EXPECT_EQ(kit::ReadWmf(wmf.data(), wmf.size(), pic), kKitOk);
}
