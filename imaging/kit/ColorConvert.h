#pragma once

#include "imaging/kit/KitPicture.h"

#include "platform/base/ColorRef.h"

#include <cstddef>
#include <cstdint>

// Depth conversions of the kit on packed top-down rows (row lengths passed explicitly).
namespace kit {

// Palette indices to RGB; an index at or past `count` gives black.
void EightBitToRgb(const std::uint8_t* src, int width, int height, std::size_t srcRow, std::uint8_t* dst,
                   std::size_t dstRow, const KitPaletteEntry* palette, int count);

// 24-bit (3) or 32-bit (4) pixels to grey: (299 R + 587 G + 114 B) / 1000.
void ImageToGray(const std::uint8_t* src, int width, int height, int bytesPerPixel, std::size_t srcRow,
                 std::uint8_t* dst, std::size_t dstRow);

// RGB or RGBA to the other (alpha 255 added, or dropped).
void RgbToRgba(const std::uint8_t* src, int width, int height, std::size_t srcRow, std::uint8_t* dst,
               std::size_t dstRow);
void RgbaToRgb(const std::uint8_t* src, int width, int height, std::size_t srcRow, std::uint8_t* dst,
               std::size_t dstRow);

// One row of one-byte-a-pixel values (0 or not 0) into bits, most significant first, and back.
void PackRowTo1Bit(const std::uint8_t* src, int width, std::uint8_t* dst);
void UnpackRowTo8Bit(const std::uint8_t* src, int width, std::uint8_t* dst);

// Grey levels to bits: 1 where the level is at least `threshold`.
void GrayTo1Bit(const std::uint8_t* src, int width, int height, std::size_t srcRow, std::uint8_t* dst,
                std::size_t dstRow, int threshold);

// True when the colours lie within `tolerance` of each other (the sum of the squared channel
// differences at most tolerance; 0 asks for equal colours).
bool ColorCompare(COLORREF a, COLORREF b, long tolerance);

// Reduces RGB to at most maxColors palette entries: the exact colours when there are no more, else
// a median-cut palette with Floyd-Steinberg error diffusion. `count` receives the entries used.
// Returns a KitError.
int QuantizeRgbTo8Bit(const std::uint8_t* src, int width, int height, std::size_t srcRow, std::uint8_t* dst,
                      std::size_t dstRow, int maxColors, KitPaletteEntry* palette, int& count);

// Maps RGB onto a given palette, with Floyd-Steinberg error diffusion when `dither` is set.
int RgbTo8BitWithPalette(const std::uint8_t* src, int width, int height, std::size_t srcRow, std::uint8_t* dst,
                         std::size_t dstRow, const KitPaletteEntry* palette, int count, bool dither);

} // namespace kit
