// The kit's own formats through CImageFile: save by type code, load back by contents (always 24
// bits), and ImageMagick reading what was written.
#include "imaging/ImageFile.h"
#include "tests/imaging/kit/KitTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// One row of the round-trip table: the file name, the type code to save with, and a picture whose
// colours that type can hold without loss. A true-colour picture in a palette row would fail the
// exact comparison.
struct OwnFormatCase {
    const char* name;
    int type;
    enum Picture { kTrueColour, kFewColours, kBlackWhite } picture;
    bool exact;       // lossless at the depth written
    bool magickExact; // ImageMagick reads the same pixels (metafiles are rasterised by it)
    // The type the extension alone yields. It cannot tell the palette and 1-bit variants apart, so
    // p.bmp, saved as kBmpPalette, is expected to give kBmp.
    int extensionType;
};

const OwnFormatCase kOwnFormats[] = {
    {"t.bmp", CImageFile::kBmp, OwnFormatCase::kTrueColour, true, true, CImageFile::kBmp},
    {"p.bmp", CImageFile::kBmpPalette, OwnFormatCase::kFewColours, true, true, CImageFile::kBmp},
    {"b.bmp", CImageFile::kBmp1Bit, OwnFormatCase::kBlackWhite, true, true, CImageFile::kBmp},
    {"t.pcx", CImageFile::kPcx, OwnFormatCase::kTrueColour, true, true, CImageFile::kPcx},
    {"p.pcx", CImageFile::kPcxPalette, OwnFormatCase::kFewColours, true, true, CImageFile::kPcx},
    {"t.psd", CImageFile::kPsd, OwnFormatCase::kTrueColour, true, true, CImageFile::kPsd},
    {"t.tga", CImageFile::kTga, OwnFormatCase::kTrueColour, true, true, CImageFile::kTga},
    {"p.tga", CImageFile::kTgaPalette, OwnFormatCase::kFewColours, true, true, CImageFile::kTga},
    {"b.wbmp", CImageFile::kWbmp, OwnFormatCase::kBlackWhite, true, true, CImageFile::kWbmp},
    {"t.wmf", CImageFile::kWmf, OwnFormatCase::kTrueColour, true, false, CImageFile::kWmf},
};

// Fills the image with a 24-bit picture of the kind asked for. It returns void because gtest's
// ASSERT macros need that; a failed one leaves this helper but not the test that called it.
void MakePicture(CImageFile& image, OwnFormatCase::Picture picture)
{
    // Odd sizes so that row padding and run ends are exercised.
    switch (picture) {
    case OwnFormatCase::kTrueColour: kittest::MakeRgb(image, 37, 23, 5); break;
    case OwnFormatCase::kFewColours: kittest::MakeFewColors(image, 37, 23, 7); break;
    case OwnFormatCase::kBlackWhite:
        ASSERT_EQ(image.Create(37, 23, 24), 0);
        // Black where (3x + 5y) mod 7 is below 3, else white. Row 0 starts 0, 3, 6, 2, so black,
        // white, white, black: runs are short and do not line up with bytes. The three channels
        // get the same value, so channel order plays no part here.
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 37; ++x)
                std::memset(image.GetBits() + image.GetRowBytes() * y + 3 * x, (x * 3 + y * 5) % 7 < 3 ? 0 : 255, 3);
        break;
    }
}

} // namespace

// For each row of the table the picture is saved with an explicit type code, loaded with the type
// left to detection, and then read by ImageMagick. Two independent readers have to agree, so a
// writer and a reader that share a mistake still fail.
TEST(ImageFileOwnFormats, SaveByTypeCodeLoadBackAndImageMagickAgree)
{
    const auto folder = kittest::ScratchFolder();
    for (const OwnFormatCase& c : kOwnFormats) {
        SCOPED_TRACE(c.name);
        CImageFile source;
        MakePicture(source, c.picture);
        // Size of the 24-bit buffer, 37 x 3 x 23 = 2553 bytes when rows carry no padding. The
        // later check against ImageMagick's packed pixels relies on that.
        const std::size_t bytes = source.GetRowBytes() * source.GetHeight();
        const auto path = folder / c.name;
        ASSERT_EQ(source.Save(path.string(), c.type), 0);

        CImageFile back;
        ASSERT_EQ(back.Load(path.string()), 0);
        EXPECT_EQ(back.GetBitsPerPixel(), 24);
        ASSERT_EQ(back.GetWidth(), source.GetWidth());
        ASSERT_EQ(back.GetHeight(), source.GetHeight());
        if (c.exact) {
            EXPECT_EQ(std::memcmp(back.GetBits(), source.GetBits(), bytes), 0);
        }
        // The extension alone chooses the same reader.
        EXPECT_EQ(CImageFile::FileTypeFromExtension(path.string()), c.extensionType);

        int w = 0, h = 0;
        const auto magick = kittest::MagickPixels(path, w, h);
        ASSERT_FALSE(magick.empty());
        // For a rasterised metafile it is enough that ImageMagick produced pixels; size and
        // contents are not compared.
        if (!c.magickExact)
            continue;
        ASSERT_EQ(w, source.GetWidth());
        ASSERT_EQ(h, source.GetHeight());
        ASSERT_EQ(magick.size(), bytes);
        EXPECT_EQ(std::memcmp(magick.data(), source.GetBits(), bytes), 0);
    }
}

// Both files carry varying alpha, and the loaded bytes must still equal the plain colours: alpha
// is dropped, neither blended into the colours nor kept as a fourth channel.
TEST(ImageFileOwnFormats, AlphaBmpAndTgaLoadAt24Bits)
{
    const auto folder = kittest::ScratchFolder();
    CImageFile rgb;
    kittest::MakeRgb(rgb, 19, 11, 3);
    const std::size_t bytes = rgb.GetRowBytes() * 11;
    ASSERT_TRUE(kittest::WriteRawRgb(rgb, folder / "in.rgb"));

    // A 32-bit BMP from ImageMagick with an alpha that is neither all opaque nor all clear.
    const auto bmp = folder / "a.bmp";
    ASSERT_TRUE(kittest::Convert("-size 19x11 -depth 8 'rgb:" + (folder / "in.rgb").string() +
                                 "' -alpha set -channel A -fx 'i/w' +channel -define bmp:format=bmp4 '" +
                                 bmp.string() + "'"));
    // A 32-bit top-down TGA with 8 alpha bits, made by hand: blue, green, red, alpha.
    std::vector<std::uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 19, 0, 11, 0, 32, 0x28};
    // Swaps each pixel to the file's blue, green, red order and appends an alpha that wraps at
    // 256: i = 0, 3, 6 give 0, 21, 42, and i = 39 gives 273 - 256 = 17.
    for (std::size_t i = 0; i < bytes; i += 3)
        tga.insert(tga.end(), {rgb.GetBits()[i + 2], rgb.GetBits()[i + 1], rgb.GetBits()[i],
                               static_cast<std::uint8_t>(i * 7)});
    const auto targa = folder / "a.tga";
    ASSERT_TRUE(kittest::WriteFile(targa, tga));

    for (const auto& path : {bmp, targa}) {
        SCOPED_TRACE(path.string());
        CImageFile back;
        ASSERT_EQ(back.Load(path.string()), 0);
        EXPECT_EQ(back.GetBitsPerPixel(), 24);
        ASSERT_EQ(back.GetWidth(), 19);
        ASSERT_EQ(back.GetHeight(), 11);
        EXPECT_EQ(std::memcmp(back.GetBits(), rgb.GetBits(), bytes), 0);
    }
}

namespace {

// A palette BMP whose header leaves the colour count 0: its table holds 2^bits entries, a grey
// ramp from black to white. Two rows of every index, the top row rising, the bottom falling.
std::vector<std::uint8_t> ImpliedCountBmp(int bits)
{
    const int colours = 1 << bits, width = colours;
    // BMP rows are padded to whole 32-bit words: 2 pixels of 1 bit take 4 bytes, 16 of 4 bits take
    // 8, and 256 of 8 bits take 256.
    const int rowBytes = (width * bits + 31) / 32 * 4;
    std::vector<std::uint8_t> b;
    // Appends the low n bytes of v, lowest first, as BMP header fields are stored.
    auto le = [&b](std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    // The pixels follow the 14-byte file header, the 40-byte info header and 4 bytes per palette
    // entry: 62 for 1 bit, 1078 for 8 bits. A reader that took the count 0 literally would find no
    // colours.
    const std::uint32_t offset = 54 + 4 * static_cast<std::uint32_t>(colours);
    b.push_back('B');
    b.push_back('M');
    le(offset + 2 * static_cast<std::uint32_t>(rowBytes), 4);
    le(0, 4);
    le(offset, 4);
    le(40, 4);
    le(static_cast<std::uint32_t>(width), 4);
    // A positive height means the rows are stored bottom-up, which is why the falling row is
    // written first below.
    le(2, 4);
    le(1, 2);
    le(static_cast<std::uint32_t>(bits), 2);
    le(0, 4); // no compression
    le(0, 4);
    le(2835, 4);
    le(2835, 4);
    le(0, 4); // colours used: implied by the depth
    le(0, 4);
    for (int i = 0; i < colours; ++i) {
        const std::uint8_t v = static_cast<std::uint8_t>(i * 255 / (colours - 1));
        b.insert(b.end(), {v, v, v, 0});
    }
    for (int stored = 0; stored < 2; ++stored) { // bottom row first
        std::vector<std::uint8_t> row(static_cast<std::size_t>(rowBytes), 0);
        for (int x = 0; x < width; ++x) {
            const int index = stored == 0 ? colours - 1 - x : x;
            const int bit = x * bits;
            // Packs indices from the high bits down. At 4 bits, x = 0 is shifted by 4 into the
            // high half of byte 0 and x = 1 by 0 into the low half.
            row[static_cast<std::size_t>(bit / 8)] |= static_cast<std::uint8_t>(index << (8 - bits - bit % 8));
        }
        b.insert(b.end(), row.begin(), row.end());
    }
    return b;
}

} // namespace

// Runs the hand-made file through each palette depth. Since each index occurs in both rows, a
// table read short by even one entry shows up as a wrong grey.
TEST(ImageFileOwnFormats, PaletteBmpWithAnImpliedColourCountReadsItsWholeTable)
{
    const auto folder = kittest::ScratchFolder();
    for (int bits : {1, 4, 8}) {
        SCOPED_TRACE(bits);
        const auto path = folder / ("implied" + std::to_string(bits) + ".bmp");
        ASSERT_TRUE(kittest::WriteFile(path, ImpliedCountBmp(bits)));
        CImageFile image;
        ASSERT_EQ(image.Load(path.string()), 0);
        const int colours = 1 << bits;
        ASSERT_EQ(image.GetWidth(), colours);
        ASSERT_EQ(image.GetHeight(), 2);
        ASSERT_EQ(image.GetBitsPerPixel(), 24);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < colours; ++x) {
                // The same rising and falling order as in the file, now seen from the top: row 0
                // was stored last.
                const int index = y == 0 ? x : colours - 1 - x;
                const int grey = index * 255 / (colours - 1);
                const std::uint8_t* p = image.GetBits() + y * image.GetRowBytes() + x * 3;
                ASSERT_EQ(p[0], grey) << x << "," << y;
                ASSERT_EQ(p[1], grey) << x << "," << y;
                ASSERT_EQ(p[2], grey) << x << "," << y;
            }
    }
}
