#pragma once

#include <cstdint>

// REDUCE and EXPAND of the image pyramid with the 5-tap binomial filter 1-4-6-4-1, in exact
// integer arithmetic (divisions truncate toward zero). Rows are spread over the worker pool; the
// results never depend on the thread count or on the vector path taken.
namespace pyramid {

// One REDUCE of a plane of `channels` interleaved samples a pixel (1 or 3) into a plane of
// ((width + 1) / 2) × ((height + 1) / 2): each output sample is Σ w_i w_j × input at clamped
// (2x + j, 2y + i), divided by 256. Width and height must be at least 1.
void Reduce(const std::int16_t* src, int width, int height, std::int16_t* dst, int channels);
void Reduce(const std::uint8_t* src, int width, int height, std::uint8_t* dst);

// EXPAND of a coarse plane onto a fine one (fine sides 2 × coarse − 1 or 2 × coarse): `count`
// consecutive channels (1 or 3) of pixels `stride` samples apart. Missing taps at the edges are
// dropped and the rest renormalised. mode 0 subtracts the expanded value from the fine sample,
// 1 adds it, 2 stores it; results saturate to the 16-bit range.
void Expand(const std::int16_t* coarse, int coarseWidth, int coarseHeight, std::int16_t* fine, int fineWidth,
            int fineHeight, int count, int stride, int mode);

} // namespace pyramid
