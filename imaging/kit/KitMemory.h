#pragma once

#include <cstddef>
#include <cstdint>

// Pixel blocks of the kit's readers, from the buffer pool (malloc blocks: KitPicture gives them
// back to the pool, free would do too).
namespace kit {

std::uint8_t* AllocatePixels(std::size_t bytes);

} // namespace kit
