// PNG files whose image data is deflated in several bands of rows: the same bytes on any number
// of threads, one zlib stream whose Adler-32 checks, and the same pixels in libpng, ImageMagick
// and our reader.
#include "imaging/kit/PngCodec.h"
#include "imaging/kit/PngDeflate.h"
#include "imaging/kit/WorkerPool.h"
#include "tests/imaging/kit/KitTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <png.h>
#include <zlib.h>

namespace {

struct BandCase {
    const char* name;
    int bits;
    int width;
    int bands;     // full bands of rows
    int extraRows; // rows of a last, shorter band
    bool magick;   // within ImageMagick's width limit (16K pixels here)
    bool halving = false; // rows that the average filter suits only against the row above
};

// Smooth ramps, flat areas and noise in turn across the picture, so that every filter wins rows.
KitPicture MakePicture(const BandCase& c)
{
    KitPicture pic;
    pic.bitsPerPixel = c.bits;
    pic.width = c.width;
    pic.height = c.bands * kit::PngBandRows(pic.RowBytes()) + c.extraRows;
    EXPECT_EQ(pic.Allocate(), kKitOk);
    std::uint32_t noise = 12345;
    const std::size_t rowBytes = pic.RowBytes();
    for (int y = 0; y < pic.height; ++y) {
        std::uint8_t* row = pic.pixels.get() + rowBytes * static_cast<std::size_t>(y);
        for (std::size_t i = 0; i < rowBytes; ++i) {
            noise = noise * 1103515245u + 12345u;
            const std::size_t x = i / std::max(1, c.bits / 8);
            const int area = static_cast<int>((x / 37 + static_cast<std::size_t>(y) / 29) % 3);
            // Each sample half the one to its left (255, 128, 64 in turn), shifted a pixel a row:
            // against a row of zeros the average filter wins, against the real row above it
            // reconstructs other bytes, so a band's first row filtered as if it were the
            // picture's first shows in the decoded picture.
            if (c.halving) {
                static constexpr std::uint8_t kHalving[3] = {255, 128, 64};
                row[i] = kHalving[(x + static_cast<std::size_t>(y)) % 3];
                continue;
            }
            row[i] = area == 0 ? static_cast<std::uint8_t>(x + 2 * y + 7 * (i % 4))
                     : area == 1 ? static_cast<std::uint8_t>(90 + (y / 50) * 3)
                                 : static_cast<std::uint8_t>(noise >> 24);
        }
    }
    if (c.bits <= 8)
        for (int i = 0; i < (1 << c.bits); ++i)
            pic.palette.push_back({static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(255 - i),
                                   static_cast<std::uint8_t>(i * 3 + 1), 0});
    return pic;
}

// The picture as packed RGB (or RGBA for 32 bits), palette indices looked up.
std::vector<std::uint8_t> Colours(const KitPicture& pic)
{
    if (pic.bitsPerPixel >= 24)
        return {pic.pixels.get(), pic.pixels.get() + pic.BufferSize()};
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < pic.height; ++y) {
        const std::uint8_t* row = pic.pixels.get() + pic.RowBytes() * static_cast<std::size_t>(y);
        for (int x = 0; x < pic.width; ++x) {
            const int index = pic.bitsPerPixel == 1 ? (row[x / 8] >> (7 - x % 8)) & 1 : row[x];
            const KitPaletteEntry& e = pic.palette[static_cast<std::size_t>(index)];
            rgb.insert(rgb.end(), {e.red, e.green, e.blue});
        }
    }
    return rgb;
}

// The IDAT chunks' data joined, inflated as one zlib stream (its Adler-32 checked); empty when it
// does not inflate to exactly `expected` bytes.
std::vector<std::uint8_t> InflateImageData(const std::vector<std::uint8_t>& png, std::size_t expected)
{
    std::vector<std::uint8_t> stream;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::size_t length = std::size_t{png[at]} << 24 | std::size_t{png[at + 1]} << 16 |
                                   std::size_t{png[at + 2]} << 8 | png[at + 3];
        if (std::memcmp(&png[at + 4], "IDAT", 4) == 0)
            stream.insert(stream.end(), png.begin() + static_cast<std::ptrdiff_t>(at + 8),
                          png.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
        at += length + 12;
    }
    std::vector<std::uint8_t> raw(expected + 1);
    uLongf size = static_cast<uLongf>(raw.size());
    if (uncompress(raw.data(), &size, stream.data(), static_cast<uLong>(stream.size())) != Z_OK || size != expected)
        return {};
    raw.resize(size);
    return raw;
}

// libpng's simplified reader, to packed RGB or RGBA.
std::vector<std::uint8_t> LibpngColours(const std::vector<std::uint8_t>& png, bool alpha)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size()))
        return {};
    image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return {};
    }
    return pixels;
}

class PngBands : public ::testing::TestWithParam<BandCase> {};

void PrintTo(const BandCase& c, std::ostream* os) { *os << c.name; }

} // namespace

TEST_P(PngBands, SameBytesOnAnyThreadCountAndSamePixelsInEveryReader)
{
    const BandCase& c = GetParam();
    const KitPicture pic = MakePicture(c);
    std::vector<std::uint8_t> png;
    for (int threads : {1, 2, 3, 8}) {
        CWorkerPool::Instance().SetThreadCount(threads);
        std::vector<std::uint8_t> bytes;
        ASSERT_EQ(kit::WritePng(pic, bytes), kKitOk);
        if (png.empty())
            png = bytes;
        else
            EXPECT_EQ(bytes, png) << threads << " threads";
    }
    CWorkerPool::Instance().SetThreadCount(0);
    EXPECT_EQ(InflateImageData(png, (pic.RowBytes() + 1) * static_cast<std::size_t>(pic.height)).size(),
              (pic.RowBytes() + 1) * static_cast<std::size_t>(pic.height));

    KitPicture ours;
    ASSERT_EQ(kit::ReadPng(png.data(), png.size(), ours, c.bits), kKitOk);
    ASSERT_EQ(ours.width, pic.width);
    ASSERT_EQ(ours.height, pic.height);
    if (c.bits <= 8)
        EXPECT_EQ(ours.palette, pic.palette);
    const bool alpha = c.bits == 32;
    const std::vector<std::uint8_t> expected = Colours(pic);
    EXPECT_TRUE(Colours(ours) == expected) << "our reader";
    EXPECT_TRUE(LibpngColours(png, alpha) == expected) << "libpng";
    if (!c.magick)
        return;
    const auto folder = kittest::ScratchFolder();
    ASSERT_TRUE(kittest::WriteFile(folder / "bands.png", png));
    int w = 0, h = 0;
    const std::vector<std::uint8_t> magick = kittest::MagickPixels(folder / "bands.png", w, h, alpha);
    EXPECT_EQ(w, pic.width);
    EXPECT_EQ(h, pic.height);
    EXPECT_TRUE(magick == expected) << "ImageMagick";
}

INSTANTIATE_TEST_SUITE_P(Depths, PngBands,
                         ::testing::Values(BandCase{"Rgb", 24, 301, 2, 37, true}, BandCase{"Rgba", 32, 203, 3, 1, true},
                                           BandCase{"RgbWholeBands", 24, 150, 3, 0, true},
                                           BandCase{"RgbHalvingRows", 24, 180, 3, 11, true, true},
                                           BandCase{"Palette8", 8, 999, 2, 100, true},
                                           BandCase{"Palette1", 1, 4001, 2, 5, true},
                                           BandCase{"RowLongerThanABand", 24, 100000, 0, 3, false}),
                         [](const ::testing::TestParamInfo<BandCase>& info) { return std::string(info.param.name); });
