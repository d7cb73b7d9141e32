#pragma once

// Set while a long operation pumps the message queue on the user-interface thread (the
// full-resolution render inside the progress dialog). Timers and commands that would start a
// second render or change the document look at it and wait until it is clear.
class CBusyFlag {
public:
    static bool IsSet() { return s_depth > 0; }
    static void Enter() { ++s_depth; }
    static void Leave()
    {
        if (s_depth > 0)
            --s_depth;
    }

private:
    static inline int s_depth = 0;
};
