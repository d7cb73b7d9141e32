#pragma once

#include "platform/base/Point.h"

// What a tool may use of the pointer and the keys held in the view. The view implements it.
class IToolPointer {
public:
    virtual ~IToolPointer() = default;

    // Captures the pointer for a gesture and marks the button held.
    virtual void Capture() = 0;
    virtual void ReleaseCapture() = 0;
    virtual bool IsButtonHeld() const = 0;
    virtual void SetButtonHeld(bool held) = 0;
    virtual bool IsRightHeld() const = 0;
    // The latest pointer position.
    virtual CPoint MousePoint() const = 0;
    virtual CPoint ScreenToClient(CPoint screen) const = 0;
    virtual bool AltHeld() const = 0;
    virtual bool ShiftHeld() const = 0;
    // True while the pointer rests in the view with no button held and off the selection path's points.
    virtual bool IsHovering() const = 0;
    // The brush outline of the size (image pixels) follows the resting pointer.
    virtual void TrackOutline(CPoint point, int size) = 0;
    // The handle the cursor shows while the pointer rests (-1 none).
    virtual void SetHoverHandle(int handle) = 0;
    virtual void UpdateCursor() = 0;
};
