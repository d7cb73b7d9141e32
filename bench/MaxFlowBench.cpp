// CMaxFlowGraph against the reference two-tree max-flow library (Graph<float, float, float>) on
// the same 4-connected grid graphs, built from sample photographs upscaled to the benchmark size.
// Terminal links come from a mean-colour model of two seed boxes (hard links inside the boxes);
// neighbour links either as the suggestion segmenter weighs them, 64 * 16777215 / (|dI| + 1),
// or as a Gaussian of the colour difference, K * exp(-|dI|^2 / (2 sigma^2)).
//
// Each iteration builds and solves the graph with each library on its own, one thread: its fresh
// run, then its warm run (bench/PairTiming.h explains the order).
// Reported: both times in both regimes, their ratios, the warm solve-only ratio, heap bytes per
// pixel held by each graph after the solve, how far our flow and the values of both cuts lie
// apart, and the load average at the start and the end.
#include "bench/BenchSamples.h"
#include "bench/BenchSimd.h"
#include "imaging/kit/BufferPool.h"
#include "masking/MaxFlowGraph.h"

#include <benchmark/benchmark.h>
#include <maxflow/graph.h>

#include <malloc.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using PeerGraph = maxflow::Graph<float, float, float>;

constexpr float kScale = 16777215.0f;
constexpr float kHard = 4026531840.0f;

struct GridGraph {
    int w = 0, h = 0;
    std::vector<float> source, sink; // terminal links per pixel
    std::vector<float> up, left;     // capacity to the pixel above / to the left (both ways)
};

// RGB bytes of the photograph scaled to w x h (ImageMagick does the decoding and scaling).
std::vector<unsigned char> LoadPhoto(const std::string& name, int w, int h)
{
    const std::string command = "/usr/bin/convert '" + SamplesFolder() + "/" + name + "' -resize " +
                                std::to_string(w) + "x" + std::to_string(h) + "! -depth 8 rgb:-";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        throw std::runtime_error("cannot run convert");
    std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * h * 3);
    const std::size_t got = std::fread(rgb.data(), 1, rgb.size(), pipe);
    pclose(pipe);
    if (got != rgb.size())
        throw std::runtime_error("cannot read " + name);
    return rgb;
}

float ColourDistance(const unsigned char* p, const float* mean)
{
    const float dr = p[0] - mean[0], dg = p[1] - mean[1], db = p[2] - mean[2];
    return std::sqrt(dr * dr + dg * dg + db * db);
}

const GridGraph& Graph(const std::string& photo, int w, int h, bool gaussian)
{
    static std::map<std::string, GridGraph> cache;
    const std::string key = photo + std::to_string(w) + "x" + std::to_string(h) + (gaussian ? "g" : "r");
    auto found = cache.find(key);
    if (found != cache.end())
        return found->second;
    cache.clear(); // keep one case in memory at a time

    const std::vector<unsigned char> rgb = LoadPhoto(photo, w, h);
    GridGraph g;
    g.w = w;
    g.h = h;
    const std::size_t n = static_cast<std::size_t>(w) * h;

    // Object seed box in the middle, background seed box in the top-left corner.
    auto inObject = [&](int x, int y) { return x >= w * 2 / 5 && x < w * 3 / 5 && y >= h * 2 / 5 && y < h * 3 / 5; };
    auto inBackground = [&](int x, int y) { return x < w / 10 && y < h / 10; };
    double sums[2][3] = {}, counts[2] = {};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int side = inObject(x, y) ? 0 : inBackground(x, y) ? 1 : -1;
            if (side < 0)
                continue;
            const unsigned char* p = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
            for (int c = 0; c < 3; ++c)
                sums[side][c] += p[c];
            counts[side] += 1;
        }
    float objectMean[3], backgroundMean[3];
    for (int c = 0; c < 3; ++c) {
        objectMean[c] = static_cast<float>(sums[0][c] / counts[0]);
        backgroundMean[c] = static_cast<float>(sums[1][c] / counts[1]);
    }

    // Source = background, sink = object, as the segmenter links them.
    g.source.resize(n);
    g.sink.resize(n);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            if (inBackground(x, y)) {
                g.source[i] = kHard;
                g.sink[i] = 0;
            } else if (inObject(x, y)) {
                g.source[i] = 0;
                g.sink[i] = kHard;
            } else {
                const float dO = ColourDistance(&rgb[i * 3], objectMean);
                const float dB = ColourDistance(&rgb[i * 3], backgroundMean);
                const float sum = dO + dB > 0 ? dO + dB : 1.0f;
                g.source[i] = (0.25f + 0.5f * dO / sum) * kScale;
                g.sink[i] = (0.25f + 0.5f * dB / sum) * kScale;
            }
        }

    auto squaredDifference = [&](std::size_t a, std::size_t b) {
        float d2 = 0;
        for (int c = 0; c < 3; ++c) {
            const float d = static_cast<float>(rgb[a * 3 + c]) - static_cast<float>(rgb[b * 3 + c]);
            d2 += d * d;
        }
        return d2;
    };
    double meanSquared = 0;
    for (std::size_t i = 1; i < n; ++i)
        meanSquared += squaredDifference(i, i - 1);
    meanSquared /= static_cast<double>(n - 1);
    const double beta = 1.0 / (2.0 * (meanSquared > 0 ? meanSquared : 1.0));
    auto weight = [&](std::size_t a, std::size_t b) {
        const float d2 = squaredDifference(a, b);
        if (gaussian)
            return static_cast<float>(64.0 * kScale * std::exp(-beta * d2));
        return static_cast<float>(64.0 * (kScale / (std::sqrt(d2) + 1.0)));
    };
    g.up.assign(n, 0.0f);
    g.left.assign(n, 0.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            if (y > 0)
                g.up[i] = weight(i, i - w);
            if (x > 0)
                g.left[i] = weight(i, i - 1);
        }
    return cache.emplace(key, std::move(g)).first->second;
}

// Heap bytes in use (small blocks in the arena plus mapped blocks).
std::size_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Cut value of a labelling (1 = sink side), summed in double.
double CutValue(const GridGraph& g, const std::vector<unsigned char>& sinkSide)
{
    double cut = 0;
    for (int y = 0; y < g.h; ++y)
        for (int x = 0; x < g.w; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * g.w + x;
            cut += sinkSide[i] ? g.source[i] : g.sink[i];
            if (y > 0 && sinkSide[i] != sinkSide[i - g.w])
                cut += g.up[i];
            if (x > 0 && sinkSide[i] != sinkSide[i - 1])
                cut += g.left[i];
        }
    return cut;
}

struct RunResult {
    double buildSeconds = 0, solveSeconds = 0;
    double flow = 0;
    std::size_t bytes = 0;
    std::vector<unsigned char> sinkSide;
};

double LoadAverage()
{
    double load[1];
    return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

double Seconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

// Adds the grid's links in the order the segmenter adds them: per pixel in row order its
// terminal links, then the edge to the pixel above, then the edge to the pixel on the left.
template <typename AddTerminal, typename AddEdge>
void AddGridLinks(const GridGraph& g, AddTerminal&& addTerminal, AddEdge&& addEdge)
{
    for (int y = 0; y < g.h; ++y)
        for (int x = 0; x < g.w; ++x) {
            const int i = y * g.w + x;
            addTerminal(i, g.source[i], g.sink[i]);
            if (y > 0)
                addEdge(i, i - g.w, g.up[i]);
            if (x > 0)
                addEdge(i, i - 1, g.left[i]);
        }
}

RunResult RunOurs(const GridGraph& g)
{
    RunResult r;
    const std::size_t n = static_cast<std::size_t>(g.w) * g.h;
    const std::size_t heapBefore = HeapInUse();
    const auto t0 = Clock::now();
    auto graph = std::make_unique<CMaxFlowGraph>();
    for (std::size_t i = 0; i < n; ++i)
        graph->AddNode();
    AddGridLinks(
        g, [&](int i, float source, float sink) { graph->SetTerminalWeights(i, source, sink); },
        [&](int i, int j, float cap) { graph->AddEdge(i, j, cap, cap); });
    const auto t1 = Clock::now();
    r.flow = graph->MaxFlow();
    const auto t2 = Clock::now();
    r.bytes = HeapInUse() - heapBefore;
    r.buildSeconds = Seconds(t0, t1);
    r.solveSeconds = Seconds(t1, t2);
    r.sinkSide.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        r.sinkSide[i] = static_cast<unsigned char>(graph->WhatSegment(static_cast<CMaxFlowGraph::NodeId>(i)));
    return r;
}

RunResult RunPeer(const GridGraph& g)
{
    RunResult r;
    const int n = g.w * g.h;
    const std::size_t heapBefore = HeapInUse();
    const auto t0 = Clock::now();
    auto graph = std::make_unique<PeerGraph>(n, 2 * n);
    graph->add_node(n);
    AddGridLinks(
        g, [&](int i, float source, float sink) { graph->add_tweights(i, source, sink); },
        [&](int i, int j, float cap) { graph->add_edge(i, j, cap, cap); });
    const auto t1 = Clock::now();
    r.flow = graph->maxflow();
    const auto t2 = Clock::now();
    r.bytes = HeapInUse() - heapBefore;
    r.buildSeconds = Seconds(t0, t1);
    r.solveSeconds = Seconds(t1, t2);
    r.sinkSide.resize(n);
    // The reference puts free nodes on the source side by default; ask for ours' convention.
    for (int i = 0; i < n; ++i)
        r.sinkSide[i] = graph->what_segment(i, PeerGraph::SINK) == PeerGraph::SINK;
    return r;
}

// Warm: our node and arc blocks come back from the buffer pool and the peer's from the heap,
// which keeps freed memory (glibc told so at start); fresh: the pool emptied and the heap's free
// memory returned to the system before the call. The bytes are taken from the fresh runs, so
// that they are the graph's own and not blocks the pool held from an earlier run.
void ReturnKeptMemory()
{
    CBufferPool::Instance().Trim();
    malloc_trim(0);
}

void BM_MaxFlow(benchmark::State& state, const char* photo, bool gaussian)
{
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const GridGraph& g = Graph(photo, w, h, gaussian);
    state.counters["load_begin"] = LoadAverage();
    state.SetLabel(benchsimd::Label());
    double ours = 0, peer = 0, oursSolve = 0, peerSolve = 0, oursFresh = 0, peerFresh = 0;
    RunResult a, b;
    // Per round each side alone: its fresh run (nothing kept), then its warm run, with nothing of
    // the other side in between. The bytes and the cuts are those of the fresh runs.
    for (auto _ : state) {
        ReturnKeptMemory();
        a = RunOurs(g);
        oursFresh += a.buildSeconds + a.solveSeconds;
        const RunResult aw = RunOurs(g);
        ours += aw.buildSeconds + aw.solveSeconds;
        oursSolve += aw.solveSeconds;
        ReturnKeptMemory();
        b = RunPeer(g);
        peerFresh += b.buildSeconds + b.solveSeconds;
        const RunResult bw = RunPeer(g);
        peer += bw.buildSeconds + bw.solveSeconds;
        peerSolve += bw.solveSeconds;
        state.SetIterationTime(aw.buildSeconds + aw.solveSeconds);
    }
    const double iterations = static_cast<double>(state.iterations());
    const double pixels = static_cast<double>(w) * h;
    // The reference sums its flow in single precision, which drifts on graphs this large; the
    // value of its cut, summed in double, is the yardstick for our flow and our cut.
    const double cutA = CutValue(g, a.sinkSide), cutB = CutValue(g, b.sinkSide);
    const double cutDiff = std::fabs(cutA - cutB) / cutB;
    const double flowDiff = std::fabs(a.flow - cutB) / cutB;
    const double peerFlowDiff = std::fabs(b.flow - cutB) / cutB;
    state.counters["warm_ours_ms"] = 1000.0 * ours / iterations;
    state.counters["warm_peer_ms"] = 1000.0 * peer / iterations;
    state.counters["warm_ratio"] = ours / peer;
    state.counters["warm_solve_ratio"] = oursSolve / peerSolve;
    state.counters["fresh_ours_ms"] = 1000.0 * oursFresh / iterations;
    state.counters["fresh_peer_ms"] = 1000.0 * peerFresh / iterations;
    state.counters["fresh_ratio"] = oursFresh / peerFresh;
    state.counters["B/px"] = static_cast<double>(a.bytes) / pixels;
    state.counters["peer_B/px"] = static_cast<double>(b.bytes) / pixels;
    state.counters["flow_rel"] = flowDiff;
    state.counters["cut_rel"] = cutDiff;
    state.counters["peer_flow_rel"] = peerFlowDiff;
    state.counters["load_end"] = LoadAverage();
    if (!(flowDiff <= 1e-5 && cutDiff <= 1e-5)) {
        std::fprintf(stderr, "%s %dx%d: flow %.9g, reference %.9g; cut %.9g, reference %.9g\n", photo, w, h,
                     a.flow, b.flow, cutA, cutB);
        state.SkipWithError("flows or cut values differ from the reference by more than 1e-5");
    }
}

void Register()
{
    const char* photos[] = {"chelsea.png", "coffee.png", "astronaut.png"};
    for (const char* photo : photos)
        for (bool gaussian : {false, true}) {
            const std::string name = std::string("MaxFlow/") + photo + (gaussian ? "/gauss" : "/ratio");
            for (const auto& [w, h, iterations] : {std::tuple{1000, 750, 3}, std::tuple{3000, 2000, 1}})
                benchmark::RegisterBenchmark(name.c_str(), BM_MaxFlow, photo, gaussian)
                    ->Args({w, h})
                    ->UseManualTime()
                    ->Iterations(iterations)
                    ->Unit(benchmark::kMillisecond);
        }
}

} // namespace

int main(int argc, char** argv)
{
    // Every block from the heap, freed memory kept there (the warm regime); the pool sets malloc's
    // thresholds of its own when it starts, so it starts first.
    CBufferPool::Instance();
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    Register();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
