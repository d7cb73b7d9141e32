#pragma once

#include "platform/base/ColorRef.h"
#include "platform/base/Rect.h"

class CDC;

// Mixes two colours channel by channel: trunc(t * a + (1 - t) * b), kept within 0..255. t = 1 gives
// a, t = 0 gives b.
COLORREF BlendColors(COLORREF a, COLORREF b, float t);

// Removes the four corner pixels of the rectangle from the area drawing may change, which rounds
// the corners of what is drawn next (until the clip is reset).
void ExcludeCornerPixels(CDC& dc, const CRect& rect);

// Fills the rectangle (only where it meets the clip box) with a gradient from "from" to "to", one
// 1-pixel line at a time: columns left to right when horizontal, rows top to bottom otherwise. The
// first line has the "from" colour. Equal colours give one solid fill; an empty rectangle nothing.
void FillRectGradient(CDC& dc, const CRect& rect, COLORREF from, COLORREF to, bool horizontal);

// Sets, pixel by pixel, a filled disc of diameter n in the n x n square whose top-left corner is
// (centreX - n / 2, centreY - n / 2). Nothing for n <= 0.
void DrawFilledDot(CDC& dc, int n, int centreX, int centreY, COLORREF colour);

// Darkens the pixels in a band n pixels wide below and right of the rectangle, offset by n from its
// left and top edges: 40 % brightness next to the rectangle, nearly unchanged at the band's far side,
// with round corners. Needs a surface that hands back its pixels; nothing otherwise or for n <= 0.
void DrawDropShadow(CDC& dc, const CRect& rect, int n);

// A scroll-bar thumb with rounded ends: the width made even (the right edge widened by 1), a body
// from top + width to bottom - width and discs of that diameter centred one pixel beyond the
// body's ends. A thumb 3 pixels wide or less is a plain rectangle.
void DrawRoundedThumb(CDC& dc, CRect thumb, COLORREF colour);
