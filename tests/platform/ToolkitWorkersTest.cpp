// Qt's own workers, started at start-up, keep large conversions ending when no thread can be
// created any more (the address space used up).
#include "platform/qt/ToolkitWorkers.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QThreadPool>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr const char* kChildVariable = "CORVALA_TOOLKIT_WORKERS_CHILD";

// The address space mapped now (the size of /proc/self/statm), in bytes.
std::uint64_t MappedBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// Runs this test program again, in a process of its own (Qt's pool threads do not survive a
// fork), with only the given test and the child variable set to `mode`; its exit status.
int RunChild(const std::string& filter, const std::string& mode)
{
    std::vector<std::string> args = {"/proc/self/exe", "--gtest_filter=" + filter};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    env.push_back(std::string(kChildVariable) + "=" + mode);
    std::vector<char*> argv, envp;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

// The child's part: with the workers started (mode "started"), the address space is then limited
// to what is mapped now and a little more, too little for a thread's stack, and a conversion of
// nine million pixels, which Qt spreads over its pool, must still end. A hang ends at the alarm.
TEST(ToolkitWorkersChild, ConversionEndsWhenNoThreadCanBeCreated)
{
    const char* mode = std::getenv(kChildVariable);
    if (!mode)
        GTEST_SKIP() << "run by ToolkitWorkers.KeepLargeConversionsEndingWhenNoThreadCanBeCreated";
    if (std::string(mode) == "started")
        StartToolkitWorkers();
    QImage image(3000, 3000, QImage::Format_ARGB32);
    image.fill(qRgba(200, 100, 50, 128));
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_AS, &old), 0);
    rlimit tight = old;
    tight.rlim_cur = MappedBytes() + (2u << 20);
    ASSERT_EQ(::setrlimit(RLIMIT_AS, &tight), 0);
    ::alarm(120);
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
    ::alarm(0);
    // Back to the limit there was, for what runs at exit.
    ::setrlimit(RLIMIT_AS, &old);
    EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(qAlpha(image.pixel(2999, 2999)), 128);
}

TEST(ToolkitWorkers, KeepLargeConversionsEndingWhenNoThreadCanBeCreated)
{
    EXPECT_EQ(RunChild("ToolkitWorkersChild.ConversionEndsWhenNoThreadCanBeCreated", "started"), 0);
}

// The threads started at start-up must still be there after any idle time, when no new one may
// be creatable: the pool never lets them expire. (Hours of idling cannot be waited for in a test;
// the pool's expiry is what decides it.)
TEST(ToolkitWorkers, StartedThreadsNeverExpire)
{
    QThreadPool* pool = QThreadPool::globalInstance();
    ASSERT_NE(pool, nullptr);
    StartToolkitWorkers();
    EXPECT_LT(pool->expiryTimeout(), 0);
}
