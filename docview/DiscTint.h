#pragma once

#include <cstdint>

// The colour changes of the brush overlays: a disc of a square of packed red, green, blue rows
// (top-down) is tinted in place in integer arithmetic, the disc decided on squared distances.
namespace disctint {

struct Disc {
    int radius = 0;   // the square's side is 2 x radius; pixels with d^2 >= radius^2 rounded down to even stay
    int hard = 0;     // core radius: below hard^2 rounded down to even the channel is tinted
    int level = 160;  // tint strength; the channel keeps (255 - level) / 256 of itself
    int strength = 0; // trunc(level x opacity / 100), the tint's own share
    int channel = 0;  // 0 red, 1 green, 2 blue; -1 the push/pull circle (red and green lightened)
    int pushPull = 0; // the core also lightens green (the push/pull preview)
    int ring = 1;     // 0: the whole disc is core (no lightened ring)
};

// `rgb` is a window of width x height pixels lying (offsetX, offsetY) into the disc's square.
void TintWindow(std::uint8_t* rgb, int width, int height, int offsetX, int offsetY, const Disc& disc);

} // namespace disctint
