#include "docview/ProgramStart.h"

#include "dialogs/MessageDialog.h"
#include "docview/CorvalaApp.h"
#include "imaging/kit/BufferPool.h"
#include "imaging/kit/WorkerPool.h"
#include "platform/qt/Fonts.h"
#include "platform/qt/GuardedApplication.h"
#include "platform/qt/ToolkitWorkers.h"

#include <QDir>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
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

int g_threadsWhenShown = 0;

// Threads the process runs now, this one included.
int RunningThreads()
{
    int count = 0;
    if (QDir tasks(QStringLiteral("/proc/self/task")); tasks.exists())
        count = static_cast<int>(tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
    return count;
}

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
    // The program's workers start with it, within the room the start-up was weighed for.
    CWorkerPool::Instance().Start();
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
            g_threadsWhenShown = RunningThreads();
            app.quit();
        });
    const int result = app.exec();
    corvala.ExitInstance();
    return result;
}

} // namespace

unsigned CProgramStart::StartupThreads()
{
    // The workers besides the thread that hands them work (CORVALA_THREADS decides how many), and
    // one toolkit worker per core (the toolkit's own pool, started whole).
    const int workers = std::max(CWorkerPool::Instance().GetThreadCount() - 1, 0);
    const int toolkit = std::max(QThread::idealThreadCount(), 1);
    return static_cast<unsigned>(workers + toolkit) + kOtherThreads;
}

std::uint64_t CProgramStart::StartupNeed() { return kStartupBase + StartupThreads() * DefaultStackSize(); }

int CProgramStart::ThreadsWhenShown() { return g_threadsWhenShown; }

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
