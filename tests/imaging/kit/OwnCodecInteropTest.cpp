// Files written by our codecs read back in ImageMagick with the same pixels, and files written by
// ImageMagick read by our codecs with the pixels ImageMagick itself decodes from them.
#include "tests/imaging/kit/OwnCodecHelpers.h"

#include "imaging/kit/BmpCodec.h"
#include "imaging/kit/PcdCodec.h"
#include "imaging/kit/PcxCodec.h"
#include "imaging/kit/PsdCodec.h"
#include "imaging/kit/TgaCodec.h"
#include "imaging/kit/WbmpCodec.h"
#include "imaging/kit/WmfCodec.h"

#include <gtest/gtest.h>

#include <functional>

using namespace owncodec;

namespace {

using Writer = std::function<int(const KitPicture&, Bytes&)>;
using Reader = int (*)(const std::uint8_t*, std::size_t, KitPicture&);
using Prober = int (*)(const std::uint8_t*, std::size_t, KitPicture&);

// Gives the WBMP writer an 8-bit picture with a black and white palette, unpacked from the 1-bit
// pattern. The leftmost pixel is the top bit of its byte: x = 10 is read from byte 1, shifted
// right by 7 - 2 = 5. Source rows are RowBytes() apart, while the 8-bit rows lie exactly width
// bytes apart.
KitPicture TwoLevel(int width, int height)
{
    KitPicture pic = MakeBits(width, height);
    KitPicture out = Blank(width, height, 8);
    out.palette = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out.pixels.get()[y * width + x] = pic.pixels.get()[pic.RowBytes() * y + x / 8] >> (7 - x % 8) & 1;
    return out;
}

// One picture and the writer that stores it. The writer is a std::function so that a row can bind
// options such as rle8 while the test calls each of them the same way.
struct WriteCase {
    const char* name;
    const char* file;
    std::function<KitPicture()> make;
    Writer write;
};

// Test parameters index this table, and it is already read while tests are being registered, so
// pictures are made by functions that run only inside the test.
const std::vector<WriteCase>& WriteCases()
{
    // Widths of 37 and 41 are multiples of neither 4 nor 8, so row padding and partly used bytes
    // come into play. In BMP, 37 one-bit pixels take 5 bytes padded to 8, and 37 24-bit pixels
    // take 111 bytes padded to 112.
    static const std::vector<WriteCase> cases = {
        {"bmp1", "a.bmp", [] { return MakeBits(37, 21); }, [](const KitPicture& p, Bytes& o) { return kit::WriteBmp(p, o); }},
        {"bmp8", "a.bmp", [] { return MakeIndexed(37, 21, 200, 1); }, [](const KitPicture& p, Bytes& o) { return kit::WriteBmp(p, o); }},
        {"bmp8rle", "a.bmp", [] { return MakeIndexed(41, 19, 7, 2); },
         [](const KitPicture& p, Bytes& o) { return kit::WriteBmp(p, o, {.rle8 = true}); }},
        {"bmp24", "a.bmp", [] { return MakeRgb(37, 21, 3); }, [](const KitPicture& p, Bytes& o) { return kit::WriteBmp(p, o); }},
        {"pcx8", "a.pcx", [] { return MakeIndexed(37, 21, 256, 4); }, [](const KitPicture& p, Bytes& o) { return kit::WritePcx(p, o); }},
        {"pcx24", "a.pcx", [] { return MakeRgb(37, 21, 5); }, [](const KitPicture& p, Bytes& o) { return kit::WritePcx(p, o); }},
        // No 8-bit PSD here: this ImageMagick (6.9.11) rejects every one-channel indexed PSD, its
        // own included ("improper image header"); our round trip covers that writer.
        {"psd24", "a.psd", [] { return MakeRgb(37, 21, 7); }, [](const KitPicture& p, Bytes& o) { return kit::WritePsd(p, o); }},
        {"tga8", "a.tga", [] { return MakeIndexed(37, 21, 150, 8); }, [](const KitPicture& p, Bytes& o) { return kit::WriteTga(p, o); }},
        {"tga24", "a.tga", [] { return MakeRgb(37, 21, 9); }, [](const KitPicture& p, Bytes& o) { return kit::WriteTga(p, o); }},
        {"wbmp", "a.wbmp", [] { return TwoLevel(37, 21); }, [](const KitPicture& p, Bytes& o) { return kit::WriteWbmp(p, o); }},
        {"wmf", "a.wmf", [] { return MakeRgb(37, 21, 10); }, [](const KitPicture& p, Bytes& o) { return kit::WriteWmf(p, o); }},
    };
    return cases;
}

// The parameter is an index into WriteCases().
class ImageMagickReadsOurs : public ::testing::TestWithParam<std::size_t> {};

} // namespace

// Our writer makes the file, ImageMagick turns it into a PPM, and that is compared with the
// picture we started from. Our own reader takes no part, so an error that writer and reader share
// cannot hide here.
TEST_P(ImageMagickReadsOurs, SamePixels)
{
    const WriteCase& c = WriteCases()[GetParam()];
    const KitPicture pic = c.make();
    Bytes file;
    ASSERT_EQ(c.write(pic, file), kKitOk);
    // Several rows use the same file name, which is fine because each test asks for a fresh
    // folder.
    const std::string path = TempFolder() + "/" + c.file;
    ASSERT_TRUE(WriteFile(path, file));
    // Metafiles are rendered by ImageMagick at 72 dots an inch unless told their own density.
    const std::string density = std::string(c.name) == "wmf" ? "-density 96 " : "";
    // The density must stand before the input path, since it affects how that file is read. -depth
    // 8 asks for one byte a channel in the PPM.
    ASSERT_TRUE(Convert(density + path + " -depth 8 " + path + ".ppm"));
    // A PPM that cannot be read comes back as an empty picture, whose size differs; that gives -1
    // and so fails here as well. Indexed and 1-bit pictures are compared by their colours, not by
    // their palette indexes.
    EXPECT_EQ(MaxDifference(ReadPpm(path + ".ppm"), pic), 0);
}

// The range is taken from the table's size, so a new row is run without a change here. Its name
// must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(OwnCodec, ImageMagickReadsOurs, ::testing::Range<std::size_t>(0, WriteCases().size()),
                         [](const auto& info) { return std::string(WriteCases()[info.param].name); });

namespace {

// Says how ImageMagick is to write a file and what our reader should make of it. The depth is that
// of the decoded picture, not of the file: 4-bit BMPs come out as 8-bit, 5-6-5 pixels and 16-bit
// RGB channels as 24-bit.
struct ReadCase {
    const char* name;
    const char* options; // ImageMagick options and output format prefix
    const char* ext;
    Reader read;
    Prober probe;
    int depth;     // depth our reader gives
    int tolerance; // 0 except where colour conversions differ in rounding
};

// The options of each row end in a format prefix that the test joins directly to the path, so a
// row must not end in a space. The prefix, not the extension, selects variants such as bmp2 and
// bmp3.
const std::vector<ReadCase>& ReadCases()
{
    // Only the 16-bit grey and CMYK PSDs may differ, by one step a channel, because reducing or
    // converting their colours involves rounding. All others must match exactly.
    static const std::vector<ReadCase> cases = {
        {"bmp1", "-monochrome bmp3:", "bmp", kit::ReadBmp, kit::ProbeBmp, 1, 0},
        {"bmp4", "-colors 12 -type Palette bmp3:", "bmp", kit::ReadBmp, kit::ProbeBmp, 8, 0},
        {"bmp8", "-colors 200 -type Palette bmp3:", "bmp", kit::ReadBmp, kit::ProbeBmp, 8, 0},
        {"bmp8rle", "-colors 60 -type Palette -compress RLE bmp3:", "bmp", kit::ReadBmp, kit::ProbeBmp, 8, 0},
        {"bmp24", "-type TrueColor bmp3:", "bmp", kit::ReadBmp, kit::ProbeBmp, 24, 0},
        {"bmp32", "-alpha set -channel A -evaluate set 50% +channel bmp:", "bmp", kit::ReadBmp, kit::ProbeBmp, 32, 0},
        {"bmp565", "-define bmp:subtype=RGB565 bmp:", "bmp", kit::ReadBmp, kit::ProbeBmp, 24, 0},
        {"bmpos2", "-type TrueColor bmp2:", "bmp", kit::ReadBmp, kit::ProbeBmp, 24, 0},
        {"bmpos2pal", "-colors 100 -type Palette bmp2:", "bmp", kit::ReadBmp, kit::ProbeBmp, 8, 0},
        {"pcx2", "-colors 2 -type Palette pcx:", "pcx", kit::ReadPcx, kit::ProbePcx, 8, 0},
        {"pcx8", "-colors 200 -type Palette pcx:", "pcx", kit::ReadPcx, kit::ProbePcx, 8, 0},
        {"pcx24", "-type TrueColor pcx:", "pcx", kit::ReadPcx, kit::ProbePcx, 24, 0},
        {"tga1", "-colors 100 -type Palette -compress None tga:", "tga", kit::ReadTga, kit::ProbeTga, 8, 0},
        {"tga9", "-colors 100 -type Palette -compress RLE tga:", "tga", kit::ReadTga, kit::ProbeTga, 8, 0},
        {"tga2", "-type TrueColor -compress None tga:", "tga", kit::ReadTga, kit::ProbeTga, 24, 0},
        {"tga10", "-type TrueColor -compress RLE tga:", "tga", kit::ReadTga, kit::ProbeTga, 24, 0},
        {"tga3", "-type Grayscale -compress None tga:", "tga", kit::ReadTga, kit::ProbeTga, 8, 0},
        {"tga11", "-type Grayscale -compress RLE tga:", "tga", kit::ReadTga, kit::ProbeTga, 8, 0},
        {"tga32", "-alpha set -channel A -evaluate set 70% +channel -compress RLE tga:", "tga", kit::ReadTga, kit::ProbeTga, 32, 0},
        {"psdgrey", "-type Grayscale -compress None psd:", "psd", kit::ReadPsd, kit::ProbePsd, 8, 0},
        {"psdgreyrle", "-type Grayscale -compress RLE psd:", "psd", kit::ReadPsd, kit::ProbePsd, 8, 0},
        {"psdgrey16", "-type Grayscale -depth 16 -compress RLE psd:", "psd", kit::ReadPsd, kit::ProbePsd, 8, 1},
        {"psdrgb", "-type TrueColor -compress None psd:", "psd", kit::ReadPsd, kit::ProbePsd, 24, 0},
        {"psdrgbrle", "-type TrueColor -compress RLE psd:", "psd", kit::ReadPsd, kit::ProbePsd, 24, 0},
        {"psdrgb16", "-type TrueColor -depth 16 -compress None psd:", "psd", kit::ReadPsd, kit::ProbePsd, 24, 0},
        {"psdcmyk", "-colorspace CMYK -compress RLE psd:", "psd", kit::ReadPsd, kit::ProbePsd, 24, 1},
        {"wbmp", "-monochrome wbmp:", "wbmp", kit::ReadWbmp, kit::ProbeWbmp, 8, 0},
    };
    return cases;
}

// The parameter is an index into ReadCases().
class WeReadImageMagicks : public ::testing::TestWithParam<std::size_t> {};

} // namespace

TEST_P(WeReadImageMagicks, SamePixels)
{
    const ReadCase& c = ReadCases()[GetParam()];
    {
        const std::string dir = TempFolder();
        const std::string source = dir + "/source.ppm";
        // Every case starts from the same 45 x 31 true colour picture; the options then reduce its
        // colours, make it grey or add alpha.
        ASSERT_TRUE(WritePpm(source, MakeRgb(45, 31, 77)));
        const std::string path = dir + "/" + c.name + "." + c.ext;
        ASSERT_TRUE(Convert(source + " " + c.options + path));
        // ImageMagick keeps a TGA's stored row order as an orientation tag; -auto-orient applies it.
        ASSERT_TRUE(Convert(path + " -auto-orient -depth 8 " + path + ".ppm"));
        // The reference is ImageMagick's own decoding of the finished file, not the source
        // picture. Many options change the colours before the file is written, so the source would
        // not match even a perfect reader.
        const KitPicture expected = ReadPpm(path + ".ppm");
        const Bytes file = ReadFile(path);
        KitPicture probed, pic;
        // The probe gets a picture of its own, so what it reports can be compared with the
        // reader's result. It must give size and depth without allocating pixels.
        ASSERT_EQ(c.probe(file.data(), file.size(), probed), kKitOk);
        ASSERT_EQ(c.read(file.data(), file.size(), pic), kKitOk);
        EXPECT_EQ(pic.bitsPerPixel, c.depth);
        // Callers may choose a format from the probe alone, so it has to announce the depth the
        // reader will deliver.
        EXPECT_EQ(probed.bitsPerPixel, pic.bitsPerPixel);
        EXPECT_EQ(probed.width, 45);
        EXPECT_EQ(probed.height, 31);
        EXPECT_FALSE(probed.pixels);
        const int diff = MaxDifference(pic, expected);
        // Differing sizes give -1, which would pass the upper bound alone; this lower bound
        // catches them.
        EXPECT_GE(diff, 0);
        EXPECT_LE(diff, c.tolerance);
    }
}

INSTANTIATE_TEST_SUITE_P(OwnCodec, WeReadImageMagicks, ::testing::Range<std::size_t>(0, ReadCases().size()),
                         [](const auto& info) { return std::string(ReadCases()[info.param].name); });
