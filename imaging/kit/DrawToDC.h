#pragma once

#include "imaging/kit/KitPicture.h"

#include "platform/base/DC.h"

#include <cstddef>
#include <cstdint>

// Drawing the kit's pictures (packed top-down rows, RGB or palette) on a drawing surface, and
// reading a surface's pixels back. Functions return a KitError.
namespace kit {

// bitsPerPixel 1, 8 (palette and count used), 24 or 32 (alpha ignored).
int DrawImage(CDC& dc, const std::uint8_t* block, int width, int height, std::size_t row, int bitsPerPixel,
              const KitPaletteEntry* palette, int count, int x, int y);
int StretchDrawImage(CDC& dc, const std::uint8_t* block, int width, int height, std::size_t row,
                     int bitsPerPixel, const KitPaletteEntry* palette, int count, int left, int top,
                     int destWidth, int destHeight);

// Copies a rectangle of the surface into packed top-down RGB rows.
int DCToRgb(CDC& dc, int left, int top, int width, int height, std::uint8_t* rgb);

} // namespace kit
