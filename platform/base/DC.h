#pragma once

#include "platform/base/BitmapInfoHeader.h"

#include <cstdint>

// Stretch modes of a drawing surface.
constexpr int BLACKONWHITE = 1;
constexpr int WHITEONBLACK = 2;
constexpr int COLORONCOLOR = 3; // nearest pixel: rows and columns are dropped or repeated
constexpr int HALFTONE = 4;     // smooth: source pixels are averaged

// An abstract drawing surface. The engines draw their images on it without knowing the
// window system; the Qt side implements it on a QPainter.
//
// Bitmaps handed to it are device-independent bitmaps described by a BITMAPINFOHEADER: rows
// packed to a multiple of four bytes, bottom-up when biHeight is positive, pixels blue, green,
// red (and an ignored fourth byte at 32 bits per pixel). Source coordinates are the bitmap's
// own: y counts rows from the bottom row of the picture.
class CDC {
public:
    virtual ~CDC() = default;

    // Sets the stretch mode and returns the previous one.
    virtual int SetStretchBltMode(int mode) = 0;
    virtual int GetStretchBltMode() const = 0;

    // Copies the source rectangle (xSrc, ySrc, width, height) of the bitmap unscaled, its top-left
    // corner at (xDest, yDest). Returns the number of rows drawn, 0 on failure.
    virtual int SetDIBitsToDevice(int xDest, int yDest, int width, int height, int xSrc, int ySrc,
                                  const void* bits, const BITMAPINFOHEADER& header) = 0;

    // Draws the source rectangle of the bitmap stretched onto the destination rectangle under the
    // current stretch mode. Negative extents mirror. Returns the number of rows drawn, 0 on failure.
    virtual int StretchDIBits(int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                              int srcWidth, int srcHeight, const void* bits,
                              const BITMAPINFOHEADER& header) = 0;

    // Copies the surface's pixels in the rectangle (left, top, width, height), device coordinates
    // with y down, into `rgb` as packed top-down rows of red, green, blue; parts outside the
    // surface are black. Returns false when the surface cannot hand back its pixels.
    virtual bool ReadPixels(int left, int top, int width, int height, std::uint8_t* rgb)
    {
        (void)left;
        (void)top;
        (void)width;
        (void)height;
        (void)rgb;
        return false;
    }
};
