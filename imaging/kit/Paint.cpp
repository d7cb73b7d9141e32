/*
 * Draws solid rectangles and lines into pixel rows owned by the caller, and runs a median filter
 * from one image into another. Fills and lines are clipped to the image first, so shapes may lie
 * partly or wholly outside it. PixelBytes turns the colour value into bytes once per call, and the
 * drawing loops copy those bytes. The byte-per-pixel fill and the median split their rows over the
 * worker pool, while 1-bit fills and lines run as plain loops.
 */
#include "imaging/kit/Paint.h"

#include "imaging/kit/KitPicture.h"
#include "imaging/kit/KitState.h"
#include "imaging/kit/WorkerPool.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace kit {
namespace {

// Three-byte pixels get out[3] set as well, so the buffer needs four bytes at either colour depth;
// callers copy just the first bytesPerPixel of them.
void PixelBytes(int bytesPerPixel, std::uint32_t value, std::uint8_t out[4])
{
    if (bytesPerPixel == 1) {
        out[0] = static_cast<std::uint8_t>(value & 0xFF);
        return;
    }
    out[0] = static_cast<std::uint8_t>(GetRValue(value));
    out[1] = static_cast<std::uint8_t>(GetGValue(value));
    out[2] = static_cast<std::uint8_t>(GetBValue(value));
    out[3] = 255;
}

} // namespace

void FillSolidRect(std::uint8_t* block, int width, int height, int bytesPerPixel, std::size_t row, int left,
                   int top, int right, int bottom, std::uint32_t value)
{
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, width);
    bottom = std::min(bottom, height);
    if (!block || left >= right || top >= bottom || bytesPerPixel < 1 || bytesPerPixel > 4)
        return;
    std::uint8_t px[4];
    PixelBytes(bytesPerPixel, value, px);
    // The callback's rows count from 0, so top is added back; bands cover separate rows and need
    // no lock.
    CWorkerPool::Instance().ParallelFor(bottom - top, 64, [&](int y0, int y1) {
        for (int y = top + y0; y < top + y1; ++y) {
            std::uint8_t* d = block + row * y + static_cast<std::size_t>(left) * bytesPerPixel;
            if (bytesPerPixel == 1) {
                std::memset(d, px[0], static_cast<std::size_t>(right - left));
                continue;
            }
            for (int x = left; x < right; ++x, d += bytesPerPixel)
                std::memcpy(d, px, bytesPerPixel);
        }
    });
}

void FillSolidRect1Bit(std::uint8_t* block, int width, int height, std::size_t row, int left, int top, int right,
                       int bottom, COLORREF color)
{
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, width);
    bottom = std::min(bottom, height);
    if (!block || left >= right || top >= bottom)
        return;
    // 383 is just over half of 3 * 255 = 765: grey 128 sums to 384 and sets the bit, grey 127 sums
    // to 381 and clears it.
    const bool white = GetRValue(color) + GetGValue(color) + GetBValue(color) >= 383;
    for (int y = top; y < bottom; ++y) {
        std::uint8_t* r = block + row * y;
        for (int x = left; x < right; ++x) {
            // The leftmost pixel is the top bit of its byte: x = 10 gives byte 1 and mask 0x20.
            const std::uint8_t bit = static_cast<std::uint8_t>(0x80 >> (x & 7));
            r[x >> 3] = white ? (r[x >> 3] | bit) : (r[x >> 3] & ~bit);
        }
    }
}

void DrawLineOnImage(std::uint8_t* block, int width, int height, int bytesPerPixel, std::size_t row, int x0,
                     int y0, int x1, int y1, std::uint32_t value)
{
    if (!block || width <= 0 || height <= 0 || bytesPerPixel < 1 || bytesPerPixel > 4)
        return;
    std::uint8_t px[4];
    PixelBytes(bytesPerPixel, value, px);
    // Far-away end points are first clipped to the image (Liang-Barsky), so the walk stays short.
    double t0 = 0.0, t1 = 1.0;
    const double fx = x0, fy = y0, ddx = static_cast<double>(x1) - x0, ddy = static_cast<double>(y1) - y0;
    const double p[4] = {-ddx, ddx, -ddy, ddy};
    // Borders lie half a pixel outside the outer pixel centres. At width 100, a level line from x
    // = -50 to 150 enters at t0 = 49.5 / 200 = 0.2475 and leaves at t1 = 149.5 / 200 = 0.7475.
    const double q[4] = {fx + 0.5, width - 0.5 - fx, fy + 0.5, height - 0.5 - fy};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
    }
    if (t0 > t1)
        return;
    // The clamp catches the far border: 99.5 at width 100 rounds to 100 and is brought back to 99.
    auto roundTo = [](double v, int hi) { return std::clamp(static_cast<int>(std::floor(v + 0.5)), 0, hi); };
    const int ax = t0 > 0 ? roundTo(fx + t0 * ddx, width - 1) : x0;
    const int ay = t0 > 0 ? roundTo(fy + t0 * ddy, height - 1) : y0;
    const int bx = t1 < 1 ? roundTo(fx + t1 * ddx, width - 1) : x1;
    const int by = t1 < 1 ? roundTo(fy + t1 * ddy, height - 1) : y1;
    int x = ax, y = ay;
    const int dx = std::abs(bx - ax), dy = -std::abs(by - ay);
    const int sx = ax < bx ? 1 : -1, sy = ay < by ? 1 : -1;
    // Bresenham with dy held negative, so one loop serves all directions. From (0, 0) to (3, 1),
    // err starts at 2 and the walk plots (0, 0), (1, 0), (2, 1), (3, 1).
    int err = dx + dy;
    for (;;) {
        if (x >= 0 && y >= 0 && x < width && y < height)
            std::memcpy(block + row * static_cast<std::size_t>(y) + static_cast<std::size_t>(x) * bytesPerPixel, px,
                        bytesPerPixel);
        if (x == bx && y == by)
            break;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

// src and dst must not overlap, because neighbouring rows are still read from src after a row of
// dst is written. Channels are sorted separately, so a result can mix values from different
// pixels.
int MedianFilter5x5(const std::uint8_t* src, int width, int height, int bytesPerPixel, std::size_t srcRow,
                    std::uint8_t* dst, std::size_t dstRow)
{
    if (!src || !dst || width <= 0 || height <= 0 || bytesPerPixel < 1 || bytesPerPixel > 4)
        return Fail(kKitErrArgument);
    const int n = bytesPerPixel;
    CWorkerPool::Instance().ParallelFor(height, 16, [&](int y0, int y1) {
        std::uint8_t values[25];
        for (int y = y0; y < y1; ++y) {
            const std::uint8_t* rows[5];
            for (int k = 0; k < 5; ++k)
                rows[k] = src + srcRow * std::clamp(y + k - 2, 0, height - 1);
            std::uint8_t* d = dst + dstRow * y;
            for (int x = 0; x < width; ++x) {
                int cols[5];
                for (int k = 0; k < 5; ++k)
                    cols[k] = std::clamp(x + k - 2, 0, width - 1) * n;
                for (int c = 0; c < n; ++c) {
                    int i = 0;
                    for (int r = 0; r < 5; ++r)
                        for (int k = 0; k < 5; ++k)
                            values[i++] = rows[r][cols[k] + c];
                    // Index 12 is the middle of 25 values; nth_element places it there without
                    // sorting the rest.
                    std::nth_element(values, values + 12, values + 25);
                    d[x * n + c] = values[12];
                }
            }
        }
    });
    return Fail(kKitOk);
}

} // namespace kit
