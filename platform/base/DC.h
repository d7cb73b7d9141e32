#pragma once

#include "platform/base/BitmapInfoHeader.h"
#include "platform/base/ColorRef.h"
#include "platform/base/Point.h"
#include "platform/base/Rect.h"

#include <string>

#include <cstdint>

// Stretch modes of a drawing surface.
constexpr int BLACKONWHITE = 1;
constexpr int WHITEONBLACK = 2;
constexpr int COLORONCOLOR = 3; // nearest pixel: rows and columns are dropped or repeated
constexpr int HALFTONE = 4;     // smooth: source pixels are averaged

// Pen styles, and background modes of text and dotted lines.
constexpr int PS_SOLID = 0;
constexpr int PS_DOT = 2;
constexpr int TRANSPARENT = 1; // gaps are left as they are
constexpr int OPAQUE = 2;      // gaps are filled with the background colour

// Text formats of CDC::DrawText.
constexpr unsigned DT_LEFT = 0x0;
constexpr unsigned DT_TOP = 0x0;
constexpr unsigned DT_CENTER = 0x1;
constexpr unsigned DT_RIGHT = 0x2;
constexpr unsigned DT_VCENTER = 0x4;
constexpr unsigned DT_BOTTOM = 0x8;
constexpr unsigned DT_SINGLELINE = 0x20;
constexpr unsigned DT_CALCRECT = 0x400;
constexpr unsigned DT_NOPREFIX = 0x800;

// Font weights.
constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;

// A font by face name and size. A negative height is the character height in pixels, a positive
// one the cell height (character plus internal leading), 0 a default size.
struct CFontDesc {
    std::string face = "MS Sans Serif";
    int height = -11;
    int weight = FW_NORMAL;
    bool italic = false;
    bool operator==(const CFontDesc&) const = default;
};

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

    // --- Shapes and text. Coordinates are logical; rectangles exclude their right and bottom edge.
    // A surface that cannot draw something ignores it (the defaults below).

    // True when drawing goes to a printer rather than a screen.
    virtual bool IsPrinting() const { return false; }

    virtual void FillSolidRect(const CRect& /*rect*/, COLORREF /*colour*/) {}
    // A 1-pixel outline just inside the rectangle.
    virtual void FrameRect(const CRect& rect, COLORREF colour);
    virtual void SetPixel(int /*x*/, int /*y*/, COLORREF /*colour*/) {}

    // Saves the pen, brush, background mode and current position; returns the saved level (> 0).
    // RestoreDC takes a level from SaveDC, or -1 for the last one saved.
    virtual int SaveDC() { return 0; }
    virtual bool RestoreDC(int /*savedDC*/) { return false; }
    // Selects a pen of the style (PS_SOLID, PS_DOT), width and colour for lines and outlines.
    virtual void SelectPen(int /*style*/, int /*width*/, COLORREF /*colour*/) {}
    // Selects a solid fill for shapes, or no fill (a hollow brush).
    virtual void SelectSolidBrush(COLORREF /*colour*/) {}
    virtual void SelectHollowBrush() {}
    // An ellipse in the bounding rectangle (right and bottom exclusive), outlined with the pen and
    // filled with the brush.
    virtual void Ellipse(int /*left*/, int /*top*/, int /*right*/, int /*bottom*/) {}
    // A closed polygon through the points, outlined with the pen and filled with the brush.
    virtual void Polygon(const CPoint* /*points*/, int /*count*/) {}

    // Selects a solid pen 1 pixel wide of the colour; returns the previous pen's colour.
    virtual COLORREF SelectPenColor(COLORREF /*colour*/) { return 0; }
    virtual void MoveTo(int /*x*/, int /*y*/) {}
    // A line from the current position to (x, y), the end point excluded; (x, y) becomes current.
    virtual void LineTo(int /*x*/, int /*y*/) {}

    virtual COLORREF SetTextColor(COLORREF /*colour*/) { return 0; }
    virtual COLORREF SetBkColor(COLORREF /*colour*/) { return 0; }
    virtual int SetBkMode(int /*mode*/) { return 0; }
    // Selecting returns the previous font.
    virtual CFontDesc SelectFont(const CFontDesc& font) { return font; }
    // Draws UTF-8 text in the rectangle; '&' marks a mnemonic unless DT_NOPREFIX ("&&" is one '&').
    // With DT_CALCRECT nothing is drawn and the rectangle's right and bottom edges are set to the
    // text's extent. Returns the text height.
    virtual int DrawText(const std::string& /*text*/, CRect& /*rect*/, unsigned /*format*/) { return 0; }
    int DrawText(const std::string& text, const CRect& rect, unsigned format)
    {
        CRect r = rect;
        return DrawText(text, r, format & ~DT_CALCRECT);
    }

    // The smallest rectangle around the area drawing may change, in logical coordinates.
    virtual CRect GetClipBox() const { return CRect(); }
    // Removes the rectangle from the area drawing may change.
    virtual void ExcludeClipRect(const CRect& /*rect*/) {}
    // Drops every clip restriction set through this surface.
    virtual void ResetClip() {}

    // Copies the surface's pixels in the rectangle (left, top, width, height), logical coordinates
    // as for drawing, into `rgb` as packed top-down rows of red, green, blue; parts outside the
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
