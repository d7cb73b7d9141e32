// The program's start-up, ended as soon as the window is up and painted: run by the start-up
// checks in a process of its own, under limits the test sets.
#include "docview/ProgramStart.h"

#include <cstdio>

// A start-up that ends well also tells, on the standard error, the threads it ran beside the
// main one and the threads its need was reckoned for, and whether the room for work was left; a
// refused one, whether its message showed in a window.
int main(int argc, char** argv)
{
    const int result = CProgramStart::Run(argc, argv, CProgramStart::Mode::QuitWhenShown);
    if (result == 0) {
        std::fprintf(stderr, "threads %d of %u\n", CProgramStart::ThreadsWhenShown() - 1,
                     CProgramStart::StartupThreads());
        if (CProgramStart::RoomLeftWhenShown())
            std::fprintf(stderr, "room for work left\n");
    }
    else if (CProgramStart::RefusalShown())
        std::fprintf(stderr, "refusal shown, captioned \"%s\"\n", CProgramStart::RefusalCaption().c_str());
    return result;
}
