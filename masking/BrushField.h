#pragma once

#include <cstdint>

// What the push/pull brush and the liquify window share: the brush falloff table, the
// displacement cells and their bilinear sampling, and the double-to-float conversion of a cell.
namespace brush {

// Entries of the falloff table; entry i stands for the squared relative distance i / 250.
constexpr int kFalloffEntries = 250;
// Largest brush radius: the scratch block of one brush application holds offsets -250 .. 250.
constexpr int kMaxRadius = 250;
constexpr int kScratchSide = 2 * kMaxRadius + 1;

// One displacement cell: where a pixel takes its value from, relative to itself, in pixels.
struct Cell {
    float dx;
    float dy;
};

// Fills table[0 .. 249] with ((cos(sqrt(i * 0.004) * pi) + 1) * 0.5)^0.7: 1 at the centre,
// falling smoothly to about 0.000314 at the rim.
void FillFalloff(double* table);

// A double as a float: magnitudes up to ten times the smallest normal float become 0, values
// beyond a tenth of the largest float are held there, and NaN becomes 0.
float ClampToFloat(double v);

// Bilinear displacement of a W x H cell block at (x, y); (0, 0) unless 0 <= x < W - 1 and
// 0 <= y < H - 1.
void SampleCells(const Cell* cells, int width, int height, double x, double y, double& dx, double& dy);

} // namespace brush
