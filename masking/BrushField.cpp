/*
 * Arithmetic for a round brush that edits a grid of displacement cells. ClipDisc bounds the
 * offsets, FalloffIndex maps an offset to a table entry and decides whether it is in the disc, and
 * CommitDisc relies on both to copy finished scratch cells into the grid. No state is kept: the
 * caller owns table, grid and scratch.
 */
#include "masking/BrushField.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace brush {

void FillFalloff(double* table)
{
    constexpr double kPi = 3.14159265358979;
    // Indexing by squared distance spares callers a square root per pixel. Entry 125 lies at
    // sqrt(0.5), about 0.707 of the radius, and weighs about 0.32.
    for (int i = 0; i < kFalloffEntries; ++i)
        table[i] = std::pow((std::cos(std::sqrt(i * 0.004) * kPi) + 1.0) * 0.5, 0.7);
}

float ClampToFloat(double v)
{
    constexpr double kTiny = 1.1754943508222875e-37;
    constexpr double kHuge = 3.4028234663852886e+37;
    // NaN needs its own test, as it would fail every comparison below and reach the cast.
    if (v == 0.0 || std::isnan(v))
        return 0.0f;
    if (std::fabs(v) <= kTiny)
        return 0.0f;
    if (v > kHuge)
        return static_cast<float>(kHuge);
    if (v < -kHuge)
        return static_cast<float>(-kHuge);
    return static_cast<float>(v);
}

void SampleCells(const Cell* cells, int width, int height, double x, double y, double& dx, double& dy)
{
    dx = 0.0;
    dy = 0.0;
    // Negating the positive test also rejects NaN coordinates. The strict upper bounds keep the
    // right and lower neighbours inside: at width 10, x = 8.9 reads columns 8 and 9.
    if (!cells || !(x >= 0.0 && x < width - 1 && y >= 0.0 && y < height - 1))
        return;
    const int ix = static_cast<int>(x), iy = static_cast<int>(y);
    const double fx = x - ix, fy = y - iy;
    const Cell* c00 = cells + static_cast<std::size_t>(iy) * width + ix;
    const Cell* c10 = c00 + 1;
    const Cell* c01 = c00 + width;
    const Cell* c11 = c01 + 1;
    double top = c00->dx + (double(c10->dx) - c00->dx) * fx;
    double bottom = c01->dx + (double(c11->dx) - c01->dx) * fx;
    dx = top + (bottom - top) * fy;
    top = c00->dy + (double(c10->dy) - c00->dy) * fx;
    bottom = c01->dy + (double(c11->dy) - c01->dy) * fx;
    dy = top + (bottom - top) * fy;
}

std::int64_t FalloffIndex(int dx, int dy, int r)
{
    const std::int64_t d2 = static_cast<std::int64_t>(dx) * dx + static_cast<std::int64_t>(dy) * dy;
    // r must not be 0. For r = 10, offset (6, 0) gives 36 * 250 / 100 = 90, and (10, 0) gives 250,
    // just past the table.
    return d2 * kFalloffEntries / (static_cast<std::int64_t>(r) * r);
}

Disc ClipDisc(int cx, int cy, int r, int width, int height)
{
    // With r = 10 and width 100, cx = 95 gives xHigh 4, and cx = -15 gives xLow 15 above xHigh 10,
    // hence empty.
    return {-std::min(cx, r), cx >= width - r ? width - 1 - cx : r, -std::min(cy, r),
            cy >= height - r ? height - 1 - cy : r};
}

double BorderDamping(int x, int y, int width, int height, double edge)
{
    // The nearest border decides; factors are not multiplied in corners. With edge 10, x = 3 gives
    // at most 0.3.
    double damp = 1.0;
    if (x < edge)
        damp = std::min(damp, x / edge);
    if (y < edge)
        damp = std::min(damp, y / edge);
    if (width - 1 - x < edge)
        damp = std::min(damp, (width - 1 - x) / edge);
    if (height - 1 - y < edge)
        damp = std::min(damp, (height - 1 - y) / edge);
    return damp;
}

void KeepInside(int x, int y, int width, int height, double& qx, double& qy)
{
    if (x + qx < 0)
        qx = -x;
    else if (x + qx > width - 1)
        qx = width - 1 - x;
    if (y + qy < 0)
        qy = -y;
    else if (y + qy > height - 1)
        qy = height - 1 - y;
}

void CommitDisc(const Cell* scratch, int cx, int cy, int r, const Disc& disc, Cell* cells, int width)
{
    // The scratch stride depends on r, so the block must have been filled with the same radius.
    // Cells outside the circle keep their old values.
    const int side = 2 * r + 1;
    for (int dy = disc.yLow; dy <= disc.yHigh; ++dy)
        for (int dx = disc.xLow; dx <= disc.xHigh; ++dx)
            if (FalloffIndex(dx, dy, r) < kFalloffEntries)
                cells[static_cast<std::size_t>(cy + dy) * width + cx + dx] =
                    scratch[static_cast<std::size_t>(r + dy) * side + r + dx];
}

} // namespace brush
