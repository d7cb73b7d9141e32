#pragma once

#include <cstdint>

// The program's two blurs, both in place on packed 8-bit data and both separable (all rows
// first, then all columns):
// - StackBlur: a stack blur of a single-channel plane (triangular weights, integer arithmetic,
//   constant cost per sample whatever the radius);
// - GaussianBlur / GaussianBlurInterleaved: a recursive Gaussian (Young and van Vliet) of a plane
//   or of the first three bytes of 3- or 4-byte pixels, in double precision.
// Rows and columns are spread over the worker pool; the bytes never depend on the thread count.
class CBlurFilter {
public:
    CBlurFilter() = default;
    virtual ~CBlurFilter();

    // Radii above 254 count as 254; a radius of 0 skips that pass. Nothing happens on an empty
    // plane.
    static void StackBlur(std::uint8_t* pixels, unsigned width, unsigned height, unsigned radiusX,
                          unsigned radiusY);

    // The filter's standard deviation is sigma / 2. Nothing happens when sigma < 0.62 or the
    // width is below 3; the vertical pass is skipped when the height is below 3.
    void GaussianBlur(std::uint8_t* pixels, int width, int height, double sigma);
    // Bytes 0, 1 and 2 of every pixel (bytesPerPixel 3 or 4); a fourth byte is left as it was.
    void GaussianBlurInterleaved(std::uint8_t* pixels, int width, int height, double sigma, int bytesPerPixel);

    // B × x + c1 × y1 + c2 × y2 + c3 × y3, summed left to right.
    static double RecursionStep(double B, double c1, double c2, double c3, double x, double y1, double y2,
                                double y3)
    {
        return B * x + c1 * y1 + c2 * y2 + c3 * y3;
    }
};
