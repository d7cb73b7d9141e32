#pragma once

#include <vector>

// Reorders both arrays into bit-reversed index order (n a power of two).
void FftBitReverse(int n, float* re, float* im);

// Radix-2 complex FFT on split single-precision arrays. The twiddle factors advance by the
// trigonometric recurrence from per-level tables, so every transform gives the same bits whichever
// path (scalar, AVX2 or AVX-512, any number of threads) computes it. The forward transform uses
// e^(−iθ); the inverse divides by n, so forward then inverse returns the input.
class CFft2D {
public:
    // `levels` must cover the largest transform length used (its log2).
    explicit CFft2D(int levels);
    virtual ~CFft2D() = default;

    // k with 2^k = n, or −1 when n is not a power of two.
    static int Log2(int n);

    // The radix-2 passes over data already in bit-reversed order; direction +1 forward, −1 inverse.
    void Butterflies(int n, int levels, int direction, float* re, float* im) const;
    void Transform1D(float* re, float* im, int levels, int n, int forward) const;
    // In place on width × height row-major arrays: every row, then every column. Nothing happens
    // when a side is not a power of two or needs more levels than the tables hold.
    void Transform2D(float* re, float* im, int width, int height, int forward) const;

    static void CopyFloats(const float* src, int srcIndex, float* dst, int dstIndex, int count);

    int GetLevels() const { return m_levels; }


private:
    void TransformLines(float* re, float* im, int n, int lines, int stride, int step, int direction) const;

    int m_levels;
    std::vector<float> m_halfSine;
    std::vector<float> m_cosineStep;
    std::vector<float> m_sine;
    // The recurrence's twiddles of level s at [2^s − 1, 2^(s+1) − 1), forward and inverse.
    std::vector<float> m_twiddleRe[2];
    std::vector<float> m_twiddleIm[2];
};
