#pragma once

#include <algorithm>

// How far the placement tools take an object and its 3D corners: offsets in fractions of the
// working size, corners in fractions of the rendered image. A pointer dragged far beyond a tiny
// backdrop, or a thin object turned in 3D, would go further; every write stops here, so a project
// reads back as it was saved and the renders' pixel arithmetic stays in range.
namespace placement {

constexpr double kMaxOffset = 1000.0;
constexpr double kMaxCorner = 1000.0;

inline double Offset(double offset) { return std::clamp(offset, -kMaxOffset, kMaxOffset); }
inline double Corner(double corner) { return std::clamp(corner, -kMaxCorner, kMaxCorner); }

} // namespace placement
