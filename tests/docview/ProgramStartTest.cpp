// The program's start-up under a limited address space (`ulimit -v`): it starts, or says that
// memory is short and ends; it never hangs and never crashes.
#include "docview/ProgramStart.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Far beyond any start-up, even a slow one on a busy machine: reached, it stands for a hang.
constexpr unsigned kHangSeconds = 120;

struct Outcome {
    int status = -1; // the exit code, or 128 + the signal that ended the process
    std::string errors;
};

// Runs the start-up probe in a process of its own, its address space limited to `limit` bytes
// (none when 0), with its settings and data folders in `home` and `more` in its environment.
Outcome StartUnder(rlim_t limit, const std::string& home, const std::vector<std::string>& more = {})
{
    const std::string probe = CORVALA_START_PROBE;
    std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config",
                                    "XDG_DATA_HOME=" + home + "/data", "XDG_CACHE_HOME=" + home + "/cache",
                                    "XDG_RUNTIME_DIR=" + home};
    env.insert(env.end(), more.begin(), more.end());
    for (const char* keep : {"PATH", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
        if (const char* v = std::getenv(keep))
            env.push_back(std::string(keep) + "=" + v);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(probe.c_str()), nullptr};

    int pipe[2];
    if (::pipe(pipe) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only calls that are safe between fork and exec.
        ::dup2(pipe[1], STDERR_FILENO);
        ::close(pipe[0]);
        ::close(pipe[1]);
        if (limit) {
            const rlimit r{limit, limit};
            ::setrlimit(RLIMIT_AS, &r);
        }
        ::alarm(kHangSeconds); // kept across exec: a hang ends by SIGALRM
        ::execve(argv[0], argv, envp.data());
        ::_exit(127);
    }
    ::close(pipe[1]);
    Outcome outcome;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) != 0;)
        if (n > 0)
            outcome.errors.append(buffer, static_cast<std::size_t>(n));
        else if (errno != EINTR)
            break;
    ::close(pipe[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return outcome;
}

bool UnderAddressSanitizer()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#endif
#endif
    return false;
}

// The probe's last "threads RUNNING of COUNTED" line: false when it printed none.
bool ThreadsLine(const std::string& errors, int& running, unsigned& counted)
{
    const std::size_t at = errors.rfind("threads ");
    return at != std::string::npos && std::sscanf(errors.c_str() + at, "threads %d of %u", &running, &counted) == 2;
}

} // namespace

TEST(ProgramStart, StartsOrSaysMemoryIsShortUnderEveryAddressSpaceLimit)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const Outcome free = StartUnder(0, home.path().toStdString());
    ASSERT_EQ(free.status, 0) << free.errors;
    if (UnderAddressSanitizer())
        GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space at start: the limits are "
                        "checked in the Release build";
    // From far too little to well beyond what the start-up reckons it needs on this machine (its
    // cores decide the threads' stacks) and the libraries mapped before it.
    const rlim_t top = (CProgramStart::StartupNeed() >> 20) + 600;
    bool started = false, refused = false, shown = false;
    for (rlim_t mb = 100; mb <= top; mb += 50) {
        SCOPED_TRACE(testing::Message() << "ulimit -v " << mb * 1024);
        const Outcome o = StartUnder(mb << 20, home.path().toStdString());
        if (o.status == 0) {
            started = true;
            continue;
        }
        EXPECT_EQ(o.status, CProgramStart::kOutOfMemoryExit) << o.errors;
        EXPECT_NE(o.errors.find(CProgramStart::kOutOfMemoryMessage), std::string::npos) << o.errors;
        const bool inWindow = o.errors.find("refusal shown") != std::string::npos;
        if (inWindow) // the caption of the program's message boxes
            EXPECT_NE(o.errors.find("captioned \"Corvala 3D\""), std::string::npos) << o.errors;
        // Where a message window fits, so does it under every larger limit that still refuses.
        EXPECT_TRUE(inWindow || !shown);
        shown = shown || inWindow;
        refused = true;
    }
    // The range spans the three answers: too little for a window, too little to start but room
    // for the message in a window, and enough.
    EXPECT_TRUE(refused);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(started);
}

// More workers asked for than fit under the limit: the program starts with those that fit (more
// than none beside the main thread), and runs no more threads than it reckoned for them.
TEST(ProgramStart, StartsWithTheWorkersThatFit)
{
    if (UnderAddressSanitizer())
        GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space at start: the limits are "
                        "checked in the Release build";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // Room for the start-up with one worker and the libraries, and a few hundred MB to spare:
    // far less than 256 workers' stacks take.
    const rlim_t limit = CProgramStart::StartupNeed(1) + (600u << 20);
    ASSERT_LT(limit, CProgramStart::StartupNeed(256));
    const Outcome o = StartUnder(limit, home.path().toStdString(), {"CORVALA_THREADS=256"});
    ASSERT_EQ(o.status, 0) << o.errors;
    int running = 0;
    unsigned counted = 0;
    ASSERT_TRUE(ThreadsLine(o.errors, running, counted)) << o.errors;
    EXPECT_LT(counted, CProgramStart::StartupThreads(256));
    EXPECT_GT(counted, CProgramStart::StartupThreads(1)) << "more workers than one fit";
    EXPECT_LE(static_cast<unsigned>(running), counted - CProgramStart::kOtherThreads);
    EXPECT_NE(o.errors.find("room for work left"), std::string::npos) << o.errors;
}

// The workers a start-up takes under a limit, the address space it asks for reckoned here: the
// start-up's base, a stack for each thread beside the calling one (the toolkit's one per core, the
// few others, and every worker but the first, which is the calling thread), and the room for work.
TEST(ProgramStart, TakesTheMostWorkersThatLeaveTheRoomForWork)
{
    const std::uint64_t stack = CProgramStart::StartupNeed(3) - CProgramStart::StartupNeed(2);
    ASSERT_GT(stack, 0u);
    const std::uint64_t toolkit = static_cast<unsigned>(std::max(QThread::idealThreadCount(), 1));
    const auto need = [&](int workers) {
        return CProgramStart::kStartupBase + (workers - 1 + toolkit + CProgramStart::kOtherThreads) * stack;
    };
    const std::uint64_t room = CProgramStart::kWorkRoom;
    struct Case {
        int asked;
        std::uint64_t limit;
        int workers;
    };
    const Case cases[] = {
        {256, need(256) + room, 256},
        {256, need(256) + room - 1, 255},
        {256, need(40) + room, 40},
        {256, need(41) + room - 1, 40},
        {256, need(2) + room, 2},
        {256, need(2) + room - 1, 1},
        {256, need(1) + room - 1, 1}, // not even one worker leaves the room: the start-up takes one
        {256, need(1), 1},
        {256, need(1) - 1, 0}, // refused
        {8, need(8) + room, 8},
        {8, need(8) + room - 1, 7},
        {8, UINT64_MAX, 8},
        {1, need(1) + room - 1, 1},
        {0, need(1) + room, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "asked " << c.asked << ", limit " << c.limit);
        int asks = 0;
        const int workers = CProgramStart::WorkersThatFit(c.asked, [&](std::uint64_t bytes) {
            ++asks;
            return bytes <= c.limit;
        });
        EXPECT_EQ(workers, c.workers);
        EXPECT_LE(asks, 12) << "a search, not a walk";
    }
}

// The need is reckoned for the threads the start-up really runs: the program's workers as many as
// CORVALA_THREADS asks (far more or fewer than the cores), and the toolkit's one per core. Started
// offscreen without a bus, those two pools are all it runs: they alone fill the pools' share of the
// count, and the share of the others is left for the threads that come later.
TEST(ProgramStart, TheNeedCountsEveryThreadTheStartUpRuns)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    for (const int workers : {40, 1}) {
        SCOPED_TRACE(workers);
        const Outcome o = StartUnder(0, home.path().toStdString(), {"CORVALA_THREADS=" + std::to_string(workers)});
        ASSERT_EQ(o.status, 0) << o.errors;
        int running = 0;
        unsigned counted = 0;
        ASSERT_TRUE(ThreadsLine(o.errors, running, counted)) << o.errors;
        EXPECT_GT(running, workers - 1) << "the workers and the toolkit's";
        EXPECT_LE(static_cast<unsigned>(running), counted - CProgramStart::kOtherThreads);
    }
}
