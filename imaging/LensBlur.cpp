/*
 * Blurs a picture as a lens aperture would, by convolving it with a disc or polygon kernel through
 * Fourier transforms. Apply builds and transforms the kernel once, then worker threads take
 * overlapping tiles: pack, boost highlights, transform, multiply by the kernel, transform back and
 * write the central part. The output mode picks a plain write or one of two vertical blends with
 * the source. Workers share the source and the kernel spectrum read-only and write separate
 * rectangles. Byte 3 of the destination pixels is never written.
 */
#include "imaging/LensBlur.h"

#include "imaging/Fft2D.h"
#include "imaging/kit/WorkerPool.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// For a positive b the result lies from 0 up to b, also for negative a: with a = -1 and b = 3 the
// truncated quotient is 0, r is -1, and adding b gives 2. A b of 0 gives 0 instead of a division
// by zero.
double PositiveMod(double a, double b)
{
    if (b == 0.0)
        return 0.0;
    double r = a - b * std::trunc(a / b);
    if (r < 0.0)
        r += b;
    return r;
}

namespace {

// Beyond this radius the blocks would grow past 1024 pixels a side; larger radii blur as this one.
constexpr float kMaxRadius = 253.0f;
// The margin of every tile: the reach of the cyclic convolution without wrap-around.
constexpr int kMargin = 50;

int NextPowerOfTwo(int n)
{
    int p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

// Clamps before the cast, because boosted highlights can leave the blur above 255; a NaN fails the
// first comparison and becomes 0.
inline int ToByte(float v) { return v > 0.0f ? (v < 255.0f ? static_cast<int>(v) : 255) : 0; }

inline std::size_t At(int width, int row, int col)
{
    return (static_cast<std::size_t>(row) * static_cast<std::size_t>(width) + static_cast<std::size_t>(col)) * 4;
}

void CopyColour(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels)
{
    for (std::size_t i = 0; i < pixels; ++i) {
        dst[4 * i] = src[4 * i];
        dst[4 * i + 1] = src[4 * i + 1];
        dst[4 * i + 2] = src[4 * i + 2];
    }
}

// The weight belongs to the source and its complement to the blurred block: with w = 0.25, a
// source of 200 and a blur of 100 give 50 + 75 = 125. It is computed from the picture row, not the
// tile row, so the gradient runs on across tile seams.
template <typename Mix>
void WriteMixed(const int* block, int blockWidth, int blockRow, int blockCol, const std::uint8_t* src,
                std::uint8_t* dst, int width, int row, int col, int rows, int cols, Mix weight)
{
    for (int r = 0; r < rows; ++r) {
        const int* b = block + static_cast<std::size_t>(blockRow + r) * blockWidth + blockCol;
        const std::uint8_t* s = src + At(width, row + r, col);
        std::uint8_t* d = dst + At(width, row + r, col);
        const double w = weight(row + r);
        const double v = 1.0 - w;
        for (int c = 0; c < cols; ++c, s += 4, d += 4) {
            const int p = b[c];
            d[0] = static_cast<std::uint8_t>(static_cast<int>(w * s[0] + v * ((p >> 16) & 0xFF)));
            d[1] = static_cast<std::uint8_t>(static_cast<int>(w * s[1] + v * ((p >> 8) & 0xFF)));
            d[2] = static_cast<std::uint8_t>(static_cast<int>(w * s[2] + v * (p & 0xFF)));
        }
    }
}

} // namespace

void CLensBlur::PackBlock(const std::uint8_t* src, int width, int height, int top, int left, int* block,
                          int blockWidth, int blockHeight)
{
    for (int j = 0; j < blockHeight; ++j) {
        // Rows and columns outside the picture repeat its nearest edge pixel. With top = -50,
        // block rows 0 to 50 all read picture row 0, so the blur does not darken towards the
        // border.
        const int row = std::clamp(top + j, 0, height - 1);
        int* out = block + static_cast<std::size_t>(j) * blockWidth;
        const std::uint8_t* line = src + At(width, row, 0);
        for (int k = 0; k < blockWidth; ++k) {
            const std::uint8_t* p = line + 4 * static_cast<std::size_t>(std::clamp(left + k, 0, width - 1));
            out[k] = (p[0] << 16) | (p[1] << 8) | p[2];
        }
    }
}

void CLensBlur::UnpackBlock(const int* block, int blockWidth, int blockRow, int blockCol, std::uint8_t* dst,
                            int width, int row, int col, int rows, int cols)
{
    for (int r = 0; r < rows; ++r) {
        const int* b = block + static_cast<std::size_t>(blockRow + r) * blockWidth + blockCol;
        std::uint8_t* d = dst + At(width, row + r, col);
        for (int c = 0; c < cols; ++c, d += 4) {
            d[0] = static_cast<std::uint8_t>(b[c] >> 16);
            d[1] = static_cast<std::uint8_t>(b[c] >> 8);
            d[2] = static_cast<std::uint8_t>(b[c]);
        }
    }
}

void CLensBlur::WriteGradedDown(const int* block, int blockWidth, int blockRow, int blockCol,
                                const std::uint8_t* src, std::uint8_t* dst, int width, int height, int row, int col,
                                int rows, int cols)
{
    // Row 0 keeps the source and the blur grows downwards: for a height of 4 the source weights
    // are 1, 0.75, 0.5 and 0.25.
    WriteMixed(block, blockWidth, blockRow, blockCol, src, dst, width, row, col, rows, cols,
               [height](int r) { return 1.0 - static_cast<double>(r) / height; });
}

void CLensBlur::WriteGradedUp(const int* block, int blockWidth, int blockRow, int blockCol, const std::uint8_t* src,
                              std::uint8_t* dst, int width, int height, int row, int col, int rows, int cols)
{
    // The opposite gradient: row 0 is fully blurred and the source weight rises to (height - 1) /
    // height in the last row.
    WriteMixed(block, blockWidth, blockRow, blockCol, src, dst, width, row, col, rows, cols,
               [height](int r) { return static_cast<double>(r) / height; });
}

void CLensBlur::BuildKernel(float* kernel, int blockWidth, int blockHeight) const
{
    const double r = radius;
    const double r2 = r * r;
    const double alpha = blades != 0 ? M_PI / blades : 0.0;
    const double turn = static_cast<double>(rotation) * M_PI / 180.0;
    float sum = 0.0f;
    for (int i = 0; i < blockHeight; ++i) {
        const double y = i - blockHeight / 2;
        for (int j = 0; j < blockWidth; ++j) {
            const double x = j - blockWidth / 2;
            const double q = x * x + y * y;
            bool inside = q < r2;
            if (inside && blades != 0) {
                const double e = PositiveMod(std::atan2(y, x) + turn, 2.0 * alpha);
                // The angle is folded into one sector of 2 × alpha, and the distance is compared
                // with the straight side across it. Corners lie at r and the middle of a side at r
                // × cos(alpha); with 6 blades alpha is 30 degrees and the middle lies at about
                // 0.87 r.
                inside = r > std::sqrt(q) * std::cos(e - alpha) / std::cos(alpha);
            }
            const float v = inside ? 1.0f : 0.0f;
            kernel[static_cast<std::size_t>(i) * blockWidth + j] = v;
            sum += v;
        }
    }
    if (sum == 0.0f)
        return;
    const std::size_t n = static_cast<std::size_t>(blockWidth) * blockHeight;
    // Dividing by the sum makes the weights add up to 1, so flat areas keep their brightness. A
    // disc of radius 1.5 covers 9 pixels, each weighing 1/9.
    for (std::size_t k = 0; k < n; ++k)
        kernel[k] = kernel[k] / sum;
}

void CLensBlur::Apply(const std::uint8_t* src, std::uint8_t* dst, int width, int height)
{
    if (!src || !dst || width <= 0 || height <= 0)
        return;
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // Written as a negation so that a NaN radius also takes the plain copy.
    if (!(radius > 0.0f)) {
        if (src != dst)
            CopyColour(src, dst, pixels);
        return;
    }
    // Tiles read the source around their central part, which neighbouring tiles write: the
    // source must not be the destination.
    std::vector<std::uint8_t> sourceCopy;
    if (src < dst + pixels * 4 && dst < src + pixels * 4) {
        sourceCopy.assign(src, src + pixels * 4);
        src = sourceCopy.data();
    }

    // The radius is limited in a copy, so the caller's setting stays as it was.
    CLensBlur params = *this;
    params.radius = std::min(radius, kMaxRadius);
    // The margin must cover the aperture, or the cyclic convolution wraps across tile seams.
    const int margin = std::max(kMargin, static_cast<int>(std::ceil(params.radius)) + 1);
    // The block must exceed twice the margin, or the step between tiles would not be positive.
    // Radius 49 has margin 50 and blocks up to 256, radius 126 has 127 and 512, and radius 253 has
    // 254 and 1024, which leave steps of 156, 258 and 516.
    const int cap = margin <= kMargin ? 256 : (margin <= 127 ? 512 : 1024);
    const int d = NextPowerOfTwo(std::min(width + 2 * margin, cap));
    const int c = NextPowerOfTwo(std::min(height + 2 * margin, cap));
    const CFft2D fft(std::max(CFft2D::Log2(d), CFft2D::Log2(c)));
    const std::size_t blockSize = static_cast<std::size_t>(c) * d;

    std::vector<float> kernelRe(blockSize), kernelIm(blockSize, 0.0f);
    params.BuildKernel(kernelRe.data(), d, c);
    fft.Transform2D(kernelRe.data(), kernelIm.data(), d, c, 1);

    // Only tiles whose central part starts inside the picture are transformed.
    const int stepY = c - 2 * margin, stepX = d - 2 * margin;
    // Rounds up so that a partial last tile is counted: a width of 1000 with a step of 156 needs 7
    // columns, the last one 64 pixels wide.
    const int tileRows = (height + stepY - 1) / stepY;
    const int tileCols = (width + stepX - 1) / stepX;
    const float gain = highlightGain, threshold = highlightThreshold;
    const int mode = outputMode;

    CWorkerPool::Instance().ParallelFor(tileRows * tileCols, 1, [&](int begin, int end) {
        // Allocated inside the callback, so concurrent ranges do not share work buffers.
        std::vector<int> block(blockSize);
        std::vector<float> aRe(blockSize), aIm(blockSize), bRe(blockSize), bIm(blockSize);
        for (int t = begin; t < end; ++t) {
            const int u = -margin + (t / tileCols) * stepY;
            const int v = -margin + (t % tileCols) * stepX;
            PackBlock(src, width, height, u, v, block.data(), d, c);
            for (std::size_t p = 0; p < blockSize; ++p) {
                float ch[3] = {static_cast<float>((block[p] >> 16) & 0xFF), static_cast<float>((block[p] >> 8) & 0xFF),
                               static_cast<float>(block[p] & 0xFF)};
                // Boosting before the blur lets bright spots spread as visible aperture shapes;
                // values may pass 255 here and are clamped only when the block is repacked.
                for (float& x : ch)
                    if (x > threshold)
                        x = x * gain;
                // Two complex transforms carry three channels. The kernel is real, so the real and
                // imaginary parts stay separate through the convolution, and the channels come
                // back in aIm, bRe and bIm.
                aRe[p] = 0.0f;
                aIm[p] = ch[0];
                bRe[p] = ch[1];
                bIm[p] = ch[2];
            }
            fft.Transform2D(aRe.data(), aIm.data(), d, c, 1);
            fft.Transform2D(bRe.data(), bIm.data(), d, c, 1);
            for (std::size_t p = 0; p < blockSize; ++p) {
                const float kr = kernelRe[p], ki = kernelIm[p];
                // Both products need the old values, so they are read before aRe and bRe are
                // overwritten.
                const float ar = aRe[p], ai = aIm[p], br = bRe[p], bi = bIm[p];
                aRe[p] = ar * kr - ai * ki;
                aIm[p] = ar * ki + ai * kr;
                bRe[p] = br * kr - bi * ki;
                bIm[p] = br * ki + bi * kr;
            }
            fft.Transform2D(aRe.data(), aIm.data(), d, c, 0);
            fft.Transform2D(bRe.data(), bIm.data(), d, c, 0);
            // The kernel was centred in the block: undo the half-block shift.
            for (int k = 0; k < c; ++k) {
                // The sides are powers of two, so flipping the top bit adds half a side with
                // wrap-around: for c = 256, row 10 reads row 138 and row 200 reads row 72.
                const std::size_t from = static_cast<std::size_t>(k ^ (c / 2)) * d;
                int* out = block.data() + static_cast<std::size_t>(k) * d;
                for (int l = 0; l < d; ++l) {
                    const std::size_t q = from + static_cast<std::size_t>(l ^ (d / 2));
                    out[l] = (ToByte(aIm[q]) << 16) | (ToByte(bRe[q]) << 8) | ToByte(bIm[q]);
                }
            }
            const int row = u + margin, col = v + margin;
            // The last tiles are cut at the picture's edge, so nothing is written outside it.
            const int rows = std::min(stepY, height - row), cols = std::min(stepX, width - col);
            if (mode == 1)
                WriteGradedDown(block.data(), d, margin, margin, src, dst, width, height, row, col, rows, cols);
            else if (mode == 2)
                WriteGradedUp(block.data(), d, margin, margin, src, dst, width, height, row, col, rows, cols);
            else
                UnpackBlock(block.data(), d, margin, margin, dst, width, row, col, rows, cols);
        }
    });
}
