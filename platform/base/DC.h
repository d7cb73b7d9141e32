#pragma once

#include "platform/base/BitmapInfoHeader.h"
#include "platform/base/ColorRef.h"

#include <cstdint>

// Stretch modes of a drawing surface.
constexpr int BLACKONWHITE = 1;
constexpr int WHITEONBLACK = 2;
constexpr int COLORONCOLOR = 3; // nearest pixel: rows and columns are dropped or repeated
constexpr int HALFTONE = 4;     // smooth: source pixels are averaged

// Pen styles and background modes of the line and shape calls.
constexpr int PS_SOLID = 0;
constexpr int PS_DOT = 2;
constexpr int TRANSPARENT = 1; // gaps of dotted lines are left as they are
constexpr int OPAQUE = 2;      // gaps of dotted lines are filled with the background colour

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

    // Lines and shapes. A surface that cannot draw them ignores them (the defaults below).
    //
    // Saves the pen, brush, background mode and current position; returns the saved level (> 0).
    // RestoreDC takes a level from SaveDC, or -1 for the last one saved.
    virtual int SaveDC() { return 0; }
    virtual bool RestoreDC(int /*savedDC*/) { return false; }
    // Selects a pen of the style, width and colour for lines and shape outlines.
    virtual void SelectPen(int /*style*/, int /*width*/, COLORREF /*colour*/) {}
    // Selects a solid fill for shapes, or no fill (a hollow brush).
    virtual void SelectSolidBrush(COLORREF /*colour*/) {}
    virtual void SelectHollowBrush() {}
    // Sets the background mode (TRANSPARENT or OPAQUE) and returns the previous one.
    virtual int SetBkMode(int /*mode*/) { return 0; }
    // MoveTo sets the current position; LineTo draws from it to the point, which becomes current.
    virtual void MoveTo(int /*x*/, int /*y*/) {}
    virtual void LineTo(int /*x*/, int /*y*/) {}
    // An ellipse in the bounding rectangle (right and bottom exclusive), outlined with the pen and
    // filled with the brush.
    virtual void Ellipse(int /*left*/, int /*top*/, int /*right*/, int /*bottom*/) {}
};
