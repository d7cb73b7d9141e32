// Grey and palette TIFF pages of every depth from 1 to 16 bits, made byte by byte at test time:
// samples straddle bytes, rows are padded to whole bytes, and each read is checked against the
// values the bytes were packed from.
#include "imaging/ImageFile.h"
#include "imaging/kit/KitState.h"
#include "imaging/kit/TiffCodec.h"

#include "KitTestUtil.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include <tiffio.h>

namespace {

constexpr std::uint32_t kWidth = 7, kHeight = 3;
constexpr std::uint16_t kMinIsWhite = 0, kMinIsBlack = 1, kPalette = 3;

// A sample value that uses every bit of the depth somewhere in the picture.
std::uint32_t SampleFor(std::uint32_t x, std::uint32_t y, int bps)
{
    const std::uint32_t max = (1u << bps) - 1;
    return ((x * 0x9E37u + y * 0x7F4Au + x * y * 0x1234u) ^ (x == 0 ? max : 0)) & max;
}

void Put16(std::vector<std::uint8_t>& b, std::uint16_t v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(std::vector<std::uint8_t>& b, std::uint32_t v)
{
    Put16(b, static_cast<std::uint16_t>(v));
    Put16(b, static_cast<std::uint16_t>(v >> 16));
}

// Colour-map entry i of a palette page, per channel (16-bit values).
std::uint16_t MapValue(std::uint32_t i, int channel) { return static_cast<std::uint16_t>((i * 2654435761u) >> (8 * channel)); }

// An uncompressed little-endian one-strip TIFF. Rows are packed most significant bit first (16-bit
// samples in the file's byte order) and padded to whole bytes.
std::vector<std::uint8_t> MakeTiff(int bps, std::uint16_t photometric)
{
    std::vector<std::uint8_t> pixels;
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        std::vector<std::uint8_t> row((kWidth * bps + 7) / 8, 0);
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            const std::uint32_t v = SampleFor(x, y, bps);
            if (bps == 16) {
                row[2 * x] = static_cast<std::uint8_t>(v);
                row[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
                continue;
            }
            for (int b = 0; b < bps; ++b)
                if (v >> (bps - 1 - b) & 1) {
                    const std::uint32_t bit = x * bps + b;
                    row[bit / 8] |= static_cast<std::uint8_t>(0x80 >> (bit % 8));
                }
        }
        pixels.insert(pixels.end(), row.begin(), row.end());
    }
    const bool palette = photometric == kPalette;
    const std::uint16_t entries = palette ? 10 : 9;
    const std::uint32_t ifdAt = 8, ifdSize = 2 + 12u * entries + 4, mapAt = ifdAt + ifdSize;
    const std::uint32_t mapSize = palette ? 3u * 2u * (1u << bps) : 0;
    const std::uint32_t pixelsAt = mapAt + mapSize;
    std::vector<std::uint8_t> b = {'I', 'I', 42, 0};
    Put32(b, ifdAt);
    Put16(b, entries);
    auto entry = [&b](std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
        Put16(b, tag);
        Put16(b, type);
        Put32(b, count);
        if (type == 3 && count == 1) {
            Put16(b, static_cast<std::uint16_t>(value));
            Put16(b, 0);
        } else {
            Put32(b, value);
        }
    };
    entry(256, 4, 1, kWidth);
    entry(257, 4, 1, kHeight);
    entry(258, 3, 1, static_cast<std::uint32_t>(bps));
    entry(259, 3, 1, 1);
    entry(262, 3, 1, photometric);
    entry(273, 4, 1, pixelsAt);
    entry(277, 3, 1, 1);
    entry(278, 4, 1, kHeight);
    entry(279, 4, 1, static_cast<std::uint32_t>(pixels.size()));
    if (palette)
        entry(320, 3, 3u << bps, mapAt);
    Put32(b, 0);
    for (int channel = 0; palette && channel < 3; ++channel)
        for (std::uint32_t i = 0; i < (1u << bps); ++i)
            Put16(b, MapValue(i, channel));
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

// The colour the page means at (x, y), red, green, blue.
void Expected(int bps, std::uint16_t photometric, std::uint32_t x, std::uint32_t y, std::uint8_t rgb[3])
{
    const std::uint32_t v = SampleFor(x, y, bps);
    if (photometric == kPalette) {
        for (int c = 0; c < 3; ++c)
            rgb[c] = static_cast<std::uint8_t>((MapValue(v, c) + 128) / 257);
        return;
    }
    std::uint32_t grey = v * 255 / ((1u << bps) - 1);
    if (photometric == kMinIsWhite)
        grey = 255 - grey;
    rgb[0] = rgb[1] = rgb[2] = static_cast<std::uint8_t>(grey);
}

struct Page {
    int bps;
    std::uint16_t photometric;
};

std::vector<Page> AllPages()
{
    std::vector<Page> pages;
    for (int bps = 1; bps <= 16; ++bps) {
        pages.push_back({bps, kMinIsBlack});
        pages.push_back({bps, kMinIsWhite});
        pages.push_back({bps, kPalette});
    }
    return pages;
}

} // namespace

TEST(TiffLowBit, EveryGreyAndPaletteDepthReadsAt24Bits)
{
    for (const Page& page : AllPages()) {
        SCOPED_TRACE(testing::Message() << page.bps << " bits, photometric " << page.photometric);
        const std::vector<std::uint8_t> file = MakeTiff(page.bps, page.photometric);
        KitPicture pic;
        ASSERT_EQ(kit::ReadTiff(file.data(), file.size(), pic, 24), kKitOk);
        ASSERT_EQ(pic.width, static_cast<int>(kWidth));
        ASSERT_EQ(pic.height, static_cast<int>(kHeight));
        for (std::uint32_t y = 0; y < kHeight; ++y)
            for (std::uint32_t x = 0; x < kWidth; ++x) {
                std::uint8_t want[3];
                Expected(page.bps, page.photometric, x, y, want);
                const std::uint8_t* got = pic.pixels.get() + pic.RowBytes() * y + 3 * x;
                // libtiff's own reader rounds 16-bit levels down: one step of difference.
                for (int c = 0; c < 3; ++c)
                    ASSERT_NEAR(got[c], want[c], 1) << x << "," << y << " channel " << c;
            }
    }
}

TEST(TiffLowBit, EightBitReadsGiveTheSampleAsIndexUpToEightBitsAndRefuseDeeperPalettes)
{
    for (const Page& page : AllPages()) {
        if (page.bps == 1)
            continue; // one-bit pages read as 1-bit pictures, covered by the one-bit tests
        SCOPED_TRACE(testing::Message() << page.bps << " bits, photometric " << page.photometric);
        const std::vector<std::uint8_t> file = MakeTiff(page.bps, page.photometric);
        KitPicture pic;
        const int result = kit::ReadTiff(file.data(), file.size(), pic, 8);
        if (page.bps > 8) {
            EXPECT_EQ(result, kKitErrUnsupported);
            continue;
        }
        ASSERT_EQ(result, kKitOk);
        for (std::uint32_t y = 0; y < kHeight; ++y)
            for (std::uint32_t x = 0; x < kWidth; ++x) {
                const std::uint8_t index = pic.pixels.get()[pic.RowBytes() * y + x];
                ASSERT_EQ(index, SampleFor(x, y, page.bps)) << x << "," << y;
                std::uint8_t want[3];
                Expected(page.bps, page.photometric, x, y, want);
                ASSERT_LT(index, pic.palette.size());
                EXPECT_EQ(pic.palette[index].red, want[0]);
                EXPECT_EQ(pic.palette[index].green, want[1]);
                EXPECT_EQ(pic.palette[index].blue, want[2]);
            }
    }
}

TEST(TiffLowBit, GreyAndPalettePagesLoadThroughTheImageFileFromHandPackedBytes)
{
    // Three-bit grey: a row of 8 samples 0..7 = 000 001 010 011 100 101 110 111 is three bytes,
    // the samples at x = 2 and x = 5 straddling a byte boundary. Eight-bit palette: a colour map
    // whose red, green and blue differ, so each channel must land in its own place.
    for (const Page& page : {Page{3, kMinIsBlack}, Page{8, kPalette}}) {
        SCOPED_TRACE(testing::Message() << page.bps << " bits, photometric " << page.photometric);
        const std::filesystem::path path = kittest::ScratchFolder() / "page.tif";
        ASSERT_TRUE(kittest::WriteFile(path, MakeTiff(page.bps, page.photometric)));
        CImageFile image;
        ASSERT_EQ(image.Load(path.string()), CImageFile::kOk);
        ASSERT_EQ(image.GetWidth(), static_cast<int>(kWidth));
        ASSERT_EQ(image.GetBitsPerPixel(), 24);
        for (std::uint32_t y = 0; y < kHeight; ++y)
            for (std::uint32_t x = 0; x < kWidth; ++x) {
                std::uint8_t want[3];
                Expected(page.bps, page.photometric, x, y, want);
                const std::uint8_t* got = image.GetBits() + image.GetRowBytes() * y + 3 * x;
                for (int c = 0; c < 3; ++c)
                    ASSERT_NEAR(got[c], want[c], 1) << x << "," << y << " channel " << c;
            }
    }

    // The hand-packed row decodes to 0..7.
    KitPicture pic;
    std::vector<std::uint8_t> one = MakeTiff(3, kMinIsBlack);
    const std::size_t rowBytes = (kWidth * 3 + 7) / 8;
    const std::size_t pixelsAt = one.size() - rowBytes * kHeight;
    const std::uint8_t row[3] = {0b00000101, 0b00111001, 0b01110111};
    for (std::uint32_t y = 0; y < kHeight; ++y)
        std::copy(row, row + rowBytes, one.begin() + static_cast<std::ptrdiff_t>(pixelsAt + rowBytes * y));
    ASSERT_EQ(kit::ReadTiff(one.data(), one.size(), pic, 8), kKitOk);
    for (std::uint32_t x = 0; x < kWidth; ++x)
        EXPECT_EQ(pic.pixels.get()[x], x) << x;
}

namespace {

// Samples (x0 .. x0 + w − 1, y) of the pattern packed as a TIFF row: most significant bit first,
// 16-bit samples in this machine's order (libtiff swaps them as the file needs), padded to a byte.
std::vector<std::uint8_t> PackedRow(std::uint32_t x0, std::uint32_t y, std::uint32_t w, std::uint32_t width,
                                    std::uint32_t height, int bps)
{
    std::vector<std::uint8_t> row((static_cast<std::size_t>(w) * bps + 7) / 8, 0);
    for (std::uint32_t i = 0; i < w; ++i) {
        // Past the page's edge a tile holds what an encoder pads with.
        const std::uint32_t v = x0 + i < width && y < height ? SampleFor(x0 + i, y, bps) : 0;
        if (bps == 16) {
            const std::uint16_t s = static_cast<std::uint16_t>(v);
            std::memcpy(row.data() + 2 * i, &s, 2);
            continue;
        }
        for (int b = 0; b < bps; ++b)
            if (v >> (bps - 1 - b) & 1) {
                const std::uint32_t bit = i * bps + b;
                row[bit / 8] |= static_cast<std::uint8_t>(0x80 >> (bit % 8));
            }
    }
    return row;
}

// The pattern as a page of width x height, in tiles of `tile` x `tile` or (tile 0) in strips of 5 rows.
bool WritePatternTiff(const std::filesystem::path& path, int bps, std::uint16_t photometric, std::uint32_t width,
                      std::uint32_t height, std::uint32_t tile)
{
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bps);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    std::vector<std::uint16_t> map;
    if (photometric == kPalette) {
        for (int channel = 0; channel < 3; ++channel)
            for (std::uint32_t i = 0; i < (1u << bps); ++i)
                map.push_back(MapValue(i, channel));
        const std::size_t n = std::size_t(1) << bps;
        TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + n, map.data() + 2 * n);
    }
    bool ok = true;
    if (tile > 0) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, tile);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, tile);
        for (std::uint32_t ty = 0; ok && ty < height; ty += tile)
            for (std::uint32_t tx = 0; ok && tx < width; tx += tile) {
                std::vector<std::uint8_t> bytes;
                for (std::uint32_t y = 0; y < tile; ++y) {
                    const std::vector<std::uint8_t> row = PackedRow(tx, ty + y, tile, width, height, bps);
                    bytes.insert(bytes.end(), row.begin(), row.end());
                }
                ok = TIFFWriteTile(tif, bytes.data(), tx, ty, 0, 0) >= 0;
            }
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 5);
        for (std::uint32_t y = 0; ok && y < height; ++y) {
            std::vector<std::uint8_t> row = PackedRow(0, y, width, width, height, bps);
            ok = TIFFWriteScanline(tif, row.data(), y, 0) >= 0;
        }
    }
    TIFFClose(tif);
    return ok;
}

} // namespace

// A tiled page of a depth libtiff's RGBA reader refuses reads as the same page in strips, tiles
// cut by the page's right and bottom edges included; a long read asks the cancel check.
TEST(TiffLowBit, TiledPagesOfEveryUnpackedDepthReadAsTheirStrips)
{
    const std::uint32_t width = 45, height = 37;
    for (const Page& page : {Page{12, kMinIsBlack}, Page{3, kMinIsWhite}, Page{10, kPalette}, Page{16, kPalette}}) {
        SCOPED_TRACE(testing::Message() << page.bps << " bits, photometric " << page.photometric);
        const auto folder = kittest::ScratchFolder();
        ASSERT_TRUE(WritePatternTiff(folder / "tiles.tif", page.bps, page.photometric, width, height, 16));
        ASSERT_TRUE(WritePatternTiff(folder / "strips.tif", page.bps, page.photometric, width, height, 0));
        const std::vector<std::uint8_t> tiles = kittest::ReadFile(folder / "tiles.tif");
        const std::vector<std::uint8_t> strips = kittest::ReadFile(folder / "strips.tif");
        KitPicture fromTiles, fromStrips;
        ASSERT_EQ(kit::ReadTiff(strips.data(), strips.size(), fromStrips, 24), kKitOk);
        ASSERT_EQ(kit::ReadTiff(tiles.data(), tiles.size(), fromTiles, 24), kKitOk);
        ASSERT_EQ(fromTiles.width, static_cast<int>(width));
        ASSERT_EQ(fromTiles.height, static_cast<int>(height));
        ASSERT_EQ(fromTiles.BufferSize(), fromStrips.BufferSize());
        EXPECT_EQ(std::memcmp(fromTiles.pixels.get(), fromStrips.pixels.get(), fromTiles.BufferSize()), 0);
        // The strips hold the pattern.
        std::uint8_t want[3];
        Expected(page.bps, page.photometric, 44, 36, want);
        const std::uint8_t* got = fromStrips.pixels.get() + fromStrips.RowBytes() * 36 + 3 * 44;
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(got[c], want[c], 1) << c;

        kit::SetCancelCheck([] { return true; });
        KitPicture cancelled;
        EXPECT_EQ(kit::ReadTiff(tiles.data(), tiles.size(), cancelled, 24), kKitErrCancelled);
        kit::SetCancelCheck({});
        EXPECT_FALSE(cancelled.pixels);
    }
}
