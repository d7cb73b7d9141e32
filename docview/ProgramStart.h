#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Starts Corvala: the application, the toolkit's workers, the program's fonts and message box,
// the document and the main window; then runs the event loop until the program ends.
//
// Memory: the program's workers start as many as the address space left to the process (its
// limit, `ulimit -v`) has room for beside the room its work needs (kWorkRoom), up to the number
// asked for; when not even one worker leaves that room, the start-up runs with one. A start-up
// that it cannot carry even with no worker beside the main thread is not begun, since the toolkit
// waits without end for a thread it cannot create and draws pictures it could not allocate: the
// program says that memory is short (in a message window when there is room for one, and on the
// standard error) and ends with kOutOfMemoryExit. A memory failure during the start-up ends it the
// same way. Once the window is up, a memory failure is reported by the application and the program
// goes on.
class CProgramStart {
public:
    static constexpr int kOutOfMemoryExit = 3;
    // Threads beyond the two pools (the program's workers and the toolkit's): the toolkit's event
    // reader and bus connection, the image browser's loader, the render's read-ahead.
    static constexpr unsigned kOtherThreads = 8;
    // What a start-up maps besides its threads' stacks, from the beginning of main to the window
    // shown and painted (the platform plugin, the fonts and their caches, the window's pictures),
    // with room to spare for another screen, theme or font set and for the first steps after it.
    // Measured on 8 cores, offscreen and on an X server, with two heaps: the window is up within
    // 190 MB of address space beyond what main begins with, stacks included; the need reckoned
    // here is 288 MB.
    static constexpr std::uint64_t kStartupBase = 96ull << 20;
    // The address space kept free beside the start-up for the program's work. Opening a project
    // and rendering its draft with the default workers needs about 100 MB of it (measured with a
    // 4 MB project of a 1000x872 backdrop and three objects: it fails to open with 80 MB free and
    // opens with 100 MB), most of it the second heap, which maps 64 MB at once; the room is twice
    // that, for larger pictures and more objects. Workers beyond it would leave a project that
    // opens with the default workers unable to open.
    static constexpr std::uint64_t kWorkRoom = 192ull << 20;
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
    // Checks (Mode::QuitWhenShown): the caption of the window a refused start-up showed.
    static std::string RefusalCaption();
    // Checks (Mode::QuitWhenShown): whether the address space left once the window was up held
    // kWorkRoom.
    static bool RoomLeftWhenShown();
    // The workers the start-up runs of the `asked` (at least one), `fits` telling whether so many
    // bytes of address space can still be had: those asked for when they fit with kWorkRoom beside
    // them, else the most that fit with it, else one; 0 when the start-up does not fit with one.
    static int WorkersThatFit(int asked, const std::function<bool(std::uint64_t)>& fits);
    // The same for the workers the pool would start (CORVALA_THREADS, else one per core) and the
    // address space left to the process.
    static int WorkersThatFit();
};
