#pragma once

#include "imaging/kit/KitPicture.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// PSD files held in memory.
namespace kit {

struct PsdWriteOptions {
    // The depth follows the picture: nothing to choose yet.
};

// True when the data starts like a PSD file (content only, no extension).
bool LooksLikePsd(const std::uint8_t* data, std::size_t size);

// Size, result depth, palette and resolution without the pixels (out.pixels stays empty).
// Returns a KitError.
int ProbePsd(const std::uint8_t* data, std::size_t size, KitPicture& out);

// Reads the merged image: bitmap, grey, duotone (as grey), indexed, RGB and CMYK modes at 8 and 16
// bits (1 bit for bitmap mode), raw or PackBits compressed. Result depth: 1 (bitmap), 8 with
// palette (grey ramp for grey), 24 (RGB, CMYK). The resolution comes from the resolution resource,
// which holds pixels per inch (unit 2); without it unit 0.
// Returns a KitError; on failure `out` is left empty.
int ReadPsd(const std::uint8_t* data, std::size_t size, KitPicture& out);

// Writes 8-bit pictures in indexed mode and 24-bit ones in RGB mode, raw (uncompressed) data.
// Other depths give kKitErrArgument. Returns a KitError; `out` receives the whole file.
int WritePsd(const KitPicture& in, std::vector<std::uint8_t>& out, const PsdWriteOptions& opt = {});

} // namespace kit
