// The multi-scale blend of one object into a 1000 x 750 draft and a 6000 x 4000 picture at blend
// depth 10, beside OpenCV's detail::MultiBandBlender (CV_16S weights, the same number of pyramid
// levels: 9 bands plus the residual), fed the backdrop with mask 255 − alpha and the object (on
// the backdrop's size) with its alpha. One thread and all cores, both sides interleaved in one
// loop, warm and fresh (bench/PairTiming.h).
#include "bench/PairTiming.h"
#include "composition/CompObject.h"
#include "composition/ObjectCompositor.h"
#include "imaging/kit/WorkerPool.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/stitching/detail/blenders.hpp>

#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kDepth = 10;

// A smooth random backdrop and an object a third of its width, with an elliptical soft-edged mask,
// placed left of centre.
struct Scene {
    int width, height;
    std::vector<std::uint8_t> backdrop, dst;
    int objectWidth, objectHeight, x, y;
    std::vector<std::uint8_t> object;
    // The peer's inputs: 3-channel backdrop and object laid on the backdrop's size, and masks.
    cv::Mat peerBackdrop, peerObject, peerBackdropMask, peerObjectMask;
};

void FillTexture(std::vector<std::uint8_t>& px, int w, int h, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            std::uint8_t* p = px.data() + (static_cast<std::size_t>(r) * w + c) * 4;
            const int base = (c * 255 / w + r * 128 / h) & 255;
            p[0] = static_cast<std::uint8_t>(base ^ (rng() & 31));
            p[1] = static_cast<std::uint8_t>((base / 2 + 60) ^ (rng() & 31));
            p[2] = static_cast<std::uint8_t>((255 - base) ^ (rng() & 31));
            p[3] = 255;
        }
}

Scene& GetScene(int width, int height)
{
    static std::vector<Scene*> scenes;
    for (Scene* s : scenes)
        if (s->width == width && s->height == height)
            return *s;
    Scene* s = new Scene{};
    s->width = width;
    s->height = height;
    s->backdrop.resize(static_cast<std::size_t>(width) * height * 4);
    FillTexture(s->backdrop, width, height, 1);
    s->dst = s->backdrop;
    s->objectWidth = width / 3;
    s->objectHeight = height * 2 / 5;
    s->x = width / 4;
    s->y = height / 3;
    s->object.resize(static_cast<std::size_t>(s->objectWidth) * s->objectHeight * 4);
    FillTexture(s->object, s->objectWidth, s->objectHeight, 2);
    for (int r = 0; r < s->objectHeight; ++r)
        for (int c = 0; c < s->objectWidth; ++c) {
            const double dx = (c + 0.5) / s->objectWidth * 2 - 1, dy = (r + 0.5) / s->objectHeight * 2 - 1;
            const double d = 1.0 - (dx * dx + dy * dy);
            s->object[(static_cast<std::size_t>(r) * s->objectWidth + c) * 4 + 3] =
                static_cast<std::uint8_t>(d <= 0 ? 0 : d >= 0.1 ? 255 : d * 2550);
        }

    // OpenCV works top-down; the blend does not care about row order, so rows are taken as stored.
    cv::Mat bgra(height, width, CV_8UC4, s->backdrop.data());
    cv::cvtColor(bgra, s->peerBackdrop, cv::COLOR_BGRA2BGR);
    s->peerObject = s->peerBackdrop.clone();
    s->peerObjectMask = cv::Mat::zeros(height, width, CV_8U);
    for (int r = 0; r < s->objectHeight; ++r)
        for (int c = 0; c < s->objectWidth; ++c) {
            const std::uint8_t* p = s->object.data() + (static_cast<std::size_t>(r) * s->objectWidth + c) * 4;
            cv::Vec3b& q = s->peerObject.at<cv::Vec3b>(s->y + r, s->x + c);
            q = cv::Vec3b(p[0], p[1], p[2]);
            s->peerObjectMask.at<std::uint8_t>(s->y + r, s->x + c) = p[3];
        }
    s->peerBackdropMask = 255 - s->peerObjectMask;
    scenes.push_back(s);
    return *s;
}

// Ours blends into a copy of the backdrop restored untimed before every call, its pyramids from
// the buffer pool. The peer's blender (whose output pyramid prepare() reuses when the size is
// the same) and its result are kept between warm calls and made afresh for fresh ones.
void Pair(benchmark::State& state, int width, int height, bool allCores, int smudgeFix, bool withPeer)
{
    Scene& s = GetScene(width, height);
    const int threads = benchpair::Threads(allCores);
    CWorkerPool::Instance().SetThreadCount(threads);
    cv::setNumThreads(threads);
    CCompObject object;
    object.m_nSmudgeFix = smudgeFix;
    cv::detail::MultiBandBlender keptBlender(false, kDepth - 1, CV_16S);
    cv::Mat keptResult, keptMask, keptOut;
    auto ours = [&] {
        CObjectCompositor::CompositeObject(s.dst.data(), s.width, s.height, s.object.data(), s.objectWidth,
                                           s.objectHeight, s.x, s.y, kDepth, 100, 0, 0, nullptr, 0, &object);
        benchmark::DoNotOptimize(s.dst.data());
    };
    auto restore = [&] { std::memcpy(s.dst.data(), s.backdrop.data(), s.backdrop.size()); };
    auto peer = [&](benchpair::Memory memory) {
        if (!withPeer)
            return;
        const bool warm = memory == benchpair::Memory::kWarm;
        std::optional<cv::detail::MultiBandBlender> freshBlender;
        cv::Mat freshResult, freshMask, freshOut;
        if (!warm)
            freshBlender.emplace(false, kDepth - 1, CV_16S);
        cv::detail::MultiBandBlender& blender = warm ? keptBlender : *freshBlender;
        cv::Mat& result = warm ? keptResult : freshResult;
        cv::Mat& resultMask = warm ? keptMask : freshMask;
        cv::Mat& out = warm ? keptOut : freshOut;
        blender.prepare(cv::Rect(0, 0, s.width, s.height));
        blender.feed(s.peerBackdrop, s.peerBackdropMask, cv::Point(0, 0));
        blender.feed(s.peerObject, s.peerObjectMask, cv::Point(0, 0));
        blender.blend(result, resultMask);
        result.convertTo(out, CV_8U);
        benchmark::DoNotOptimize(out.data);
    };
    benchpair::RunWithReset(state, restore, ours, [] {}, peer, width * height / 1e6);
}

// Many small objects over a large backdrop, as a project of many cut-outs renders them: each
// blend should cost what the object reaches, not the canvas. `count` objects of side x side
// pixels on a grid, blended one after another at `depth`; no peer (its figures read 0).
void SmallObjects(benchmark::State& state, int width, int height, int count, int side, int depth)
{
    Scene& s = GetScene(width, height);
    CWorkerPool::Instance().SetThreadCount(1);
    std::vector<std::uint8_t> object(static_cast<std::size_t>(side) * side * 4);
    FillTexture(object, side, side, 3);
    CCompObject settings;
    const int columns = 20;
    auto ours = [&] {
        for (int i = 0; i < count; ++i) {
            const int x = (i % columns + 1) * width / (columns + 2), y = (i / columns + 1) * height / (count / columns + 2);
            CObjectCompositor::CompositeObject(s.dst.data(), s.width, s.height, object.data(), side, side, x, y, depth,
                                               100, 0, 0, nullptr, 0, &settings);
        }
        benchmark::DoNotOptimize(s.dst.data());
    };
    auto restore = [&] { std::memcpy(s.dst.data(), s.backdrop.data(), s.backdrop.size()); };
    benchpair::RunWithReset(state, restore, ours, [] {}, [](benchpair::Memory) {}, width * height / 1e6);
}

void Register()
{
    for (const int depth : {4, 10})
        benchmark::RegisterBenchmark(("small_objects/6000x4000/100x4x4/depth" + std::to_string(depth) + "/1thread").c_str(),
                                     SmallObjects, 6000, 4000, 100, 4, depth)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.5);
    benchmark::RegisterBenchmark("small_objects/1000x750/100x2x2/depth10/1thread", SmallObjects, 1000, 750, 100, 2, 10)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.5);
    for (bool all : {false, true})
        for (auto [w, h] : {std::pair{1000, 750}, {6000, 4000}})
            benchmark::RegisterBenchmark(("blend/" + std::to_string(w) + "x" + std::to_string(h) +
                                          (all ? "/all" : "/1thread") + "/vs_multibandblender")
                                             .c_str(),
                                         Pair, w, h, all, 0, true)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->MinTime(0.5);
    // The draft re-blend as the interactive slider sees it, with a smudge fix on (one core); no
    // peer (its figures read 0).
    benchmark::RegisterBenchmark("draft_reblend_with_fix/1000x750/1thread", Pair, 1000, 750, false, 2, false)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.5);
}

} // namespace

int main(int argc, char** argv)
{
    Register();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
