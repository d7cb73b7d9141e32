#include "docview/ProgramStart.h"

#include "dialogs/MessageDialog.h"
#include "docview/CorvalaApp.h"
#include "imaging/kit/BufferPool.h"
#include "platform/qt/Fonts.h"
#include "platform/qt/GuardedApplication.h"
#include "platform/qt/ToolkitWorkers.h"

#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>

namespace {

// What a start-up maps besides its threads' stacks, from the beginning of main to the window shown
// and painted (the platform plugin, the fonts and their caches, the window's pictures), with room
// to spare for another screen, theme or font set and for the first steps after it. Measured on 8
// cores, offscreen and on an X server, with two heaps: the window is up within 190 MB of address
// space beyond what main begins with, stacks included; the need reckoned here is 288 MB.
constexpr std::uint64_t kStartupBase = 96ull << 20;
// Threads beyond the two pools of one per core: the toolkit's event reader and bus connection,
// the image browser's loader, the render's read-ahead.
constexpr unsigned kOtherThreads = 8;

// Under an address-space limit every thread that allocates would reserve a heap of its own (64 MB
// of address space each): the start-up's need would grow with the threads there are room for and
// run out after the check. Two heaps keep it small and the same on every machine.
void LimitMallocArenas()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        ::mallopt(M_ARENA_MAX, 2);
}

std::uint64_t DefaultStackSize()
{
    pthread_attr_t attr;
    std::size_t size = 8u << 20;
    if (::pthread_getattr_default_np(&attr) == 0) {
        ::pthread_attr_getstacksize(&attr, &size);
        ::pthread_attr_destroy(&attr);
    }
    return size;
}

void SayMemoryIsShort() { std::fprintf(stderr, "%s\n", CProgramStart::kOutOfMemoryMessage); }

int RunStarted(CGuardedApplication& app, int argc, char** argv, CProgramStart::Mode mode)
{
    StartToolkitWorkers();
    RegisterProgramFonts();
    CMessageDialog::InstallAsMessageBox();
    // Each argument is one path, kept as the system's bytes (a name need not be UTF-8); the view
    // opens the project it names once the window is up.
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    CCorvalaApp corvala;
    if (!corvala.InitInstance(args))
        return 1;
    // The engines keep their big freed blocks for the next render; half a minute without one
    // gives them back to the system.
    QTimer trim;
    QObject::connect(&trim, &QTimer::timeout,
                     [] { CBufferPool::Instance().TrimIfIdle(std::chrono::seconds(30)); });
    trim.start(10000);
    if (mode == CProgramStart::Mode::QuitWhenShown)
        QTimer::singleShot(0, &app, [&app] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible())
                    w->repaint();
            app.quit();
        });
    const int result = app.exec();
    corvala.ExitInstance();
    return result;
}

} // namespace

std::uint64_t CProgramStart::StartupNeed()
{
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return kStartupBase + (2 * cores + kOtherThreads) * DefaultStackSize();
}

bool CProgramStart::HasRoomToStart()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return true;
    const std::size_t need = static_cast<std::size_t>(StartupNeed());
    void* room = ::mmap(nullptr, need, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (room == MAP_FAILED)
        return false;
    ::munmap(room, need);
    return true;
}

int CProgramStart::Run(int argc, char** argv, Mode mode)
{
    LimitMallocArenas();
    if (!HasRoomToStart()) {
        SayMemoryIsShort();
        return kOutOfMemoryExit;
    }
    // Past the check a failure to get memory or a thread is still possible (another program may
    // take what was there): it ends the start-up with the same message instead of an abort.
    try {
        CGuardedApplication app(argc, argv);
        return RunStarted(app, argc, argv, mode);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    } catch (const std::system_error& e) {
        // A thread that cannot be created (no room for its stack) or memory refused; any other
        // failure is not a memory matter.
        if (e.code() != std::errc::resource_unavailable_try_again && e.code() != std::errc::not_enough_memory)
            throw;
    }
    SayMemoryIsShort();
    return kOutOfMemoryExit;
}
