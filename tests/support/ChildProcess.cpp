/*
 * Runs a job in a forked process and carries its result back through a pipe as one fixed-size
 * Report. The child takes memory and CPU figures before and after the job, sends the report and
 * exits; the parent reads until the report is whole or the pipe ends, and then reaps the child.
 * Unless the whole report arrived and the exit code was 0, the caller gets a default ChildRun.
 */
#include "tests/support/ChildProcess.h"

#include "imaging/kit/WorkerPool.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testkit {

namespace {

// Travels through the pipe as raw bytes, which works because both sides are the same program after
// the fork. A pointer or std::string in it would refer to the child's memory and mean nothing to
// the parent.
struct Report {
    std::uint64_t peakGrowth = 0;
    double cpuSeconds = 0.0;
    std::uint32_t textLength = 0;
    char text[4000] = {};
};

// Resident memory now, in bytes (VmRSS of /proc/self/status).
std::uint64_t ResidentBytes()
{
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    char line[256];
    std::uint64_t bytes = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmRSS:", 6) == 0) {
            bytes = std::strtoull(line + 6, nullptr, 10) * 1024;
            break;
        }
    std::fclose(f);
    return bytes;
}

double CpuSeconds(const rusage& u)
{
    // Seconds and microseconds are summed apart: 1 s + 2 s and 600000 + 700000 us give 3 + 1.3 =
    // 4.3.
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

bool WriteAll(int fd, const void* data, std::size_t size)
{
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        // A write may take fewer bytes than asked, so the loop goes on from where it stopped.
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

ChildRun RunInChild(const std::function<std::string()>& job)
{
    ChildRun run;
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return run;
    // The child inherits a copy of the stdio buffers; text still pending in them could come out
    // twice if the job flushed.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        return run;
    }
    if (pid == 0) {
        ::close(pipeEnds[0]);
        // The parent's worker threads do not exist here.
        CWorkerPool::ScopedInline inlinePasses;
        // Resets the high-water mark that getrusage reports to what is resident now.
        if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", f);
            std::fclose(f);
        }
        const std::uint64_t start = ResidentBytes();
        rusage before{};
        ::getrusage(RUSAGE_SELF, &before);
        const std::string text = job();
        rusage after{};
        ::getrusage(RUSAGE_SELF, &after);
        Report report;
        const std::uint64_t peak = static_cast<std::uint64_t>(after.ru_maxrss) * 1024;
        // The guard keeps the unsigned subtraction from wrapping to a huge number when the peak is
        // below the start.
        report.peakGrowth = peak > start ? peak - start : 0;
        report.cpuSeconds = CpuSeconds(after) - CpuSeconds(before);
        report.textLength = static_cast<std::uint32_t>(std::min(text.size(), sizeof report.text));
        std::memcpy(report.text, text.data(), report.textLength);
        WriteAll(pipeEnds[1], &report, sizeof report);
        ::close(pipeEnds[1]);
        ::_exit(0); // no exit handlers, no leak check of the parent's objects
    }
    ::close(pipeEnds[1]);
    Report report;
    std::size_t got = 0;
    auto* into = reinterpret_cast<char*>(&report);
    // With the parent's own write end closed, read returns 0 once the child is gone, so a crashed
    // job ends this loop instead of blocking it.
    while (got < sizeof report) {
        const ssize_t n = ::read(pipeEnds[0], into + got, sizeof report - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(pipeEnds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.finished = got == sizeof report && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (run.finished) {
        run.text.assign(report.text, report.textLength);
        run.peakGrowth = report.peakGrowth;
        run.cpuSeconds = report.cpuSeconds;
    }
    return run;
}

} // namespace testkit
