#pragma once

#include "platform/base/ColorRef.h"

class CDC;

// Draws the curved connector arrows painted over the composition: a cubic Bezier curve from a
// start point to an end point, a triangular head at the end whose base sits on the curve, and a
// round dot of radius 5 at the start.
class CArrowPainter {
public:
    CArrowPainter() = default;
    virtual ~CArrowPainter() = default;

    // The curve from (x1, y1) to (x2, y2) with the control points (c1x, c1y) and (c2x, c2y). Ends
    // less than 2 pixels apart in both directions draw nothing.
    void DrawArrow(CDC& dc, int x1, int y1, int x2, int y2, int c1x, int c1y, int c2x, int c2y, COLORREF colour);
    // An S-shaped connector that leaves the start and enters the end horizontally.
    void DrawHorizontalArrow(CDC& dc, int x1, int y1, int x2, int y2, COLORREF colour);
    // The same leaving and entering vertically.
    void DrawVerticalArrow(CDC& dc, int x1, int y1, int x2, int y2, COLORREF colour);

    float m_headWidth = 10.0f; // the head's base, pixels
    float m_headAngle = 0.7f;  // the head's full opening angle, radians
    int m_samples = 100;       // points along the curve, at least 4 when drawing
    int m_filled = 1;          // head and dot filled with the colour; 0 draws them hollow
};
