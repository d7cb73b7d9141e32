// Every whole-mask operation on the alpha of a 3000x2000 picture of 4-byte pixels, all cores and
// one thread, beside OpenCV doing the same work on the same pixels: take the alpha out of the
// 4-channel image, filter it, put it back (erode/dilate 3x3 for shrink and expand and their fuzzy
// forms, GaussianBlur for feather and blur, bitwise_not, threshold, medianBlur 5, cvtColor for
// intensity, a zero plane for clear).
#include "imaging/kit/WorkerPool.h"
#include "masking/MaskOperations.h"
#include "PairTiming.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kW = 3000, kH = 2000;

// Soft blobs over a noisy photo-like colour field: large flat mask areas, ragged edges, specks.
std::vector<std::uint8_t> Picture()
{
    std::vector<std::uint8_t> v(static_cast<std::size_t>(kW) * kH * 4);
    std::mt19937 rng(7);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            std::uint8_t* p = &v[(static_cast<std::size_t>(y) * kW + x) * 4];
            p[0] = static_cast<std::uint8_t>((x / 8 + rng() % 16) & 0xFF);
            p[1] = static_cast<std::uint8_t>((y / 8 + rng() % 16) & 0xFF);
            p[2] = static_cast<std::uint8_t>(((x + y) / 16 + rng() % 16) & 0xFF);
            const int dx = x % 600 - 300, dy = y % 500 - 250;
            p[3] = dx * dx + dy * dy < 200 * 200 + static_cast<int>(rng() % 4000) ? 255 : 0;
            if (rng() % 1000 == 0)
                p[3] ^= 255;
        }
    }
    return v;
}

void SetThreads(bool allCores)
{
    const int n = benchpair::Threads(allCores);
    CWorkerPool::Instance().SetThreadCount(n);
    cv::setNumThreads(n);
}

using Ours = void (*)(std::uint8_t*, int, int);
using Peer = std::function<void(const cv::Mat& alpha, cv::Mat& out, const cv::Mat& bgra)>;

void Run(benchmark::State& state, Ours ours, Peer peer, bool allCores, bool fresh)
{
    SetThreads(allCores);
    const std::vector<std::uint8_t> original = Picture();
    std::vector<std::uint8_t> mine = original, theirs = original;
    cv::Mat bgra(kH, kW, CV_8UC4, theirs.data()), alpha, out;
    // The fuzzy operations' cost depends on how much the mask changes: they start every round from
    // the same pixels, restored untimed so that the copy does not dilute the ratio.
    auto restoreOurs = [&] {
        if (fresh)
            std::copy(original.begin(), original.end(), mine.begin());
    };
    auto restorePeer = [&] {
        if (fresh)
            std::copy(original.begin(), original.end(), theirs.begin());
    };
    benchpair::RunWithReset(
        state, restoreOurs, [&] { ours(mine.data(), kW, kH); }, restorePeer,
        [&](benchpair::Memory memory) {
            // The peer's planes are kept between warm calls and made anew for fresh ones.
            cv::Mat freshAlpha, freshOut;
            const bool warm = memory == benchpair::Memory::kWarm;
            cv::Mat& a = warm ? alpha : freshAlpha;
            cv::Mat& o = warm ? out : freshOut;
            cv::extractChannel(bgra, a, 3);
            peer(a, o, bgra);
            cv::insertChannel(o, bgra, 3);
        },
        kW * kH / 1e6);
}

void Register()
{
    const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
    struct Op {
        const char* name;
        Ours ours;
        Peer peer;
    };
    const Op ops[] = {
        {"clear", [](std::uint8_t* p, int w, int h) {
             for (std::size_t i = 3; i < static_cast<std::size_t>(w) * h * 4; i += 4)
                 p[i] = 0;
         },
         [](const cv::Mat& a, cv::Mat& o, const cv::Mat&) { o = cv::Mat::zeros(a.size(), CV_8UC1); }},
        {"feather", maskops::FeatherAlpha,
         [](const cv::Mat& a, cv::Mat& o, const cv::Mat&) { cv::GaussianBlur(a, o, cv::Size(5, 5), 0); }},
        {"invert", maskops::InvertAlpha, [](const cv::Mat& a, cv::Mat& o, const cv::Mat&) { cv::bitwise_not(a, o); }},
        {"shrink", [](std::uint8_t* p, int w, int h) { maskops::ShrinkMask(p, w, h, 1, 3); },
         [square](const cv::Mat& a, cv::Mat& o, const cv::Mat&) { cv::erode(a, o, square); }},
        {"expand", [](std::uint8_t* p, int w, int h) { maskops::ExpandMask(p, w, h, 1, 3); },
         [square](const cv::Mat& a, cv::Mat& o, const cv::Mat&) { cv::dilate(a, o, square); }},
        {"blur", maskops::BlurAlpha,
         [](const cv::Mat& a, cv::Mat& o, const cv::Mat&) {
             cv::GaussianBlur(a, o, cv::Size(0, 0), 4.0);
             cv::normalize(o, o, 0, 255, cv::NORM_MINMAX);
         }},
        {"sharpen", maskops::SharpenAlpha,
         [](const cv::Mat& a, cv::Mat& o, const cv::Mat&) { cv::threshold(a, o, 127, 255, cv::THRESH_BINARY); }},
        {"fuzzy_expand", maskops::FuzzyExpandAlpha,
         [square](const cv::Mat& a, cv::Mat& o, const cv::Mat&) { cv::dilate(a, o, square); }},
        {"fuzzy_shrink", maskops::FuzzyShrinkAlpha,
         [square](const cv::Mat& a, cv::Mat& o, const cv::Mat&) { cv::erode(a, o, square); }},
        {"remove_specks", maskops::RemoveSpecksAlpha,
         [](const cv::Mat& a, cv::Mat& o, const cv::Mat&) { cv::medianBlur(a, o, 5); }},
        {"from_intensity", maskops::AlphaFromIntensity,
         [](const cv::Mat&, cv::Mat& o, const cv::Mat& bgra) { cv::cvtColor(bgra, o, cv::COLOR_BGRA2GRAY); }},
    };
    for (bool all : {true, false}) {
        for (const Op& op : ops) {
            const std::string name = std::string("maskop/") + op.name + (all ? "/all" : "/1thread");
            benchmark::RegisterBenchmark(name.c_str(), Run, op.ours, op.peer, all,
                                         name.find("fuzzy") != std::string::npos)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->MinTime(0.3);
        }
    }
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
