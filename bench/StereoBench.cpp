// Stereo output on a 6000 x 4000 picture, with one thread and with all cores:
// - the anaglyph combine in each of its three modes beside OpenCV's transform of both eyes by
//   their 4 x 4 colour matrices and a saturating add;
// - the second eye's backdrop (tilt warp, then the depth shift with mirrored edge) beside OpenCV's
//   warpPerspective with the same homography and the shift done with a region copy and a flip.
#include "bench/PeerRatioReporter.h"
#include "composition/Composition.h"
#include "imaging/PerspectiveWarp.h"
#include "imaging/kit/WorkerPool.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <random>
#include <vector>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kDepth = -20;
constexpr int kTiltH = 10;
constexpr int kTiltV = 5;

struct Pictures {
    std::vector<std::uint8_t> left, right, out;
};

Pictures& GetPictures()
{
    static Pictures* p = [] {
        auto* q = new Pictures;
        const std::size_t bytes = static_cast<std::size_t>(kWidth) * kHeight * 4;
        q->left.resize(bytes);
        q->right.resize(bytes);
        q->out.resize(bytes);
        std::mt19937 rng(3);
        for (std::size_t i = 0; i < bytes; ++i) {
            q->left[i] = static_cast<std::uint8_t>(rng() >> 24);
            q->right[i] = static_cast<std::uint8_t>(rng() >> 24);
        }
        return q;
    }();
    return *p;
}

int Threads(benchmark::State& state) { return state.range(1) == 1 ? 1 : 0; }

// Colour matrices of the three modes (rows blue, green, red, alpha of the output; columns blue,
// green, red, alpha of the eye), for the peer.
void PeerMatrices(int mode, cv::Matx44f& left, cv::Matx44f& right)
{
    left = cv::Matx44f::zeros();
    right = cv::Matx44f::zeros();
    right(3, 3) = 1.0f;
    if (mode == 0) {
        left(2, 2) = 0.8f, left(2, 1) = 0.2f, left(2, 0) = 0.2f;
        right(1, 1) = 0.8f, right(1, 2) = 0.2f;
        right(0, 0) = 0.9f, right(0, 2) = 0.1f;
    } else if (mode == 1) {
        left(2, 2) = 0.299f, left(2, 1) = 0.587f, left(2, 0) = 0.114f;
        right(1, 1) = 1.0f, right(0, 0) = 1.0f;
    } else {
        const float l[3][3] = {{0.456f, 0.500f, 0.176f}, {-0.040f, -0.038f, -0.016f}, {-0.015f, -0.021f, -0.005f}};
        const float r[3][3] = {{-0.043f, -0.088f, -0.002f}, {0.378f, 0.734f, -0.018f}, {-0.072f, -0.113f, 1.226f}};
        for (int o = 0; o < 3; ++o)
            for (int i = 0; i < 3; ++i) {
                left(2 - o, 2 - i) = l[o][i];
                right(2 - o, 2 - i) = r[o][i];
            }
    }
}

void AnaglyphOurs(benchmark::State& state)
{
    Pictures& p = GetPictures();
    CWorkerPool::Instance().Start(Threads(state));
    CComposition composition;
    composition.m_nAnaglyphMode = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        p.out = p.right;
        state.ResumeTiming();
        composition.CombineAnaglyph(p.out.data(), kWidth, kHeight, p.left.data(), kWidth, kHeight);
        benchmark::DoNotOptimize(p.out.data());
    }
    CWorkerPool::Instance().Start(0);
}

void AnaglyphOpenCV(benchmark::State& state)
{
    Pictures& p = GetPictures();
    cv::setNumThreads(Threads(state) == 1 ? 1 : -1);
    cv::Matx44f ml, mr;
    PeerMatrices(static_cast<int>(state.range(0)), ml, mr);
    const cv::Mat left(kHeight, kWidth, CV_8UC4, p.left.data());
    const cv::Mat right(kHeight, kWidth, CV_8UC4, p.right.data());
    cv::Mat out(kHeight, kWidth, CV_8UC4, p.out.data());
    cv::Mat tl, tr;
    for (auto _ : state) {
        cv::transform(left, tl, ml);
        cv::transform(right, tr, mr);
        cv::add(tl, tr, out);
        benchmark::DoNotOptimize(out.data);
    }
    cv::setNumThreads(-1);
}

void BackdropViewOurs(benchmark::State& state)
{
    Pictures& p = GetPictures();
    CWorkerPool::Instance().Start(Threads(state));
    for (auto _ : state) {
        CComposition::MakeBackdropStereoView(p.out.data(), p.right.data(), kWidth, kHeight, kDepth, kTiltH, kTiltV);
        benchmark::DoNotOptimize(p.out.data());
    }
    CWorkerPool::Instance().Start(0);
}

void BackdropViewOpenCV(benchmark::State& state)
{
    Pictures& p = GetPictures();
    cv::setNumThreads(Threads(state) == 1 ? 1 : -1);
    // The same quadrilateral as the tilt warp (k = 6 for a 6000-pixel side).
    const double k = kWidth * 0.001;
    const double a = static_cast<int>(k * kTiltH) * 0.2 / kWidth, b = 0.0;
    const double v = static_cast<int>(k * kTiltV) * 0.2 / kWidth;
    CPerspectiveWarp warp;
    std::vector<std::uint8_t> scratch(p.out.size());
    warp.Warp(p.right.data(), kWidth, kHeight, 0, 0, scratch.data(), kWidth, kHeight, static_cast<float>(a - v), 0.0f,
              static_cast<float>(1.0 - v + b), 0.0f, static_cast<float>(v + a), 1.0f,
              static_cast<float>(v + b + 1.0), 1.0f, 0.0, 0.0);
    const cv::Mat h(3, 3, CV_64F, const_cast<double*>(warp.GetMapping()));
    const cv::Mat main(kHeight, kWidth, CV_8UC4, p.right.data());
    cv::Mat out(kHeight, kWidth, CV_8UC4, p.out.data());
    cv::Mat tilted;
    const int s = -static_cast<int>(k * kDepth);
    for (auto _ : state) {
        cv::warpPerspective(main, tilted, h, main.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        tilted.colRange(s, kWidth).copyTo(out.colRange(0, kWidth - s));
        cv::Mat edge = out.colRange(kWidth - s, kWidth);
        cv::flip(tilted.colRange(kWidth - s, kWidth), edge, 1);
        benchmark::DoNotOptimize(out.data);
    }
    cv::setNumThreads(-1);
}

void AnaglyphArgs(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"mode", "threads1"});
    for (int single : {1, 0})
        for (int mode : {0, 1, 2})
            b->Args({mode, single});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

void ViewArgs(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"view", "threads1"});
    for (int single : {1, 0})
        b->Args({0, single});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

} // namespace

BENCHMARK(AnaglyphOurs)->Name("Anaglyph/ours")->Apply(AnaglyphArgs);
BENCHMARK(AnaglyphOpenCV)->Name("Anaglyph/opencv")->Apply(AnaglyphArgs);
BENCHMARK(BackdropViewOurs)->Name("BackdropView/ours")->Apply(ViewArgs);
BENCHMARK(BackdropViewOpenCV)->Name("BackdropView/opencv")->Apply(ViewArgs);

CORVALA_BENCHMARK_MAIN_WITH_RATIOS()
