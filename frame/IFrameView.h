#pragma once

#include "platform/base/WinDefs.h"

// What the main frame asks of the active view: the keys offered to it before translation.
class IFrameView {
public:
    virtual ~IFrameView() = default;
    // Returns nonzero when the view used the key.
    virtual int HandleKey(UINT virtualKey, UINT repeat, UINT flags) = 0;
};
