#include "masking/BrushField.h"

#include <cmath>

namespace brush {

void FillFalloff(double* table)
{
    constexpr double kPi = 3.14159265358979;
    for (int i = 0; i < kFalloffEntries; ++i)
        table[i] = std::pow((std::cos(std::sqrt(i * 0.004) * kPi) + 1.0) * 0.5, 0.7);
}

float ClampToFloat(double v)
{
    constexpr double kTiny = 1.1754943508222875e-37;
    constexpr double kHuge = 3.4028234663852886e+37;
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

} // namespace brush
