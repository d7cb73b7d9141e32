#pragma once

#include <cstdint>

class CDib32;
class CGrayBuffer;

// Selection by colour on a 32-bit source (blue, green, red, alpha; rows bottom-up): the pixels a
// tool picks get their alpha set (255, or 0 when subtracting). Tolerances run 0..100; values
// outside are clamped. Colours are 0x00RRGGBB values built from a pixel's bytes.
namespace colourselect {

// (1 - t/100) a + (t/100) b in double precision, truncated toward zero.
int MixByTolerance(int a, int b, int tolerance);

// Hue, saturation and lightness on a 0..360 scale, in single precision; grey has hue 240.
void RgbToHsl(float red, float green, float blue, float& hue, float& saturation, float& lightness);

std::uint32_t PixelColour(const std::uint8_t* bgra);
// True for equal colours; otherwise, with a nonzero limit, when the squared distance <= limit.
bool RgbWithin(std::uint32_t a, std::uint32_t b, std::uint32_t limit);
std::uint32_t RgbDistanceSquared(std::uint32_t a, std::uint32_t b);

// The tools, given the click as column x and memory row `row` at least one pixel inside the
// image. Hue pick: every pixel whose hue lies within `tolerance` degrees of the 3 x 3 mean hue
// around the click. Flood fill: the 4-connected area around the click whose alpha is farther
// than the limit from the target. Magic wand: the 4-connected area of unmasked (subtracting:
// fully masked) pixels whose colour lies near the clicked pixel's.
void SelectByHue(CDib32& source, int x, int row, int subtract, int tolerance);
void FillHoles(CDib32& source, int x, int row, int subtract, int tolerance);
void SelectRegion(CDib32& source, int x, int row, int subtract, int tolerance);

// End of a hair-brush stroke: the stroke strengths in `strokes` (one byte per pixel, the
// source's size) are added to the source's alpha, except where a stroke pixel's colour lies
// within squared distance 100 of the mean of its unmasked stroked diagonal neighbours.
void AddHairStrokes(CDib32& source, const CGrayBuffer& strokes);

} // namespace colourselect
