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

// The falloff entry of offset (dx, dy) for a brush of radius r: the squared distance relative to
// r, in table entries (kFalloffEntries or more outside the disc). 64-bit: the offsets may be large.
std::int64_t FalloffIndex(int dx, int dy, int r);

// The offsets of a brush disc of radius r around (cx, cy) that lie on a W x H image; empty when
// the disc misses it.
struct Disc {
    int xLow, xHigh, yLow, yHigh;
    bool Empty() const { return xLow > xHigh || yLow > yHigh; }
};
Disc ClipDisc(int cx, int cy, int r, int width, int height);

// How much of a displacement pixel (x, y) of a W x H image keeps: 1 inside, fading linearly to 0
// within `edge` pixels of the border.
double BorderDamping(int x, int y, int width, int height, double edge);

// Shortens displacement (qx, qy) of pixel (x, y) so that it points inside the W x H image.
void KeepInside(int x, int y, int width, int height, double& qx, double& qy);

// Copies the cells a brush application computed into its scratch block (side 2r + 1, centred on
// offset 0) into the W-wide cell block, for the offsets of the disc inside the image.
void CommitDisc(const Cell* scratch, int cx, int cy, int r, const Disc& disc, Cell* cells, int width);

} // namespace brush
