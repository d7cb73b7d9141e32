// The source workspace on a 1000 x 750 source:
// - a brush stroke of 1000 stamps of a 100-pixel soft tip, each followed by the refresh of the
//   stamped rectangle of the display image, beside OpenCV doing the same per stamp (cv::max of
//   the tip into the alpha plane, then the tint as a per-pixel weighted blend, cv::blendLinear);
// - the refresh of the whole display image, one thread and all cores, beside cv::blendLinear.
#include "imaging/kit/WorkerPool.h"
#include "masking/BrushTip.h"
#include "masking/SourceWorkspace.h"
#include "PairTiming.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <random>
#include <vector>

namespace {

constexpr int kWidth = 1000;
constexpr int kHeight = 750;
constexpr int kStamps = 1000;

std::vector<std::uint8_t> Picture()
{
    std::vector<std::uint8_t> v(static_cast<std::size_t>(kWidth) * kHeight * 3);
    std::mt19937 rng(1);
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<std::uint8_t>((i / 97 + rng() % 32) & 0xFF);
    return v;
}

void SetThreads(bool allCores)
{
    const int n = benchpair::Threads(allCores);
    CWorkerPool::Instance().SetThreadCount(n);
    cv::setNumThreads(n);
}

// The stroke's points, one pixel apart: 700 to the right, then 300 down (y from the top).
void StrokePoint(int i, int& x, int& y)
{
    x = 150 + std::min(i, 699);
    y = 200 + std::max(0, i - 699);
}

// What the peer keeps: the source (BGRA), its alpha plane, the display and a red picture.
struct Peer {
    cv::Mat source, alpha, display, red, weightTint, weightKeep;
    Peer(CDib32& image)
        : source(kHeight, kWidth, CV_8UC4, image.GetBits()), alpha(kHeight, kWidth, CV_8UC1, cv::Scalar(0)),
          display(kHeight, kWidth, CV_8UC4), red(kHeight, kWidth, CV_8UC4, cv::Scalar(0, 0, 255, 0)),
          weightTint(kHeight, kWidth, CV_32F), weightKeep(kHeight, kWidth, CV_32F)
    {
    }
    void Refresh(const cv::Rect& r)
    {
        cv::Mat tint = weightTint(r), keep = weightKeep(r), out = display(r);
        alpha(r).convertTo(tint, CV_32F, 0.5 / 256.0);
        tint.convertTo(keep, CV_32F, -1.0, 1.0);
        cv::blendLinear(source(r), red(r), keep, tint, out);
    }
};

void Stroke(benchmark::State& state)
{
    SetThreads(false);
    CBrushTip tip;
    tip.SetSize(100);
    tip.SetSoftness(0.5);
    tip.SetOpacity(100);
    tip.Rebuild();
    const int side = tip.GetSide();
    const std::vector<std::uint8_t> rgb = Picture();
    CSourceWorkspace ws;
    ws.AddObjectFromRgb(rgb.data(), kWidth, kHeight, "", 1.0, 0);
    Peer peer(*ws.GetCurrentSourceImage());
    cv::Mat tipMat(side, side, CV_8UC1, const_cast<std::uint8_t*>(tip.GetTip()));
    const cv::Rect image(0, 0, kWidth, kHeight);
    int paint = 1;
    benchpair::Run(
        state,
        [&] {
            paint ^= 1; // paint and erase in turn, so every run does the same work
            for (int i = 0; i < kStamps; ++i) {
                int x, y;
                StrokePoint(i, x, y);
                ws.PaintMaskStroke(x, y, paint, i > 0, tip.GetTip(), side, 0, 0);
            }
        },
        [&] {
            for (int i = 0; i < kStamps; ++i) {
                int x, y;
                StrokePoint(i, x, y);
                const cv::Rect at(x - side / 2, kHeight - 1 - y - side / 2, side, side);
                const cv::Rect r = at & image;
                cv::Mat a = peer.alpha(r);
                cv::max(a, tipMat(cv::Rect(r.x - at.x, r.y - at.y, r.width, r.height)), a);
                peer.Refresh(r);
            }
        },
        kWidth * kHeight / 1e6);
    state.counters["ours_us_per_stamp"] = state.counters["ours_ms"].value * 1000.0 / kStamps;
    state.counters["tip_side"] = side;
}

void Refresh(benchmark::State& state, bool allCores)
{
    SetThreads(allCores);
    const std::vector<std::uint8_t> rgb = Picture();
    CSourceWorkspace ws;
    ws.AddObjectFromRgb(rgb.data(), kWidth, kHeight, "", 1.0, 0);
    CDib32& source = *ws.GetCurrentSourceImage();
    for (std::size_t i = 0; i < static_cast<std::size_t>(kWidth) * kHeight; ++i)
        source.GetBits()[i * 4 + 3] = static_cast<std::uint8_t>(i * 7);
    Peer peer(source);
    cv::extractChannel(peer.source, peer.alpha, 3);
    benchpair::Run(
        state, [&] { ws.UpdateWholeDisplay(); }, [&] { peer.Refresh(cv::Rect(0, 0, kWidth, kHeight)); },
        kWidth * kHeight / 1e6);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("stroke/1000x750/1000stamps/tip100/vs_opencv", Stroke)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.5);
    for (bool all : {false, true})
        benchmark::RegisterBenchmark((std::string("refresh/1000x750/") + (all ? "all" : "1thread") + "/vs_opencv").c_str(),
                                     Refresh, all)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.5);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
