// The PNG codec on its own, with files made here (no outside reader involved).
#include "imaging/kit/PngCodec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

void PutBE32(std::vector<std::uint8_t>& v, std::uint32_t x)
{
    for (int s = 24; s >= 0; s -= 8)
        v.push_back(static_cast<std::uint8_t>(x >> s));
}

void PutChunk(std::vector<std::uint8_t>& png, const char* type, const std::vector<std::uint8_t>& data)
{
    PutBE32(png, static_cast<std::uint32_t>(data.size()));
    std::vector<std::uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    PutBE32(png, static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

// An 8-bit PNG of one row of the given samples (colour type 0 grey or 2 RGB) with a tRNS chunk.
std::vector<std::uint8_t> OneRowPng(int colorType, int width, const std::vector<std::uint8_t>& samples,
                                    const std::vector<std::uint8_t>& trns)
{
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<std::uint8_t> ihdr;
    PutBE32(ihdr, static_cast<std::uint32_t>(width));
    PutBE32(ihdr, 1);
    ihdr.insert(ihdr.end(), {8, static_cast<std::uint8_t>(colorType), 0, 0, 0});
    PutChunk(png, "IHDR", ihdr);
    PutChunk(png, "tRNS", trns);
    std::vector<std::uint8_t> raw = {0}; // filter type None
    raw.insert(raw.end(), samples.begin(), samples.end());
    std::vector<std::uint8_t> packed(compressBound(static_cast<uLong>(raw.size())));
    uLongf packedSize = static_cast<uLongf>(packed.size());
    EXPECT_EQ(compress(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size())), Z_OK);
    packed.resize(packedSize);
    PutChunk(png, "IDAT", packed);
    PutChunk(png, "IEND", {});
    return png;
}

KitPicture Picture(int width, int height, int bits)
{
    KitPicture pic;
    pic.width = width;
    pic.height = height;
    pic.bitsPerPixel = bits;
    pic.Allocate();
    std::memset(pic.pixels.get(), 0, pic.BufferSize());
    return pic;
}

// The palette index of pixel (x, y) of a 1-bit or 8-bit picture.
int Index(const KitPicture& pic, int x, int y)
{
    const std::uint8_t* row = pic.pixels.get() + pic.RowBytes() * static_cast<std::size_t>(y);
    return pic.bitsPerPixel == 1 ? (row[x / 8] >> (7 - x % 8)) & 1 : row[x];
}

std::vector<std::uint8_t> Encode(const KitPicture& pic, const kit::PngWriteOptions& opt = {})
{
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(kit::WritePng(pic, bytes, opt), kKitOk);
    return bytes;
}

} // namespace

// A grey or RGB file's colour key reads as alpha 0 on exactly the pixels of that colour.
TEST(PngCodec, ColourKeyReadsAsTransparent)
{
    const struct {
        const char* what;
        int colorType;
        std::vector<std::uint8_t> samples, trns, rgb;
    } cases[] = {
        {"grey", 0, {7, 90, 7}, {0, 7}, {7, 7, 7, 90, 90, 90, 7, 7, 7}},
        {"rgb", 2, {10, 20, 30, 10, 20, 31, 10, 20, 30}, {0, 10, 0, 20, 0, 30}, {10, 20, 30, 10, 20, 31, 10, 20, 30}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::uint8_t> png = OneRowPng(c.colorType, 3, c.samples, c.trns);
        KitPicture pic;
        ASSERT_EQ(kit::ReadPng(png.data(), png.size(), pic, 32), kKitOk);
        const std::uint8_t* p = pic.pixels.get();
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ((std::vector<std::uint8_t>(p + 4 * x, p + 4 * x + 3)),
                      (std::vector<std::uint8_t>(c.rgb.begin() + 3 * x, c.rgb.begin() + 3 * x + 3)))
                << x;
            EXPECT_EQ(p[4 * x + 3], x == 1 ? 255 : 0) << x;
        }
    }
}

// pHYs keeps X and Y apart; per inch is stored per metre and reads back per centimetre.
TEST(PngCodec, ResolutionKeepsXAndYApart)
{
    const struct {
        double x, y;
        int unit;
        double readX, readY;
        int readUnit;
    } cases[] = {{300, 150, 2, 118.11, 59.06, 3}, {40, 25, 3, 40, 25, 3}, {2, 1, 1, 2, 1, 1}};
    const KitPicture pic = Picture(4, 2, 24);
    for (const auto& c : cases) {
        kit::PngWriteOptions opt;
        opt.resolutionX = c.x;
        opt.resolutionY = c.y;
        opt.resolutionUnit = c.unit;
        const std::vector<std::uint8_t> bytes = Encode(pic, opt);
        KitPicture back;
        ASSERT_EQ(kit::ReadPng(bytes.data(), bytes.size(), back), kKitOk);
        EXPECT_EQ(back.resolutionUnit, c.readUnit) << c.unit;
        EXPECT_DOUBLE_EQ(back.resolutionX, c.readX) << c.unit;
        EXPECT_DOUBLE_EQ(back.resolutionY, c.readY) << c.unit;
    }
}

// A compression level outside 0..9 writes as the nearest end of the range.
TEST(PngCodec, CompressionLevelIsHeldToItsRange)
{
    KitPicture pic = Picture(64, 16, 24);
    for (std::size_t i = 0; i < pic.BufferSize(); ++i)
        pic.pixels.get()[i] = static_cast<std::uint8_t>(i / 40);
    auto at = [&](int level) {
        kit::PngWriteOptions opt;
        opt.compressionLevel = level;
        return Encode(pic, opt);
    };
    ASSERT_NE(at(0), at(6));
    EXPECT_EQ(at(-1), at(0));
    EXPECT_EQ(at(42), at(9));
}

// A palette shorter than the depth allows is written with every entry an index can name, the
// missing ones black, and its pixels read back.
TEST(PngCodec, ShortPaletteIsWrittenFull)
{
    const struct {
        int bits;
        std::size_t given;
        std::uint8_t lastPixel; // index (8 bits) or byte of bits (1 bit) of the last row
    } cases[] = {{8, 3, 200}, {1, 1, 0x80}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        KitPicture pic = Picture(5, 2, c.bits);
        for (std::size_t i = 0; i < c.given; ++i)
            pic.palette.push_back({static_cast<std::uint8_t>(10 * i + 1), 200, 33, 0});
        pic.pixels.get()[pic.BufferSize() - pic.RowBytes()] = c.lastPixel;
        const std::vector<std::uint8_t> bytes = Encode(pic);
        KitPicture back;
        ASSERT_EQ(kit::ReadPng(bytes.data(), bytes.size(), back, c.bits), kKitOk);
        ASSERT_EQ(back.palette.size(), std::size_t{1} << c.bits);
        for (std::size_t i = 0; i < back.palette.size(); ++i)
            EXPECT_EQ(back.palette[i], i < c.given ? pic.palette[i] : KitPaletteEntry{}) << i;
        for (int y = 0; y < pic.height; ++y)
            for (int x = 0; x < pic.width; ++x)
                EXPECT_EQ(Index(back, x, y), Index(pic, x, y)) << x << "," << y;
    }
}
