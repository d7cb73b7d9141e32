#include "imaging/ImageFile.h"
#include "tests/imaging/kit/KitTestUtil.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace {

// A 64 x 32 JPEG of four-channel samples as a prepress program stores them (Adobe's convention,
// 255 = no ink, with its marker), kept as CMYK or turned into YCCK by the library: the top left
// quarter, the top right quarter and the bottom half each of one set of samples.
std::vector<std::uint8_t> InkJpeg(J_COLOR_SPACE stored, const std::array<std::array<int, 4>, 3>& inks)
{
    const int W = 64, H = 32;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = W;
    cinfo.image_height = H;
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, stored);
    jpeg_set_quality(&cinfo, 100, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(W) * 4);
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = static_cast<int>(cinfo.next_scanline);
        for (int x = 0; x < W; ++x) {
            // The region's samples, copied (read through a reference they came out wrong at -O3).
            const int region = y >= H / 2 ? 2 : x < W / 2 ? 0 : 1;
            const std::array<int, 4> ink = inks[static_cast<std::size_t>(region)];
            for (int c = 0; c < 4; ++c)
                row[static_cast<std::size_t>(x) * 4 + c] = static_cast<JSAMPLE>(ink[c]);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<std::uint8_t> bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

} // namespace

// CMYK and YCCK files open in their colours: neither a negative nor grey.
TEST(ImageFile, AdobeCmykAndYcckJpegsOpenInTheirColours)
{
    const std::array<std::array<int, 4>, 3> inks = {{{230, 40, 90, 255}, {30, 200, 120, 255}, {200, 100, 240, 128}}};
    const std::array<std::array<int, 3>, 3> colours = {{{230, 40, 90}, {30, 200, 120}, {100, 50, 120}}};
    const std::array<std::array<int, 2>, 3> centres = {{{16, 8}, {48, 8}, {32, 24}}};
    const auto folder = kittest::ScratchFolder();
    for (const J_COLOR_SPACE stored : {JCS_CMYK, JCS_YCCK}) {
        SCOPED_TRACE(stored == JCS_CMYK ? "CMYK" : "YCCK");
        const auto path = folder / "ink.jpg";
        ASSERT_TRUE(kittest::WriteFile(path, InkJpeg(stored, inks)));
        CImageFile image;
        ASSERT_EQ(image.Load(path.string()), 0);
        EXPECT_EQ(image.m_type, CImageFile::kJpeg);
        ASSERT_EQ(image.GetBitsPerPixel(), 24);
        ASSERT_EQ(image.GetWidth(), 64);
        ASSERT_EQ(image.GetHeight(), 32);
        for (int i = 0; i < 3; ++i) {
            const std::uint8_t* p = image.GetBits() + image.GetRowBytes() * centres[i][1] + 3 * centres[i][0];
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(p[c], colours[i][c], 4) << "region " << i << " channel " << c;
        }
    }
}
