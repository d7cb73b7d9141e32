// Every file the kit writes must read the same in ImageMagick, and every file ImageMagick writes
// must read the same in the kit.
#include "imaging/ImageFile.h"
#include "imaging/kit/KitPicture.h"
#include "imaging/kit/PngCodec.h"
#include "imaging/kit/TiffCodec.h"
#include "tests/imaging/kit/KitTestUtil.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstdlib>
#include <cstring>
#include <string>

using kittest::Convert;
using kittest::MagickPixels;

namespace {

// Compares a 24-bit image with ImageMagick's reading of a file.
void ExpectMagickSees(const std::filesystem::path& file, const CImageFile& expected, double maxMeanError)
{
    int w = 0, h = 0;
    const std::vector<std::uint8_t> seen = MagickPixels(file, w, h);
    // A failed ASSERT leaves only this helper, not the calling test, so the caller carries on
    // after a mismatch.
    ASSERT_FALSE(seen.empty()) << "ImageMagick cannot read " << file;
    ASSERT_EQ(w, expected.GetWidth());
    ASSERT_EQ(h, expected.GetHeight());
    ASSERT_EQ(expected.GetBitsPerPixel(), 24);
    // ImageMagick's pixels come without row padding, so this holds only if the image's rows are
    // packed too: 61 pixels give 183 bytes, not 184. It also keeps the comparisons below inside
    // both buffers.
    ASSERT_EQ(seen.size(), expected.GetRowBytes() * h);
    // A limit of 0 demands identical bytes; any other limit bounds the mean error, which lossy
    // formats need.
    if (maxMeanError == 0)
        EXPECT_EQ(0, std::memcmp(seen.data(), expected.GetBits(), seen.size())) << file;
    else
        EXPECT_LE(kittest::MeanError(seen.data(), expected.GetBits(), seen.size()), maxMeanError) << file;
}

struct WriteCase {
    const char* name;
    // Without the dot, which the test adds. Several types share an extension, so it does not
    // settle the type.
    const char* extension;
    int type;
    int sourceColors; // 0: a smooth picture; 2: black and white; else that many flat colours
    double maxMeanError;
};
// ctest lists the case by its name.
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class KitWritesMagickReads : public ::testing::TestWithParam<WriteCase> {};

} // namespace

// The picture in memory is itself the reference, so any loss while saving counts against
// maxMeanError. The width of 61 is not a multiple of 8, so a 1-bit row ends in a partly used byte
// (7 full bytes and 5 bits).
TEST_P(KitWritesMagickReads, SamePixels)
{
    const WriteCase& c = GetParam();
    const auto folder = kittest::ScratchFolder();
    CImageFile image;
    if (c.sourceColors == 0)
        kittest::MakeRgb(image, 61, 43);
    else if (c.sourceColors == 2) {
        // This yields two flat colours, which need not be black and white, so the loop below
        // rewrites each pixel from its first byte: 10 or less becomes 0, more becomes 255.
        // Stepping by 3 through the whole buffer relies on rows without padding.
        kittest::MakeFewColors(image, 61, 43, 2);
        // black and white exactly
        for (std::size_t i = 0; i < image.GetRowBytes() * image.GetHeight(); i += 3) {
            const std::uint8_t v = image.GetBits()[i] > 10 ? 255 : 0;
            std::memset(image.GetBits() + i, v, 3);
        }
    } else
        kittest::MakeFewColors(image, 61, 43, c.sourceColors);
    const auto path = folder / (std::string("out.") + c.extension);
    // The type is passed explicitly because "out.png" alone could mean 24-bit, palette or 1-bit.
    ASSERT_EQ(image.Save(path.string(), c.type), 0);
    ExpectMagickSees(path, image, c.maxMeanError);
}

// The palette cases use 60 and 200 colours, which fit a 256-entry palette, so they can demand
// exact pixels. Only JPEG gets a tolerance. The name becomes part of the test's name, so it must
// be unique within the suite and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Formats, KitWritesMagickReads,
    ::testing::Values(WriteCase{"Jpeg", "jpg", CImageFile::kJpeg, 0, 5.0},
                      WriteCase{"Png24", "png", CImageFile::kPng, 0, 0},
                      WriteCase{"Png8", "png", CImageFile::kPngPalette, 60, 0},
                      WriteCase{"Png1", "png", CImageFile::kPng1Bit, 2, 0},
                      WriteCase{"Tiff24", "tif", CImageFile::kTiff, 0, 0},
                      WriteCase{"Tiff8", "tif", CImageFile::kTiffPalette, 60, 0},
                      WriteCase{"Tiff1", "tif", CImageFile::kTiff1Bit, 2, 0},
                      WriteCase{"Gif", "gif", CImageFile::kGif, 200, 0}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

// Calls the codec directly rather than through CImageFile, and checks the written bytes twice:
// with ImageMagick and with the kit's own reader.
TEST(KitInterop, ThirtyTwoBitPngKeepsItsAlpha)
{
    const auto folder = kittest::ScratchFolder();
    KitPicture pic;
    pic.width = 17;
    pic.height = 9;
    pic.bitsPerPixel = 32;
    ASSERT_EQ(pic.Allocate(), kKitOk);
    // The values wrap at 256, so alpha varies from pixel to pixel: the first pixel is 3, 10, 17,
    // 24. Byte 219, a fourth byte, is 1536 mod 256 = 0, so the colour under a fully transparent
    // pixel must survive as well.
    for (std::size_t i = 0; i < pic.BufferSize(); ++i)
        pic.pixels.get()[i] = static_cast<std::uint8_t>(i * 7 + 3);
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(kit::WritePng(pic, bytes), kKitOk);
    ASSERT_TRUE(kittest::WriteFile(folder / "a.png", bytes));
    int w = 0, h = 0;
    const auto seen = MagickPixels(folder / "a.png", w, h, true);
    ASSERT_EQ(seen.size(), pic.BufferSize());
    EXPECT_EQ(0, std::memcmp(seen.data(), pic.pixels.get(), seen.size()));

    KitPicture back;
    ASSERT_EQ(kit::ReadPng(bytes.data(), bytes.size(), back, 32), kKitOk);
    EXPECT_EQ(0, std::memcmp(back.pixels.get(), pic.pixels.get(), pic.BufferSize()));
}

// Reducing the picture to a GIF palette may change colours, so the source cannot be matched
// exactly. The kit's own reading is compared exactly with ImageMagick's, and the source only
// within a mean error.
TEST(KitInterop, GifOfAPhotographHasTheQuantisedPixelsItReadsBack)
{
    const auto folder = kittest::ScratchFolder();
    CImageFile image;
    kittest::MakeRgb(image, 80, 60);
    const auto path = folder / "photo.gif";
    ASSERT_EQ(image.Save(path.string()), 0);
    CImageFile back;
    ASSERT_EQ(back.Load(path.string()), 0);
    EXPECT_EQ(back.m_type, CImageFile::kGif);
    ExpectMagickSees(path, back, 0);
    int w, h;
    const auto seen = MagickPixels(path, w, h);
    EXPECT_LE(kittest::MeanError(seen.data(), image.GetBits(), seen.size()), 6.0);
}

namespace {

struct ReadCase {
    const char* name;
    const char* options; // ImageMagick options before the output file
    const char* output;  // output file name, with its format prefix when needed
    // What m_type must hold after Load, which is given no type.
    int expectedType;
    double maxMeanError;
};
// ctest lists the case by its name.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class MagickWritesKitReads : public ::testing::TestWithParam<ReadCase> {};

} // namespace

// The source picture is never compared with the result. ImageMagick and the kit both decode the
// same converted file, so losses from the conversion cancel out and the tolerance covers only
// differences between the two decoders.
TEST_P(MagickWritesKitReads, SamePixels)
{
    const ReadCase& c = GetParam();
    const auto folder = kittest::ScratchFolder();
    CImageFile source;
    kittest::MakeRgb(source, 61, 43, 7);
    ASSERT_TRUE(kittest::WriteRawRgb(source, folder / "src.rgb"));
    std::string out = c.output;
    // Splits "png24:a.png" into the prefix "png24:" and the file "a.png"; "a.jpg" has no colon and
    // gets an empty prefix. The prefix must stand before the whole path, not between folder and
    // file name.
    const std::size_t colon = out.find(':');
    const std::string file = colon == std::string::npos ? out : out.substr(colon + 1);
    const std::string prefix = colon == std::string::npos ? "" : out.substr(0, colon + 1);
    // Raw RGB has no header, so size and depth must precede the input and match the 61x43 source.
    // The case's options follow the input, so they act on the loaded picture.
    ASSERT_TRUE(Convert("-size 61x43 -depth 8 rgb:'" + (folder / "src.rgb").string() + "' " + c.options + " " +
                        prefix + "'" + (folder / file).string() + "'"));
    CImageFile image;
    ASSERT_EQ(image.Load((folder / file).string()), 0);
    EXPECT_EQ(image.m_type, c.expectedType);
    ExpectMagickSees(folder / file, image, c.maxMeanError);
}

// Whatever the stored depth, the pixels must load as 24-bit, as ExpectMagickSees requires;
// expectedType records the kind of file instead. Grey PNG and TIFF files count as palette types,
// while grey JPEG has its own. The two polarity cases store black and white with opposite bit
// meanings.
INSTANTIATE_TEST_SUITE_P(
    Formats, MagickWritesKitReads,
    ::testing::Values(
        ReadCase{"Jpeg", "-quality 90", "a.jpg", CImageFile::kJpeg, 1.0},
        ReadCase{"JpegProgressive", "-interlace JPEG", "a.jpg", CImageFile::kJpeg, 1.0},
        ReadCase{"JpegGrey", "-colorspace gray", "a.jpg", CImageFile::kJpegGray, 1.0},
        ReadCase{"JpegCmyk", "-colorspace cmyk", "a.jpg", CImageFile::kJpeg, 3.0},
        ReadCase{"Png24", "", "png24:a.png", CImageFile::kPng, 0},
        ReadCase{"PngWithAlpha", "-alpha set -channel A -evaluate set 50% +channel", "png32:a.png",
                 CImageFile::kPng, 0},
        ReadCase{"Png16", "-depth 16", "png48:a.png", CImageFile::kPng, 0},
        ReadCase{"PngPalette", "-colors 50", "png8:a.png", CImageFile::kPngPalette, 0},
        ReadCase{"PngGrey", "-colorspace gray -depth 8", "png:a.png", CImageFile::kPngPalette, 0},
        ReadCase{"PngGrey4", "-colorspace gray -depth 4", "png:a.png", CImageFile::kPngPalette, 0},
        ReadCase{"Png1Bit", "-monochrome", "png:a.png", CImageFile::kPng1Bit, 0},
        ReadCase{"PngInterlaced", "-interlace PNG", "png24:a.png", CImageFile::kPng, 0},
        ReadCase{"Tiff", "", "a.tif", CImageFile::kTiff, 0},
        ReadCase{"TiffLzw", "-compress lzw", "a.tif", CImageFile::kTiff, 0},
        ReadCase{"TiffDeflateTiled", "-compress zip -define tiff:tile-geometry=16x16", "a.tif", CImageFile::kTiff, 0},
        // 16-bit colour maps have no single 8-bit reading: rounding may differ by one.
        ReadCase{"TiffPalette", "-colors 40 -type palette", "a.tif", CImageFile::kTiffPalette, 1.0},
        ReadCase{"TiffGrey", "-colorspace gray -type grayscale", "a.tif", CImageFile::kTiffPalette, 0},
        ReadCase{"Tiff1BitMinIsWhite", "-monochrome -depth 1 -define quantum:polarity=min-is-white", "a.tif",
                 CImageFile::kTiff1Bit, 0},
        ReadCase{"Tiff1BitMinIsBlack", "-monochrome -depth 1 -define quantum:polarity=min-is-black", "a.tif",
                 CImageFile::kTiff1Bit, 0},
        ReadCase{"TiffFax", "-monochrome -depth 1 -compress group4", "a.tif", CImageFile::kTiff1Bit, 0},
        ReadCase{"Gif", "-colors 64", "a.gif", CImageFile::kGif, 0},
        ReadCase{"GifInterlaced", "-colors 16 -interlace GIF", "a.gif", CImageFile::kGif, 0}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST(KitInterop, SamplePhotographsReadAsImageMagickReadsThem)
{
    const char* samples = std::getenv("CORVALA_SAMPLES");
    // The null test must come first, since a path cannot be built from a null pointer.
    if (!samples || !std::filesystem::is_directory(samples))
        GTEST_SKIP() << "no sample photographs";
    for (const char* name : {"rocket.jpg", "hubble_deep_field.jpg", "chelsea.png", "astronaut.png"}) {
        const auto path = std::filesystem::path(samples) / name;
        CImageFile image;
        // Once the folder exists, a photograph that is missing or fails to load fails the test and
        // ends the loop.
        ASSERT_EQ(image.Load(path.string()), 0) << name;
        const bool jpeg = std::string(name).ends_with(".jpg");
        // JPEG decoders may round differently, whereas PNG is lossless and must match exactly.
        ExpectMagickSees(path, image, jpeg ? 1.0 : 0);
    }
}
