// Colour tables applied to a 6000x4000 picture of 4-byte pixels (CColorTables::Apply, three
// tables, alpha kept) beside OpenCV LUT with a 4-channel table; one thread and all cores.
// The hue/saturation pass has no peer and is timed alone (its MP/s).
#include "imaging/ColorTables.h"
#include "imaging/kit/WorkerPool.h"
#include "PairTiming.h"

#include <opencv2/core.hpp>

#include <random>
#include <vector>

namespace {

constexpr int kW = 6000, kH = 4000;

std::vector<std::uint8_t> Picture()
{
    std::vector<std::uint8_t> v(static_cast<std::size_t>(kW) * kH * 4);
    std::mt19937 rng(5);
    for (auto& b : v)
        b = static_cast<std::uint8_t>(rng() >> 24);
    return v;
}

void SetThreads(bool allCores)
{
    const int n = benchpair::Threads(allCores);
    CWorkerPool::Instance().SetThreadCount(n);
    cv::setNumThreads(n);
}

void Tables(benchmark::State& state, bool allCores)
{
    SetThreads(allCores);
    std::vector<std::uint8_t> ours = Picture();
    const std::vector<std::uint8_t> src = ours;
    CColorTables t;
    t.SetLevelsRed(10, 240, 0, 255, 1.4);
    t.SetLevelsGreen(0, 230, 20, 255, 0.8);
    t.SetLevelsBlue(30, 255, 0, 240, 1.0);
    cv::Mat lut(1, 256, CV_8UC4);
    for (int i = 0; i < 256; ++i)
        lut.at<cv::Vec4b>(0, i) = cv::Vec4b(static_cast<std::uint8_t>(t.GetBlueTable()[i]),
                                            static_cast<std::uint8_t>(t.GetGreenTable()[i]),
                                            static_cast<std::uint8_t>(t.GetRedTable()[i]), static_cast<std::uint8_t>(i));
    const cv::Mat in(kH, kW, CV_8UC4, const_cast<std::uint8_t*>(src.data()));
    cv::Mat out;
    benchpair::Run(
        state, [&] { t.Apply(ours.data(), kW, kH); },
        [&](benchpair::Memory memory) {
            // Ours maps in place; the peer's output is kept when warm and made anew when fresh.
            cv::Mat fresh;
            cv::LUT(in, lut, memory == benchpair::Memory::kWarm ? out : fresh);
        },
        kW * kH / 1e6);
}

void HueSaturation(benchmark::State& state, bool allCores)
{
    SetThreads(allCores);
    std::vector<std::uint8_t> pixels = Picture();
    CColorTables t;
    for (auto _ : state)
        t.ApplyHueSaturation(pixels.data(), nullptr, kW, kH, 4, 20, 10, 30, false, true);
    state.counters["MP/s"] = benchmark::Counter(kW * kH / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

int main(int argc, char** argv)
{
    for (bool all : {false, true}) {
        const std::string threads = all ? "/all" : "/1thread";
        benchmark::RegisterBenchmark(("tables/6000x4000" + threads + "/vs_opencv_lut").c_str(), Tables, all)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.3);
        benchmark::RegisterBenchmark(("huesat/6000x4000" + threads).c_str(), HueSaturation, all)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MinTime(0.3);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
