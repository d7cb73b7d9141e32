// Stage lights: nanoseconds per pixel per switched-on light on a 6000 x 4000 backdrop, with 1, 4
// and 10 lights, and how the row split across the worker pool scales with threads.
#include "composition/StageLights.h"
#include "imaging/kit/WorkerPool.h"

#include <benchmark/benchmark.h>

#include <cstdint>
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
    CWorkerPool::Instance().Start(0);
}

} // namespace

BENCHMARK(BM_StageLights)
    ->ArgsProduct({{1, 4, 10}, {1, 2, 4, 8}})
    ->ArgNames({"lights", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

BENCHMARK_MAIN();
