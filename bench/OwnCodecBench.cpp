// BMP decoding and encoding of a 24-bit 4000 x 3000 picture: ours against OpenCV (imdecode,
// imencode) on the same bytes, both interleaved in one loop, warm and fresh (bench/PairTiming.h).
// Our decoder splits rows over the worker pool (CORVALA_THREADS sets its size).
#include "bench/PairTiming.h"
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

// Reading: each side makes its picture anew (warm: from memory the heap or the pool kept). Writing:
// each side writes into the byte vector of its previous call when warm, into a new one when fresh.
void Read(benchmark::State& state)
{
    const auto& file = BmpFile();
    const cv::Mat raw(1, static_cast<int>(file.size()), CV_8UC1, const_cast<std::uint8_t*>(file.data()));
    benchpair::Run(
        state,
        [&] {
            KitPicture pic;
            if (kit::ReadBmp(file.data(), file.size(), pic) != kKitOk)
                state.SkipWithError("read failed");
            benchmark::DoNotOptimize(pic.pixels.get());
        },
        [&] {
            cv::Mat m = cv::imdecode(raw, cv::IMREAD_UNCHANGED);
            if (m.empty())
                state.SkipWithError("imdecode failed");
            benchmark::DoNotOptimize(m.data);
        },
        kWidth * kHeight / 1e6);
    state.counters["threads"] = CWorkerPool::Instance().GetThreadCount();
}

void Write(benchmark::State& state)
{
    // OpenCV holds blue, green, red: its own order, so it writes without a swap.
    const auto& file = BmpFile();
    const cv::Mat bgr =
        cv::imdecode(cv::Mat(1, static_cast<int>(file.size()), CV_8UC1, const_cast<std::uint8_t*>(file.data())),
                     cv::IMREAD_UNCHANGED);
    std::vector<std::uint8_t> keptOurs, keptPeer;
    benchpair::Run(
        state,
        [&](benchpair::Memory memory) {
            std::vector<std::uint8_t> fresh;
            std::vector<std::uint8_t>& out = memory == benchpair::Memory::kWarm ? keptOurs : fresh;
            kit::WriteBmp(Picture(), out);
            benchmark::DoNotOptimize(out.data());
        },
        [&](benchpair::Memory memory) {
            std::vector<std::uint8_t> fresh;
            std::vector<std::uint8_t>& out = memory == benchpair::Memory::kWarm ? keptPeer : fresh;
            cv::imencode(".bmp", bgr, out);
            benchmark::DoNotOptimize(out.data());
        },
        kWidth * kHeight / 1e6);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("bmp_read_4000x3000x24/vs_opencv", Read)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(1.0);
    benchmark::RegisterBenchmark("bmp_write_4000x3000x24/vs_opencv", Write)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(1.0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
