#pragma once

class CGrayBuffer;

// Where a mask tool finds the selection limit and the mask to keep outside it. The source
// workspace owns both planes and may free or replace them at any time (an undo, a new limit), so
// a tool asks for them afresh at every step instead of keeping pointers to them.
class CMaskPlanes {
public:
    virtual ~CMaskPlanes() = default;
    // The selection limit: a non-zero byte marks an editable pixel. Null when there is none.
    virtual const CGrayBuffer* GetLimitPlane() const = 0;
    // The mask kept where the limit is 0. Null when there is none.
    virtual const CGrayBuffer* GetKeptMask() const = 0;
};
