#pragma once

#include <cstddef>
#include <cstdint>

// Inner loops of the blurs of CBlurFilter. Every kernel runs many lines side by side (sample k
// of line l at p[k × stride + l], or at a fixed byte of step k) with each line doing exactly the
// arithmetic of the scalar algorithm, so the bytes never depend on the lane layout, on the
// vector path or on threads.
// The AVX-512 and AVX2 paths are used when the processor has them; the scalar paths give the same
// bytes.
namespace blur {

constexpr unsigned kMaxStackRadius = 254;
constexpr int kStackGroup = 16; // stack-blur lines per group
constexpr int kGaussLanes = 32; // recursive-Gaussian lines per call
constexpr int kPixelLanes = 24; // the same for 8 rows of 3 channels

struct GaussCoefficients {
    double B, c1, c2, c3;
};

// Young and van Vliet coefficients for the argument sigma (standard deviation sigma / 2).
GaussCoefficients MakeGaussCoefficients(double sigma);

// Stack blur, in place, of groups × 16 lines of n samples with radius r (1 to 254).
// state: 3 × 16 × groups words, ring: (2r + 1) × 16 × groups bytes of scratch.
void StackLines(std::uint8_t* p, std::ptrdiff_t stride, int groups, int n, unsigned r, std::uint32_t* state,
                std::uint8_t* ring);

// Radii up to this one blur by the direct form below rather than by running sums: a few taps a
// sample cost less than the transposes the running sums need to run many lines side by side.
constexpr unsigned kStackDirectMaxRadius = 3;

// The stack blur of one line in direct form, for radius r <= kStackDirectMaxRadius:
// out[k] = (Σ (r + 1 − |i − r|) × taps[i][k] × mul[r]) >> shift[r] over i = 0 .. 2r, where
// taps[i][k] is sample k + i − r of the line with the edges repeated. The running sums give
// exactly this sum, so the bytes are theirs. out may be one of the taps (each k is read before
// it is written).
void StackTaps(const std::uint8_t* const* taps, int n, unsigned r, std::uint8_t* out);

// Recursive Gaussian, in place, of the lines formed by the `bytes` (32 or 24) bytes at each of
// the groupCount (1 or 2) group starts of n >= 3 steps; with pixels4 the 32 bytes of a group are
// eight 4-byte pixels whose first three bytes are the lines and whose fourth bytes are left as
// they are. y: n × bytes × groupCount doubles of scratch.
void GaussLines(std::uint8_t* const* groups, int groupCount, std::ptrdiff_t stride, int bytes, int n,
                const GaussCoefficients& g, double* y, bool pixels4);

// t[k × tStride + i] = rows[i][k] for i < 16, k < n (a byte transpose), and back.
void GatherRows16(const std::uint8_t* const* rows, int n, std::uint8_t* t, std::ptrdiff_t tStride);
void ScatterRows16(std::uint8_t* const* rows, int n, const std::uint8_t* t, std::ptrdiff_t tStride);

// Pixels of 3 or 4 bytes of 8 rows: t[k × 24 + 3i + c] = byte c < 3 of pixel k of rows[i], and
// back (bytes 0 to 2 of every pixel). t needs 4 bytes of room past its n × 24 bytes.
void GatherPixels8(const std::uint8_t* const* rows, int n, int bytesPerPixel, std::uint8_t* t);
void ScatterPixels8(std::uint8_t* const* rows, int n, int bytesPerPixel, const std::uint8_t* t);

} // namespace blur
