#pragma once

// Times our kernel and its peer on the same pixels, alternately within every iteration, and
// reports both times and the ratio ours / peer as counters: "fresh" for the first call of each
// in the benchmark (fresh buffers, the peers' lazy initialisation), the plain figures for the
// steady state of the repeated calls. The load average is printed in the run's header.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace benchpair {

inline int Threads(bool allCores) { return allCores ? static_cast<int>(std::thread::hardware_concurrency()) : 1; }

// As Run, with resetOurs() and resetPeer() called untimed before every call of ours() and peer():
// for kernels that change their input in place and must start each round from the same pixels.
template <class ResetOurs, class Ours, class ResetPeer, class Peer>
void RunWithReset(benchmark::State& state, ResetOurs resetOurs, Ours ours, ResetPeer resetPeer, Peer peer,
                  double megapixels)
{
    using Clock = std::chrono::steady_clock;
    resetOurs();
    const auto f0 = Clock::now();
    ours(); // first calls: page faults of fresh buffers, the peers' lazy initialisation
    const auto f1 = Clock::now();
    resetPeer();
    const auto f1b = Clock::now();
    peer();
    const auto f2 = Clock::now();
    const double oursFresh = std::chrono::duration<double>(f1 - f0).count();
    const double peerFresh = std::chrono::duration<double>(f2 - f1b).count();
    double oursSeconds = 0, peerSeconds = 0;
    for (auto _ : state) {
        resetOurs();
        const auto t0 = Clock::now();
        ours();
        const auto t1 = Clock::now();
        resetPeer();
        const auto t1b = Clock::now();
        peer();
        const auto t2 = Clock::now();
        oursSeconds += std::chrono::duration<double>(t1 - t0).count();
        peerSeconds += std::chrono::duration<double>(t2 - t1b).count();
        state.SetIterationTime(std::chrono::duration<double>((t1 - t0) + (t2 - t1b)).count());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = oursSeconds / n * 1e3;
    state.counters["peer_ms"] = peerSeconds / n * 1e3;
    state.counters["ratio"] = oursSeconds / peerSeconds;
    state.counters["ours_MP/s"] = megapixels * n / oursSeconds;
    state.counters["fresh_ours_ms"] = oursFresh * 1e3;
    state.counters["fresh_peer_ms"] = peerFresh * 1e3;
    state.counters["fresh_ratio"] = oursFresh / peerFresh;
}

template <class Ours, class Peer> void Run(benchmark::State& state, Ours ours, Peer peer, double megapixels)
{
    RunWithReset(state, [] {}, ours, [] {}, peer, megapixels);
}

} // namespace benchpair
