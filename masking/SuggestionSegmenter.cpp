#include "masking/SuggestionSegmenter.h"

#include "imaging/kit/BufferPool.h"
#include "imaging/kit/MemoryBudget.h"
#include "imaging/kit/WorkerPool.h"
#include "masking/PooledArray.h"
#include "platform/base/MemoryException.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

constexpr int kCentres = CKMeans::kCentres;

// The centres of one model as separate channel rows, so the nearest-centre search over all 64
// runs as one vector loop.
struct CentrePlanes {
    std::int32_t c[3][kCentres];

    explicit CentrePlanes(const std::uint8_t* centres)
    {
        for (int k = 0; k < kCentres; ++k)
            for (int ch = 0; ch < 3; ++ch)
                c[ch][k] = centres[3 * k + ch];
    }

    int Nearest(const std::uint8_t* colour) const
    {
        const std::int32_t r = colour[0], g = colour[1], b = colour[2];
        std::int32_t best = 0x7FFFFFFF;
        for (int k = 0; k < kCentres; ++k) {
            const std::int32_t dr = r - c[0][k], dg = g - c[1][k], db = b - c[2][k];
            const std::int32_t d = dr * dr + dg * dg + db * db;
            best = d < best ? d : best;
        }
        return best;
    }
};

// Where each phase of a run starts in its reported fraction: the cut takes by far the most.
constexpr float kTerminalStart = 0.05f, kBuildStart = 0.1f, kCutStart = 0.2f;
// Pixels of the graph's build between two progress calls; the terminal weights, made on every
// core, take four times as many between two.
constexpr std::size_t kBuildBand = std::size_t(1) << 18;

} // namespace

CSuggestionSegmenter::CSuggestionSegmenter() = default;

CSuggestionSegmenter::~CSuggestionSegmenter() = default;

void CSuggestionSegmenter::SetProgressCallback(CMaxFlowGraph::ProgressFn fn, void* context)
{
    m_progress = fn;
    m_progressContext = context;
}

bool CSuggestionSegmenter::Report(float fraction)
{
    if (m_cancelled)
        return false;
    if (m_progress && !m_progress(m_progressContext, fraction))
        m_cancelled = true;
    return !m_cancelled;
}

bool CSuggestionSegmenter::ReportCut(void* context, float fraction)
{
    return static_cast<CSuggestionSegmenter*>(context)->Report(kCutStart + (1.0f - kCutStart) * fraction);
}

int CSuggestionSegmenter::ColourDistanceSquared(const std::uint8_t* a, const std::uint8_t* b)
{
    const int dr = a[0] - b[0], dg = a[1] - b[1], db = a[2] - b[2];
    return dr * dr + dg * dg + db * db;
}

int CSuggestionSegmenter::NearestCentreDistance(const std::uint8_t* colour, const std::uint8_t* centres)
{
    int best = ColourDistanceSquared(colour, centres);
    for (int k = 1; k < kCentres; ++k) {
        const int d = ColourDistanceSquared(colour, centres + 3 * k);
        if (d < best)
            best = d;
    }
    return best;
}

float CSuggestionSegmenter::DistanceToObjectModel(const std::uint8_t* colour) const
{
    return static_cast<float>(std::sqrt(static_cast<double>(NearestCentreDistance(colour, m_objectCentres))));
}

float CSuggestionSegmenter::DistanceToBackgroundModel(const std::uint8_t* colour) const
{
    return static_cast<float>(std::sqrt(static_cast<double>(NearestCentreDistance(colour, m_backgroundCentres))));
}

float CSuggestionSegmenter::NeighbourCapacity(double smoothness, const std::uint8_t* a, const std::uint8_t* b)
{
    const double d = std::sqrt(static_cast<double>(ColourDistanceSquared(a, b)));
    return static_cast<float>(smoothness * (kWeightScale / (d + 1.0)));
}

void CSuggestionSegmenter::ModelWeights(double dataWeight, float dO, float dB, float& source, float& sink)
{
    const double h = (1.0 - dataWeight) / 2.0;
    const float total = dO + dB;
    // A colour on a centre of both models (black when neither side has samples) leans nowhere:
    // an even split leaves the node to its neighbours, and the two weights still add up.
    const float toSource = total > 0.0f ? dO / total : 0.5f;
    const float toSink = total > 0.0f ? dB / total : 0.5f;
    source = static_cast<float>((h + dataWeight * toSource) * kWeightScale);
    sink = static_cast<float>((h + dataWeight * toSink) * kWeightScale);
}

namespace {

// At the peak, while the graph is built: every block of the graph, and the terminal weights (two
// floats a pixel, a pooled block) it is built from; and `sampleBytes` for the colour models.
kit::MemoryNeed NeedOf(int width, int height, std::uint64_t sampleBytes)
{
    const std::uint64_t pixels =
        static_cast<std::uint64_t>(std::max(width, 0)) * static_cast<std::uint64_t>(std::max(height, 0));
    return CMaxFlowGraph::GraphNeed(pixels, 2 * pixels) + CBufferPool::Need(pixels * 2 * sizeof(float)) +
           kit::MemoryNeed{sampleBytes, sampleBytes};
}

} // namespace

kit::MemoryNeed CSuggestionSegmenter::RunNeed(int width, int height, int sampleWidth, int sampleHeight)
{
    const std::uint64_t samples =
        static_cast<std::uint64_t>(std::max(sampleWidth, 0)) * static_cast<std::uint64_t>(std::max(sampleHeight, 0));
    // A sample's seed colour (3 floats) and its entry in the clustering's table.
    constexpr std::uint64_t kSampleBytes = 3 * sizeof(float) + 8;
    return NeedOf(width, height, samples * kSampleBytes);
}

kit::MemoryNeed CSuggestionSegmenter::SeededRunNeed(int width, int height, std::uint64_t samples)
{
    // A seed's colour and weight as the run keeps them, and its entry and start in the clustering's
    // table.
    constexpr std::uint64_t kSampleBytes = 3 * sizeof(float) + 3 * 8;
    return NeedOf(width, height, samples * kSampleBytes);
}

namespace {

// Whether a run on width x height pixels that takes `need` fits: never past the most pixels.
bool Fits(int width, int height, const kit::MemoryNeed& need)
{
    if (static_cast<std::uint64_t>(std::max(width, 0)) * static_cast<std::uint64_t>(std::max(height, 0)) >
        CSuggestionSegmenter::kMostPixels)
        return false;
    return kit::NeedFits(need);
}

} // namespace

bool CSuggestionSegmenter::RunFits(int width, int height, int sampleWidth, int sampleHeight,
                                   const kit::MemoryNeed& inputs)
{
    return Fits(width, height, RunNeed(width, height, sampleWidth, sampleHeight) + inputs);
}

bool CSuggestionSegmenter::SeededRunFits(int width, int height, std::uint64_t samples, const kit::MemoryNeed& inputs)
{
    return Fits(width, height, SeededRunNeed(width, height, samples) + inputs);
}

void CSuggestionSegmenter::Start(const std::uint8_t* colours, int width, int height, const std::uint8_t* guides,
                                 std::uint8_t* result, std::uint64_t samples, bool seeded)
{
    m_pColours = colours;
    m_nWidth = width;
    m_nHeight = height;
    m_pGuides = guides;
    m_pResult = result;
    m_cancelled = false;
    m_times = {};
    // The last graph goes first: its blocks go back to the buffer pool, where the new graph finds them.
    m_graph.reset();
    // The graph is weighed before the models are fitted: a run that cannot fit ends at once.
    if (!(seeded ? SeededRunFits(width, height, samples, {})
                 : RunFits(width, height, m_nSampleWidth, m_nSampleHeight, {})))
        throw CMemoryException();
}

void CSuggestionSegmenter::Finish()
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    FitColourModels();
    m_times.models = std::chrono::duration<double>(Clock::now() - start).count();
    if (!Report(kTerminalStart))
        return;
    BuildGraphAndCut();
}

void CSuggestionSegmenter::Run(const std::uint8_t* colours, int width, int height, const std::uint8_t* guides,
                               std::uint8_t* result, const std::uint8_t* sampleColours, int sampleWidth,
                               int sampleHeight, const std::uint8_t* sampleGuides)
{
    m_pSampleColours = sampleColours;
    m_nSampleWidth = sampleWidth;
    m_nSampleHeight = sampleHeight;
    m_pSampleGuides = sampleGuides;
    Start(colours, width, height, guides, result,
          static_cast<std::uint64_t>(std::max(sampleWidth, 0)) * static_cast<std::uint64_t>(std::max(sampleHeight, 0)),
          false);
    CollectSeedColours();
    Finish();
}

void CSuggestionSegmenter::Run(const std::uint8_t* colours, int width, int height, const std::uint8_t* guides,
                               std::uint8_t* result, Seeds seeds, const Surround& surround)
{
    m_pSampleColours = nullptr;
    m_nSampleWidth = 0;
    m_nSampleHeight = 0;
    m_pSampleGuides = nullptr;
    Start(colours, width, height, guides, result, (seeds.background.size() + seeds.object.size()) / 3, true);
    m_backgroundSamples = std::move(seeds.background);
    m_objectSamples = std::move(seeds.object);
    m_backgroundWeights = std::move(seeds.backgroundWeights);
    m_objectWeights = std::move(seeds.objectWeights);
    // The surround is the caller's: it is not kept past the run, however the run ends.
    struct Forget {
        const Surround*& surround;
        ~Forget() { surround = nullptr; }
    } forget{m_surround};
    m_surround = &surround;
    Finish();
}

void CSuggestionSegmenter::CollectSeedColours()
{
    m_backgroundSamples.clear();
    m_objectSamples.clear();
    m_backgroundWeights.clear();
    m_objectWeights.clear();
    if (!m_pSampleColours || !m_pSampleGuides || m_nSampleWidth < 1 || m_nSampleHeight < 1)
        return;
    const std::size_t count = static_cast<std::size_t>(m_nSampleWidth) * static_cast<std::size_t>(m_nSampleHeight);
    // Each array at its exact size: grown by doubling it would hold up to three times its samples
    // while it moves.
    std::size_t background = 0, object = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* g = m_pSampleGuides + 3 * i;
        background += g[1] > 128 ? 1 : 0;
        object += g[1] <= 128 && g[2] > 128 ? 1 : 0;
    }
    m_backgroundSamples.reserve(3 * background);
    m_objectSamples.reserve(3 * object);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* g = m_pSampleGuides + 3 * i;
        const std::uint8_t* c = m_pSampleColours + 3 * i;
        std::vector<float>* target = g[1] > 128 ? &m_backgroundSamples : g[2] > 128 ? &m_objectSamples : nullptr;
        if (target) {
            target->push_back(c[0]);
            target->push_back(c[1]);
            target->push_back(c[2]);
        }
    }
}

void CSuggestionSegmenter::FitColourModels()
{
    float background[3 * kCentres] = {};
    float object[3 * kCentres] = {};
    const int backgroundCount = static_cast<int>(m_backgroundSamples.size() / 3);
    const int objectCount = static_cast<int>(m_objectSamples.size() / 3);
    // After each round, at the run's start: the rounds to come are not known.
    const auto proceed = [this] { return Report(0.0f); };
    auto weights = [](const std::vector<std::uint64_t>& w, int count) {
        return w.size() == static_cast<std::size_t>(count) ? w.data() : nullptr;
    };
    if (backgroundCount > 0)
        m_clustering.Fit(m_backgroundSamples.data(), backgroundCount, background, proceed,
                         weights(m_backgroundWeights, backgroundCount));
    if (objectCount > 0 && !m_cancelled)
        m_clustering.Fit(m_objectSamples.data(), objectCount, object, proceed, weights(m_objectWeights, objectCount));
    for (int i = 0; i < 3 * kCentres; ++i) {
        m_backgroundCentres[i] = static_cast<std::uint8_t>(static_cast<int>(background[i]));
        m_objectCentres[i] = static_cast<std::uint8_t>(static_cast<int>(object[i]));
    }
}

void CSuggestionSegmenter::BuildGraphAndCut()
{
    const int w = m_nWidth, h = m_nHeight;
    if (!m_pColours || !m_pGuides || !m_pResult || w < 1 || h < 1)
        return;
    const std::size_t pixels = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);

    // Terminal weights first, rows in parallel (each pixel's pair depends on that pixel alone), in
    // bands of rows with a progress call before each.
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    CPooledArray<float> terminal(2 * pixels);
    {
        const CentrePlanes objectModel(m_objectCentres);
        const CentrePlanes backgroundModel(m_backgroundCentres);
        const double dataWeight = m_dDataWeight;
        float* out = terminal.data();
        const std::uint8_t* colours = m_pColours;
        const std::uint8_t* guides = m_pGuides;
        const int bandRows = static_cast<int>(std::max<std::size_t>(1, 4 * kBuildBand / static_cast<std::size_t>(w)));
        for (int band = 0; band < h; band += bandRows) {
            if (!Report(kTerminalStart + (kBuildStart - kTerminalStart) * static_cast<float>(band) / static_cast<float>(h)))
                return;
            const std::size_t bandFirst = static_cast<std::size_t>(band) * w;
            CWorkerPool::Instance().ParallelFor(std::min(bandRows, h - band), 16, [&](int rowBegin, int rowEnd) {
                for (std::size_t n = bandFirst + static_cast<std::size_t>(rowBegin) * w;
                     n < bandFirst + static_cast<std::size_t>(rowEnd) * w; ++n) {
                    const std::uint8_t* g = guides + 3 * n;
                    float source, sink;
                    if (g[1] >= 129) {
                        source = kHardWeight;
                        sink = 0.0f;
                    } else if (g[2] >= 129) {
                        source = 0.0f;
                        sink = kHardWeight;
                    } else {
                        const std::uint8_t* q = colours + 3 * n;
                        const float dO = static_cast<float>(std::sqrt(static_cast<double>(objectModel.Nearest(q))));
                        const float dB = static_cast<float>(std::sqrt(static_cast<double>(backgroundModel.Nearest(q))));
                        ModelWeights(dataWeight, dO, dB, source, sink);
                    }
                    out[2 * n] = source;
                    out[2 * n + 1] = sink;
                }
            });
        }
    }

    if (m_surround)
        AddSurround(terminal.data());

    m_graph = std::make_unique<CMaxFlowGraph>(nullptr);
    CMaxFlowGraph& graph = *m_graph;
    const double smoothness = m_dSmoothness;
    const int reportRows = static_cast<int>(std::max<std::size_t>(1, kBuildBand / static_cast<std::size_t>(w)));
    for (int r = 0; r < h; ++r) {
        if (r % reportRows == 0 &&
            !Report(kBuildStart + (kCutStart - kBuildStart) * static_cast<float>(r) / static_cast<float>(h)))
            return;
        // The row's nodes, in row order: a pixel's links go to nodes made before it.
        for (int c = 0; c < w; ++c)
            graph.AddNode();
        const std::size_t rowStart = static_cast<std::size_t>(r) * w;
        const std::uint8_t* row = m_pColours + 3 * rowStart;
        const std::uint8_t* above = row - 3 * static_cast<std::size_t>(w);
        for (int c = 0; c < w; ++c) {
            const auto n = static_cast<CMaxFlowGraph::NodeId>(rowStart + c);
            graph.SetTerminalWeights(n, terminal[2 * static_cast<std::size_t>(n)],
                                     terminal[2 * static_cast<std::size_t>(n) + 1]);
            const std::uint8_t* q = row + 3 * c;
            if (r > 0) {
                const float cap = NeighbourCapacity(smoothness, q, above + 3 * c);
                graph.AddEdge(n, n - static_cast<CMaxFlowGraph::NodeId>(w), cap, cap);
            }
            if (c > 0) {
                const float cap = NeighbourCapacity(smoothness, q, q - 3);
                graph.AddEdge(n, n - 1, cap, cap);
            }
        }
    }
    terminal.Free();
    const auto built = Clock::now();
    m_times.build = std::chrono::duration<double>(built - start).count();

    if (m_progress)
        graph.SetProgressCallback(&CSuggestionSegmenter::ReportCut, this);
    graph.MaxFlow();
    m_times.cut = std::chrono::duration<double>(Clock::now() - built).count();
    // Cancelled while the graph was cut, or at its last report.
    if (graph.WasCancelled() || m_cancelled) {
        m_cancelled = true;
        return;
    }
    ReadLabels();
}

void CSuggestionSegmenter::AddSurround(float* terminal) const
{
    const Surround& s = *m_surround;
    const int w = m_nWidth, h = m_nHeight;
    static constexpr std::uint8_t kBlack[3] = {0, 0, 0};
    // Pixel (x, y)'s link to the black pixel (bx, by) past the edge, on that pixel's side.
    auto link = [&](int x, int y, int bx, int by) {
        const std::size_t n = static_cast<std::size_t>(y) * w + x;
        const float cap = NeighbourCapacity(m_dSmoothness, m_pColours + 3 * n, kBlack);
        float& weight = terminal[2 * n + (s.objectAt && s.objectAt(bx, by) ? 1 : 0)];
        weight += cap;
    };
    for (int x = 0; x < w; ++x) {
        if (s.top)
            link(x, 0, x, -1);
        if (s.bottom)
            link(x, h - 1, x, h);
    }
    for (int y = 0; y < h; ++y) {
        if (s.left)
            link(0, y, -1, y);
        if (s.right)
            link(w - 1, y, w, y);
    }
}

void CSuggestionSegmenter::ReadLabels()
{
    const std::size_t pixels = static_cast<std::size_t>(m_nWidth) * static_cast<std::size_t>(m_nHeight);
    for (std::size_t n = 0; n < pixels; ++n)
        m_pResult[n] = m_graph->WhatSegment(static_cast<CMaxFlowGraph::NodeId>(n)) == 1 ? 255 : 0;
}

void CSuggestionSegmenter::ReduceSamples(const std::uint8_t* colours, const std::uint8_t* guides, int w, int h,
                                         int reduction, std::vector<std::uint8_t>& sampleColours,
                                         std::vector<std::uint8_t>& sampleGuides)
{
    const int sw = reduction > 0 ? w / reduction : 0, sh = reduction > 0 ? h / reduction : 0;
    sampleColours.assign(3 * static_cast<std::size_t>(sw) * sh, 0);
    sampleGuides.assign(sampleColours.size(), 0);
    const int area = reduction * reduction;
    const std::size_t stride = 3 * static_cast<std::size_t>(w);
    std::vector<int> sums(3 * static_cast<std::size_t>(sw)), background(sw), object(sw);
    for (int y = 0; y < sh; ++y) {
        std::fill(sums.begin(), sums.end(), 0);
        std::fill(background.begin(), background.end(), 0);
        std::fill(object.begin(), object.end(), 0);
        for (int dy = 0; dy < reduction; ++dy) {
            const std::size_t row = (static_cast<std::size_t>(y) * reduction + dy) * stride;
            const std::uint8_t* c = colours + row;
            const std::uint8_t* g = guides + row;
            for (int x = 0; x < sw; ++x) {
                int* sum = sums.data() + 3 * x;
                for (int dx = 0; dx < reduction; ++dx, c += 3, g += 3) {
                    sum[0] += c[0];
                    sum[1] += c[1];
                    sum[2] += c[2];
                    // A pixel under both guides is background, as for the seeds.
                    if (g[1] > 128)
                        ++background[x];
                    else if (g[2] > 128)
                        ++object[x];
                }
            }
        }
        std::uint8_t* sc = sampleColours.data() + 3 * static_cast<std::size_t>(y) * sw;
        std::uint8_t* sg = sampleGuides.data() + 3 * static_cast<std::size_t>(y) * sw;
        for (int x = 0; x < sw; ++x, sc += 3, sg += 3) {
            for (int ch = 0; ch < 3; ++ch)
                sc[ch] = static_cast<std::uint8_t>((sums[3 * x + ch] + area / 2) / area);
            // A block is guided when any of its pixels is, by the kind most of its guided pixels
            // have; a block split evenly between the kinds stays unguided.
            if (background[x] > object[x])
                sg[1] = 255;
            else if (object[x] > background[x])
                sg[2] = 255;
        }
    }
}
