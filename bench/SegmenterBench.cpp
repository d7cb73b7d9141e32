// Masking by suggestion on sample photographs against OpenCV's grabCut (initialised from the same
// guide strokes, one thread each). Each photograph is taken at the draft size of a source (long
// side 1000) with a mask traced by hand around its object; seven rows of horizontal guide strokes
// 5 pixels thick are laid inside the object and the background on both sides of it from that mask,
// the same strokes for every method. Printed first: intersection over union with the traced mask and time per method
// (the first run in fresh memory, then the mean of warm runs) and, for ours, the share of the
// colour models, the graph build and the cut, with the load average. Then Google Benchmark times
// the whole calculation on a 1000 x 750 source, ours and grabCut interleaved in one loop, warm and
// fresh (bench/PairTiming.h). Ours runs as the document's Calculate does: samples reduced by 6
// (Speed) or 2 (Precision), the graph on the full picture.
#include "bench/BenchSamples.h"
#include "imaging/kit/WorkerPool.h"
#include "masking/SuggestionSegmenter.h"

#include "bench/PairTiming.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
using Clock = std::chrono::steady_clock;

struct Photo {
    const char* file;
    int width, height; // of the file, the outline's coordinates
    std::vector<std::pair<int, int>> outline;
};

// Outlines traced by hand: saucer, cup and spoon; the astronaut without the helmet in front of
// her; the cat's head and shoulders; the rocket.
const Photo kPhotos[] = {
    {"coffee.png", 600, 400,
     {{77, 220}, {100, 133}, {133, 93}, {177, 73}, {187, 40}, {220, 23}, {280, 19}, {340, 27}, {387, 53},
      {400, 70}, {413, 67}, {423, 73}, {419, 100}, {427, 113}, {460, 153}, {477, 200}, {475, 247}, {453, 293},
      {413, 340}, {353, 373}, {280, 387}, {220, 383}, {160, 360}, {113, 313}, {83, 267}}},
    {"astronaut.png", 512, 512,
     {{20, 512}, {20, 440}, {22, 380}, {28, 330}, {40, 290}, {62, 265}, {95, 250}, {118, 240}, {112, 205},
      {120, 180}, {135, 160}, {155, 150}, {160, 120}, {152, 95}, {155, 60}, {170, 35}, {200, 18}, {240, 15},
      {275, 25}, {295, 50}, {300, 80}, {293, 110}, {285, 135}, {295, 160}, {305, 190}, {303, 225}, {325, 245},
      {345, 265}, {355, 290}, {362, 330}, {330, 345}, {300, 370}, {285, 410}, {278, 460}, {280, 512}}},
    {"chelsea.png", 451, 300,
     {{35, 0}, {400, 0}, {380, 55}, {362, 75}, {360, 125}, {365, 175}, {360, 225}, {345, 300}, {0, 300}, {0, 120},
      {20, 100}, {32, 50}}},
    {"rocket.jpg", 640, 427,
     {{322, 126}, {330, 133}, {334, 150}, {335, 175}, {334, 405}, {310, 405}, {309, 175}, {310, 150}, {314, 133}}},
};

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
    std::string name;
    int w = 0, h = 0;
    Bytes colours, guides, truth; // RGB, guides (byte 1 background, byte 2 object), 0/255 mask
};

// Seven rows of horizontal strokes 5 pixels thick spread over the picture: object strokes on the
// second, fourth and sixth row (where the object is at least 16 pixels wide there), background on
// the others, one stroke left and one right of the middle, as a user marks the ground on both
// sides. Each covers the middle 60% of the longest run of its kind on its part of that row, and
// only where all five rows under it are of that kind.
bool LayStroke(Scene& s, int row, bool object, int left, int right)
{
    int bestStart = 0, bestLength = 0;
    for (int x = left; x < right;) {
        int end = x;
        while (end < right && (s.truth[static_cast<std::size_t>(row) * s.w + end] > 127) == object)
            ++end;
        if (end - x > bestLength)
            bestStart = x, bestLength = end - x;
        x = end + 1;
    }
    if (bestLength < 16)
        return false;
    const int from = bestStart + bestLength / 5, to = bestStart + bestLength - bestLength / 5;
    for (int x = from; x < to; ++x) {
        bool inside = true;
        for (int y = row - 2; y <= row + 2 && inside; ++y)
            inside = y >= 0 && y < s.h && (s.truth[static_cast<std::size_t>(y) * s.w + x] > 127) == object;
        if (!inside)
            continue;
        for (int y = row - 2; y <= row + 2; ++y)
            s.guides[3 * (static_cast<std::size_t>(y) * s.w + x) + (object ? 2 : 1)] = 255;
    }
    return true;
}

void LayStrokes(Scene& s)
{
    s.guides.assign(3 * static_cast<std::size_t>(s.w) * s.h, 0);
    for (int i = 0; i < 7; ++i) {
        const int row = (i + 1) * s.h / 8;
        if (i % 2 == 1 && LayStroke(s, row, true, 0, s.w))
            continue;
        LayStroke(s, row, false, 0, s.w / 2);
        LayStroke(s, row, false, s.w / 2, s.w);
    }
}

Scene MakeScene(const Photo& photo, int w, int h)
{
    Scene s;
    s.name = photo.file;
    s.w = w;
    s.h = h;
    const std::size_t n = static_cast<std::size_t>(w) * h;
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    s.colours = RunConvert("'" + SamplesFolder() + "/" + photo.file + "' -resize " + size + "! -depth 8 rgb:-", 3 * n);
    std::string polygon;
    for (const auto& [x, y] : photo.outline)
        polygon += " " + std::to_string(x * static_cast<double>(w) / photo.width) + "," +
                   std::to_string(y * static_cast<double>(h) / photo.height);
    s.truth = RunConvert("-size " + size + " xc:black -fill white -draw 'polygon" + polygon + "' -depth 8 gray:-", n);
    LayStrokes(s);
    return s;
}

// The photograph at the draft size of a source: long side 1000.
Scene DraftScene(const Photo& photo)
{
    const bool landscape = photo.width >= photo.height;
    const int w = landscape ? 1000 : photo.width * 1000 / photo.height;
    const int h = landscape ? photo.height * 1000 / photo.width : 1000;
    return MakeScene(photo, w, h);
}

struct OursResult {
    Bytes mask;
    CSuggestionSegmenter::PhaseTimes phases;
};

OursResult Ours(const Scene& s, int reduction)
{
    OursResult out;
    out.mask.resize(static_cast<std::size_t>(s.w) * s.h);
    Bytes sampleColours, sampleGuides;
    const auto start = Clock::now();
    CSuggestionSegmenter::ReduceSamples(s.colours.data(), s.guides.data(), s.w, s.h, reduction, sampleColours,
                                        sampleGuides);
    CSuggestionSegmenter segmenter;
    segmenter.Run(s.colours.data(), s.w, s.h, s.guides.data(), out.mask.data(), sampleColours.data(),
                  s.w / reduction, s.h / reduction, sampleGuides.data());
    out.phases = segmenter.GetPhaseTimes();
    // The reduction belongs to the colour models' share.
    out.phases.models = std::chrono::duration<double>(Clock::now() - start).count() - out.phases.build - out.phases.cut;
    return out;
}

Bytes GrabCut(const Scene& s, int iterations)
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
    cv::grabCut(bgr, mask, cv::Rect(), bgdModel, fgdModel, iterations, cv::GC_INIT_WITH_MASK);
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

void WriteMask(const std::string& name, const Scene& s, const Bytes& mask)
{
    const char* out = std::getenv("CORVALA_BENCH_OUTPUT");
    if (!out)
        return;
    FILE* f = std::fopen((std::string(out) + "/" + name + ".pgm").c_str(), "wb");
    if (!f)
        return;
    std::fprintf(f, "P5 %d %d 255\n", s.w, s.h);
    std::fwrite(mask.data(), 1, mask.size(), f);
    std::fclose(f);
}

struct Method {
    const char* name;
    int reduction;  // ours: 6 Speed, 2 Precision; 0 for grabCut
    int iterations; // grabCut
};
const Method kMethods[] = {
    {"ours Speed (reduction 6)", 6, 0},
    {"ours Precision (reduction 2)", 2, 0},
    {"grabCut, 1 iteration", 0, 1},
    {"grabCut, 5 iterations", 0, 5},
};

void ReportQuality()
{
    SingleThread();
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("quality and time per photograph, one thread, load average %.2f %.2f %.2f\n", load[0], load[1],
                load[2]);
    std::vector<Scene> scenes;
    for (const Photo& photo : kPhotos)
        scenes.push_back(DraftScene(photo));
    constexpr int kWarmRuns = 3;
    for (const Method& m : kMethods) {
        double iouSum = 0, freshSum = 0, warmSum = 0;
        CSuggestionSegmenter::PhaseTimes phases;
        std::printf("%s\n", m.name);
        for (const Scene& s : scenes) {
            Bytes mask;
            double fresh = 0, warm = 0;
            for (int run = 0; run <= kWarmRuns; ++run) {
                const auto t0 = Clock::now();
                if (m.reduction) {
                    OursResult r = Ours(s, m.reduction);
                    mask = std::move(r.mask);
                    if (run > 0) {
                        phases.models += r.phases.models;
                        phases.build += r.phases.build;
                        phases.cut += r.phases.cut;
                    }
                } else {
                    mask = GrabCut(s, m.iterations);
                }
                const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
                (run == 0 ? fresh : warm) += seconds;
                // grabCut has no memory of ours to keep warm: one run tells its time.
                if (!m.reduction)
                    break;
            }
            warm = m.reduction ? warm / kWarmRuns : fresh;
            const double iou = IntersectionOverUnion(mask, s.truth);
            iouSum += iou;
            freshSum += fresh;
            warmSum += warm;
            std::printf("  %-14s %4dx%-4d IoU %.3f  fresh %7.1f ms  warm %7.1f ms\n", s.name.c_str(), s.w, s.h, iou,
                        fresh * 1e3, warm * 1e3);
            WriteMask(s.name + "_" + std::to_string(m.reduction) + "_" + std::to_string(m.iterations), s, mask);
        }
        const double n = static_cast<double>(scenes.size());
        std::printf("  mean IoU %.3f, mean time fresh %.1f ms, warm %.1f ms", iouSum / n, freshSum / n * 1e3,
                    warmSum / n * 1e3);
        if (m.reduction) {
            const double total = phases.models + phases.build + phases.cut;
            std::printf("; warm shares: colour models %.0f%%, graph build %.0f%%, cut %.0f%%", 100 * phases.models / total,
                        100 * phases.build / total, 100 * phases.cut / total);
        }
        std::printf("\n");
    }
    for (const Scene& s : scenes) {
        WriteMask(s.name + "_truth", s, s.truth);
        Bytes strokes(static_cast<std::size_t>(s.w) * s.h);
        for (std::size_t i = 0; i < strokes.size(); ++i)
            strokes[i] = s.guides[3 * i + 2] ? 255 : s.guides[3 * i + 1] ? 128 : 0;
        WriteMask(s.name + "_strokes", s, strokes);
    }
    std::fflush(stdout);
}

// The whole calculation on coffee.png stretched to 1000 x 750, as "Calculate" on such a source.
const Scene& Coffee1000()
{
    static const Scene scene = MakeScene(kPhotos[0], 1000, 750);
    return scene;
}

// Ours at a sample reduction (6: "speed", 2: "precision") beside grabCut with 1 or 5 iterations,
// interleaved in one loop; both make their masks and models anew on every call.
void Calculate(benchmark::State& state, int reduction, int iterations)
{
    SingleThread();
    const Scene& s = Coffee1000();
    benchpair::Run(
        state,
        [&] {
            Bytes result = Ours(s, reduction).mask;
            benchmark::DoNotOptimize(result.data());
        },
        [&] {
            Bytes result = GrabCut(s, iterations);
            benchmark::DoNotOptimize(result.data());
        },
        s.w * s.h / 1e6);
}

} // namespace

int main(int argc, char** argv)
{
    ReportQuality();
    const struct {
        const char* name;
        int reduction, iterations;
    } pairs[] = {{"calculate/speed/vs_grabcut_1_iteration", 6, 1},
                 {"calculate/precision/vs_grabcut_1_iteration", 2, 1},
                 {"calculate/precision/vs_grabcut_5_iterations", 2, 5}};
    for (const auto& p : pairs)
        benchmark::RegisterBenchmark(p.name, Calculate, p.reduction, p.iterations)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->MinTime(1.0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
