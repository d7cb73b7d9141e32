#pragma once

#include <cstdint>

// a − b × trunc(a / b), plus b when that is negative; 0 when b is 0.
double PositiveMod(double a, double b);

// Blurs like an out-of-focus lens: highlights above the threshold are boosted, then the image is
// convolved with a flat aperture (a disc, or a regular polygon for a bladed diaphragm) by FFT, in
// overlapping power-of-two blocks. Pixels are four bytes (blue, green, red, alpha), packed; only
// bytes 0, 1 and 2 are written, alpha is never read or written.
class CLensBlur {
public:
    CLensBlur() = default;
    virtual ~CLensBlur() = default;

    // Reads src and writes dst, both width × height. A radius of 0 or less copies the colour
    // bytes. src and dst may be the same block (the source is then copied first).
    void Apply(const std::uint8_t* src, std::uint8_t* dst, int width, int height);

    // Packs the blockWidth × blockHeight window whose top-left is image row `top`, column `left`
    // (rows in memory order) into ints (byte 0 in bits 16-23, byte 1 in 8-15, byte 2 in 0-7);
    // positions outside the image repeat its edge.
    static void PackBlock(const std::uint8_t* src, int width, int height, int top, int left, int* block,
                          int blockWidth, int blockHeight);
    // Write `rows` × `cols` block pixels from (blockRow, blockCol) into the image at (row, col).
    // Unpack copies the three bytes; the graded forms mix them with src by s = 1 − row / height
    // (down) or s = row / height (up): trunc(s × source + (1 − s) × blurred).
    static void UnpackBlock(const int* block, int blockWidth, int blockRow, int blockCol, std::uint8_t* dst,
                            int width, int row, int col, int rows, int cols);
    static void WriteGradedDown(const int* block, int blockWidth, int blockRow, int blockCol,
                                const std::uint8_t* src, std::uint8_t* dst, int width, int height, int row,
                                int col, int rows, int cols);
    static void WriteGradedUp(const int* block, int blockWidth, int blockRow, int blockCol, const std::uint8_t* src,
                              std::uint8_t* dst, int width, int height, int row, int col, int rows, int cols);

    // The normalised aperture of a blockHeight × blockWidth block, centred at (rows / 2, cols / 2),
    // before its transform (exposed for tests).
    void BuildKernel(float* kernel, int blockWidth, int blockHeight) const;

    float radius = 20.0f;
    float highlightGain = 2.0f;
    float highlightThreshold = 192.0f;
    float rotation = 0.0f;
    int blades = 5;
    int outputMode = 0;
};
