#pragma once

// Times our kernel and its peer on the same pixels and reports both times and the ratio
// ours / peer as counters, in two memory regimes:
// - fresh: the side's first call after the pool and the heap gave back every kept block (untimed
//   trim), so it pays the page faults of freshly mapped memory. On Linux these faults are most of
//   a fresh figure. Our pool asks for transparent huge pages for its blocks, which the peers'
//   heap blocks cannot have, so a fresh ratio says more about the kernel's memory than about the
//   kernel;
// - warm: the calls that follow it on the same side, with nothing of the other side in between
//   (our pool keeps its blocks, the peer writes into the outputs of its previous call, and its
//   temporaries come back from the heap: glibc is told to serve every block from the heap and
//   keep freed memory, where by default it maps each block over 32 MB afresh and unmaps it).
// Each round runs: trim, ours fresh, ours warm x kWarmCalls, trim, peer fresh, peer warm x
// kWarmCalls. So neither side's warm call finds the heap or the pool as the other side left it.
// A kernel takes the regime as its argument (benchpair::Memory) or none when it has no buffer
// that the regime changes. "first" is the first call of each side, before the rounds (the peers'
// lazy initialisation). The one-minute load average at the start and the end of the benchmark is
// reported beside the figures ("load_begin", "load_end"), the vector level of our paths as the
// case's label (CORVALA_SIMD caps it, bench/BenchSimd.h). Beside the mean warm times, the best
// warm call of each side and their ratio ("warm_best_"): on a shared machine the time a call
// waits for a core inflates the mean, much less the best.
#include "bench/BenchSimd.h"
#include "imaging/kit/BufferPool.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <type_traits>

namespace benchpair {

enum class Memory { kWarm, kFresh };

// Warm calls per side and round (their mean is the round's warm time).
constexpr int kWarmCalls = 2;

inline int Threads(bool allCores) { return allCores ? static_cast<int>(std::thread::hardware_concurrency()) : 1; }

// The one-minute load average, or -1 when the system does not tell.
inline double LoadAverage()
{
    double load[1];
    return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

// CPU time of every thread of the process so far, in seconds.
inline double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// Every block from the heap, freed memory kept there until malloc_trim.
inline void KeepBlocksInTheHeap()
{
    static const bool done = [] {
        CBufferPool::Instance(); // sets malloc's thresholds of its own first
        mallopt(M_MMAP_MAX, 0);
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
        return true;
    }();
    (void)done;
}

// Before a fresh call: nothing kept by the pool or the heap.
inline void ReturnKeptMemory()
{
    CBufferPool::Instance().Trim();
    malloc_trim(0);
}

template <class F> void Call(F& f, Memory memory)
{
    if constexpr (std::is_invocable_v<F&, Memory>)
        f(memory);
    else
        f();
}

// As Run, with resetOurs() and resetPeer() called untimed before every call of ours() and peer():
// for kernels that change their input in place and must start each round from the same pixels.
template <class ResetOurs, class Ours, class ResetPeer, class Peer>
void RunWithReset(benchmark::State& state, ResetOurs resetOurs, Ours ours, ResetPeer resetPeer, Peer peer,
                  double megapixels)
{
    using Clock = std::chrono::steady_clock;
    state.counters["load_begin"] = LoadAverage();
    state.SetLabel(benchsimd::Label());
    KeepBlocksInTheHeap();
    // Times one call of f after an untimed reset (and, for fresh memory, nothing kept).
    auto timed = [](auto& reset, auto& f, Memory memory) {
        if (memory == Memory::kFresh)
            ReturnKeptMemory();
        reset();
        const auto t0 = Clock::now();
        Call(f, memory);
        return std::chrono::duration<double>(Clock::now() - t0).count();
    };
    struct Totals {
        double warm = 0, fresh = 0, warmCpu = 0, warmBest = 1e300;
    } oursT, peerT;
    // One side's round: its fresh call, then its warm calls (their CPU time taken around each
    // call, so that the untimed resets stay out of it).
    auto side = [&](auto& reset, auto& f, Totals& totals) {
        const double t = timed(reset, f, Memory::kFresh);
        totals.fresh += t;
        double w = 0, cpu = 0;
        for (int i = 0; i < kWarmCalls; ++i) {
            double c0 = 0;
            auto resetThenClock = [&] {
                reset();
                c0 = CpuSeconds();
            };
            const double t1 = timed(resetThenClock, f, Memory::kWarm);
            cpu += CpuSeconds() - c0;
            w += t1;
            totals.warmBest = std::min(totals.warmBest, t1);
        }
        totals.warm += w / kWarmCalls;
        totals.warmCpu += cpu / kWarmCalls;
        return t + w / kWarmCalls;
    };
    // The first call of each side (lazy initialisation), reported on its own.
    const double oursFirst = timed(resetOurs, ours, Memory::kFresh);
    const double peerFirst = timed(resetPeer, peer, Memory::kFresh);
    for (auto _ : state) {
        const double a = side(resetOurs, ours, oursT);
        const double b = side(resetPeer, peer, peerT);
        state.SetIterationTime(a + b);
    }
    const double oursWarm = oursT.warm, peerWarm = peerT.warm, oursFresh = oursT.fresh, peerFresh = peerT.fresh;
    const double n = static_cast<double>(state.iterations());
    state.counters["warm_ours_ms"] = oursWarm / n * 1e3;
    state.counters["warm_peer_ms"] = peerWarm / n * 1e3;
    state.counters["warm_ratio"] = oursWarm / peerWarm;
    state.counters["warm_cpu_ratio"] = oursT.warmCpu / peerT.warmCpu;
    state.counters["warm_best_ours_ms"] = oursT.warmBest * 1e3;
    state.counters["warm_best_peer_ms"] = peerT.warmBest * 1e3;
    state.counters["warm_best_ratio"] = oursT.warmBest / peerT.warmBest;
    state.counters["fresh_ours_ms"] = oursFresh / n * 1e3;
    state.counters["fresh_peer_ms"] = peerFresh / n * 1e3;
    state.counters["fresh_ratio"] = oursFresh / peerFresh;
    state.counters["warm_ours_MP/s"] = megapixels * n / oursWarm;
    state.counters["first_ours_ms"] = oursFirst * 1e3;
    state.counters["first_peer_ms"] = peerFirst * 1e3;
    state.counters["load_end"] = LoadAverage();
}

template <class Ours, class Peer> void Run(benchmark::State& state, Ours ours, Peer peer, double megapixels)
{
    RunWithReset(state, [] {}, ours, [] {}, peer, megapixels);
}

} // namespace benchpair
