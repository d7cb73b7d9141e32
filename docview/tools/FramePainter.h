#pragma once

#include "platform/base/Point.h"
#include "platform/base/Rect.h"

#include <array>

class CCompObject;
class CDC;
class CTransform3D;

// Draws the perspective and 3D-rotation frames of an object and projects its 3D rotation.
class CFramePainter {
public:
    // The four corners of the object's 3D rotation projected into the rectangle: top-left,
    // top-right, bottom-right, bottom-left.
    static std::array<CPoint, 4> ProjectRotate3D(const CCompObject& object, const CRect& r, CTransform3D& transform);
    // The object's perspective quad in the rectangle; active adds the guides through its edges and
    // the corner handles (the dragged corner, by object corner number, filled dark). Returns the
    // quad drawn, top-left, top-right, bottom-right, bottom-left.
    static std::array<CPoint, 4> DrawPerspective(CDC& dc, const CCompObject& object, const CRect& r, int active,
                                                 bool reblending, bool perspectiveTool, int draggedCorner,
                                                 const CRect& client);
    // The object's 3D-rotated outline and its three axes; returns the outline's corners.
    static std::array<CPoint, 4> DrawRotate3D(CDC& dc, const CCompObject& object, const CRect& r, int active);
};
