#pragma once

#include "masking/CurvePath.h"

#include <cstdint>
#include <vector>

// Rasterising closed outlines into coverage planes.
namespace PolygonFill {

// Sets to `value` every pixel of the top-down plane whose centre lies inside the figures under the
// even-odd rule. Each figure is closed by an edge from its last vertex back to its first.
void FillEvenOdd(const std::vector<CCurvePath::Figure>& figures, std::uint8_t* plane, int width, int height,
                 std::uint8_t value);

// Softens the edges of a coverage plane with a Gaussian blur of the given sigma.
void Feather(std::uint8_t* plane, int width, int height, double sigma);

} // namespace PolygonFill
