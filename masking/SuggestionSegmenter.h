#pragma once

#include "masking/KMeans.h"
#include "imaging/kit/MemoryBudget.h"
#include "masking/MaxFlowGraph.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Cuts an object out along its edge from rough guide strokes. A 64-colour model is fitted to the
// pixels under each kind of guide; every pixel becomes a graph node pulled towards the side whose
// colours it resembles (or tied to it under a guide of strength 129 and more), neighbours are
// joined the more strongly the closer their colours are, and the minimum cut gives the mask.
//
// Images are packed 3-byte pixels, rows top-down. Colours: red, green, blue. Guides: byte 1 the
// background guide, byte 2 the object guide. The result has one byte per pixel: 255 object,
// 0 background.
class CSuggestionSegmenter {
public:
    static constexpr float kHardWeight = 4026531840.0f; // 15 x 2^28, exact as a float
    static constexpr double kWeightScale = 16777215.0;

    CSuggestionSegmenter();
    virtual ~CSuggestionSegmenter();
    CSuggestionSegmenter(const CSuggestionSegmenter&) = delete;
    CSuggestionSegmenter& operator=(const CSuggestionSegmenter&) = delete;

    // What a run on width x height pixels with samples of sampleWidth x sampleHeight takes beside
    // its inputs: the graph at its largest (one node per pixel, two arc pairs at most), the
    // terminal weights it is built from, and the colour models' seeds and per-sample table.
    static kit::MemoryNeed RunNeed(int width, int height, int sampleWidth, int sampleHeight);
    // The same for a run with `samples` seeds given (Run with Seeds).
    static kit::MemoryNeed SeededRunNeed(int width, int height, std::uint64_t samples);
    // The most pixels a run takes (four arcs a pixel, counted in 32 bits): more never fit.
    static constexpr std::uint64_t kMostPixels = 0xFFFFFFF0u / 4;
    // Whether a run fits with `inputs` more (the inputs its caller has yet to make): what it
    // writes in the memory free, what it maps in the address space left.
    static bool RunFits(int width, int height, int sampleWidth, int sampleHeight, const kit::MemoryNeed& inputs);
    // The same for a run with `samples` seeds given (Run with Seeds).
    static bool SeededRunFits(int width, int height, std::uint64_t samples, const kit::MemoryNeed& inputs);

    // Fits the models on the sample images, builds the graph on the full-size images and fills
    // `result` (width x height bytes). A second run replaces the first one's graph. Throws
    // CMemoryException, before anything is fitted or allocated, when the run does not fit in the
    // memory free (RunNeed), and when the graph cannot be allocated; after a cancelled cut (see
    // SetProgressCallback) the result is left untouched and WasCancelled() is true.
    void Run(const std::uint8_t* colours, int width, int height, const std::uint8_t* guides, std::uint8_t* result,
             const std::uint8_t* sampleColours, int sampleWidth, int sampleHeight,
             const std::uint8_t* sampleGuides);

    // The colour models' samples given as they are, each kind in its order: three floats a sample
    // and a weight each (see CKMeans), so that a long run of one colour is one sample.
    struct Seeds {
        std::vector<float> background, object;
        std::vector<std::uint64_t> backgroundWeights, objectWeights;
    };
    // For a picture cut out of a larger one that goes on in black past some of its edges: the links
    // its edge pixels would have with the black pixels past those edges, each joining the side
    // `objectAt` gives for the pixel past the edge (x -1 or width, y -1 or height): true the
    // object, else the background.
    struct Surround {
        bool left = false, top = false, right = false, bottom = false;
        std::function<bool(int x, int y)> objectAt;
    };
    // As Run, with the colour models fitted on `seeds` (taken over by the run) and the links of
    // `surround` added.
    void Run(const std::uint8_t* colours, int width, int height, const std::uint8_t* guides, std::uint8_t* result,
             Seeds seeds, const Surround& surround);

    // The samples the colour models are fitted on: the images reduced by `reduction` (width /
    // reduction by height / reduction), colours as block means. A block is guided (255) when any
    // of its pixels is (above 128), by the kind that most of its guided pixels have; a block with
    // as many background as object pixels stays unguided. Rows and columns past the last whole
    // block are left out.
    static void ReduceSamples(const std::uint8_t* colours, const std::uint8_t* guides, int width, int height,
                              int reduction, std::vector<std::uint8_t>& sampleColours,
                              std::vector<std::uint8_t>& sampleGuides);

    // Called through the run with the fraction done (0..1, never decreasing), after each round of
    // the colour models, each band of rows of the graph's build and, while the graph is cut, at
    // the graph's own spacing (CMaxFlowGraph::kPollWork); false cancels the run.
    void SetProgressCallback(CMaxFlowGraph::ProgressFn fn, void* context);
    bool WasCancelled() const { return m_cancelled; }

    float DistanceToObjectModel(const std::uint8_t* colour) const;
    float DistanceToBackgroundModel(const std::uint8_t* colour) const;

    static int ColourDistanceSquared(const std::uint8_t* a, const std::uint8_t* b);
    // Capacity of the link between two neighbouring pixels, the same both ways.
    static float NeighbourCapacity(double smoothness, const std::uint8_t* a, const std::uint8_t* b);
    // Terminal capacities (from the source = background, to the sink = object) of an unguided
    // pixel at distances dO and dB from the two models.
    static void ModelWeights(double dataWeight, float dO, float dB, float& source, float& sink);

    const std::uint8_t* GetBackgroundCentres() const { return m_backgroundCentres; }
    const std::uint8_t* GetObjectCentres() const { return m_objectCentres; }
    const std::vector<float>& GetBackgroundSamples() const { return m_backgroundSamples; }
    const std::vector<float>& GetObjectSamples() const { return m_objectSamples; }
    const CMaxFlowGraph* GetGraph() const { return m_graph.get(); }

    // Seconds the last run spent fitting the colour models, building the graph and cutting it.
    struct PhaseTimes {
        double models = 0.0, build = 0.0, cut = 0.0;
    };
    const PhaseTimes& GetPhaseTimes() const { return m_times; }

    double m_dSmoothness = 64.0;
    double m_dDataWeight = 0.5;

private:
    // The run's pictures, weighed with `samples` samples (given as seeds when `seeded`).
    void Start(const std::uint8_t* colours, int width, int height, const std::uint8_t* guides, std::uint8_t* result,
               std::uint64_t samples, bool seeded);
    void Finish();
    void CollectSeedColours();
    void FitColourModels();
    // Adds the links of the surround to the terminal weights (two floats a pixel).
    void AddSurround(float* terminal) const;
    void BuildGraphAndCut();
    // Reports the run at `fraction`; false (and the run cancelled) when the callback says so.
    bool Report(float fraction);
    static bool ReportCut(void* context, float fraction);
    void ReadLabels();
    static int NearestCentreDistance(const std::uint8_t* colour, const std::uint8_t* centres);

    const std::uint8_t* m_pSampleGuides = nullptr;
    const std::uint8_t* m_pSampleColours = nullptr;
    int m_nSampleWidth = 0;
    int m_nSampleHeight = 0;
    const std::uint8_t* m_pGuides = nullptr;
    const std::uint8_t* m_pColours = nullptr;
    std::uint8_t* m_pResult = nullptr;
    int m_nWidth = 0;
    int m_nHeight = 0;
    // Node n of the graph is pixel n in row order (the graph numbers its nodes from 0), so no
    // separate node table is kept.
    std::unique_ptr<CMaxFlowGraph> m_graph;
    std::vector<float> m_backgroundSamples;
    std::vector<float> m_objectSamples;
    // Weights of the samples, empty when each counts once.
    std::vector<std::uint64_t> m_backgroundWeights;
    std::vector<std::uint64_t> m_objectWeights;
    // The surround of the run with seeds in progress, else null.
    const Surround* m_surround = nullptr;
    std::uint8_t m_backgroundCentres[3 * CKMeans::kCentres] = {};
    std::uint8_t m_objectCentres[3 * CKMeans::kCentres] = {};
    CKMeans m_clustering;

    CMaxFlowGraph::ProgressFn m_progress = nullptr;
    void* m_progressContext = nullptr;
    bool m_cancelled = false;
    PhaseTimes m_times;
};
