// What the image file object writes on export by default and where its corrections stop: the JPEG
// coding, the black-and-white split of a WBMP and the TIFF pixel-aspect correction at its limits.
#include "imaging/ImageFile.h"
#include "tests/imaging/kit/KitTestUtil.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The start-of-frame markers (0xC0 .. 0xCF but the tables' and arithmetic-coding ones) of a
// JPEG's header segments, up to the first scan.
std::vector<int> FrameMarkers(const std::vector<std::uint8_t>& jpeg)
{
    std::vector<int> markers;
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        const int marker = jpeg[at + 1];
        if (marker == 0xDA)
            break;
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            markers.push_back(marker);
        at += 2 + (std::size_t{jpeg[at + 2]} << 8 | jpeg[at + 3]);
    }
    return markers;
}

} // namespace

TEST(ImageFileExport, JpegIsBaselineUnlessTheWriterFlagAsksForProgressive)
{
    const auto folder = kittest::ScratchFolder();
    CImageFile image;
    kittest::MakeRgb(image, 48, 20);
    const auto path = folder / "out.jpg";
    ASSERT_EQ(image.Save(path.string()), 0);
    EXPECT_EQ(FrameMarkers(kittest::ReadFile(path)), std::vector<int>{0xC0});

    image.m_jpegWriterFlag = 1;
    ASSERT_EQ(image.Save(path.string()), 0);
    EXPECT_EQ(FrameMarkers(kittest::ReadFile(path)), std::vector<int>{0xC2});
}

// White is every colour within 128 of white on each axis taken together (squared distance at most
// 3 x 128 x 128); the rest is black. A light grey is white, a saturated light colour is not.
TEST(ImageFileExport, WbmpWritesWhiteWithinTheDefaultTolerance)
{
    struct Cell {
        std::uint8_t r, g, b;
        bool white;
    };
    // Two rows that differ; every value stands the same in any channel order.
    const std::vector<std::vector<Cell>> rows = {
        {{255, 255, 255, true}, {200, 200, 200, true}, {127, 127, 127, true}, {126, 126, 126, false}, {0, 0, 0, false}},
        {{30, 255, 255, false}, {180, 255, 255, true}, {100, 100, 100, false}, {255, 150, 150, true}, {60, 60, 255, false}},
    };
    const int width = 5, height = 2;
    CImageFile image;
    ASSERT_EQ(image.Create(width, height, 24), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = image.GetBits() + image.GetRowBytes() * static_cast<std::size_t>(y) + 3 * x;
            const Cell& c = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
        }
    const auto path = kittest::ScratchFolder() / "out.wbmp";
    ASSERT_EQ(image.Save(path.string()), 0);

    int w = 0, h = 0;
    const std::vector<std::uint8_t> read = kittest::MagickPixels(path, w, h);
    ASSERT_EQ(w, width);
    ASSERT_EQ(h, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Cell& c = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
            EXPECT_EQ(read[(static_cast<std::size_t>(y) * width + x) * 3], c.white ? 255 : 0)
                << "row " << y << " column " << x << ": " << int(c.r) << "," << int(c.g) << "," << int(c.b);
        }
}

// Pixels whose aspect is within a quarter of square are left as they are, the limits included.
TEST(ImageFileExport, TiffPixelAspectAtTheLimitsIsLeftAlone)
{
    const auto folder = kittest::ScratchFolder();
    struct Case {
        double x, y;
        int expectedHeight;
    } cases[] = {{100, 125, 90}, {100, 75, 90}, {100, 130, 69}, {100, 70, 128}};
    CImageFile source;
    kittest::MakeRgb(source, 24, 90);
    for (const Case& c : cases) {
        source.m_writeResolutionX = c.x;
        source.m_writeResolutionY = c.y;
        source.m_writeResolutionUnit = 2;
        const auto path = folder / "page.tif";
        ASSERT_EQ(source.Save(path.string()), 0);
        CImageFile image;
        ASSERT_EQ(image.Load(path.string()), 0);
        EXPECT_EQ(image.GetWidth(), 24);
        EXPECT_EQ(image.GetHeight(), c.expectedHeight) << c.x << " x " << c.y;
    }
}
