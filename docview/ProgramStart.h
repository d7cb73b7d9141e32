#pragma once

#include <cstdint>

// Starts Corvala: the application, the toolkit's workers, the program's fonts and message box,
// the document and the main window; then runs the event loop until the program ends.
//
// Memory: the program's workers start as many as the address space left to the process (its
// limit, `ulimit -v`) has room for, up to the number asked for. A start-up that it cannot carry
// even with no worker beside the main thread is not begun, since the toolkit waits without end
// for a thread it cannot create and draws pictures it could not allocate: the program says that
// memory is short (in a message window when there is room for one, and on the standard error) and
// ends with kOutOfMemoryExit. A memory failure during the start-up ends it the same way. Once the window is
// up, a memory failure is reported by the application and the program goes on.
class CProgramStart {
public:
    static constexpr int kOutOfMemoryExit = 3;
    // Threads beyond the two pools (the program's workers and the toolkit's): the toolkit's event
    // reader and bus connection, the image browser's loader, the render's read-ahead.
    static constexpr unsigned kOtherThreads = 8;
    static constexpr const char* kOutOfMemoryMessage =
        "Out of memory.\nThe memory left to Corvala is too small for it to start.";

    enum class Mode {
        Run,           // until the user ends the program
        QuitWhenShown, // ends once the window is up and painted (for checks of the start-up)
    };

    static int Run(int argc, char** argv, Mode mode = Mode::Run);

    // The address space a start-up takes beyond what is mapped when it begins: the libraries'
    // data, the toolkit's and the fonts' caches, the first window's pictures, and a stack for
    // every thread the start-up creates (StartupThreads), with `workers` in the program's pool
    // (the calling thread included; 0: the start-up's own, as below).
    static std::uint64_t StartupNeed(int workers = 0);
    // The threads a start-up creates: the program's workers (those the start-up found room for,
    // else CORVALA_THREADS, else one per core), the toolkit's workers (one per core) and a few of
    // the toolkit's and the program's own.
    static unsigned StartupThreads(int workers = 0);
    // Checks (Mode::QuitWhenShown): the threads the process ran once the window was up, the main
    // one included; 0 before that.
    static int ThreadsWhenShown();
    // Checks (Mode::QuitWhenShown): whether a refused start-up showed its message in a window.
    static bool RefusalShown();
    // Whether the address space left to the process holds StartupNeed(workers) (always when there
    // is no limit): that much is mapped and given back at once.
    static bool HasRoomToStart(int workers = 0);
    // The workers the start-up runs: those asked for when they fit, else the most that fit, 0
    // when the start-up does not fit with one.
    static int WorkersThatFit();
};
