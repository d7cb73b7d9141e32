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

KitPicture TwoLevel(int width, int height)
{
    KitPicture pic = MakeBits(width, height);
    KitPicture out;
    out.width = width;
    out.height = height;
    out.bitsPerPixel = 8;
    out.Allocate();
    out.palette = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out.pixels.get()[y * width + x] = pic.pixels.get()[pic.RowBytes() * y + x / 8] >> (7 - x % 8) & 1;
    return out;
}

struct WriteCase {
    const char* name;
    const char* file;
    std::function<KitPicture()> make;
    Writer write;
};

} // namespace

TEST(OwnCodecInterop, ImageMagickReadsOurFiles)
{
    const std::vector<WriteCase> cases = {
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
    const std::string dir = TempFolder();
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        const KitPicture pic = c.make();
        Bytes file;
        ASSERT_EQ(c.write(pic, file), kKitOk);
        const std::string path = dir + "/" + c.name + "_" + c.file;
        ASSERT_TRUE(WriteFile(path, file));
        // Metafiles are rendered by ImageMagick at 72 dots an inch unless told their own density.
        const std::string density = std::string(c.name) == "wmf" ? "-density 96 " : "";
        ASSERT_TRUE(Convert(density + path + " -depth 8 " + path + ".ppm"));
        const KitPicture back = ReadPpm(path + ".ppm");
        EXPECT_EQ(MaxDifference(back, pic), 0);
    }
}
