#pragma once

#include <cstddef>
#include <cstdint>

// Pixel blocks of the kit's readers: malloc'd (freed with free, as KitPicture expects). Large
// blocks ask the system for huge pages, so filling a fresh block of many megabytes takes a few
// hundred page faults instead of tens of thousands.
namespace kit {

std::uint8_t* AllocatePixels(std::size_t bytes);

} // namespace kit
