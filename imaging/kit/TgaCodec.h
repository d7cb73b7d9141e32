#pragma once

#include "imaging/kit/KitPicture.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// TGA files held in memory.
namespace kit {

struct TgaWriteOptions {
    // The file has no resolution field and the depth follows the picture: nothing to choose yet.
};

// True when the data starts like a TGA file (content only, no extension).
bool LooksLikeTga(const std::uint8_t* data, std::size_t size);

// Size, result depth, palette and resolution without the pixels (out.pixels stays empty).
// Returns a KitError.
int ProbeTga(const std::uint8_t* data, std::size_t size, KitPicture& out);

// Reads image types 1, 2, 3 (colour-mapped, true-colour, grey) and their run-length forms 9, 10,
// 11, at 8, 15, 16, 24 and 32 bits, either origin. Result depth: 8 with palette (grey ramp for
// types 3 and 11), 24, or 32 for 32-bit pixels that carry alpha bits. No resolution (unit 0).
// Returns a KitError; on failure `out` is left empty.
int ReadTga(const std::uint8_t* data, std::size_t size, KitPicture& out);

// Writes 8-bit pictures as colour-mapped (type 1, 24-bit map) and 24-bit ones as true-colour
// (type 2), uncompressed, origin at the top left.
// Other depths give kKitErrArgument. Returns a KitError; `out` receives the whole file.
int WriteTga(const KitPicture& in, std::vector<std::uint8_t>& out, const TgaWriteOptions& opt = {});

} // namespace kit
