// Perspective warp of a 4-byte image beside OpenCV's warpPerspective (INTER_LINEAR, 8UC4) on the
// same pixels and the same homography, with one thread and with all cores.
#include "bench/PeerRatioReporter.h"
#include "imaging/PerspectiveWarp.h"
#include "imaging/kit/WorkerPool.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <random>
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

int Threads(benchmark::State& state) { return state.range(2) == 1 ? 1 : 0; }

void Ours(benchmark::State& state)
{
    Scene& s = GetScene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    CWorkerPool::Instance().Start(Threads(state));
    for (auto _ : state) {
        CPerspectiveWarp warp;
        warp.Warp(s.src.data(), s.width, s.height, 0, 0, s.dst.data(), s.width, s.height, kCorners[0],
                  kCorners[1], kCorners[2], kCorners[3], kCorners[4], kCorners[5], kCorners[6], kCorners[7], 1, 1);
        benchmark::DoNotOptimize(s.dst.data());
    }
    CWorkerPool::Instance().Start(0);
}

void OpenCV(benchmark::State& state)
{
    Scene& s = GetScene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    cv::setNumThreads(Threads(state) == 1 ? 1 : -1);
    const cv::Mat src(s.height, s.width, CV_8UC4, s.src.data());
    cv::Mat dst(s.height, s.width, CV_8UC4, s.dst.data());
    const cv::Mat m(3, 3, CV_64F, s.mapping);
    for (auto _ : state) {
        cv::warpPerspective(src, dst, m, dst.size(), cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
        benchmark::DoNotOptimize(dst.data);
    }
    cv::setNumThreads(-1);
}

void Sizes(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"w", "h", "threads1"});
    for (int single : {1, 0}) {
        b->Args({1920, 1080, single});
        b->Args({6000, 4000, single});
    }
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

} // namespace

BENCHMARK(Ours)->Name("Warp/ours")->Apply(Sizes);
BENCHMARK(OpenCV)->Name("Warp/opencv")->Apply(Sizes);

CORVALA_BENCHMARK_MAIN_WITH_RATIOS()
