#include "tests/imaging/kit/OwnCodecHelpers.h"

#include "imaging/kit/PcdCodec.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace owncodec;

namespace {

// Mean of the absolute channel differences, for decoders whose chroma upsampling differs.
double MeanDifference(const KitPicture& a, const KitPicture& b)
{
    const Bytes ra = ToRgb(a), rb = ToRgb(b);
    if (ra.size() != rb.size() || ra.empty())
        return 1e9;
    double sum = 0;
    for (std::size_t i = 0; i < ra.size(); ++i)
        sum += std::abs(int(ra[i]) - int(rb[i]));
    return sum / static_cast<double>(ra.size());
}

// Smooth ramps with flat blocks: chroma at half resolution keeps them, unlike noise.
KitPicture MakeSmooth(int width, int height)
{
    KitPicture pic = Blank(width, height, 24);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = pic.pixels.get() + (static_cast<std::size_t>(y) * width + x) * 3;
            p[0] = static_cast<std::uint8_t>(x * 255 / (width - 1));
            p[1] = static_cast<std::uint8_t>(y * 255 / (height - 1));
            p[2] = static_cast<std::uint8_t>(((x / 64 + y / 64) & 1) ? 200 : 40);
        }
    return pic;
}

} // namespace

// ImageMagick writes a landscape and a portrait image pack (the portrait stored turned, with its
// orientation bits set); we read both upright with the colours ImageMagick decodes.
TEST(PhotoCd, ReadsImageMagickPacksUpright)
{
    const std::string dir = TempFolder();
    struct Case {
        const char* name;
        int width, height;
    } cases[] = {{"landscape", 768, 512}, {"portrait", 512, 768}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string src = dir + "/" + c.name + ".ppm", pcd = dir + "/" + c.name + ".pcd";
        ASSERT_TRUE(WritePpm(src, MakeSmooth(c.width, c.height)));
        ASSERT_TRUE(Convert(src + " pcd:" + pcd));
        ASSERT_TRUE(Convert(pcd + " -depth 8 " + pcd + ".ppm"));
        const KitPicture expected = ReadPpm(pcd + ".ppm");
        const Bytes file = ReadFile(pcd);
        ASSERT_TRUE(kit::LooksLikePcd(file.data(), file.size()));
        KitPicture probed, pic;
        ASSERT_EQ(kit::ProbePcd(file.data(), file.size(), probed), kKitOk);
        ASSERT_EQ(kit::ReadPcd(file.data(), file.size(), pic), kKitOk);
        EXPECT_EQ(probed.width, c.width);
        EXPECT_EQ(pic.width, c.width);
        EXPECT_EQ(pic.height, c.height);
        EXPECT_EQ(pic.bitsPerPixel, 24);
        // (Its own round trip is far from the source: the reference is its decoding of the pack.)
        // ImageMagick interpolates the chroma and applies its own tone curve; we repeat each chroma
        // sample and map linearly, so only the mean difference is close.
        EXPECT_LT(MeanDifference(pic, expected), 2.0);
    }
}
