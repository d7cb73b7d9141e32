// BMP decoding and encoding of a 24-bit 4000 x 3000 picture: ours against OpenCV (imdecode,
// imencode) on the same bytes. Run with --benchmark_counters_tabular=true; the ratio ours/peer is
// printed at the end. Our decoder splits rows over the worker pool (CORVALA_THREADS sets its size).
#include "imaging/kit/BmpCodec.h"
#include "imaging/kit/WorkerPool.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string>

namespace {

constexpr int kWidth = 4000, kHeight = 3000;

const KitPicture& Picture()
{
    static KitPicture pic = [] {
        KitPicture p;
        p.width = kWidth;
        p.height = kHeight;
        p.bitsPerPixel = 24;
        p.Allocate();
        std::mt19937 rng(7);
        for (std::size_t i = 0; i < p.BufferSize(); ++i)
            p.pixels.get()[i] = static_cast<std::uint8_t>((i % 3 == 0 ? rng() : i / 977) & 0xFF);
        return p;
    }();
    return pic;
}

const std::vector<std::uint8_t>& BmpFile()
{
    static std::vector<std::uint8_t> file = [] {
        std::vector<std::uint8_t> out;
        kit::WriteBmp(Picture(), out);
        return out;
    }();
    return file;
}

std::map<std::string, double>& Seconds()
{
    static std::map<std::string, double> s;
    return s;
}

template <class F>
void Timed(benchmark::State& state, const std::string& name, F&& f)
{
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    Seconds()[name] = total / static_cast<double>(state.iterations());
    state.counters["threads"] = CWorkerPool::Instance().GetThreadCount();
}

void BM_OursReadBmp(benchmark::State& state)
{
    const auto& file = BmpFile();
    Timed(state, "read_ours", [&] {
        KitPicture pic;
        if (kit::ReadBmp(file.data(), file.size(), pic) != kKitOk)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(pic.pixels.get());
    });
}

void BM_OpenCvReadBmp(benchmark::State& state)
{
    const auto& file = BmpFile();
    const cv::Mat raw(1, static_cast<int>(file.size()), CV_8UC1, const_cast<std::uint8_t*>(file.data()));
    Timed(state, "read_peer", [&] {
        cv::Mat m = cv::imdecode(raw, cv::IMREAD_UNCHANGED);
        if (m.empty())
            state.SkipWithError("imdecode failed");
        benchmark::DoNotOptimize(m.data);
    });
}

void BM_OursWriteBmp(benchmark::State& state)
{
    Timed(state, "write_ours", [&] {
        std::vector<std::uint8_t> out;
        kit::WriteBmp(Picture(), out);
        benchmark::DoNotOptimize(out.data());
    });
}

void BM_OpenCvWriteBmp(benchmark::State& state)
{
    // OpenCV holds blue, green, red: its own order, so it writes without a swap.
    static cv::Mat bgr = [] {
        const auto& file = BmpFile();
        return cv::imdecode(cv::Mat(1, static_cast<int>(file.size()), CV_8UC1, const_cast<std::uint8_t*>(file.data())),
                            cv::IMREAD_UNCHANGED);
    }();
    Timed(state, "write_peer", [&] {
        std::vector<std::uint8_t> out;
        cv::imencode(".bmp", bgr, out);
        benchmark::DoNotOptimize(out.data());
    });
}

BENCHMARK(BM_OursReadBmp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCvReadBmp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OursWriteBmp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCvWriteBmp)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    auto& s = Seconds();
    for (const char* op : {"read", "write"}) {
        const std::string o = std::string(op) + "_ours", p = std::string(op) + "_peer";
        if (s.count(o) && s.count(p))
            std::printf("BMP %s 4000x3000x24: ours %.2f ms, OpenCV %.2f ms, ratio ours/peer %.2f (threads %d)\n", op,
                        s[o] * 1e3, s[p] * 1e3, s[o] / s[p], CWorkerPool::Instance().GetThreadCount());
    }
    benchmark::Shutdown();
    return 0;
}
