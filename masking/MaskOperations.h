#pragma once

#include "platform/base/EditCodes.h"

#include <cstdint>
#include <vector>

// Whole-mask operations on blocks of 4-byte pixels (blue, green, red, alpha). The mask is the
// alpha byte; the colour bytes are read by the colour-aware operations and never written, except
// by ShrinkMask/ExpandMask on channel 0. Rows are split across the worker pool; results do not
// depend on the thread count. Zero or negative sizes and null pixels change nothing.
namespace maskops {

// Half-heights of the disc of radius r for dx = -r .. r (empty for r <= 0 or above
// kMaxDiscRadius).
constexpr int kMaxDiscRadius = 1 << 20;
std::vector<int> DiscKernel(int radius);

// Disc minimum (shrink) and maximum (expand) of one byte channel; pixels outside the image take
// no part. Channel 1..3 selects that byte (above 3: byte 3, negative: byte 0); channel 0 filters
// the truncated mean of the three colour bytes and writes it into all three. Nothing for
// radius <= 0.
void ShrinkMask(std::uint8_t* pixels, int width, int height, int radius, int channel);
void ExpandMask(std::uint8_t* pixels, int width, int height, int radius, int channel);

// Alpha-only operations.
void FeatherAlpha(std::uint8_t* pixels, int width, int height);  // stack blur, radius 2
void BlurAlpha(std::uint8_t* pixels, int width, int height);     // Gaussian sigma 8, then contrast stretch
void InvertAlpha(std::uint8_t* pixels, int width, int height);   // 255 - A
void SharpenAlpha(std::uint8_t* pixels, int width, int height);  // A < 128 -> 0, else 255
void RemoveSpecksAlpha(std::uint8_t* pixels, int width, int height);  // 5x5 median
// A = table[A] (256 entries); Invert and Sharpen are this with their tables.
void MapAlpha(std::uint8_t* pixels, int width, int height, const std::uint8_t* table);

// 5 x 5 median of a byte plane, edge pixels repeated outside it.
void MedianFilter5x5Plane(const std::uint8_t* src, std::uint8_t* dst, int width, int height);

// Grows (shrinks) the mask by one pixel only where the pixel's colour is close to the mean colour
// of its masked diagonal neighbours.
void FuzzyExpandAlpha(std::uint8_t* pixels, int width, int height);
void FuzzyShrinkAlpha(std::uint8_t* pixels, int width, int height);

// Alpha = 0.11 B + 0.30 R + 0.59 G (double sums in that order, truncated, clamped).
void AlphaFromIntensity(std::uint8_t* pixels, int width, int height);

// Squared colour distance of two blue, green, red triples within `limit`.
inline bool RgbWithin(const std::uint8_t* a, const int* b, int limit)
{
    const int d0 = a[0] - b[0], d1 = a[1] - b[1], d2 = a[2] - b[2];
    return d0 * d0 + d1 * d1 + d2 * d2 <= limit;
}

} // namespace maskops
