#include "docview/ProgramStart.h"

#include "dialogs/MessageDialog.h"
#include "docview/CorvalaApp.h"
#include "imaging/kit/BufferPool.h"
#include "imaging/kit/WorkerPool.h"
#include "platform/qt/Fonts.h"
#include "platform/qt/GuardedApplication.h"
#include "platform/qt/MessageBox.h"
#include "platform/qt/ToolkitWorkers.h"

#include <QDir>
#include <QDialog>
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

// A stack for each thread a plain message window runs (the toolkit's event reader and a few
// of its own): the room a refusal needs to be shown rather than only written to the terminal.
constexpr unsigned kMessageThreads = 4;

int g_threadsWhenShown = 0;
bool g_roomLeftWhenShown = false;
// The workers the start-up found room for (the calling thread included); 0 before the check.
int g_workers = 0;
bool g_refusalShown = false;
std::string g_refusalCaption;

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

// Whether `bytes` of address space can still be mapped (always when there is no limit): that much
// is mapped and given back at once.
bool HasRoomFor(std::uint64_t bytes)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return true;
    const auto need = static_cast<std::size_t>(bytes);
    void* room = ::mmap(nullptr, need, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (room == MAP_FAILED)
        return false;
    ::munmap(room, need);
    return true;
}

// A start-up refused for memory says so in a window of its own when there is room for one (a
// program started from the desktop has no terminal to read), and on the standard error always.
void ShowRefusal(int argc, char** argv, CProgramStart::Mode mode)
{
    SayMemoryIsShort();
    if (!HasRoomFor(CProgramStart::kStartupBase + kMessageThreads * DefaultStackSize()))
        return;
    try {
        CGuardedApplication app(argc, argv);
        if (mode == CProgramStart::Mode::QuitWhenShown)
            QTimer::singleShot(0, &app, [] {
                if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                    box->repaint();
                    g_refusalShown = box->isVisible();
                    g_refusalCaption = box->windowTitle().toStdString();
                    box->done(0);
                }
            });
        // The program's plain message box, captioned as every message of the program is.
        AfxMessageBox(CProgramStart::kOutOfMemoryMessage, MB_OK | MB_ICONERROR);
        if (mode == CProgramStart::Mode::Run)
            g_refusalShown = true;
    } catch (const std::bad_alloc&) {
    } catch (const std::system_error&) {
    }
}

int RunStarted(CGuardedApplication& app, int argc, char** argv, CProgramStart::Mode mode)
{
    StartToolkitWorkers();
    // The program's workers start with it, as many as the start-up found room for.
    CWorkerPool::Instance().Start(g_workers);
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
            g_roomLeftWhenShown = HasRoomFor(CProgramStart::kWorkRoom);
            app.quit();
        });
    const int result = app.exec();
    corvala.ExitInstance();
    return result;
}

} // namespace

unsigned CProgramStart::StartupThreads(int workers)
{
    // The workers besides the thread that hands them work (CORVALA_THREADS decides how many, or
    // the room the start-up found), and one toolkit worker per core (the toolkit's own pool,
    // started whole).
    if (workers <= 0)
        workers = g_workers > 0 ? g_workers : CWorkerPool::Instance().GetThreadCount();
    const int toolkit = std::max(QThread::idealThreadCount(), 1);
    return static_cast<unsigned>(std::max(workers - 1, 0) + toolkit) + kOtherThreads;
}

std::uint64_t CProgramStart::StartupNeed(int workers)
{
    return kStartupBase + StartupThreads(workers) * DefaultStackSize();
}

int CProgramStart::ThreadsWhenShown() { return g_threadsWhenShown; }

bool CProgramStart::RefusalShown() { return g_refusalShown; }

std::string CProgramStart::RefusalCaption() { return g_refusalCaption; }

bool CProgramStart::RoomLeftWhenShown() { return g_roomLeftWhenShown; }

int CProgramStart::WorkersThatFit(int asked, const std::function<bool(std::uint64_t)>& fits)
{
    // A start-up that leaves no room for work opens no project: the workers give way to the room
    // first, down to the one on the calling thread, which starts even without the room.
    int high = std::max(asked, 1);
    if (!fits(StartupNeed(1)))
        return 0;
    const auto fitsWithRoom = [&fits](int workers) { return fits(StartupNeed(workers) + kWorkRoom); };
    if (fitsWithRoom(high))
        return high;
    if (!fitsWithRoom(1))
        return 1;
    int low = 1; // fits with the room; high does not
    while (high - low > 1) {
        const int mid = low + (high - low) / 2;
        (fitsWithRoom(mid) ? low : high) = mid;
    }
    return low;
}

int CProgramStart::WorkersThatFit() { return WorkersThatFit(CWorkerPool::Instance().GetThreadCount(), HasRoomFor); }

int CProgramStart::Run(int argc, char** argv, Mode mode)
{
    LimitMallocArenas();
    g_workers = WorkersThatFit();
    if (g_workers == 0) {
        ShowRefusal(argc, argv, mode);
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
