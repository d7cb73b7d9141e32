// Our writers and readers agree with each other, and variants that ImageMagick does not write
// (built here byte by byte) read the same in ImageMagick and in our readers.
#include "tests/imaging/kit/OwnCodecHelpers.h"

#include "imaging/kit/BmpCodec.h"
#include "imaging/kit/DibFormat.h"
#include "imaging/kit/Simd.h"
#include "imaging/kit/EmfCodec.h"
#include "imaging/kit/PcxCodec.h"
#include "imaging/kit/PsdCodec.h"
#include "imaging/kit/TgaCodec.h"
#include "imaging/kit/WbmpCodec.h"
#include "imaging/kit/WmfCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace owncodec;

namespace {

using Reader = int (*)(const std::uint8_t*, std::size_t, KitPicture&);

// One picture, the writer and reader it goes through, and the depth expected back. The picture is
// held by value, since the comparison needs it after the file has been written.
struct Trip {
    const char* name;
    KitPicture picture;
    std::function<int(const KitPicture&, Bytes&)> write;
    Reader read;
    int depth;
};

} // namespace

// Each picture is written to memory and read back without ImageMagick. For 8-bit PSD and for EMF
// this is the only pixel comparison in the tests here, because neither has a row in the interop
// tables.
TEST(OwnCodecRoundTrip, ReadsBackWhatItWrites)
{
    KitPicture twoLevel = MakeIndexed(19, 7, 2, 3);
    // The palette is replaced by black and white because a WBMP stores bits and no colours. With
    // other entries the colours read back could not match.
    twoLevel.palette = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    std::vector<Trip> trips;
    trips.push_back({"bmp1", MakeBits(19, 7), [](const KitPicture& p, Bytes& o) { return kit::WriteBmp(p, o); }, kit::ReadBmp, 1});
    trips.push_back({"bmp8", MakeIndexed(19, 7, 256, 1), [](const KitPicture& p, Bytes& o) { return kit::WriteBmp(p, o); }, kit::ReadBmp, 8});
    // A row of 300 pixels is longer than the 255 that one BMP run can hold, so a run across a
    // whole row would have to be split.
    trips.push_back({"bmp8rle", MakeIndexed(300, 7, 5, 1),
                     [](const KitPicture& p, Bytes& o) { return kit::WriteBmp(p, o, {.rle8 = true}); }, kit::ReadBmp, 8});
    trips.push_back({"bmp24", MakeRgb(19, 7, 1), [](const KitPicture& p, Bytes& o) { return kit::WriteBmp(p, o); }, kit::ReadBmp, 24});
    trips.push_back({"pcx8", MakeIndexed(19, 7, 256, 2), [](const KitPicture& p, Bytes& o) { return kit::WritePcx(p, o); }, kit::ReadPcx, 8});
    trips.push_back({"pcx24", MakeRgb(19, 7, 2), [](const KitPicture& p, Bytes& o) { return kit::WritePcx(p, o); }, kit::ReadPcx, 24});
    trips.push_back({"psd8", MakeIndexed(19, 7, 256, 3), [](const KitPicture& p, Bytes& o) { return kit::WritePsd(p, o); }, kit::ReadPsd, 8});
    trips.push_back({"psd24", MakeRgb(19, 7, 3), [](const KitPicture& p, Bytes& o) { return kit::WritePsd(p, o); }, kit::ReadPsd, 24});
    trips.push_back({"tga8", MakeIndexed(19, 7, 256, 4), [](const KitPicture& p, Bytes& o) { return kit::WriteTga(p, o); }, kit::ReadTga, 8});
    trips.push_back({"tga24", MakeRgb(19, 7, 4), [](const KitPicture& p, Bytes& o) { return kit::WriteTga(p, o); }, kit::ReadTga, 24});
    trips.push_back({"wbmp", std::move(twoLevel), [](const KitPicture& p, Bytes& o) { return kit::WriteWbmp(p, o); }, kit::ReadWbmp, 8});
    trips.push_back({"wmf", MakeRgb(19, 7, 5), [](const KitPicture& p, Bytes& o) { return kit::WriteWmf(p, o); }, kit::ReadWmf, 24});
    trips.push_back({"emf", MakeRgb(19, 7, 6), [](const KitPicture& p, Bytes& o) { return kit::WriteEmf(p, o); }, kit::ReadEmf, 24});
    for (const Trip& t : trips) {
        SCOPED_TRACE(t.name);
        Bytes file;
        // ASSERT leaves the whole test, so a failure here also keeps the later formats from
        // running.
        ASSERT_EQ(t.write(t.picture, file), kKitOk);
        KitPicture back;
        ASSERT_EQ(t.read(file.data(), file.size(), back), kKitOk);
        EXPECT_EQ(back.bitsPerPixel, t.depth);
        // Colours are compared after palette lookup, so a codec may reorder its palette and still
        // pass. The depth is checked separately above, because this comparison would not notice a
        // change from 8 to 24 bits.
        EXPECT_EQ(MaxDifference(back, t.picture), 0);
    }
}

// The vector swap of blue and red gives the byte loop's bytes at widths around its group of 8
// (a group needs 11 pixels of row), and a 24-bit file reads back as its rows bottom-up, swapped.
TEST(OwnCodecRoundTrip, RedBlueSwapMatchesTheByteLoop)
{
    // Both levels run over every width from 1 to 45, so rows too short for a vector group, rows of
    // several groups and every remainder modulo 8 are covered.
    for (simd::Level level : {simd::Level::kScalar, simd::Level::kAvx2})
    for (std::size_t w = 1; w <= 45; ++w) {
        const simd::ScopedWidest widest(level);
        // Five spare bytes follow the row, and the output starts as 0xAB throughout. The expected
        // buffer is a copy of that, so comparing whole buffers also shows a write past the last
        // pixel.
        Bytes in(3 * w + 5), out(3 * w + 5, 0xAB);
        // As 37 is odd, the values repeat only after 256 bytes. The longest buffer has 140, so no
        // two input bytes are equal and a misplaced one is noticed.
        for (std::size_t i = 0; i < in.size(); ++i)
            in[i] = static_cast<std::uint8_t>(i * 37 + w);
        Bytes expected = out;
        for (std::size_t x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                expected[3 * x + c] = in[3 * x + 2 - c];
        kit::dib::SwapRedBlue(in.data(), out.data(), w);
        EXPECT_EQ(out, expected) << "width " << w;
    }

    const int w = 37, h = 3;
    const KitPicture rgb = MakeRgb(w, h, 5);
    Bytes file;
    ASSERT_EQ(kit::WriteBmp(rgb, file), kKitOk);
    // A row of 37 pixels is 111 bytes, rounded up to 112. The pixel data is found by counting
    // three such rows back from the end of the file, so it has to be the last thing in it.
    const std::size_t stride = (3 * w + 3) / 4 * 4, offBits = file.size() - stride * h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(file[offBits + (h - 1 - y) * stride + 3 * x + c], rgb.pixels.get()[(y * w + x) * 3 + 2 - c]);
    // Reading back must restore the exact buffer, which shows that the reader undoes both the row
    // order and the swap.
    KitPicture back;
    ASSERT_EQ(kit::ReadBmp(file.data(), file.size(), back), kKitOk);
    EXPECT_TRUE(std::equal(back.pixels.get(), back.pixels.get() + back.BufferSize(), rgb.pixels.get()));
}

TEST(OwnCodecRoundTrip, WritersRefuseDepthsTheyDoNotWrite)
{
    // A 1-bit picture is refused by the PCX, TGA, PSD and WMF writers, a 24-bit one by the WBMP
    // writer, and a picture without pixels by the BMP writer.
    const KitPicture rgb = MakeRgb(4, 4, 1), bits = MakeBits(4, 4);
    KitPicture empty;
    Bytes out;
    EXPECT_EQ(kit::WritePcx(bits, out), kKitErrArgument);
    EXPECT_EQ(kit::WriteTga(bits, out), kKitErrArgument);
    EXPECT_EQ(kit::WritePsd(bits, out), kKitErrArgument);
    EXPECT_EQ(kit::WriteWbmp(rgb, out), kKitErrArgument);
    EXPECT_EQ(kit::WriteWmf(bits, out), kKitErrArgument);
    EXPECT_EQ(kit::WriteBmp(empty, out), kKitErrArgument);
    // All the calls share this buffer, so one check at the end shows that none of them wrote
    // anything before refusing.
    EXPECT_TRUE(out.empty());
}

// BMP stores pixels per metre; we report per centimetre and convert what we are asked to write.
TEST(OwnCodecRoundTrip, BmpResolution)
{
    Bytes file;
    // Unit 2 is the inch: 300 / 0.0254 is 11811.02 and is stored as 11811, while 150 / 0.0254 is
    // 5905.51 and is stored as 5906. The value is therefore rounded, not cut off, and comes back
    // as 59.06.
    ASSERT_EQ(kit::WriteBmp(MakeRgb(3, 3, 1), file, {.resolutionX = 300, .resolutionY = 150, .resolutionUnit = 2}), kKitOk);
    KitPicture pic;
    ASSERT_EQ(kit::ProbeBmp(file.data(), file.size(), pic), kKitOk);
    EXPECT_EQ(pic.resolutionUnit, 3);
    EXPECT_DOUBLE_EQ(pic.resolutionX, 118.11); // 11811 per metre
    EXPECT_DOUBLE_EQ(pic.resolutionY, 59.06);

    // With unit 0 the numbers are taken as pixels per metre already, so 2835 comes back as 28.35
    // per centimetre. The buffer still holds the previous file, so the writer must replace its
    // contents and not append to them.
    ASSERT_EQ(kit::WriteBmp(MakeRgb(3, 3, 1), file, {.resolutionX = 2835, .resolutionY = 2835, .resolutionUnit = 0}), kKitOk);
    ASSERT_EQ(kit::ReadBmp(file.data(), file.size(), pic), kKitOk);
    EXPECT_DOUBLE_EQ(pic.resolutionX, 28.35);
    // Unit 3 is the centimetre, the unit that the reader reports, so the value returns unchanged.
    ASSERT_EQ(kit::WriteBmp(MakeRgb(3, 3, 1), file, {.resolutionX = 28.35, .resolutionY = 28.35, .resolutionUnit = 3}), kKitOk);
    ASSERT_EQ(kit::ReadBmp(file.data(), file.size(), pic), kKitOk);
    EXPECT_DOUBLE_EQ(pic.resolutionY, 28.35);
}

namespace {

// Appends the low bytes of v, lowest first. At most 4 may be asked for, since a shift by 32 or
// more is undefined for this type.
void Le(Bytes& b, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Appends the 14-byte file header, the 40-byte info header and the palette; the order of the calls
// is the file layout. A negative height asks for top-down rows. A palette value 0x00RRGGBB lands
// as blue, green, red, zero, which is the order BMP wants.
Bytes BmpHeader(int width, int height, int bits, int compression, const std::vector<std::uint32_t>& palette)
{
    Bytes b = {'B', 'M'};
    // Placeholder for the file size, which Finish fills in.
    Le(b, 0, 4);
    Le(b, 0, 4);
    Le(b, static_cast<std::uint32_t>(54 + 4 * palette.size()), 4);
    Le(b, 40, 4);
    Le(b, static_cast<std::uint32_t>(width), 4);
    Le(b, static_cast<std::uint32_t>(height), 4);
    Le(b, 1, 2);
    Le(b, static_cast<std::uint32_t>(bits), 2);
    Le(b, static_cast<std::uint32_t>(compression), 4);
    Le(b, 0, 4);
    Le(b, 2835, 4);
    Le(b, 2835, 4);
    Le(b, static_cast<std::uint32_t>(palette.size()), 4);
    Le(b, 0, 4);
    for (std::uint32_t c : palette)
        Le(b, c, 4);
    return b;
}

// Stores the final length in bytes 2 to 5, so it must be called after the last pixel byte has been
// added.
Bytes Finish(Bytes b)
{
    const std::uint32_t size = static_cast<std::uint32_t>(b.size());
    for (int i = 0; i < 4; ++i)
        b[2 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (8 * i));
    return b;
}

// The sixteen entries all differ in each channel, so a wrong index shows up as a wrong colour.
// Entry 1 has red 16, green 239 and blue 7.
std::vector<std::uint32_t> SixteenColours()
{
    std::vector<std::uint32_t> p;
    for (std::uint32_t i = 0; i < 16; ++i)
        p.push_back((i * 16) << 16 | (255 - i * 16) << 8 | (i * 7));
    return p;
}

// A hand-built file and the size it should decode to. The height is that of the picture, so it is
// positive even where the header stores a negative one.
struct Variant {
    const char* name;
    const char* ext;
    std::function<Bytes()> make;
    Reader read;
    int width, height;
};

} // namespace

TEST(OwnCodecRoundTrip, HandMadeVariantsReadAsImageMagickReadsThem)
{
    const std::vector<Variant> variants = {
        {"bmp top-down", "bmp",
         [] {
             // Each row is nine pixel bytes and three of padding, as BMP rows are multiples of
             // four bytes. The two rows hold different values, so showing them in the wrong order
             // would be noticed.
             Bytes b = BmpHeader(3, -2, 24, 0, {});
             for (int i = 0; i < 2; ++i) {
                 for (int k = 0; k < 9; ++k)
                     b.push_back(static_cast<std::uint8_t>(i * 100 + k * 20));
                 Le(b, 0, 3);
             }
             return Finish(b);
         },
         kit::ReadBmp, 3, 2},
        {"bmp rle4", "bmp",
         [] {
             Bytes b = BmpHeader(5, 2, 4, 2, SixteenColours());
             // The run 5, 0x12 alternates two indexes and gives 1 2 1 2 1 for the bottom row.
             // After the end of line, 0, 3 takes three literal pixels (3, 4, 5) from two bytes,
             // and 2, 0x6F adds 6 and 15 for the top row. The literal already has an even length,
             // so it needs no padding.
             b.insert(b.end(), {5, 0x12, 0, 0, 0, 3, 0x34, 0x50, 2, 0x6F, 0, 0, 0, 1});
             return Finish(b);
         },
         kit::ReadBmp, 5, 2},
        {"bmp 16-bit 5-5-5", "bmp",
         [] {
             Bytes b = BmpHeader(2, 2, 16, 0, {});
             // Pure red and pure green form the bottom row; pure blue and a grey with 16 in every
             // channel form the top one. Two 16-bit pixels fill four bytes, so the rows need no
             // padding.
             for (std::uint32_t v : {0x7C00u, 0x03E0u, 0x001Fu, 0x4210u})
                 Le(b, v, 2);
             return Finish(b);
         },
         kit::ReadBmp, 2, 2},
        {"pcx 4 bit planes", "pcx",
         [] {
             Bytes b(128, 0);
             // One bit per pixel in four planes: the four bits of a pixel together pick one of the
             // 16 colours in the 48 palette bytes at offset 16.
             b[0] = 10, b[1] = 5, b[2] = 1, b[3] = 1;
             b[8] = 7, b[10] = 1; // 8 x 2
             for (int i = 0; i < 48; ++i)
                 b[16 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 5);
             // Offset 65 is the number of planes and 66 the bytes per line in each. Eight pixels
             // need one byte, and the second is padding.
             b[65] = 4, b[66] = 2, b[68] = 1;
             for (int row = 0; row < 2; ++row)
                 for (int plane = 0; plane < 4; ++plane)
                     b.insert(b.end(), {static_cast<std::uint8_t>(0x35 * (plane + 1) + row), 0});
             b.resize(b.size() + 16);
             return b;
         },
         kit::ReadPcx, 8, 2},
        {"psd bitmap mode", "psd",
         [] {
             Bytes b = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 10, 0, 1, 0, 0};
             b.insert(b.end(), 14, 0); // three empty sections, raw data
             // Ten pixels take two bytes a row with six bits left over, so the top row 0xA5, 0x40
             // holds the bits 1010010101.
             b.insert(b.end(), {0xA5, 0x40, 0x0F, 0xC0});
             return b;
         },
         kit::ReadPsd, 10, 2},
        {"tga top-left origin rle", "tga",
         [] {
             // Type 10 is run-length true colour, here 3 x 2 at 24 bits. The descriptor 0x20 puts
             // the first row at the top instead of the bottom.
             Bytes b = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 24, 0x20};
             // The top bit of a packet marks a run and the low bits hold the count less one. 0x81
             // repeats one pixel twice and 0x00 adds a single literal, which completes the first
             // row; 0x02 brings three literals for the second.
             b.insert(b.end(), {0x81, 10, 20, 30, 0x00, 200, 100, 50, 0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9});
             return b;
         },
         kit::ReadTga, 3, 2},
        {"tga 16-bit grey-free", "tga",
         [] {
             Bytes b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 16, 0x20};
             // One pure red pixel, then one with full green and blue, each in 5-5-5 form.
             Le(b, 0x7C00, 2);
             Le(b, 0x03FF, 2);
             return b;
         },
         kit::ReadTga, 2, 1},
    };
    const std::string dir = TempFolder();
    // All variants share one folder, so the counter keeps files with the same extension apart.
    int n = 0;
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        const Bytes file = v.make();
        const std::string path = dir + "/v" + std::to_string(n++) + "." + v.ext;
        ASSERT_TRUE(WriteFile(path, file));
        // ImageMagick applies the orientation it found in a TGA, so that its rows run top to
        // bottom like ours.
        ASSERT_TRUE(Convert(path + " -auto-orient -depth 8 " + path + ".ppm"));
        KitPicture pic;
        ASSERT_EQ(v.read(file.data(), file.size(), pic), kKitOk);
        EXPECT_EQ(pic.width, v.width);
        EXPECT_EQ(pic.height, v.height);
        EXPECT_EQ(MaxDifference(pic, ReadPpm(path + ".ppm")), 0);
    }
}

// A 16-bit BMP without bit fields holds 5-5-5 pixels: each channel's five bits, repeated
// downwards to eight. Rows are stored bottom-up.
TEST(OwnCodecRoundTrip, SixteenBitBmpWithoutBitFieldsReadsAsFiveFiveFive)
{
    Bytes b = BmpHeader(2, 2, 16, 0, {});
    // Five bits v become v << 3 | v >> 2, so 3, 17 and 29 turn into 24, 140 and 239, and 31
    // reaches the full 255.
    const std::uint32_t stored[4] = {3u << 10 | 17u << 5 | 29u, 0x7FFF, 0x0000, 31u << 10 | 1u << 5 | 8u};
    for (std::uint32_t v : stored)
        Le(b, v, 2);
    b = Finish(b);
    KitPicture pic;
    ASSERT_EQ(kit::ReadBmp(b.data(), b.size(), pic), kKitOk);
    ASSERT_EQ(pic.bitsPerPixel, 24);
    ASSERT_EQ(pic.width, 2);
    ASSERT_EQ(pic.height, 2);
    // Top row first: the file's second row.
    const std::uint8_t expected[12] = {0, 0, 0, 255, 8, 66, 24, 140, 239, 255, 255, 255};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(pic.pixels.get()[i], expected[i]) << "byte " << i;
}

// One-bit PCX: the header's two palette entries colour the bits; an empty header palette means
// black and white. (ImageMagick 6.9.11 ignores the header palette here and shows 1 as black, so
// this case is checked against the file's own palette rather than against ImageMagick.)
TEST(OwnCodecRoundTrip, PcxOneBitUsesTheHeaderPalette)
{
    Bytes b(128, 0);
    b[0] = 10, b[1] = 5, b[2] = 1, b[3] = 1;
    // The right and bottom bounds are inclusive, so 11 and 1 mean 12 columns and 2 rows.
    b[8] = 11, b[10] = 1; // 12 x 2
    b[65] = 1, b[66] = 2, b[68] = 1;
    // Bytes below 0xC0 stand for themselves, so the first row is 0xA5, 0x50. 0xC2 is a run of two,
    // which fills the second row with 0xF0. That value could not be stored alone, because it would
    // itself be taken for a run count.
    b.insert(b.end(), {0xA5, 0x50, 0xC2, 0xF0});
    KitPicture pic;
    ASSERT_EQ(kit::ReadPcx(b.data(), b.size(), pic), kKitOk);
    ASSERT_EQ(pic.bitsPerPixel, 1);
    const std::uint8_t rows[4] = {0xA5, 0x50, 0xF0, 0xF0};
    EXPECT_TRUE(std::equal(rows, rows + 4, pic.pixels.get()));
    ASSERT_EQ(pic.palette.size(), 2u);
    EXPECT_EQ(pic.palette[0], (KitPaletteEntry{0, 0, 0, 0}));
    EXPECT_EQ(pic.palette[1], (KitPaletteEntry{255, 255, 255, 0}));

    // One entry that is not black makes the header palette count, so entry 1 is now the black that
    // is stored there and no longer white. The header stores red first, while a KitPaletteEntry
    // starts with blue, hence 50, 100, 200 below.
    b[16] = 200, b[17] = 100, b[18] = 50; // entry 0 red 200, green 100, blue 50
    ASSERT_EQ(kit::ReadPcx(b.data(), b.size(), pic), kKitOk);
    EXPECT_EQ(pic.palette[0], (KitPaletteEntry{50, 100, 200, 0}));
    EXPECT_EQ(pic.palette[1], (KitPaletteEntry{0, 0, 0, 0}));
}
