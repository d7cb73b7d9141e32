// Filtered rescale of a 6000x4000 picture: CImageResampler32::Rescale (4 bytes a pixel) and
// CGrayBuffer::Resize (1 byte) against libvips' resize with its linear kernel on the same pixels,
// one thread and all cores. Prints output megapixels per second and the ratio ours / peer (time).
#include "imaging/GrayBuffer.h"
#include "imaging/ImageResampler32.h"
#include "imaging/kit/WorkerPool.h"

#include <benchmark/benchmark.h>
#include <vips/vips8>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kW = 6000, kH = 4000;

// A photograph-like test picture: smooth gradients plus fixed-seed noise.
const std::vector<std::uint8_t>& Source(int bytesPerPixel)
{
    static std::map<int, std::vector<std::uint8_t>> cache;
    auto& v = cache[bytesPerPixel];
    if (v.empty()) {
        v.resize(std::size_t(kW) * kH * bytesPerPixel);
        std::mt19937 rng(1);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                for (int c = 0; c < bytesPerPixel; ++c)
                    v[(std::size_t(y) * kW + x) * bytesPerPixel + c] =
                        std::uint8_t((x / 24 + y / 16 + c * 40 + int(rng() % 24)) & 0xFF);
    }
    return v;
}

int Threads(bool all) { return all ? int(std::thread::hardware_concurrency()) : 1; }

void Ours32(benchmark::State& state, int outW, int outH, bool allCores)
{
    CWorkerPool::Instance().SetThreadCount(Threads(allCores));
    const auto& src = Source(4);
    for (auto _ : state) {
        CImageResampler32 r;
        std::uint8_t* out = r.Rescale(src.data(), kW, kH, outW, outH);
        benchmark::DoNotOptimize(out);
        std::free(out);
    }
    state.counters["MP/s"] = benchmark::Counter(double(outW) * outH / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void OursGray(benchmark::State& state, int outW, int outH, bool allCores)
{
    CWorkerPool::Instance().SetThreadCount(Threads(allCores));
    const auto& src = Source(1);
    for (auto _ : state) {
        state.PauseTiming();
        CGrayBuffer g;
        g.Create(kW, kH);
        std::copy(src.begin(), src.end(), g.GetBits());
        state.ResumeTiming();
        g.Resize(outW, outH);
        benchmark::DoNotOptimize(g.GetBits());
    }
    state.counters["MP/s"] = benchmark::Counter(double(outW) * outH / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void Vips(benchmark::State& state, int bands, int outW, int outH, bool allCores)
{
    vips_concurrency_set(Threads(allCores));
    const auto& src = Source(bands);
    for (auto _ : state) {
        vips::VImage in = vips::VImage::new_from_memory(const_cast<std::uint8_t*>(src.data()), src.size(), kW, kH,
                                                       bands, VIPS_FORMAT_UCHAR);
        vips::VImage out = in.resize(double(outW) / kW, vips::VImage::option()
                                                           ->set("vscale", double(outH) / kH)
                                                           ->set("kernel", VIPS_KERNEL_LINEAR));
        std::size_t size = 0;
        void* mem = out.write_to_memory(&size);
        if (out.width() != outW || out.height() != outH)
            state.SkipWithError("libvips gave another size");
        benchmark::DoNotOptimize(mem);
        g_free(mem);
    }
    state.counters["MP/s"] = benchmark::Counter(double(outW) * outH / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// Collects the times and prints ours / peer for each pair at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration)
                m_times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-40s %12s %12s %8s\n", "case", "ours ms", "peer ms", "ratio");
        for (const auto& [name, t] : m_times) {
            const auto pos = name.find("/ours");
            if (pos == std::string::npos)
                continue;
            std::string peer = name;
            peer.replace(pos, 5, "/peer");
            const auto it = m_times.find(peer);
            if (it != m_times.end())
                std::printf("%-40s %12.1f %12.1f %8.2f\n", name.substr(0, pos).c_str(), t, it->second,
                            t / it->second);
        }
    }

private:
    std::map<std::string, double> m_times;
};

void Register()
{
    struct Size {
        const char* name;
        int w, h;
    };
    for (Size s : {Size{"down_1000x667", 1000, 667}, Size{"up_12000x8000", 12000, 8000}}) {
        for (bool all : {false, true}) {
            const std::string suffix = std::string(s.name) + (all ? "/all_cores" : "/1_thread");
            benchmark::RegisterBenchmark(("bgra/" + suffix + "/ours").c_str(),
                                         [=](benchmark::State& st) { Ours32(st, s.w, s.h, all); })
                ->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
            benchmark::RegisterBenchmark(("bgra/" + suffix + "/peer").c_str(),
                                         [=](benchmark::State& st) { Vips(st, 4, s.w, s.h, all); })
                ->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
            benchmark::RegisterBenchmark(("gray/" + suffix + "/ours").c_str(),
                                         [=](benchmark::State& st) { OursGray(st, s.w, s.h, all); })
                ->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
            benchmark::RegisterBenchmark(("gray/" + suffix + "/peer").c_str(),
                                         [=](benchmark::State& st) { Vips(st, 1, s.w, s.h, all); })
                ->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (VIPS_INIT(argv[0]))
        return 1;
    vips_cache_set_max(0);
    Register();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    vips_shutdown();
    return 0;
}
