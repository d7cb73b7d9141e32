#pragma once

#include "platform/base/Point.h"
#include "platform/base/Rect.h"

#include <array>
#include <cstddef>

// The selected object's frame as the last paint laid it out: the frame, its eight handles
// (corners top-left, top-right, bottom-right, bottom-left, then the edge middles top, right,
// bottom, left) and the quad of the perspective and 3D frames. Tools hit-test against it.
struct CFrameLayout {
    CRect frame;
    std::array<CRect, 8> handles{};
    std::array<CPoint, 4> quad{};

    void Clear()
    {
        frame.SetRectEmpty();
        for (CRect& h : handles)
            h.SetRectEmpty();
        quad = {};
    }
    // Frame part under a view point: 1..4 corners, 10/20/30/40 edges, 0 inside, -1 outside.
    int HitTest(CPoint point) const
    {
        static constexpr int kCodes[8] = {1, 2, 3, 4, 10, 20, 30, 40};
        for (std::size_t i = 0; i < handles.size(); ++i)
            if (handles[i].PtInRect(point))
                return kCodes[i];
        return frame.PtInRect(point) ? 0 : -1;
    }
};
