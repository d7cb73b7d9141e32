#pragma once

#include "imaging/kit/KitPicture.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// BMP files held in memory.
namespace kit {

struct BmpWriteOptions {
    // 8-bit pictures: true writes run-length encoded pixels (RLE8), false plain rows.
    bool rle8 = false;
    // Stored in the header as pixels per metre: unit 2 (per inch) and 3 (per centimetre) are
    // converted, any other unit stores x and y as they are (0, 0: no resolution).
    double resolutionX = 0.0;
    double resolutionY = 0.0;
    int resolutionUnit = 0;
};

// True when the data starts like a BMP file (content only, no extension).
bool LooksLikeBmp(const std::uint8_t* data, std::size_t size);

// Size, result depth, palette and resolution without the pixels (out.pixels stays empty).
// Returns a KitError.
int ProbeBmp(const std::uint8_t* data, std::size_t size, KitPicture& out);

// Reads 1, 4, 8, 16, 24 and 32-bit files (uncompressed, RLE4, RLE8, bit fields), with Windows or
// OS/2 headers, bottom-up or top-down. Result depth: 1 bit (two-entry palette), 8 bits with palette
// (4 and 8-bit files), 24 bits, or 32 bits when the header declares an alpha mask.
// The resolution is reported per centimetre (unit 3): the file's pixels per metre times 0.01.
// Returns a KitError; on failure `out` is left empty.
int ReadBmp(const std::uint8_t* data, std::size_t size, KitPicture& out);

// Writes 1-bit (two-entry palette), 8-bit (palette) and 24-bit pictures.
// Other depths give kKitErrArgument. Returns a KitError; `out` receives the whole file.
int WriteBmp(const KitPicture& in, std::vector<std::uint8_t>& out, const BmpWriteOptions& opt = {});

} // namespace kit
