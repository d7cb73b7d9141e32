#pragma once

#include "platform/base/Rect.h"

// A drag of the selected object's frame: where it started, where it is, which part is dragged
// (the codes of CFrameLayout::HitTest; 100 the rotation handle; -1 none), whether the pointer has
// moved since the press and whether the move arrow shows.
struct CFrameGesture {
    CRect start;
    CRect drag;
    int handle = -1;
    int moved = 0;
    int moveArrow = 0;

    // The button went up: nothing is dragged any more (the rectangles stay for the last paint).
    void End()
    {
        handle = -1;
        moved = 0;
        moveArrow = 0;
    }
    void Forget()
    {
        End();
        start.SetRectEmpty();
        drag.SetRectEmpty();
    }
};
