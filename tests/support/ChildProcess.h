#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace testkit {

// What a job run in a child process did: whether it finished, the text it returned, how far its
// resident memory rose above its level at the start (its peak) and the CPU time it took.
struct ChildRun {
    bool finished = false;
    std::string text;
    std::uint64_t peakGrowth = 0; // bytes
    double cpuSeconds = 0.0;
};

// Runs `job` in a forked child, on the child's one thread (worker-pool passes run inline), and
// measures it there with getrusage after the child's high-water mark is reset: a job that takes
// gigabytes costs the child, not the test, and each job's peak starts from a clean slate. The
// text returned is cut at 4000 bytes.
ChildRun RunInChild(const std::function<std::string()>& job);

} // namespace testkit
