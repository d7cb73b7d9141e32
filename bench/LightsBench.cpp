// Stage lights: nanoseconds per pixel per switched-on light on a 6000 x 4000 backdrop, with 1, 4
// and 10 lights, and how the row split across the worker pool scales with threads; and moving one
// of four lights in a 1000 x 750 draft, as a handle drag's release relights the backdrop (target:
// under 30 ms on all cores).
#include "bench/PairTiming.h"
#include "composition/StageLights.h"
#include "imaging/kit/WorkerPool.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

const std::vector<std::uint8_t>& Backdrop()
{
    static const std::vector<std::uint8_t> pixels = [] {
        std::vector<std::uint8_t> p(static_cast<std::size_t>(kWidth) * kHeight * 3);
        std::uint32_t s = 12345;
        for (auto& b : p) {
            s = s * 1664525u + 1013904223u;
            b = static_cast<std::uint8_t>(s >> 24);
        }
        return p;
    }();
    return pixels;
}

void BM_StageLights(benchmark::State& state)
{
    const int lightCount = static_cast<int>(state.range(0));
    const int threads = static_cast<int>(state.range(1));
    CWorkerPool::Instance().SetThreadCount(threads);
    CStageLights lights;
    for (int i = 1; i < lightCount; ++i)
        lights.AddLight();
    std::vector<std::uint8_t> buffer = Backdrop();
    lights.SetUnlit(buffer.data(), kWidth, kHeight);
    for (auto _ : state) {
        lights.Render(buffer.data(), kWidth, kHeight);
        benchmark::DoNotOptimize(buffer.data());
    }
    const double work = static_cast<double>(kWidth) * kHeight * lightCount;
    // Seconds per pixel per light (shown with SI prefixes: "n" is nanoseconds).
    state.counters["per_px_light"] =
        benchmark::Counter(work, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["threads"] = threads;
    state.counters["load"] = benchpair::LoadAverage();
    CWorkerPool::Instance().Start(0);
}

// range(0): threads (0 = all cores); range(1): 1 fresh (a new lights object, whose first render
// takes the draft as its unlit picture), 0 warm (the same lights moved again and again).
void BM_MoveOneLight(benchmark::State& state)
{
    constexpr int w = 1000, h = 750;
    const int threads = state.range(0) > 0 ? static_cast<int>(state.range(0))
                                           : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const bool fresh = state.range(1) != 0;
    CWorkerPool::Instance().SetThreadCount(threads);
    const std::vector<std::uint8_t> unlit(Backdrop().begin(), Backdrop().begin() + static_cast<std::ptrdiff_t>(w) * h * 3);
    std::vector<std::uint8_t> draft = unlit;
    auto make = [&] {
        auto lights = std::make_unique<CStageLights>();
        for (int i = 1; i < 4; ++i)
            lights->AddLight();
        return lights;
    };
    std::unique_ptr<CStageLights> lights = make();
    lights->Render(draft.data(), w, h);
    int step = 0;
    for (auto _ : state) {
        if (fresh) {
            state.PauseTiming();
            lights = make();
            draft = unlit;
            state.ResumeTiming();
        }
        lights->MoveLightTo(0, 300 + (step++ % 2) * 200, 300);
        lights->Render(draft.data(), w, h);
        benchmark::DoNotOptimize(draft.data());
    }
    state.counters["threads"] = threads;
    state.counters["load"] = benchpair::LoadAverage();
    CWorkerPool::Instance().Start(0);
}

} // namespace

BENCHMARK(BM_MoveOneLight)
    ->ArgsProduct({{1, 0}, {1, 0}})
    ->ArgNames({"threads", "fresh"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);

BENCHMARK(BM_StageLights)
    ->ArgsProduct({{1, 4, 10}, {1, 2, 4, 8}})
    ->ArgNames({"lights", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

BENCHMARK_MAIN();
