#pragma once

#include "imaging/kit/KitPicture.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// TIFF files held in memory, on libtiff.
namespace kit {

struct TiffWriteOptions {
    // The Compression tag: 1 none, 5 LZW, 8 deflate, 32773 PackBits (3 and 4, CCITT fax, for 1-bit
    // pictures only). Anything else writes uncompressed data.
    int compression = 1;
    // ResolutionUnit 1 none, 2 inch, 3 centimetre; 0 writes no resolution.
    double resolutionX = 0.0;
    double resolutionY = 0.0;
    int resolutionUnit = 0;
};

bool LooksLikeTiff(const std::uint8_t* data, std::size_t size);

// Number of pages (directories), 0 when the data is no TIFF.
int CountTiffPages(const std::uint8_t* data, std::size_t size);

// Size, depth (1 for one-bit one-sample pages, 8 for other palette or grey pages of 8 bits or
// fewer, else 24), palette and resolution (unit 1 none, 2 inch, 3 centimetre) of a page.
int ProbeTiff(const std::uint8_t* data, std::size_t size, KitPicture& out, int page = 0);

// Reads a page at the depth asked for: 24 (any page, through libtiff's RGBA reader; grey and
// palette pages of the depths it does not take, 3, 5, 6, 7 and 9 to 16 bits, stored in strips,
// through the colour map or a grey ramp), 8 (palette or grey pages of 1 to 8 bits, stored in
// strips: indices with the palette, or grey levels with a ramp) or 1 (one-bit pages in strips; 0 is
// always white, 1 black, whatever the photometric tag). Samples may straddle bytes.
// kKitErrUnsupported when the page cannot be read at that depth.
int ReadTiff(const std::uint8_t* data, std::size_t size, KitPicture& out, int bits = 24, int page = 0);

// Writes 1-bit (the photometric tag follows the palette: entry 0 the brighter means 0 is white),
// 8-bit (palette), 24-bit (RGB) and 32-bit (RGB with unassociated alpha) pictures.
int WriteTiff(const KitPicture& in, std::vector<std::uint8_t>& out, const TiffWriteOptions& opt = {});

} // namespace kit
