// Rendering one composition object (turned 30 degrees, scaled 0.7) beside OpenCV's warpAffine +
// resize doing the same geometric work on the same pixels.
//
//   draft:     a 1000 × 750 source, RenderDraft
//   full:      the same object from a 6000 × 4500 JPEG, RenderFullResolution (decode, mask resize,
//              turn, rescale, crop); the peer decodes with imread and turns and resizes
//   geometry:  turn + rescale + crop of the 6000 × 4500 picture alone (the render's
//              TurnRescaleAndCrop), beside warpAffine + resize
//
// Both sides run interleaved in one loop, warm and fresh (bench/PairTiming.h). Each benchmark
// reports the process's peak resident size (run one filter per process to read it for that
// benchmark alone). The draft pair runs on one thread and on all cores (OpenCV's pool pinned to
// the same count).
#include "bench/PairTiming.h"
#include "composition/CompObject.h"
#include "composition/ObjectRender.h"
#include "imaging/kit/JpegCodec.h"
#include "imaging/kit/WorkerPool.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

namespace {

constexpr double kAngle = 30.0;
constexpr double kSize = 0.7;

double PeakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// Smooth colours with some noise, and an elliptic mask.
void MakePicture(CDib32& image, int w, int h)
{
    image.Create(w, h);
    std::mt19937 rng(7);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* p = image.GetBits() + static_cast<std::size_t>(y) * w * 4;
        for (int x = 0; x < w; ++x, p += 4) {
            const unsigned n = rng() & 15;
            p[0] = static_cast<std::uint8_t>(x * 200 / w + n);
            p[1] = static_cast<std::uint8_t>(y * 200 / h + n);
            p[2] = static_cast<std::uint8_t>((x + y) * 100 / (w + h) + n);
            const double ex = (x - w / 2.0) / (w * 0.45), ey = (y - h / 2.0) / (h * 0.45);
            p[3] = ex * ex + ey * ey <= 1.0 ? 255 : 0;
        }
    }
}

// The picture as the peer's matrix, without a copy. The peer only reads it; its header takes a
// writable pointer.
const cv::Mat AsMat(const CDib32& image)
{
    return cv::Mat(image.GetHeight(), image.GetWidth(), CV_8UC4, const_cast<std::uint8_t*>(image.GetBits()));
}

// warpAffine about the centre into the bounding size, then resize by 0.7.
void PeerTurnAndScale(const cv::Mat& src, cv::Mat& turned, cv::Mat& scaled)
{
    const double a = kAngle * M_PI / 180.0;
    const int w2 = static_cast<int>(std::ceil(src.cols * std::fabs(std::cos(a)) + src.rows * std::fabs(std::sin(a)) - 1e-6));
    const int h2 = static_cast<int>(std::ceil(src.cols * std::fabs(std::sin(a)) + src.rows * std::fabs(std::cos(a)) - 1e-6));
    cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(src.cols / 2.0f, src.rows / 2.0f), -kAngle, 1.0);
    m.at<double>(0, 2) += (w2 - src.cols) / 2.0;
    m.at<double>(1, 2) += (h2 - src.rows) / 2.0;
    cv::warpAffine(src, turned, m, cv::Size(w2, h2), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
    cv::resize(turned, scaled, cv::Size(static_cast<int>(w2 * kSize), static_cast<int>(h2 * kSize)), 0, 0,
               cv::INTER_AREA);
}

const std::string& JpegPath()
{
    static const std::string path = [] {
        const std::string p = (std::filesystem::temp_directory_path() / "corvala-bench-6000x4500.jpg").string();
        if (!std::filesystem::exists(p)) {
            CDib32 image;
            MakePicture(image, 6000, 4500);
            KitPicture picture;
            picture.width = 6000;
            picture.height = 4500;
            picture.bitsPerPixel = 24;
            picture.Allocate();
            for (std::size_t i = 0; i < 6000u * 4500u; ++i)
                std::memcpy(picture.pixels.get() + i * 3, image.GetBits() + i * 4, 3);
            std::vector<std::uint8_t> bytes;
            kit::WriteJpeg(picture, bytes);
            std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     static_cast<std::streamsize>(bytes.size()));
        }
        return p;
    }();
    return path;
}

// Our worker pool and OpenCV's on the same number of threads (0: all cores).
int PinThreads(int threads)
{
    CWorkerPool::Instance().SetThreadCount(threads);
    const int n = CWorkerPool::Instance().GetThreadCount();
    cv::setNumThreads(n);
    return n;
}

void SetUpObject(CCompObject& o)
{
    MakePicture(o.m_source, 1000, 750);
    o.m_dAngle = kAngle;
    o.m_dSizeX = o.m_dSizeY = kSize;
}

// The peer's turn and resize, into the Mats of its previous call when warm, new ones when fresh.
struct PeerMats {
    cv::Mat turned, scaled;
    void TurnAndScale(const cv::Mat& src, benchpair::Memory memory)
    {
        if (memory == benchpair::Memory::kWarm) {
            PeerTurnAndScale(src, turned, scaled);
            benchmark::DoNotOptimize(scaled.data);
            return;
        }
        cv::Mat t, sc;
        PeerTurnAndScale(src, t, sc);
        benchmark::DoNotOptimize(sc.data);
    }
};

void Finish(benchmark::State& state)
{
    state.counters["peakMB"] = PeakMegabytes();
    state.counters["threads"] = CWorkerPool::Instance().GetThreadCount();
}

void Draft(benchmark::State& state, int threads)
{
    PinThreads(threads);
    CCompObject o;
    SetUpObject(o);
    CDib32 source;
    MakePicture(source, 1000, 750);
    PeerMats peer;
    benchpair::Run(
        state,
        [&] {
            o.MarkChanged();
            o.RenderDraft(nullptr);
            benchmark::DoNotOptimize(o.m_rendered.GetBits());
        },
        [&](benchpair::Memory memory) { peer.TurnAndScale(AsMat(source), memory); }, 1000 * 750 / 1e6);
    Finish(state);
}

void Full(benchmark::State& state)
{
    PinThreads(0);
    CCompObject o;
    SetUpObject(o);
    o.m_strFile = JpegPath();
    const std::string path = JpegPath();
    PeerMats peer;
    cv::Mat keptBgr, keptBgra;
    benchpair::Run(
        state,
        [&] {
            o.RenderFullResolution(0, 0, 6.0, nullptr);
            benchmark::DoNotOptimize(o.m_rendered.GetBits());
            o.m_rendered.Free();
        },
        [&](benchpair::Memory memory) {
            cv::Mat bgr = cv::imread(path, cv::IMREAD_COLOR);
            cv::Mat freshBgra;
            cv::Mat& bgra = memory == benchpair::Memory::kWarm ? keptBgra : freshBgra;
            cv::cvtColor(bgr, bgra, cv::COLOR_BGR2BGRA);
            peer.TurnAndScale(bgra, memory);
        },
        6000 * 4500 / 1e6);
    Finish(state);
}

void Geometry(benchmark::State& state)
{
    PinThreads(0);
    CDib32 full;
    MakePicture(full, 6000, 4500);
    PeerMats peer;
    benchpair::Run(
        state,
        [&] {
            CDib32 scaled;
            objrender::TurnRescaleAndCrop(full, kAngle, kSize, kSize, objrender::Pass::Resampler,
                                          objrender::Pass::Accumulator, scaled);
            benchmark::DoNotOptimize(scaled.GetBits());
        },
        [&](benchpair::Memory memory) { peer.TurnAndScale(AsMat(full), memory); }, 6000 * 4500 / 1e6);
    Finish(state);
}

} // namespace

int main(int argc, char** argv)
{
    for (int threads : {1, 0})
        benchmark::RegisterBenchmark(threads == 1 ? "draft/1thread/vs_opencv" : "draft/all/vs_opencv", Draft, threads)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.5);
    benchmark::RegisterBenchmark("geometry/all/vs_opencv", Geometry)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2.0);
    benchmark::RegisterBenchmark("full/all/vs_opencv", Full)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
