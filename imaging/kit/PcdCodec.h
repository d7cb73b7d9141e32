#pragma once

#include "imaging/kit/KitPicture.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Photo CD files held in memory.
namespace kit {

// True when the data starts like a Photo CD file (content only, no extension).
bool LooksLikePcd(const std::uint8_t* data, std::size_t size);

// Size, result depth, palette and resolution without the pixels (out.pixels stays empty).
// Returns a KitError.
int ProbePcd(const std::uint8_t* data, std::size_t size, KitPicture& out);

// Reads the Base image (768 x 512 YCC, chroma at half resolution both ways) into 24-bit RGB,
// turned upright by the orientation bits of the image-pack header (512 x 768 for portraits).
// No resolution (unit 0). There is no writer.
// Returns a KitError; on failure `out` is left empty.
int ReadPcd(const std::uint8_t* data, std::size_t size, KitPicture& out);

} // namespace kit
