#pragma once

class CSourceWorkspace;

// The pending live step of source editing (a closed outline or a colour selection) works on a
// copy of the mask saved when it began.
class CLiveMask {
public:
    // Puts back the alpha saved when the pending live step began.
    static void Restore(CSourceWorkspace* workspace);
};
