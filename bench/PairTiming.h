#pragma once

// Times our kernel and its peer on the same pixels, alternately within every iteration, in two
// memory regimes, and reports both times and the ratio ours / peer of each as counters:
// - warm: both sides reuse their buffers (our pool keeps its blocks, the peer writes into the
//   outputs of its previous call, and its temporaries come back from the heap: glibc is told to
//   serve every block from the heap and keep freed memory, where by default it maps each block
//   over 32 MB afresh and unmaps it when freed);
// - fresh: both sides allocate (our pool is emptied and the heap's free memory returned to the
//   system, untimed, before the call; the peer makes its outputs anew), so both pay the page
//   faults of freshly mapped memory.
// A kernel takes the regime as its argument (benchpair::Memory) or none when it has no buffer
// that the regime changes. "first" is the first call of each side (the peers' lazy
// initialisation). The one-minute load average at the start and the end of the benchmark is
// reported beside the figures ("load_begin", "load_end").
#include "imaging/kit/BufferPool.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <type_traits>

namespace benchpair {

enum class Memory { kWarm, kFresh };

inline int Threads(bool allCores) { return allCores ? static_cast<int>(std::thread::hardware_concurrency()) : 1; }

// The one-minute load average, or -1 when the system does not tell.
inline double LoadAverage()
{
    double load[1];
    return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

// Every block from the heap, freed memory kept there until malloc_trim.
inline void KeepBlocksInTheHeap()
{
    static const bool done = [] {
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
    const double oursFirst = timed(resetOurs, ours, Memory::kFresh);
    const double peerFirst = timed(resetPeer, peer, Memory::kFresh);
    double oursWarm = 0, peerWarm = 0, oursFresh = 0, peerFresh = 0;
    for (auto _ : state) {
        const double ow = timed(resetOurs, ours, Memory::kWarm);
        const double pw = timed(resetPeer, peer, Memory::kWarm);
        const double of = timed(resetOurs, ours, Memory::kFresh);
        const double pf = timed(resetPeer, peer, Memory::kFresh);
        oursWarm += ow;
        peerWarm += pw;
        oursFresh += of;
        peerFresh += pf;
        state.SetIterationTime(ow + pw + of + pf);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["warm_ours_ms"] = oursWarm / n * 1e3;
    state.counters["warm_peer_ms"] = peerWarm / n * 1e3;
    state.counters["warm_ratio"] = oursWarm / peerWarm;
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
