// Masking by suggestion on a sample photograph with programmatic guide strokes: the whole run
// (seed collection and k-means on the half-size samples, graph on the full-size image, cut)
// against OpenCV's grabCut with one iteration on the same picture and guides. grabCut uses a
// different model (Gaussian mixtures, its own neighbour weights), so the two are compared for
// time only; both cuts are scored by intersection over union against a mask traced by hand
// (a polygon around saucer, cup and spoon), printed once before the timings. One thread each.
#include "imaging/kit/WorkerPool.h"
#include "masking/SuggestionSegmenter.h"

#include "PeerRatioReporter.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// The outline of saucer, cup and spoon in coffee.png (600 x 400), traced by hand.
const int kOutline[][2] = {{77, 220},  {100, 133}, {133, 93},  {177, 73},  {187, 40},  {220, 23},  {280, 19},
                           {340, 27},  {387, 53},  {400, 70},  {413, 67},  {423, 73},  {419, 100}, {427, 113},
                           {460, 153}, {477, 200}, {475, 247}, {453, 293}, {413, 340}, {353, 373}, {280, 387},
                           {220, 383}, {160, 360}, {113, 313}, {83, 267}};

std::string SamplesFolder()
{
    const char* env = std::getenv("CORVALA_SAMPLES");
    return env ? env : CORVALA_SAMPLES_DIR;
}

Bytes RunConvert(const std::string& arguments, std::size_t bytes)
{
    FILE* pipe = popen(("/usr/bin/convert " + arguments).c_str(), "r");
    if (!pipe)
        throw std::runtime_error("cannot run convert");
    Bytes out(bytes);
    const std::size_t got = std::fread(out.data(), 1, out.size(), pipe);
    pclose(pipe);
    if (got != out.size())
        throw std::runtime_error("convert gave too little: " + arguments);
    return out;
}

struct Scene {
    int w = 0, h = 0;
    Bytes colours, guides, truth; // RGB, guides (byte 1 background, byte 2 object), 0/255 mask
    int sw = 0, sh = 0;
    Bytes sampleColours, sampleGuides;
};

void Stroke(Scene& s, int channel, double x0, double y0, double x1, double y1, double radius)
{
    const double kx = s.w / 600.0, ky = s.h / 400.0;
    x0 *= kx, y0 *= ky, x1 *= kx, y1 *= ky, radius *= kx;
    const int steps = static_cast<int>(std::hypot(x1 - x0, y1 - y0)) + 1;
    const int r = static_cast<int>(radius);
    for (int i = 0; i <= steps; ++i) {
        const int cx = static_cast<int>(x0 + (x1 - x0) * i / steps), cy = static_cast<int>(y0 + (y1 - y0) * i / steps);
        for (int y = cy - r; y <= cy + r; ++y)
            for (int x = cx - r; x <= cx + r; ++x)
                if (x >= 0 && y >= 0 && x < s.w && y < s.h && (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
                    s.guides[3 * (static_cast<std::size_t>(y) * s.w + x) + channel] = 255;
    }
}

const Scene& CoffeeScene(int w, int h)
{
    static std::map<int, Scene> cache;
    auto found = cache.find(w);
    if (found != cache.end())
        return found->second;
    Scene s;
    s.w = w;
    s.h = h;
    const std::size_t n = static_cast<std::size_t>(w) * h;
    s.colours = RunConvert("'" + SamplesFolder() + "/coffee.png' -resize " + std::to_string(w) + "x" +
                               std::to_string(h) + "! -depth 8 rgb:-",
                           3 * n);
    std::string polygon;
    for (const auto& p : kOutline)
        polygon += " " + std::to_string(p[0] * w / 600.0) + "," + std::to_string(p[1] * h / 400.0);
    s.truth = RunConvert("-size " + std::to_string(w) + "x" + std::to_string(h) +
                             " xc:black -fill white -draw 'polygon" + polygon + "' -depth 8 gray:-",
                         n);
    s.guides.assign(3 * n, 0);
    // Background: a loop round the table near the border and a stroke in the dark corner.
    Stroke(s, 1, 15, 15, 585, 15, 6);
    Stroke(s, 1, 585, 15, 585, 385, 6);
    Stroke(s, 1, 585, 385, 15, 385, 6);
    Stroke(s, 1, 15, 385, 15, 15, 6);
    Stroke(s, 1, 40, 300, 60, 150, 6);
    Stroke(s, 1, 520, 100, 540, 330, 6);
    // Object: across the coffee, the cup's wall, the saucer on both sides and the spoon.
    Stroke(s, 2, 230, 140, 340, 150, 6);
    Stroke(s, 2, 215, 55, 370, 55, 6);
    Stroke(s, 2, 195, 95, 205, 170, 5);
    Stroke(s, 2, 200, 210, 380, 220, 6);
    Stroke(s, 2, 120, 220, 170, 330, 6);
    Stroke(s, 2, 230, 350, 400, 330, 6);
    Stroke(s, 2, 430, 180, 450, 260, 6);
    Stroke(s, 2, 350, 270, 370, 300, 5);
    // Half-size samples: 2 x 2 means of the colours, the top-left guide of each block.
    s.sw = w / 2;
    s.sh = h / 2;
    s.sampleColours.resize(3 * static_cast<std::size_t>(s.sw) * s.sh);
    s.sampleGuides.resize(s.sampleColours.size());
    for (int y = 0; y < s.sh; ++y)
        for (int x = 0; x < s.sw; ++x)
            for (int c = 0; c < 3; ++c) {
                auto at = [&](int dx, int dy) { return s.colours[3 * ((2 * y + dy) * static_cast<std::size_t>(w) + 2 * x + dx) + c]; };
                const std::size_t o = 3 * (static_cast<std::size_t>(y) * s.sw + x) + c;
                s.sampleColours[o] = static_cast<unsigned char>((at(0, 0) + at(1, 0) + at(0, 1) + at(1, 1) + 2) / 4);
                s.sampleGuides[o] = s.guides[3 * ((2 * y) * static_cast<std::size_t>(w) + 2 * x) + c];
            }
    return cache.emplace(w, std::move(s)).first->second;
}

Bytes Ours(const Scene& s)
{
    Bytes result(static_cast<std::size_t>(s.w) * s.h);
    CSuggestionSegmenter segmenter;
    segmenter.Run(s.colours.data(), s.w, s.h, s.guides.data(), result.data(), s.sampleColours.data(), s.sw, s.sh,
                  s.sampleGuides.data());
    return result;
}

Bytes GrabCut(const Scene& s)
{
    cv::Mat rgb(s.h, s.w, CV_8UC3, const_cast<unsigned char*>(s.colours.data()));
    cv::Mat bgr;
    cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
    cv::Mat mask(s.h, s.w, CV_8UC1);
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) {
            const unsigned char* g = &s.guides[3 * (static_cast<std::size_t>(y) * s.w + x)];
            mask.at<unsigned char>(y, x) = g[1] > 128 ? cv::GC_BGD : g[2] > 128 ? cv::GC_FGD : cv::GC_PR_BGD;
        }
    cv::Mat bgdModel, fgdModel;
    cv::grabCut(bgr, mask, cv::Rect(), bgdModel, fgdModel, 1, cv::GC_INIT_WITH_MASK);
    Bytes result(static_cast<std::size_t>(s.w) * s.h);
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) {
            const int v = mask.at<unsigned char>(y, x);
            result[static_cast<std::size_t>(y) * s.w + x] = (v == cv::GC_FGD || v == cv::GC_PR_FGD) ? 255 : 0;
        }
    return result;
}

double IntersectionOverUnion(const Bytes& mask, const Bytes& truth)
{
    std::size_t both = 0, either = 0;
    for (std::size_t i = 0; i < mask.size(); ++i) {
        const bool a = mask[i] > 127, b = truth[i] > 127;
        both += a && b;
        either += a || b;
    }
    return either ? static_cast<double>(both) / static_cast<double>(either) : 1.0;
}

void SingleThread()
{
    CWorkerPool::Instance().SetThreadCount(1);
    cv::setNumThreads(1);
}

void BM_Calculate(benchmark::State& state, bool ours)
{
    SingleThread();
    const Scene& s = CoffeeScene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        Bytes result = ours ? Ours(s) : GrabCut(s);
        benchmark::DoNotOptimize(result.data());
    }
}

void ReportQuality()
{
    SingleThread();
    const int sizes[][2] = {{600, 400}, {1000, 750}};
    for (const auto& size : sizes) {
        const Scene& s = CoffeeScene(size[0], size[1]);
        const Bytes ours = Ours(s);
        const Bytes peer = GrabCut(s);
        std::printf("quality coffee %dx%d: IoU ours %.4f, grabCut(1 iteration) %.4f\n", s.w, s.h,
                    IntersectionOverUnion(ours, s.truth), IntersectionOverUnion(peer, s.truth));
        if (const char* out = std::getenv("CORVALA_BENCH_OUTPUT")) {
            const std::string base = std::string(out) + "/coffee" + std::to_string(s.w);
            for (const auto& [name, mask] : {std::pair{"ours", &ours}, std::pair{"grabcut", &peer}}) {
                FILE* f = std::fopen((base + "_" + name + ".pgm").c_str(), "wb");
                if (f) {
                    std::fprintf(f, "P5 %d %d 255\n", s.w, s.h);
                    std::fwrite(mask->data(), 1, mask->size(), f);
                    std::fclose(f);
                }
            }
        }
    }
}

} // namespace

BENCHMARK_CAPTURE(BM_Calculate, ours, true)->Args({1000, 750})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Calculate, grabcut, false)->Args({1000, 750})->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    ReportQuality();
    benchmark::Initialize(&argc, argv);
    PeerRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
