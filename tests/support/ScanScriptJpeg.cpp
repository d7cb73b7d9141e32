/*
 * Compresses RGB rows in memory with libjpeg, using a hand-built progressive scan script instead
 * of the library's own. The script is gathered in a vector, handed to the compressor before it
 * starts, and followed while the rows go in one by one. Input rows are three bytes a pixel in both
 * modes; for grey, the middle byte of each pixel is copied out first.
 */
#include "tests/support/ScanScriptJpeg.h"

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include <jpeglib.h>

namespace testkit {

std::vector<std::uint8_t> OneCoefficientPerScanJpeg(const std::uint8_t* rgb, int width, int height, bool colour,
                                                    int bitSteps)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = colour ? 3 : 1;
    cinfo.in_color_space = colour ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    std::vector<jpeg_scan_info> scans;
    auto scan = [&scans](std::initializer_list<int> components, int ss, int se, int ah, int al) {
        jpeg_scan_info s{};
        s.comps_in_scan = static_cast<int>(components.size());
        int i = 0;
        for (int c : components)
            s.component_index[i++] = c;
        s.Ss = ss;
        s.Se = se;
        s.Ah = ah;
        s.Al = al;
        scans.push_back(s);
    };
    for (int pass = 0; pass < bitSteps; ++pass) {
        // The first scans leave the lowest bitSteps - 1 bits to the refinements, one bit each.
        const int al = bitSteps - 1 - pass, ah = pass == 0 ? 0 : al + 1;
        if (colour)
            scan({0, 1, 2}, 0, 0, ah, al);
        else
            scan({0}, 0, 0, ah, al);
        // Progressive JPEG lets only DC scans (ss = se = 0) mix components, so every AC scan names
        // a single one.
        for (int k = 1; k < 64; ++k)
            scan({0}, k, k, ah, al);
        if (colour) {
            scan({1}, 1, 63, ah, al);
            scan({2}, 1, 63, ah, al);
        }
    }
    // The compressor keeps this pointer, so the vector must neither grow nor go away before the
    // compression is finished.
    cinfo.scan_info = scans.data();
    cinfo.num_scans = static_cast<int>(scans.size());
    jpeg_start_compress(&cinfo, TRUE);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    std::vector<std::uint8_t> grey(static_cast<std::size_t>(width));
    while (cinfo.next_scanline < cinfo.image_height) {
        const std::uint8_t* row = rgb + rowBytes * cinfo.next_scanline;
        if (!colour) {
            for (int x = 0; x < width; ++x)
                grey[static_cast<std::size_t>(x)] = row[3 * x + 1];
            row = grey.data();
        }
        JSAMPROW rows[1] = {const_cast<JSAMPROW>(row)};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // Buffer and size are final only after jpeg_finish_compress; libjpeg leaves the malloc'ed
    // memory to the caller, hence the copy and the free.
    std::vector<std::uint8_t> jpeg(buffer, buffer + size);
    std::free(buffer);
    return jpeg;
}

} // namespace testkit
