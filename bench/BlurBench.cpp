// Blurs of 1920x1080 and 6000x4000 pictures, one thread and all cores:
// - the recursive Gaussian on 3-byte pixels at sigma 1 to 4, 8 and 32 (standard deviation
//   sigma / 2) beside OpenCV GaussianBlur, and at sigma 2, 8 and 32 beside libvips gaussblur;
// - the stack blur of an 8-bit plane at radius 2, 20 and 100 beside OpenCV's box blur of
//   2 × radius + 1 pixels.
// Ours blurs in place; the peers' outputs are kept between warm calls and made afresh for fresh
// ones (bench/PairTiming.h).
#include "imaging/BlurFilter.h"
#include "imaging/kit/WorkerPool.h"
#include "PairTiming.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vips/vips8>

#include <random>
#include <vector>

namespace {

std::vector<std::uint8_t> Picture(int w, int h, int channels)
{
    std::vector<std::uint8_t> v(static_cast<std::size_t>(w) * h * channels);
    std::mt19937 rng(1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c)
                v[(static_cast<std::size_t>(y) * w + x) * channels + c] =
                    static_cast<std::uint8_t>((x / 24 + y / 16 + c * 40 + static_cast<int>(rng() % 24)) & 0xFF);
    return v;
}

void SetThreads(bool allCores)
{
    const int n = benchpair::Threads(allCores);
    CWorkerPool::Instance().SetThreadCount(n);
    cv::setNumThreads(n);
    vips_concurrency_set(n);
}

void Gaussian(benchmark::State& state, int w, int h, double sigma, bool allCores, bool vipsPeer)
{
    SetThreads(allCores);
    std::vector<std::uint8_t> ours = Picture(w, h, 3);
    const std::vector<std::uint8_t> src = ours;
    cv::Mat in(h, w, CV_8UC3, const_cast<std::uint8_t*>(src.data())), out;
    const double deviation = sigma * 0.5;
    CBlurFilter blur;
    benchpair::Run(
        state, [&] { blur.GaussianBlurInterleaved(ours.data(), w, h, sigma, 3); },
        [&](benchpair::Memory memory) {
            if (vipsPeer) {
                // libvips allocates its output on every call, warm or fresh.
                vips::VImage v = vips::VImage::new_from_memory(const_cast<std::uint8_t*>(src.data()), src.size(), w,
                                                               h, 3, VIPS_FORMAT_UCHAR);
                std::size_t size = 0;
                void* mem = v.gaussblur(deviation).write_to_memory(&size);
                benchmark::DoNotOptimize(mem);
                g_free(mem);
            } else {
                cv::Mat fresh;
                cv::Mat& dst = memory == benchpair::Memory::kWarm ? out : fresh;
                cv::GaussianBlur(in, dst, cv::Size(0, 0), deviation, deviation, cv::BORDER_REPLICATE);
            }
        },
        w * h / 1e6);
}

void Stack(benchmark::State& state, int w, int h, int radius, bool allCores)
{
    SetThreads(allCores);
    std::vector<std::uint8_t> ours = Picture(w, h, 1);
    const std::vector<std::uint8_t> src = ours;
    cv::Mat in(h, w, CV_8UC1, const_cast<std::uint8_t*>(src.data())), out;
    benchpair::Run(
        state, [&] { CBlurFilter::StackBlur(ours.data(), w, h, radius, radius); },
        [&](benchpair::Memory memory) {
            cv::Mat fresh;
            cv::Mat& dst = memory == benchpair::Memory::kWarm ? out : fresh;
            cv::blur(in, dst, cv::Size(2 * radius + 1, 2 * radius + 1), cv::Point(-1, -1), cv::BORDER_REPLICATE);
        },
        w * h / 1e6);
}

void Register()
{
    for (auto [w, h] : {std::pair{1920, 1080}, {6000, 4000}}) {
        for (bool all : {false, true}) {
            const std::string size = std::to_string(w) + "x" + std::to_string(h) + (all ? "/all" : "/1thread");
            for (double sigma : {1.0, 2.0, 3.0, 4.0, 8.0, 32.0})
                for (bool vipsPeer : {false, true}) {
                    // The small sigmas between 1 and 4 against OpenCV only.
                    if (vipsPeer && sigma < 8.0 && sigma != 2.0)
                        continue;
                    benchmark::RegisterBenchmark(("gauss/" + size + "/sigma" + std::to_string(int(sigma)) +
                                                  (vipsPeer ? "/vs_vips" : "/vs_opencv")).c_str(),
                                                 Gaussian, w, h, sigma, all, vipsPeer)
                        ->UseManualTime()
                        ->Unit(benchmark::kMillisecond)
                        ->MinTime(0.3);
                }
            for (int r : {2, 20, 100})
                benchmark::RegisterBenchmark(("stack/" + size + "/r" + std::to_string(r) + "/vs_opencv_box").c_str(),
                                             Stack, w, h, r, all)
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond)
                    ->MinTime(0.3);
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
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    vips_shutdown();
    return 0;
}
