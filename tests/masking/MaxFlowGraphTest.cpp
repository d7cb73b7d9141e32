#include "imaging/kit/BufferPool.h"
#include "masking/MaxFlowGraph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

// The allocation-failure tests link with --wrap=malloc: while armed, the malloc calls of the
// code under test fail once the countdown reaches zero.
namespace {
int g_mallocsBeforeFailure = -1; // -1: never fail
}

extern "C" void* __real_malloc(std::size_t size);
extern "C" void* __wrap_malloc(std::size_t size)
{
    if (g_mallocsBeforeFailure == 0)
        return nullptr;
    if (g_mallocsBeforeFailure > 0)
        --g_mallocsBeforeFailure;
    return __real_malloc(size);
}

namespace {

struct TerminalCase {
    float source, sink;
    float flow;
    int segment;
};

TEST(MaxFlowGraph, SingleNodeSidesAndFlow)
{
    const TerminalCase cases[] = {
        {5, 3, 3, 0},
        {3, 5, 3, 1},
        {4, 4, 4, 1}, // saturated both ways: free, so on the sink side
        {0, 0, 0, 1}, // isolated
    };
    for (const TerminalCase& c : cases) {
        CMaxFlowGraph graph;
        const auto n = graph.AddNode();
        graph.SetTerminalWeights(n, c.source, c.sink);
        EXPECT_EQ(graph.MaxFlow(), c.flow) << c.source << "/" << c.sink;
        EXPECT_EQ(graph.WhatSegment(n), c.segment) << c.source << "/" << c.sink;
    }
}

TEST(MaxFlowGraph, TwoNodesCutAtTheEdge)
{
    CMaxFlowGraph graph;
    const auto a = graph.AddNode();
    const auto b = graph.AddNode();
    graph.SetTerminalWeights(a, 10, 0);
    graph.SetTerminalWeights(b, 0, 10);
    graph.AddEdge(a, b, 4, 4);
    EXPECT_EQ(graph.MaxFlow(), 4.0f);
    EXPECT_EQ(graph.WhatSegment(a), 0);
    EXPECT_EQ(graph.WhatSegment(b), 1);
}

// Six-node network with a known maximum flow of 23; the minimum cut separates {v3} from the rest.
TEST(MaxFlowGraph, TextbookNetwork)
{
    CMaxFlowGraph graph;
    const auto v1 = graph.AddNode(), v2 = graph.AddNode(), v3 = graph.AddNode(), v4 = graph.AddNode();
    graph.SetTerminalWeights(v1, 16, 0);
    graph.SetTerminalWeights(v2, 13, 0);
    graph.SetTerminalWeights(v3, 0, 20);
    graph.SetTerminalWeights(v4, 0, 4);
    graph.AddEdge(v1, v3, 12, 0);
    graph.AddEdge(v2, v1, 4, 0);
    graph.AddEdge(v2, v4, 14, 0);
    graph.AddEdge(v3, v2, 9, 0);
    graph.AddEdge(v4, v3, 7, 0);
    EXPECT_EQ(graph.MaxFlow(), 23.0f);
    EXPECT_EQ(graph.WhatSegment(v1), 0);
    EXPECT_EQ(graph.WhatSegment(v2), 0);
    EXPECT_EQ(graph.WhatSegment(v3), 1);
    EXPECT_EQ(graph.WhatSegment(v4), 0);
}

TEST(MaxFlowGraph, RepeatedTerminalWeightsAddUp)
{
    // (5, 3) then (1, 4) is the same node as (6, 7): flow 6, sink side.
    CMaxFlowGraph graph;
    const auto n = graph.AddNode();
    graph.SetTerminalWeights(n, 5, 3);
    graph.SetTerminalWeights(n, 1, 4);
    EXPECT_EQ(graph.MaxFlow(), 6.0f);
    EXPECT_EQ(graph.WhatSegment(n), 1);

    // Two calls that each lean to the source but together to the sink, behind an edge.
    CMaxFlowGraph chain;
    const auto a = chain.AddNode();
    const auto b = chain.AddNode();
    chain.AddEdge(a, b, 2, 2);
    chain.SetTerminalWeights(a, 9, 0);
    chain.SetTerminalWeights(b, 3, 1);
    chain.SetTerminalWeights(b, 0, 8); // b: source 3, sink 9
    EXPECT_EQ(chain.MaxFlow(), 3.0f + 2.0f);
    EXPECT_EQ(chain.WhatSegment(a), 0);
    EXPECT_EQ(chain.WhatSegment(b), 1);
}

// Random graphs: the flow equals the cheapest of all 2^n cuts, and the reported sides form a cut
// of exactly that capacity.
struct RandomGraph {
    int n = 0;
    std::vector<float> source, sink;             // per node, totals
    std::vector<std::vector<float>> capacity;    // capacity[i][j], i -> j
};

double CutCapacity(const RandomGraph& g, unsigned sinkSide)
{
    double cut = 0;
    for (int i = 0; i < g.n; ++i) {
        const bool iSink = (sinkSide >> i) & 1;
        cut += iSink ? g.source[i] : g.sink[i];
        for (int j = 0; j < g.n; ++j)
            if (!iSink && ((sinkSide >> j) & 1))
                cut += g.capacity[i][j];
    }
    return cut;
}

TEST(MaxFlowGraph, RandomGraphsMatchBruteForceMinimumCut)
{
    std::mt19937 rng(20240611);
    for (int round = 0; round < 600; ++round) {
        RandomGraph g;
        g.n = 1 + static_cast<int>(rng() % 10);
        const bool fractional = round % 3 == 2;
        auto capacity = [&](unsigned zeroOneIn) -> float {
            if (rng() % zeroOneIn == 0)
                return 0.0f;
            // Whole numbers keep every float sum exact; fractions test the rounding paths.
            return fractional ? std::uniform_real_distribution<float>(0.0f, 50.0f)(rng)
                              : static_cast<float>(rng() % 50);
        };
        g.source.assign(g.n, 0);
        g.sink.assign(g.n, 0);
        g.capacity.assign(g.n, std::vector<float>(g.n, 0));

        CMaxFlowGraph graph;
        for (int i = 0; i < g.n; ++i)
            graph.AddNode();
        for (int i = 0; i < g.n; ++i) {
            // Terminal links in one or two calls (the second adds to the first).
            const int calls = 1 + static_cast<int>(rng() % 2);
            for (int k = 0; k < calls; ++k) {
                const float s = capacity(3), t = capacity(3);
                graph.SetTerminalWeights(i, s, t);
                g.source[i] += s;
                g.sink[i] += t;
            }
        }
        const int edges = static_cast<int>(rng() % (g.n * 3 + 1));
        for (int e = 0; e < edges; ++e) {
            const int i = static_cast<int>(rng() % g.n), j = static_cast<int>(rng() % g.n);
            const float ij = capacity(4), ji = capacity(4);
            graph.AddEdge(i, j, ij, ji);
            if (i != j) {
                g.capacity[i][j] += ij;
                g.capacity[j][i] += ji;
            }
        }

        double best = std::numeric_limits<double>::max();
        for (unsigned sides = 0; sides < (1u << g.n); ++sides)
            best = std::min(best, CutCapacity(g, sides));

        const double flow = graph.MaxFlow();
        unsigned reported = 0;
        for (int i = 0; i < g.n; ++i)
            reported |= static_cast<unsigned>(graph.WhatSegment(i)) << i;
        const double tolerance = fractional ? 1e-4 * (best + 1) : 0.0;
        EXPECT_NEAR(flow, best, tolerance) << "round " << round;
        EXPECT_NEAR(CutCapacity(g, reported), best, tolerance) << "round " << round;
    }
}

// Maximum flow by plain shortest augmenting paths (breadth-first search on the residual matrix);
// node n is the source, n + 1 the sink.
double AugmentingPathFlow(std::vector<std::vector<double>> residual)
{
    const int n = static_cast<int>(residual.size()), s = n - 2, t = n - 1;
    double flow = 0;
    for (;;) {
        std::vector<int> from(n, -1);
        from[s] = s;
        std::vector<int> queue{s};
        for (std::size_t k = 0; k < queue.size() && from[t] < 0; ++k)
            for (int v = 0; v < n; ++v)
                if (from[v] < 0 && residual[queue[k]][v] > 0) {
                    from[v] = queue[k];
                    queue.push_back(v);
                }
        if (from[t] < 0)
            return flow;
        double bottleneck = std::numeric_limits<double>::max();
        for (int v = t; v != s; v = from[v])
            bottleneck = std::min(bottleneck, residual[from[v]][v]);
        for (int v = t; v != s; v = from[v]) {
            residual[from[v]][v] -= bottleneck;
            residual[v][from[v]] += bottleneck;
        }
        flow += bottleneck;
    }
}

// Grids of up to 10 x 10 with all eight neighbours linked and whole-number capacities (exact in
// floats): the flow equals the augmenting-path reference and the reported sides cut exactly that
// much. Dense links make augmentations cut trees apart often, so orphans are freed and the
// neighbours that could feed them must grow the trees again.
TEST(MaxFlowGraph, DenseGridsMatchAnAugmentingPathReference)
{
    for (std::uint32_t seed = 1; seed <= 400; ++seed) {
        std::mt19937 rng(seed);
        const int w = 2 + static_cast<int>(rng() % 9), h = 2 + static_cast<int>(rng() % 9), n = w * h;
        auto capacity = [&](int range) { return rng() % 4 == 0 ? 0.0f : static_cast<float>(rng() % range); };
        std::vector<std::vector<double>> residual(n + 2, std::vector<double>(n + 2, 0.0));
        CMaxFlowGraph graph;
        for (int i = 0; i < n; ++i)
            graph.AddNode();
        for (int i = 0; i < n; ++i) {
            const float source = capacity(30), sink = capacity(30);
            graph.SetTerminalWeights(i, source, sink);
            residual[n][i] += source;
            residual[i][n + 1] += sink;
        }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (auto [dx, dy] : {std::pair{1, 0}, {-1, 1}, {0, 1}, {1, 1}}) {
                    if (x + dx < 0 || x + dx >= w || y + dy >= h)
                        continue;
                    const int i = y * w + x, j = (y + dy) * w + x + dx;
                    const float ij = capacity(20), ji = capacity(20);
                    graph.AddEdge(i, j, ij, ji);
                    residual[i][j] += ij;
                    residual[j][i] += ji;
                }
        const std::vector<std::vector<double>> capacities = residual;
        const double expected = AugmentingPathFlow(residual);
        EXPECT_EQ(graph.MaxFlow(), expected) << "seed " << seed << ", " << w << "x" << h;
        double cut = 0;
        for (int i = 0; i < n + 2; ++i)
            for (int j = 0; j < n + 2; ++j) {
                const bool iSource = i == n || (i < n && graph.WhatSegment(i) == 0);
                const bool jSink = j == n + 1 || (j < n && graph.WhatSegment(j) == 1);
                if (iSource && jSink)
                    cut += capacities[i][j];
            }
        EXPECT_EQ(cut, expected) << "seed " << seed << ", " << w << "x" << h;
    }
}

// A grid with random weights, large enough for several progress polls.
void BuildGrid(CMaxFlowGraph& graph, int w, int h, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int n = 0; n < w * h; ++n)
        graph.AddNode();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto n = static_cast<CMaxFlowGraph::NodeId>(y * w + x);
            const float lean = unit(rng);
            graph.SetTerminalWeights(n, 100 * lean, 100 * (1 - lean));
            if (y > 0)
                graph.AddEdge(n, n - w, 60 * unit(rng), 60 * unit(rng));
            if (x > 0)
                graph.AddEdge(n, n - 1, 60 * unit(rng), 60 * unit(rng));
        }
}

struct ProgressLog {
    std::vector<float> fractions;
    int cancelAfter = -1; // calls answered "go on" before a cancel; -1 never
};

bool RecordProgress(void* context, float fraction)
{
    auto* log = static_cast<ProgressLog*>(context);
    log->fractions.push_back(fraction);
    return log->cancelAfter < 0 || static_cast<int>(log->fractions.size()) <= log->cancelAfter;
}

TEST(MaxFlowGraph, ProgressIsReportedWithoutChangingTheCut)
{
    const int w = 300, h = 300;
    CMaxFlowGraph plain, watched;
    BuildGrid(plain, w, h, 7);
    BuildGrid(watched, w, h, 7);
    ProgressLog log;
    watched.SetProgressCallback(RecordProgress, &log);

    EXPECT_EQ(watched.MaxFlow(), plain.MaxFlow());
    EXPECT_FALSE(watched.WasCancelled());
    for (int n = 0; n < w * h; ++n)
        ASSERT_EQ(watched.WhatSegment(n), plain.WhatSegment(n)) << n;

    ASSERT_GE(log.fractions.size(), 3u);
    EXPECT_EQ(log.fractions.front(), 0.0f);
    EXPECT_EQ(log.fractions.back(), 1.0f);
    for (std::size_t k = 1; k < log.fractions.size(); ++k)
        EXPECT_GE(log.fractions[k], log.fractions[k - 1]);
}

TEST(MaxFlowGraph, CancelStopsTheRun)
{
    CMaxFlowGraph full, cancelled;
    BuildGrid(full, 300, 300, 11);
    BuildGrid(cancelled, 300, 300, 11);
    ProgressLog log;
    log.cancelAfter = 1;
    cancelled.SetProgressCallback(RecordProgress, &log);

    const float partial = cancelled.MaxFlow();
    EXPECT_TRUE(cancelled.WasCancelled());
    EXPECT_EQ(log.fractions.size(), 2u); // no final report after a cancel
    EXPECT_LT(partial, full.MaxFlow());
}

// Progress comes after a bounded amount of work, however few steps the solver takes: here every
// augmenting path runs the length of a long chain. Many small sources feed one end of the chain
// (each saturated at once, its successor adopting the chain), one large sink drains the other;
// each path walks the whole chain, and the calls must keep up with the nodes walked.
TEST(MaxFlowGraph, ProgressKeepsUpWithLongAugmentingPaths)
{
    constexpr int kFeeds = 400, kChain = 20000;
    CMaxFlowGraph graph;
    for (int n = 0; n < kFeeds + kChain; ++n)
        graph.AddNode();
    for (int f = 0; f < kFeeds; ++f) {
        graph.SetTerminalWeights(static_cast<CMaxFlowGraph::NodeId>(f), 1.0f, 0.0f);
        graph.AddEdge(static_cast<CMaxFlowGraph::NodeId>(f), kFeeds, 1e6f, 1e6f);
    }
    for (int c = 1; c < kChain; ++c)
        graph.AddEdge(static_cast<CMaxFlowGraph::NodeId>(kFeeds + c - 1), static_cast<CMaxFlowGraph::NodeId>(kFeeds + c),
                      1e6f, 1e6f);
    graph.SetTerminalWeights(kFeeds + kChain - 1, 0.0f, 1e6f);
    ProgressLog log;
    graph.SetProgressCallback(RecordProgress, &log);

    EXPECT_EQ(graph.MaxFlow(), static_cast<float>(kFeeds));
    // Each feed's path walks the chain twice (its bottleneck, then the push); a call is due once
    // the work since the last one reaches kPollWork, and comes at most one path later.
    EXPECT_GE(log.fractions.size(), std::uint64_t(kFeeds) * 2 * kChain / (CMaxFlowGraph::kPollWork + 2 * kChain));
}

std::string g_errorMessage;
void RecordError(const char* message) { g_errorMessage = message; }

// Failing the n-th block allocation while the graph is built or solved throws, reports through
// the error callback, and leaves a graph that is destroyed without leaks (checked by ASan).
TEST(MaxFlowGraph, AllocationFailureThrows)
{
    // Node and arc blocks come from the buffer pool (failed by size), orphan records from malloc.
    struct Case {
        const char* when;
        std::uint32_t nodesBefore; // nodes added before the failure is armed
        bool duringSolve;
    };
    const Case cases[] = {
        {"first node block", 0, false},
        {"a later node block", (1u << 18), false},
        {"orphan records", 0, true},
    };
    for (const Case& c : cases) {
        g_errorMessage.clear();
        bool thrown = false;
        std::uint32_t nodesAfter = 0;
        {
            CMaxFlowGraph graph(RecordError);
            try {
                if (c.duringSolve) {
                    BuildGrid(graph, 40, 40, 3);
                    g_mallocsBeforeFailure = 0;
                    graph.MaxFlow();
                } else {
                    for (std::uint32_t n = 0; n < c.nodesBefore; ++n)
                        graph.AddNode();
                    CBufferPool::Instance().SetFailAbove(1 << 20);
                    graph.AddNode();
                }
            } catch (const CMemoryException&) {
                thrown = true;
            }
            g_mallocsBeforeFailure = -1;
            CBufferPool::Instance().SetFailAbove(0);
            // The graph is still whole: it takes nodes again and goes away cleanly.
            nodesAfter = graph.AddNode();
        }
        EXPECT_TRUE(thrown) << c.when;
        EXPECT_EQ(g_errorMessage, "Not enough memory!") << c.when;
        if (!c.duringSolve) {
            EXPECT_EQ(nodesAfter, c.nodesBefore) << c.when;
        }
    }

    // Without an error callback the exception alone tells the caller.
    CBufferPool::Instance().SetFailAbove(1 << 20);
    EXPECT_THROW(
        {
            CMaxFlowGraph graph;
            graph.AddNode();
        },
        CMemoryException);
    CBufferPool::Instance().SetFailAbove(0);
}

} // namespace
