#pragma once

#include "imaging/kit/KitPicture.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// GIF files held in memory, on giflib.
namespace kit {

struct GifWriteOptions {
    // The picture's palette is written as it is (padded to 256 entries); no option yet.
};

bool LooksLikeGif(const std::uint8_t* data, std::size_t size);

// The size ReadGif decodes to (the logical screen, grown to hold the first image where it is
// placed), 8 bits, and the palette of the first image (its local colour map, else the global one).
// The data must reach the first image descriptor: kKitErrRead when it ends before, kKitErrFormat
// when it holds no image. `colorBits` receives the colour map's bits per entry index (1..8).
int ProbeGif(const std::uint8_t* data, std::size_t size, KitPicture& out, int* colorBits = nullptr);

// Reads the first image, placed on the logical screen filled with the background index: 8 bits
// with palette. Returns a KitError; a truncated file is an error.
int ReadGif(const std::uint8_t* data, std::size_t size, KitPicture& out);

// Writes an 8-bit picture with its palette.
int WriteGif(const KitPicture& in, std::vector<std::uint8_t>& out, const GifWriteOptions& opt = {});

} // namespace kit
