// The brush outline's tint of a disc of radius 500 view pixels (the largest brush at high zoom)
// with a soft ring, one thread, beside OpenCV doing the same work on the same pixels: draw the
// disc and core masks, scale and offset the tinted channel inside the core and the blue channel
// inside the ring.
#include "docview/DiscTint.h"
#include "PairTiming.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <random>
#include <vector>

namespace {

constexpr int kRadius = 500, kHard = 300, kSide = 2 * kRadius;

void BM_BrushOutline(benchmark::State& state)
{
    cv::setNumThreads(1);
    std::vector<std::uint8_t> original(static_cast<std::size_t>(kSide) * kSide * 3);
    std::mt19937 rng(3);
    for (auto& v : original)
        v = static_cast<std::uint8_t>(rng());
    std::vector<std::uint8_t> mine = original, theirs = original;
    disctint::Disc disc;
    disc.radius = kRadius;
    disc.hard = kHard;
    disc.level = 160;
    disc.strength = 80;
    cv::Mat rgb(kSide, kSide, CV_8UC3, theirs.data()), outer, core, ring, scaled;
    std::vector<cv::Mat> planes;
    benchpair::Run(
        state,
        [&] {
            std::copy(original.begin(), original.end(), mine.begin());
            disctint::TintWindow(mine.data(), kSide, kSide, 0, 0, disc);
        },
        [&] {
            std::copy(original.begin(), original.end(), theirs.begin());
            outer = cv::Mat::zeros(kSide, kSide, CV_8U);
            core = cv::Mat::zeros(kSide, kSide, CV_8U);
            cv::circle(outer, {kRadius, kRadius}, kRadius - 1, 255, cv::FILLED);
            cv::circle(core, {kRadius, kRadius}, kHard - 1, 255, cv::FILLED);
            cv::bitwise_and(outer, ~core, ring);
            cv::split(rgb, planes);
            planes[0].convertTo(scaled, -1, 95.0 / 256, 80.0 * 255 / 256);
            scaled.copyTo(planes[0], core);
            planes[2].convertTo(scaled, -1, 0.5, 32385.0 / 256);
            scaled.copyTo(planes[2], ring);
            cv::merge(planes, rgb);
        },
        kSide * kSide / 1e6);
}

} // namespace

BENCHMARK(BM_BrushOutline)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
