// Corrupt, truncated and oversized files give error codes, never a crash or a read past the data
// (the suite runs under AddressSanitizer: each input sits in a block of exactly its size).
#include "tests/imaging/kit/OwnCodecHelpers.h"

#include "imaging/kit/BmpCodec.h"
#include "imaging/kit/CodecSupport.h"
#include "imaging/kit/EmfCodec.h"
#include "imaging/kit/PcdCodec.h"
#include "imaging/kit/PcxCodec.h"
#include "imaging/kit/PsdCodec.h"
#include "imaging/kit/TgaCodec.h"
#include "imaging/kit/WbmpCodec.h"
#include "imaging/kit/WmfCodec.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>

using namespace owncodec;

namespace {

using Codec = int (*)(const std::uint8_t*, std::size_t, KitPicture&);

// These five codes are the refusals a reader may give for bad data. kKitOk is left out because the
// callers accept it separately, and kKitErrArgument is left out so that a reader answering a
// damaged file with it fails the test.
bool IsKitError(int code)
{
    return code == kKitErrRead || code == kKitErrFormat || code == kKitErrUnsupported || code == kKitErrTooLarge ||
           code == kKitErrTooComplex;
}

// Runs a reader on an exact-size copy, so that any read past the end is caught.
int RunExact(Codec codec, const std::uint8_t* data, std::size_t size, KitPicture& out)
{
    std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[size ? size : 1]);
    std::copy(data, data + size, copy.get());
    // The copy is freed on return, so the picture has to own its pixels and must not point into
    // the input.
    return codec(copy.get(), size, out);
}

// One valid file with the reader and probe for its format. The file comes from a function because
// the table is already needed when the tests are registered, and no codec or convert run should
// happen before a test asks for its own sample.
struct Sample {
    const char* name;
    std::function<Bytes()> make;
    Codec read;
    Codec probe;
    bool plain; // uncompressed pixels: any cut inside them is an error
};

// A failed write is recorded with EXPECT, since ASSERT cannot be used in a function that returns a
// value. The bytes are returned regardless, and the test stops by itself when they are empty.
Bytes Written(const std::function<int(Bytes&)>& write)
{
    Bytes out;
    EXPECT_EQ(write(out), kKitOk);
    return out;
}

// A file made by ImageMagick from a fixed picture, for the compressed variants we do not write.
Bytes FromImageMagick(const std::string& options, const std::string& ext)
{
    const std::string dir = TempFolder();
    const std::string src = dir + "/src.ppm", path = dir + "/f." + ext;
    EXPECT_TRUE(WritePpm(src, MakeRgb(23, 17, 3)));
    // The options end in a format prefix such as "tga:", which has to touch the path with no space
    // between. The prefix picks the output format, so the result is convert src.ppm -compress RLE
    // tga:<dir>/f.tga.
    EXPECT_TRUE(Convert(src + " " + options + path));
    return ReadFile(path);
}

// A test's parameter is an index into this table. It is a static inside a function because test
// registration calls it during static initialisation, when a namespace-level table in another
// place might not be built yet.
const std::vector<Sample>& Samples()
{
    // The last field is true only for formats whose pixels are stored raw, where a missing byte
    // must be noticed. In the run-length samples a cut is only required to give some accepted
    // result.
    static const std::vector<Sample> samples = {
        {"bmp24", [] { return Written([](Bytes& o) { return kit::WriteBmp(MakeRgb(23, 17, 1), o); }); }, kit::ReadBmp,
         kit::ProbeBmp, true},
        {"bmp8rle", [] { return Written([](Bytes& o) { return kit::WriteBmp(MakeIndexed(23, 17, 9, 2), o, {.rle8 = true}); }); },
         kit::ReadBmp, kit::ProbeBmp, false},
        {"bmp4rle", [] { return FromImageMagick("-colors 9 -type Palette -compress RLE bmp3:", "bmp"); }, kit::ReadBmp,
         kit::ProbeBmp, false},
        {"pcx24", [] { return Written([](Bytes& o) { return kit::WritePcx(MakeRgb(23, 17, 3), o); }); }, kit::ReadPcx,
         kit::ProbePcx, false},
        {"pcx8", [] { return Written([](Bytes& o) { return kit::WritePcx(MakeIndexed(23, 17, 200, 4), o); }); }, kit::ReadPcx,
         kit::ProbePcx, false},
        {"tga8", [] { return Written([](Bytes& o) { return kit::WriteTga(MakeIndexed(23, 17, 30, 5), o); }); }, kit::ReadTga,
         kit::ProbeTga, true},
        {"tga10", [] { return FromImageMagick("-compress RLE tga:", "tga"); }, kit::ReadTga, kit::ProbeTga, false},
        {"psd24", [] { return Written([](Bytes& o) { return kit::WritePsd(MakeRgb(23, 17, 6), o); }); }, kit::ReadPsd,
         kit::ProbePsd, true},
        {"psdrle", [] { return FromImageMagick("-compress RLE psd:", "psd"); }, kit::ReadPsd, kit::ProbePsd, false},
        {"wbmp", [] { return Written([](Bytes& o) { return kit::WriteWbmp(MakeIndexed(23, 17, 2, 7), o); }); }, kit::ReadWbmp,
         kit::ProbeWbmp, true},
        {"wmf", [] { return Written([](Bytes& o) { return kit::WriteWmf(MakeRgb(23, 17, 8), o); }); }, kit::ReadWmf,
         kit::ProbeWmf, false},
        {"emf", [] { return Written([](Bytes& o) { return kit::WriteEmf(MakeRgb(23, 17, 9), o); }); }, kit::ReadEmf,
         kit::ProbeEmf, false},
    };
    return samples;
}

// The parameter is the index rather than the sample itself; the same index gives each test its
// name below.
class Hostile : public ::testing::TestWithParam<std::size_t> {};

} // namespace

// Every prefix of a valid file: an error or a picture, and never a picture from a cut inside
// uncompressed pixels. A single byte set to 0x00, 0x7F, 0x80 or 0xFF at random places: no crash.
TEST_P(Hostile, TruncatedAndDamagedFiles)
{
    const Sample& s = Samples()[GetParam()];
    const Bytes file = s.make();
    ASSERT_FALSE(file.empty());
    KitPicture pic;
    // The undamaged file must decode first, otherwise the errors seen below would prove nothing
    // about the cuts.
    ASSERT_EQ(RunExact(s.read, file.data(), file.size(), pic), kKitOk);

    // Every length below 600 is tried, which covers the headers, and files over 2000 bytes then go
    // on in steps of 7. A file of 3000 bytes gives 600 cuts and then 343 more (600, 607 and so
    // on), so 943 in all. As 7 is odd, the later cuts still fall on every alignment within a
    // 2-byte or 4-byte unit.
    const std::size_t step = file.size() > 2000 ? 7 : 1;
    for (std::size_t cut = 0; cut < file.size(); cut += (cut < 600 ? 1 : step)) {
        KitPicture out;
        const int probe = RunExact(s.probe, file.data(), cut, out);
        EXPECT_TRUE(probe == kKitOk || IsKitError(probe)) << cut;
        // The reader is handed the picture the probe has just filled, so it also has to cope with
        // a picture that is not new.
        const int read = RunExact(s.read, file.data(), cut, out);
        EXPECT_TRUE(read == kKitOk || IsKitError(read)) << "cut at " << cut << ": " << read;
        // A failed read must leave no pixel block behind, so a caller cannot take a half-decoded
        // picture for a result.
        if (read != kKitOk) {
            EXPECT_FALSE(out.pixels);
        }
        // Only cuts that keep more than 200 bytes and drop at least 33 are held to this. Closer to
        // the end a cut might remove nothing but padding or trailing data, which a reader may do
        // without.
        if (s.plain && cut + 32 < file.size() && cut > 200) {
            EXPECT_NE(read, kKitOk) << "cut at " << cut;
        }
    }

    // The seed is fixed and the generator's sequence is set by the C++ standard, so each run
    // damages the same bytes and a reported offset can be reproduced.
    std::mt19937 rng(1234);
    Bytes damaged;
    for (int i = 0; i < 400; ++i) {
        damaged = file;
        // The first 300 rounds strike within the first 160 bytes, where header fields are dense,
        // and the last 100 strike anywhere. The minimum keeps the offset inside files shorter than
        // 160 bytes, and the check for an empty file above keeps the modulus from being zero.
        const std::size_t at = rng() % std::min<std::size_t>(damaged.size(), i < 300 ? 160 : damaged.size());
        static const std::uint8_t values[] = {0x00, 0x7F, 0x80, 0xFF};
        damaged[at] = values[rng() % 4];
        KitPicture out;
        // Only the result code is checked, because one changed byte can leave a file that is still
        // valid and merely shows another picture.
        const int read = RunExact(s.read, damaged.data(), damaged.size(), out);
        EXPECT_TRUE(read == kKitOk || IsKitError(read)) << at;
    }
}

// The end of the range is exclusive, so a new table row becomes a test with no change here. Row
// names become part of the test names and may therefore hold only letters and digits, and each
// must be unique.
INSTANTIATE_TEST_SUITE_P(OwnCodec, Hostile, ::testing::Range<std::size_t>(0, Samples().size()),
                         [](const auto& info) { return std::string(Samples()[info.param].name); });

namespace {

// Overwrites two bytes in little-endian order. There is no bounds check, so the caller must make
// sure that at + 1 lies inside the buffer.
void Put16(Bytes& b, std::size_t at, unsigned v)
{
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
// Writes the low half first: 0x00010203 is stored as 03 02 01 00.
void Put32(Bytes& b, std::size_t at, std::uint32_t v)
{
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}
// Big-endian counterpart for PSD fields: 0x7FFFFFFF is stored as 7F FF FF FF.
void PutBe32(Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// Builds a BMP whose header and data need not agree: pixelBytes zero bytes follow the headers
// whatever size w and h claim. Depths up to 8 get a full, all-zero palette, so an 8-bit file has
// its pixels at 54 + 256 * 4 = 1078. A negative height goes in as two's complement (-300 becomes
// 0xFFFFFED4) and marks a top-down picture.
Bytes Bmp(int bits, int compression, std::int32_t w, std::int32_t h, std::size_t pixelBytes)
{
    const std::size_t colours = bits <= 8 ? std::size_t(1) << bits : 0;
    Bytes b(54 + colours * 4 + pixelBytes, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 10, static_cast<std::uint32_t>(54 + colours * 4));
    Put32(b, 14, 40);
    Put32(b, 18, static_cast<std::uint32_t>(w));
    Put32(b, 22, static_cast<std::uint32_t>(h));
    Put16(b, 26, 1);
    Put16(b, 28, static_cast<unsigned>(bits));
    Put32(b, 30, static_cast<std::uint32_t>(compression));
    return b;
}

// Makes a valid file for a case to patch at fixed offsets. The result code is not looked at, so
// each case relies on its writer accepting the small picture it passes.
Bytes Ours(const std::function<int(Bytes&)>& write)
{
    Bytes out;
    write(out);
    return out;
}

// Unlike a sample above, a crafted file must give one exact code, which shows that the intended
// check refused it.
struct Crafted {
    const char* name;
    std::function<Bytes()> make;
    Codec read;
    int expected;
};

} // namespace

// Header fields that claim more than the data holds, or more than the pixel limit, are refused
// before any pixel block is allocated; broken run-length streams end in an error.
TEST(OwnCodecHostile, CraftedHeaders)
{
    // Sizes are chosen to tell the checks apart. 100000 x 100000 pixels is over the limit, while
    // 20000 x 20000 is within it and fails because 1.2 billion bytes are claimed and 16 are there.
    // WBMP integers carry seven bits a byte, so FF FF FF 7F is a width of 268435455.
    const std::vector<Crafted> cases = {
        {"bmp beyond the pixel limit", [] { return Bmp(24, 0, 100000, 100000, 16); }, kit::ReadBmp, kKitErrTooLarge},
        {"bmp pixels beyond the data", [] { return Bmp(24, 0, 20000, 20000, 16); }, kit::ReadBmp, kKitErrRead},
        {"bmp top-down beyond the data", [] { return Bmp(8, 0, 300, -300, 16); }, kit::ReadBmp, kKitErrRead},
        {"bmp rle claiming too much", [] { return Bmp(8, 1, 10000, 10000, 100); }, kit::ReadBmp, kKitErrRead},
        {"bmp colour count beyond the data",
         [] {
             Bytes b = Bmp(24, 0, 2, 2, 16);
             // Offset 46 is the count of used colours. At four bytes an entry the claimed palette
             // is far larger than the file.
             Put32(b, 46, 0xFFFFFFFFu);
             return b;
         },
         kit::ReadBmp, kKitErrRead},
        {"bmp rle literal past the data",
         [] {
             Bytes b = Bmp(8, 1, 4, 4, 0);
             // A zero followed by 200 announces 200 literal pixels, but only two bytes follow.
             b.insert(b.end(), {0, 200, 1, 2});
             return b;
         },
         kit::ReadBmp, kKitErrRead},
        {"bmp rle without an end",
         [] {
             Bytes b = Bmp(8, 1, 4, 4, 0);
             // A run of four pixels fills the first row and 0, 0 ends it; then the data stops,
             // with three rows missing and no 0, 1 end marker.
             b.insert(b.end(), {4, 1, 0, 0});
             return b;
         },
         kit::ReadBmp, kKitErrRead},
        {"bmp bad depth", [] { return Bmp(7, 0, 2, 2, 16); }, kit::ReadBmp, kKitErrFormat},
        {"bmp jpeg inside", [] { return Bmp(24, 4, 2, 2, 16); }, kit::ReadBmp, kKitErrUnsupported},
        {"pcx bytes per line shorter than a row",
         [] {
             Bytes b = Ours([](Bytes& o) { return kit::WritePcx(MakeRgb(40, 4, 1), o); });
             // Offset 66 is the number of bytes per line in one plane. A row of 40 pixels needs
             // 40, so 8 cannot be right.
             Put16(b, 66, 8);
             return b;
         },
         kit::ReadPcx, kKitErrFormat},
        {"pcx beyond the pixel limit",
         [] {
             Bytes b = Ours([](Bytes& o) { return kit::WritePcx(MakeRgb(4, 4, 1), o); });
             Put16(b, 8, 65535);
             Put16(b, 10, 65535);
             Put16(b, 66, 65535);
             return b;
         },
         kit::ReadPcx, kKitErrTooLarge},
        {"pcx runs cannot fill the picture",
         [] {
             Bytes b = Ours([](Bytes& o) { return kit::WritePcx(MakeRgb(4, 4, 1), o); });
             // The upper bounds are inclusive, so 19999 means 20000 pixels. Bytes per line is
             // raised to match, which gets past the row-length check and leaves the short data as
             // the cause. A PCX run yields at most 63 bytes, so a picture of this size would need
             // about 38 MB of runs.
             Put16(b, 8, 19999);
             Put16(b, 10, 19999);
             Put16(b, 66, 20000);
             return b;
         },
         kit::ReadPcx, kKitErrRead},
        {"tga colour map beyond the data",
         [] {
             Bytes b = Ours([](Bytes& o) { return kit::WriteTga(MakeIndexed(4, 4, 4, 1), o); });
             Put16(b, 5, 65535);
             return b;
         },
         kit::ReadTga, kKitErrRead},
        {"tga rle claiming too much",
         [] {
             Bytes b = Ours([](Bytes& o) { return kit::WriteTga(MakeRgb(4, 4, 1), o); });
             // Image type 10 is run-length true colour. One packet covers at most 128 pixels, so
             // 20000 x 20000 would take over three million packets.
             b[2] = 10;
             Put16(b, 12, 20000);
             Put16(b, 14, 20000);
             return b;
         },
         kit::ReadTga, kKitErrRead},
        {"psd without channels",
         [] {
             Bytes b = Ours([](Bytes& o) { return kit::WritePsd(MakeRgb(4, 4, 1), o); });
             // The channel count is a big-endian 16-bit field at 12; clearing its low byte turns 3
             // into 0.
             b[13] = 0;
             return b;
         },
         kit::ReadPsd, kKitErrFormat},
        {"psd beyond the pixel limit",
         [] {
             Bytes b = Ours([](Bytes& o) { return kit::WritePsd(MakeRgb(4, 4, 1), o); });
             PutBe32(b, 14, 0x7FFFFFFF);
             return b;
         },
         kit::ReadPsd, kKitErrTooLarge},
        {"psd section longer than the file",
         [] {
             Bytes b = Ours([](Bytes& o) { return kit::WritePsd(MakeRgb(4, 4, 1), o); });
             // Offset 34 is the third section length, reached past the 26-byte header and two
             // empty sections of four bytes each.
             PutBe32(b, 34, 0x10000000);
             return b;
         },
         kit::ReadPsd, kKitErrRead},
        {"psd row counts beyond the data",
         [] {
             Bytes b = Ours([](Bytes& o) { return kit::WritePsd(MakeRgb(4, 4, 1), o); });
             // Past the header and three empty sections this is offset 38, the compression word.
             // The twelve row counts after it (4 rows by 3 channels) get a high byte of 0xFF, so
             // each claims at least 65280 bytes.
             const std::size_t at = 26 + 4 + 4 + 4;
             b[at + 1] = 1;              // run-length compression
             for (std::size_t i = 0; i < 12; ++i)
                 b[at + 2 + 2 * i] = 0xFF; // row byte counts of 0xFF..
             return b;
         },
         kit::ReadPsd, kKitErrRead},
        {"wbmp huge width", [] { return Bytes{0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0x7F, 0, 0}; }, kit::ReadWbmp, kKitErrTooLarge},
        {"wbmp endless integer", [] { return Bytes{0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 1}; }, kit::ReadWbmp,
         kKitErrRead},
        {"wmf record longer than the file",
         [] {
             Bytes b = Ours([](Bytes& o) { return kit::WriteWmf(MakeRgb(4, 4, 1), o); });
             // The sum steps over the 22-byte placeable header, the 18-byte metafile header and
             // two ten-byte records to the size field of the next one. WMF sizes count 16-bit
             // words, so doubling this value does not fit in 32 bits.
             Put32(b, 22 + 18 + 10 + 10, 0xFFFFFFF0u);
             return b;
         },
         kit::ReadWmf, kKitErrRead},
        {"emf record longer than the file",
         [] {
             Bytes b = Ours([](Bytes& o) { return kit::WriteEmf(MakeRgb(4, 4, 1), o); });
             // The first record starts after the 108-byte header, with its type first and its size
             // four bytes in.
             Put32(b, 108 + 4, 0x7FFFFFF0u);
             return b;
         },
         kit::ReadEmf, kKitErrRead},
        {"emf bitmap offsets outside the record",
         [] {
             Bytes b = Ours([](Bytes& o) { return kit::WriteEmf(MakeRgb(4, 4, 1), o); });
             // The record's own size stays true and only an offset inside it is wrong, hence a
             // format error and not a read error.
             Put32(b, 108 + 56, 0xFFFFFF00u);
             return b;
         },
         kit::ReadEmf, kKitErrFormat},
        {"emf frame too large",
         [] {
             Bytes b = Ours([](Bytes& o) { return kit::WriteEmf(MakeRgb(4, 4, 1), o); });
             // Offsets 32 and 36 are the right and bottom edges of the frame, from which a picture
             // size far over the limit follows.
             Put32(b, 32, 0x7FFFFFFF);
             Put32(b, 36, 0x7FFFFFFF);
             return b;
         },
         kit::ReadEmf, kKitErrTooLarge},
        {"photo cd cut before the base image",
         [] {
             // The signature is in place at 0x800, so the file is recognised as a Photo CD and
             // fails only for want of image data.
             Bytes b(0x30000 + 1000, 0);
             std::copy_n("PCD_IPI", 7, b.begin() + 0x800);
             return b;
         },
         kit::ReadPcd, kKitErrRead},
    };
    for (const Crafted& c : cases) {
        // All cases share the same EXPECT lines, so this name is what identifies a failing one.
        SCOPED_TRACE(c.name);
        const Bytes b = c.make();
        KitPicture out;
        EXPECT_EQ(RunExact(c.read, b.data(), b.size(), out), c.expected);
        EXPECT_FALSE(out.pixels);
    }
}

// Runs and skips that reach past the right or bottom edge are clipped; the rest decodes.
TEST(OwnCodecHostile, RunLengthPastTheEdgesIsClipped)
{
    Bytes b = Bmp(8, 1, 4, 2, 0);
    // Nine pixels of index 3 are cut to the row's four, and 0, 0 moves to the next row. The escape
    // 0, 2 then skips 200 across and 200 up, which puts the run of three 5s outside the picture,
    // where it is dropped. 0, 1 ends the stream normally.
    b.insert(b.end(), {9, 3, 0, 0, 0, 2, 200, 200, 3, 5, 0, 1});
    KitPicture pic;
    ASSERT_EQ(RunExact(kit::ReadBmp, b.data(), b.size(), pic), kKitOk);
    // The bottom row (stored first) is index 3 across; the skip leaves the top row at 0.
    const std::uint8_t expected[8] = {0, 0, 0, 0, 3, 3, 3, 3};
    EXPECT_TRUE(std::equal(expected, expected + 8, pic.pixels.get()));
}
