// Perspective warp of a 4-byte image beside OpenCV's warpPerspective (INTER_LINEAR, 8UC4) on the
// same pixels and the same homography, with one thread and with all cores, interleaved in one loop.
#include "bench/PairTiming.h"
#include "imaging/PerspectiveWarp.h"
#include "imaging/kit/WorkerPool.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Scene {
    int width, height;
    std::vector<std::uint8_t> src, dst;
    double mapping[9];
};

// A trapezoid filling most of a destination of the source's size.
const float kCorners[8] = {0.08f, 0.05f, 0.93f, 0.12f, 0.02f, 0.97f, 0.99f, 0.88f};

Scene& GetScene(int width, int height)
{
    static std::vector<Scene*> scenes;
    for (Scene* s : scenes)
        if (s->width == width && s->height == height)
            return *s;
    Scene* s = new Scene{width, height, {}, {}, {}};
    s->src.resize(static_cast<std::size_t>(width) * height * 4);
    std::mt19937 rng(1);
    for (auto& b : s->src)
        b = static_cast<std::uint8_t>(rng() >> 24);
    s->dst.assign(s->src.size(), 0);
    CPerspectiveWarp warp;
    warp.Warp(s->src.data(), width, height, 0, 0, s->dst.data(), width, height, kCorners[0], kCorners[1],
              kCorners[2], kCorners[3], kCorners[4], kCorners[5], kCorners[6], kCorners[7], 1, 1);
    CPerspectiveWarp::CopyMatrix(s->mapping, warp.GetMapping());
    scenes.push_back(s);
    return *s;
}

// Both sides draw into a destination of the source's size: in the warm regime the same block
// every call, in the fresh one a block allocated for the call.
void Pair(benchmark::State& state, int width, int height, bool allCores)
{
    Scene& s = GetScene(width, height);
    const int threads = benchpair::Threads(allCores);
    CWorkerPool::Instance().SetThreadCount(threads);
    cv::setNumThreads(threads);
    const cv::Mat src(s.height, s.width, CV_8UC4, s.src.data());
    const cv::Mat m(3, 3, CV_64F, s.mapping);
    cv::Mat peerDst(s.height, s.width, CV_8UC4);
    benchpair::Run(
        state,
        [&](benchpair::Memory memory) {
            std::unique_ptr<std::uint8_t[]> fresh;
            std::uint8_t* dst = s.dst.data();
            if (memory == benchpair::Memory::kFresh) {
                fresh.reset(new std::uint8_t[s.dst.size()]);
                dst = fresh.get();
            }
            CPerspectiveWarp warp;
            warp.Warp(s.src.data(), s.width, s.height, 0, 0, dst, s.width, s.height, kCorners[0], kCorners[1],
                      kCorners[2], kCorners[3], kCorners[4], kCorners[5], kCorners[6], kCorners[7], 1, 1);
            benchmark::DoNotOptimize(dst);
        },
        [&](benchpair::Memory memory) {
            cv::Mat fresh;
            cv::Mat& dst = memory == benchpair::Memory::kFresh ? fresh : peerDst;
            if (memory == benchpair::Memory::kFresh)
                fresh.create(s.height, s.width, CV_8UC4);
            cv::warpPerspective(src, dst, m, dst.size(), cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
            benchmark::DoNotOptimize(dst.data);
        },
        width * height / 1e6);
}

} // namespace

int main(int argc, char** argv)
{
    for (auto [w, h] : {std::pair{1920, 1080}, {6000, 4000}})
        for (bool all : {false, true})
            benchmark::RegisterBenchmark(
                ("warp/" + std::to_string(w) + "x" + std::to_string(h) + (all ? "/all" : "/1thread") + "/vs_opencv")
                    .c_str(),
                Pair, w, h, all)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->MinTime(0.5);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
