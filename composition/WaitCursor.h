#pragma once

#include "composition/FrameServices.h"

// Shows the wait cursor for the lifetime of the object.
class CWaitCursor {
public:
    CWaitCursor() { CFrameServices::Get().BeginWaitCursor(); }
    ~CWaitCursor() { CFrameServices::Get().EndWaitCursor(); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};
