/*
 * Stores four edges and derives size, centre and hit tests from them on demand. Edges are kept
 * exactly as given, so a rectangle may be inverted; it then has a negative width or height and
 * counts as empty until NormalizeRect swaps the edges. Intersection and union write their result
 * into the object they are called on.
 */
#pragma once

#include "platform/base/Point.h"
#include "platform/base/Size.h"

#include <algorithm>

// A rectangle with exclusive right and bottom edges, as the framework's rectangles have.
class CRect {
public:
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    constexpr CRect() = default;
    constexpr CRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
    constexpr CRect(CPoint topLeft, CSize size)
        : left(topLeft.x), top(topLeft.y), right(topLeft.x + size.cx), bottom(topLeft.y + size.cy) {}
    constexpr CRect(CPoint topLeft, CPoint bottomRight)
        : left(topLeft.x), top(topLeft.y), right(bottomRight.x), bottom(bottomRight.y) {}

    constexpr int Width() const { return right - left; }
    constexpr int Height() const { return bottom - top; }
    constexpr CSize Size() const { return {Width(), Height()}; }
    constexpr CPoint TopLeft() const { return {left, top}; }
    constexpr CPoint BottomRight() const { return {right, bottom}; }
    // Integer division rounds toward zero: edges 0 and 5 give 2, edges -5 and 0 give -2.
    constexpr CPoint CenterPoint() const { return {(left + right) / 2, (top + bottom) / 2}; }

    // Empty when it has no area (width or height not positive).
    constexpr bool IsRectEmpty() const { return right <= left || bottom <= top; }
    // Stricter than empty: (5, 5, 5, 5) is empty but not null.
    constexpr bool IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    constexpr bool PtInRect(CPoint p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }

    constexpr void SetRect(int l, int t, int r, int b) { left = l; top = t; right = r; bottom = b; }
    constexpr void SetRectEmpty() { left = top = right = bottom = 0; }
    constexpr void OffsetRect(int dx, int dy) { left += dx; right += dx; top += dy; bottom += dy; }
    constexpr void OffsetRect(CPoint d) { OffsetRect(d.x, d.y); }
    constexpr void InflateRect(int dx, int dy) { left -= dx; right += dx; top -= dy; bottom += dy; }
    // Shrinking by more than half the width or height crosses the edges, which leaves an empty
    // rectangle, not a clamped one.
    constexpr void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
    constexpr void NormalizeRect()
    {
        if (left > right) std::swap(left, right);
        if (top > bottom) std::swap(top, bottom);
    }

    // Intersection of a and b; an empty result becomes (0, 0, 0, 0). Returns whether it is non-empty.
    constexpr bool IntersectRect(const CRect& a, const CRect& b)
    {
        // Built in a local first, so a or b may be this same object. Rectangles that only touch,
        // such as (0, 0, 10, 10) and (10, 0, 20, 10), give left = right = 10 and count as not
        // meeting.
        CRect r(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom));
        if (r.IsRectEmpty()) {
            SetRectEmpty();
            return false;
        }
        *this = r;
        return true;
    }

    // Smallest rectangle holding both; an empty operand is ignored. Returns whether it is non-empty.
    constexpr bool UnionRect(const CRect& a, const CRect& b)
    {
        // Empty operands are dropped because their edges would still stretch the result; two empty
        // ones give (0, 0, 0, 0).
        if (a.IsRectEmpty()) { *this = b.IsRectEmpty() ? CRect() : b; return !IsRectEmpty(); }
        if (b.IsRectEmpty()) { *this = a; return true; }
        *this = CRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                      std::max(a.bottom, b.bottom));
        return true;
    }

    // Compares edges, not area, so two empty rectangles at different positions are unequal.
    constexpr bool operator==(const CRect&) const = default;
};
