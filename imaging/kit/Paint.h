#pragma once

#include "platform/base/ColorRef.h"

#include <cstddef>
#include <cstdint>

// Solid fills, lines and the median filter on packed top-down rows.
namespace kit {

// Fills the rectangle [left, right) x [top, bottom), clipped to the image. For 1 byte a pixel the
// value is the low byte of `value`; for 3 and 4 bytes it is a COLORREF written red, green, blue
// (and 255 alpha at 4 bytes).
void FillSolidRect(std::uint8_t* block, int width, int height, int bytesPerPixel, std::size_t row, int left,
                   int top, int right, int bottom, std::uint32_t value);
// 1-bit images: bit 1 where the colour is nearer white than black, else 0.
void FillSolidRect1Bit(std::uint8_t* block, int width, int height, std::size_t row, int left, int top, int right,
                       int bottom, COLORREF color);

// A one-pixel line from (x0, y0) to (x1, y1), both ends drawn, clipped to the image; the value as
// for FillSolidRect (bytesPerPixel 1, 3 or 4).
void DrawLineOnImage(std::uint8_t* block, int width, int height, int bytesPerPixel, std::size_t row, int x0,
                     int y0, int x1, int y1, std::uint32_t value);

// 5 x 5 median of every channel (edges repeat the border pixels). Returns a KitError.
int MedianFilter5x5(const std::uint8_t* src, int width, int height, int bytesPerPixel, std::size_t srcRow,
                    std::uint8_t* dst, std::size_t dstRow);

} // namespace kit
