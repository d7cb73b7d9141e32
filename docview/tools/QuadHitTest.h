#pragma once

#include "platform/base/Point.h"
#include "platform/base/Rect.h"

#include <algorithm>
#include <array>
#include <cstddef>

// Hit tests on the drawn quad of the perspective and 3D frames (corners top-left, top-right,
// bottom-right, bottom-left).

// The bounding box of the four corners.
inline CRect QuadBounds(const std::array<CPoint, 4>& q)
{
    CRect r(q[0].x, q[0].y, q[0].x, q[0].y);
    for (const CPoint& p : q) {
        r.left = std::min(r.left, p.x);
        r.top = std::min(r.top, p.y);
        r.right = std::max(r.right, p.x);
        r.bottom = std::max(r.bottom, p.y);
    }
    return r;
}

// The move area of the perspective frame: the quad's bounding box less a quarter on each side.
inline CRect QuadMoveArea(const std::array<CPoint, 4>& q)
{
    CRect r = QuadBounds(q);
    r.DeflateRect(r.Width() / 4, r.Height() / 4);
    return r;
}

// The corner in the 8 x 8 square around the point, as the object's corner number; -1 for none.
inline int QuadCornerAt(const std::array<CPoint, 4>& q, CPoint p)
{
    static constexpr int kObjectCorner[4] = {0, 1, 3, 2};
    const CRect square(p.x - 4, p.y - 4, p.x + 4, p.y + 4);
    for (int i = 0; i < 4; ++i)
        if (square.PtInRect(q[static_cast<std::size_t>(i)]))
            return kObjectCorner[i];
    return -1;
}
