#pragma once

#include "imaging/kit/KitPicture.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// PNG files held in memory: read on libpng, written with the image data deflated in bands of
// rows on the worker pool (PngDeflate.h).
namespace kit {

struct PngWriteOptions {
    // pHYs: unit 0 writes none, 1 aspect only, 2 per inch, 3 per centimetre (stored per metre).
    double resolutionX = 0.0;
    double resolutionY = 0.0;
    int resolutionUnit = 0;
    int compressionLevel = 6; // zlib level 0..9
};

bool LooksLikePng(const std::uint8_t* data, std::size_t size);

// Size, depth (1 for 1-bit palette or grey, 8 for other palette or grey, 24 colour, 32 colour or
// grey with alpha), palette and pHYs (per centimetre, unit 3, when the file says per metre; unit 1
// for aspect only), no pixels. `colorType` receives the PNG colour type when given.
int ProbePng(const std::uint8_t* data, std::size_t size, KitPicture& out, int* colorType = nullptr);

// Reads at the depth asked for: 24 (RGB; alpha dropped), 32 (RGBA; opaque when the file has no
// alpha), 8 (palette or grey files only: indices, or grey levels with a ramp palette) or 1
// (1-bit files only, packed). 16-bit samples are cut to 8. Returns a KitError.
int ReadPng(const std::uint8_t* data, std::size_t size, KitPicture& out, int bits = 24);

// Writes 1-bit and 8-bit pictures as palette PNGs (rows unfiltered), 24-bit as RGB, 32-bit as
// RGBA (each row with the filter that suits it). The bytes are the same on any thread count.
int WritePng(const KitPicture& in, std::vector<std::uint8_t>& out, const PngWriteOptions& opt = {});
// The same for 24- or 32-bit rows that the caller keeps (packed, in the order and byte order
// WritePng reads a picture's block): deflated from where they lie, with no copy of them made.
int WritePngRows(const std::uint8_t* pixels, int width, int height, int bitsPerPixel, std::vector<std::uint8_t>& out,
                 const PngWriteOptions& opt = {});
// The same for a picture whose rows are all `row`: the same bytes as WritePngRows of that many
// copies of it, read from the one row.
int WritePngOfOneRow(const std::uint8_t* row, int width, int height, int bitsPerPixel, std::vector<std::uint8_t>& out);

} // namespace kit
