// Rendering one composition object (turned 30 degrees, scaled 0.7) beside OpenCV's warpAffine +
// resize doing the same geometric work on the same pixels.
//
//   draft:     a 1000 × 750 source, RenderDraft
//   full:      the same object from a 6000 × 4500 JPEG, RenderFullResolution (decode, mask resize,
//              turn, rescale, crop); the peer decodes with imread and turns and resizes
//   geometry:  turn + rescale + crop of the 6000 × 4500 picture alone, beside warpAffine + resize
//
// Each benchmark reports the process's peak resident size (run one filter per process to read it
// for that benchmark alone) and the OpenCV benchmarks the ratio ours / OpenCV. The draft pair runs
// on one thread and on all cores (OpenCV's pool pinned to the same count) and also reports its
// first call ("fresh": run one filter per process for the process's first call).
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

cv::Mat AsMat(const CDib32& image)
{
    return cv::Mat(image.GetHeight(), image.GetWidth(), CV_8UC4, image.GetBits());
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

std::map<std::string, double>& Means()
{
    static std::map<std::string, double> means;
    return means;
}

void Record(benchmark::State& state, const std::string& name, double seconds, double fresh = -1.0)
{
    Means()[name] = seconds / static_cast<double>(state.iterations());
    if (fresh >= 0.0) {
        Means()[name + "-fresh"] = fresh;
        state.counters["fresh_ms"] = fresh * 1e3;
    }
    state.counters["peakMB"] = PeakMegabytes();
    state.counters["threads"] = CWorkerPool::Instance().GetThreadCount();
}

void Ratio(benchmark::State& state, const std::string& ours, const std::string& peer)
{
    if (Means().count(ours) && Means().count(peer))
        state.counters["ratio"] = Means()[ours] / Means()[peer];
    if (Means().count(ours + "-fresh") && Means().count(peer + "-fresh"))
        state.counters["fresh_ratio"] = Means()[ours + "-fresh"] / Means()[peer + "-fresh"];
}

// Our worker pool and OpenCV's on the same number of threads (0: all cores).
int PinThreads(int threads)
{
    CWorkerPool::Instance().SetThreadCount(threads);
    const int n = CWorkerPool::Instance().GetThreadCount();
    cv::setNumThreads(n);
    return n;
}

template <class Fn> double Timed(Fn fn)
{
    const auto t0 = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void SetUpObject(CCompObject& o)
{
    MakePicture(o.m_source, 1000, 750);
    o.m_dAngle = kAngle;
    o.m_dSizeX = o.m_dSizeY = kSize;
}

void BM_DraftRender(benchmark::State& state)
{
    const int threads = PinThreads(static_cast<int>(state.range(0)));
    CCompObject o;
    SetUpObject(o);
    o.MarkChanged();
    const double fresh = Timed([&] { o.RenderDraft(nullptr); });
    double total = 0;
    for (auto _ : state) {
        o.MarkChanged();
        total += Timed([&] { o.RenderDraft(nullptr); });
        benchmark::DoNotOptimize(o.m_rendered.GetBits());
    }
    Record(state, "draft" + std::to_string(threads), total, fresh);
}

// OpenCV's turn and resize of a w × h picture, recorded under `name`.
void PeerGeometry(benchmark::State& state, int w, int h, const std::string& name, const std::string& ours,
                  double fresh = -1.0)
{
    CDib32 source;
    MakePicture(source, w, h);
    cv::Mat turned, scaled;
    if (fresh >= 0.0)
        fresh = Timed([&] { PeerTurnAndScale(AsMat(source), turned, scaled); });
    double total = 0;
    for (auto _ : state) {
        total += Timed([&] { PeerTurnAndScale(AsMat(source), turned, scaled); });
        benchmark::DoNotOptimize(scaled.data);
    }
    Record(state, name, total, fresh);
    Ratio(state, ours, name);
}

void BM_DraftOpenCV(benchmark::State& state)
{
    const std::string threads = std::to_string(PinThreads(static_cast<int>(state.range(0))));
    PeerGeometry(state, 1000, 750, "draft-cv" + threads, "draft" + threads, 0.0);
}

void BM_FullRender(benchmark::State& state)
{
    CCompObject o;
    SetUpObject(o);
    o.m_strFile = JpegPath();
    double total = 0;
    for (auto _ : state) {
        total += Timed([&] { o.RenderFullResolution(0, 0, 6.0, nullptr); });
        benchmark::DoNotOptimize(o.m_rendered.GetBits());
        o.m_rendered.Free();
    }
    Record(state, "full", total);
}

void BM_FullOpenCV(benchmark::State& state)
{
    const std::string path = JpegPath();
    cv::Mat turned, scaled;
    double total = 0;
    for (auto _ : state) {
        total += Timed([&] {
            cv::Mat bgr = cv::imread(path, cv::IMREAD_COLOR);
            cv::Mat bgra;
            cv::cvtColor(bgr, bgra, cv::COLOR_BGR2BGRA);
            PeerTurnAndScale(bgra, turned, scaled);
        });
        benchmark::DoNotOptimize(scaled.data);
    }
    Record(state, "full-cv", total);
    Ratio(state, "full", "full-cv");
}

void BM_GeometryOurs(benchmark::State& state)
{
    CDib32 full;
    MakePicture(full, 6000, 4500);
    double total = 0;
    for (auto _ : state) {
        CDib32 turned, scaled;
        total += Timed([&] {
            objrender::Rotate(full, kAngle, turned);
            objrender::Rescale(turned.GetBits(), turned.GetWidth(), turned.GetHeight(),
                               objrender::ScaledLength(turned.GetWidth(), kSize),
                               objrender::ScaledLength(turned.GetHeight(), kSize), objrender::Pass::Resampler,
                               objrender::Pass::Accumulator, scaled);
            objrender::CropToAlpha(scaled);
        });
        benchmark::DoNotOptimize(scaled.GetBits());
    }
    Record(state, "geometry", total);
}

void BM_GeometryOpenCV(benchmark::State& state) { PeerGeometry(state, 6000, 4500, "geometry-cv", "geometry"); }

} // namespace

BENCHMARK(BM_DraftRender)->ArgName("threads")->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DraftOpenCV)->ArgName("threads")->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DraftRender)->ArgName("threads")->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DraftOpenCV)->ArgName("threads")->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GeometryOurs)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_GeometryOpenCV)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_FullRender)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_FullOpenCV)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

BENCHMARK_MAIN();
