// Stereo output on a 6000 x 4000 picture, with one thread and with all cores:
// - the anaglyph combine in each of its three modes beside OpenCV's transform of both eyes by
//   their 4 x 4 colour matrices and a saturating add;
// - the second eye's backdrop (tilt warp, then the depth shift with mirrored edge) beside OpenCV's
//   warpPerspective with the same homography and the shift done with a region copy and a flip.
// Both sides interleaved in one loop, warm and fresh (bench/PairTiming.h).
#include "bench/PairTiming.h"
#include "composition/Composition.h"
#include "imaging/PerspectiveWarp.h"
#include "imaging/kit/WorkerPool.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <memory>
#include <random>
#include <string>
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

void SetThreads(bool allCores)
{
    const int threads = benchpair::Threads(allCores);
    CWorkerPool::Instance().SetThreadCount(threads);
    cv::setNumThreads(threads);
}

// Ours combines into the right eye in place (restored untimed before every call); the peer's
// transformed eyes are kept between warm calls and made afresh for fresh ones.
void Anaglyph(benchmark::State& state, int mode, bool allCores)
{
    Pictures& p = GetPictures();
    SetThreads(allCores);
    CComposition composition;
    composition.m_nAnaglyphMode = mode;
    cv::Matx44f ml, mr;
    PeerMatrices(mode, ml, mr);
    const cv::Mat left(kHeight, kWidth, CV_8UC4, p.left.data());
    const cv::Mat right(kHeight, kWidth, CV_8UC4, p.right.data());
    cv::Mat keptOut(kHeight, kWidth, CV_8UC4), keptLeft, keptRight;
    benchpair::RunWithReset(
        state, [&] { p.out = p.right; },
        [&] {
            composition.CombineAnaglyph(p.out.data(), kWidth, kHeight, p.left.data(), kWidth, kHeight);
            benchmark::DoNotOptimize(p.out.data());
        },
        [] {},
        [&](benchpair::Memory memory) {
            cv::Mat freshOut, freshLeft, freshRight;
            const bool warm = memory == benchpair::Memory::kWarm;
            cv::Mat& out = warm ? keptOut : freshOut;
            cv::Mat& tl = warm ? keptLeft : freshLeft;
            cv::Mat& tr = warm ? keptRight : freshRight;
            cv::transform(left, tl, ml);
            cv::transform(right, tr, mr);
            cv::add(tl, tr, out);
            benchmark::DoNotOptimize(out.data);
        },
        kWidth * kHeight / 1e6);
}

// Both sides write the second eye into the same block every warm call and into a new one every
// fresh call; the peer's tilted picture likewise.
void BackdropView(benchmark::State& state, bool allCores)
{
    Pictures& p = GetPictures();
    SetThreads(allCores);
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
    cv::Mat keptOut(kHeight, kWidth, CV_8UC4), keptTilted;
    const int s = -static_cast<int>(k * kDepth);
    benchpair::Run(
        state,
        [&](benchpair::Memory memory) {
            std::unique_ptr<std::uint8_t[]> fresh;
            std::uint8_t* out = p.out.data();
            if (memory == benchpair::Memory::kFresh) {
                fresh.reset(new std::uint8_t[p.out.size()]);
                out = fresh.get();
            }
            CComposition::MakeBackdropStereoView(out, p.right.data(), kWidth, kHeight, kDepth, kTiltH, kTiltV);
            benchmark::DoNotOptimize(out);
        },
        [&](benchpair::Memory memory) {
            cv::Mat freshOut, freshTilted;
            const bool warm = memory == benchpair::Memory::kWarm;
            if (!warm)
                freshOut.create(kHeight, kWidth, CV_8UC4);
            cv::Mat& out = warm ? keptOut : freshOut;
            cv::Mat& tilted = warm ? keptTilted : freshTilted;
            cv::warpPerspective(main, tilted, h, main.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
            tilted.colRange(s, kWidth).copyTo(out.colRange(0, kWidth - s));
            cv::Mat edge = out.colRange(kWidth - s, kWidth);
            cv::flip(tilted.colRange(kWidth - s, kWidth), edge, 1);
            benchmark::DoNotOptimize(out.data);
        },
        kWidth * kHeight / 1e6);
}

} // namespace

int main(int argc, char** argv)
{
    for (bool all : {false, true}) {
        const std::string threads = all ? "/all" : "/1thread";
        for (int mode : {0, 1, 2})
            benchmark::RegisterBenchmark(("anaglyph/mode" + std::to_string(mode) + threads + "/vs_opencv").c_str(),
                                         Anaglyph, mode, all)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->MinTime(0.5);
        benchmark::RegisterBenchmark(("backdrop_view" + threads + "/vs_opencv").c_str(), BackdropView, all)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.5);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
