// Laplacian pyramid of 6 levels from 4-byte pixels, collapsed and written back to 4-byte pixels
// (CImagePyramid), beside the same work in OpenCV on CV_16SC3: conversion, pyrDown, pyrUp and
// subtract per level, then pyrUp and add per level, and conversion back. 1920x1080 and 6000x4000,
// one thread and all cores.
#include "imaging/ImagePyramid.h"
#include "imaging/kit/WorkerPool.h"
#include "PairTiming.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <random>
#include <vector>

namespace {

constexpr int kLevels = 6;

void Pyramid(benchmark::State& state, int w, int h, bool allCores)
{
    const int threads = benchpair::Threads(allCores);
    CWorkerPool::Instance().SetThreadCount(threads);
    cv::setNumThreads(threads);
    std::vector<std::uint8_t> src(static_cast<std::size_t>(w) * h * 4), ours(src.size()), theirs(src.size());
    std::mt19937 rng(3);
    for (std::size_t i = 0; i < src.size(); ++i)
        src[i] = static_cast<std::uint8_t>((i / 97 + rng() % 32) & 0xFF);
    const cv::Mat in(h, w, CV_8UC4, src.data());
    cv::Mat out(h, w, CV_8UC4, theirs.data());

    // Warm: our levels come from the buffer pool, the peer's Mats are kept from its previous
    // call; fresh: both allocate every level.
    std::vector<cv::Mat> keptLevels(kLevels);
    cv::Mat keptBgr, keptUp;
    benchpair::Run(
        state,
        [&] {
            CImagePyramid pyramid;
            pyramid.BuildFromBgra(src.data(), w, h, kLevels);
            pyramid.Collapse();
            pyramid.CopyBaseToBgra(ours.data(), w, h);
        },
        [&](benchpair::Memory memory) {
            std::vector<cv::Mat> freshLevels(kLevels);
            cv::Mat freshBgr, freshUp;
            const bool warm = memory == benchpair::Memory::kWarm;
            std::vector<cv::Mat>& levels = warm ? keptLevels : freshLevels;
            cv::Mat& bgr = warm ? keptBgr : freshBgr;
            cv::Mat& up = warm ? keptUp : freshUp;
            cv::cvtColor(in, bgr, cv::COLOR_BGRA2BGR);
            bgr.convertTo(levels[0], CV_16SC3);
            for (int i = 1; i < kLevels; ++i)
                cv::pyrDown(levels[i - 1], levels[i]);
            for (int i = 0; i + 1 < kLevels; ++i) {
                cv::pyrUp(levels[i + 1], up, levels[i].size());
                cv::subtract(levels[i], up, levels[i]);
            }
            for (int i = kLevels - 2; i >= 0; --i) {
                cv::pyrUp(levels[i + 1], up, levels[i].size());
                cv::add(levels[i], up, levels[i]);
            }
            levels[0].convertTo(bgr, CV_8UC3);
            cv::cvtColor(bgr, out, cv::COLOR_BGR2BGRA);
        },
        w * h / 1e6);
    if (ours != src) {
        for (std::size_t i = 3; i < src.size(); i += 4)
            src[i] = 255;
        if (ours != src)
            state.SkipWithError("collapse did not give back the picture");
    }
}

} // namespace

int main(int argc, char** argv)
{
    for (auto [w, h] : {std::pair{1920, 1080}, {6000, 4000}})
        for (bool all : {false, true})
            benchmark::RegisterBenchmark(("pyramid6/" + std::to_string(w) + "x" + std::to_string(h) +
                                          (all ? "/all" : "/1thread") + "/vs_opencv")
                                             .c_str(),
                                         Pyramid, w, h, all)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->MinTime(0.3);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
