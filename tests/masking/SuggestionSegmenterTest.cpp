#include "imaging/kit/WorkerPool.h"
#include "masking/KMeans.h"
#include "masking/SuggestionSegmenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A w x h picture in two colours split at column `split`, with guides painted on single pixels.
struct SplitPicture {
    int w, h;
    Bytes colours, guides, result;

    SplitPicture(int width, int height, int split, const std::uint8_t left[3], const std::uint8_t right[3])
        : w(width), h(height), colours(3 * w * h), guides(3 * w * h, 0), result(w * h, 77)
    {
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
                for (int ch = 0; ch < 3; ++ch)
                    colours[3 * (r * w + c) + ch] = c < split ? left[ch] : right[ch];
    }
    void Guide(int r, int c, int channel, std::uint8_t strength) { guides[3 * (r * w + c) + channel] = strength; }
    void Run(CSuggestionSegmenter& segmenter)
    {
        segmenter.Run(colours.data(), w, h, guides.data(), result.data(), colours.data(), w, h, guides.data());
    }
    int At(int r, int c) const { return result[r * w + c]; }
};

const std::uint8_t kRed[3] = {200, 30, 20};
const std::uint8_t kBlue[3] = {20, 40, 210};

TEST(SuggestionSegmenter, NeighbourCapacities)
{
    const std::uint8_t black[3] = {0, 0, 0}, white[3] = {255, 255, 255};
    EXPECT_EQ(CSuggestionSegmenter::NeighbourCapacity(64.0, kRed, kRed), static_cast<float>(64.0 * 16777215.0));
    EXPECT_EQ(CSuggestionSegmenter::NeighbourCapacity(64.0, black, white),
              static_cast<float>(64.0 * (16777215.0 / (255.0 * std::sqrt(3.0) + 1.0))));
}

TEST(SuggestionSegmenter, ModelWeightsSplitTheScaleAndAreDefinedAtZeroDistance)
{
    struct Case {
        float dO, dB, source, sink;
    };
    const Case cases[] = {
        {0.0f, 10.0f, 0.25f * 16777215.0f, 0.75f * 16777215.0f}, // on the object model: pulls to the sink
        {10.0f, 0.0f, 0.75f * 16777215.0f, 0.25f * 16777215.0f},
        {0.0f, 0.0f, 0.5f * 16777215.0f, 0.5f * 16777215.0f}, // 0/0: leans nowhere
    };
    for (const Case& c : cases) {
        float source = -1, sink = -1;
        CSuggestionSegmenter::ModelWeights(0.5, c.dO, c.dB, source, sink);
        EXPECT_FLOAT_EQ(source, c.source) << c.dO << " " << c.dB;
        EXPECT_FLOAT_EQ(sink, c.sink) << c.dO << " " << c.dB;
    }
    float source, sink;
    CSuggestionSegmenter::ModelWeights(0.5, 3.0f, 7.0f, source, sink);
    EXPECT_FLOAT_EQ(source + sink, 16777215.0f);
}

// Samples 0, 1, 2, ... on every channel: centre k is seeded with sample k x floor(N / 63), the last
// sample where that lies past the end.
TEST(KMeans, SeedsAreSpacedBySixtyThirdsOfTheSamples)
{
    struct Case {
        int count;
        int step;       // of the seeds
        int lastCentre; // the sample centre 63 takes
    };
    const Case cases[] = {{1, 0, 0}, {62, 0, 0}, {63, 1, 62}, {126, 2, 125}, {200, 3, 189}, {1000, 15, 945}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        std::vector<float> samples(3 * static_cast<std::size_t>(c.count));
        for (int i = 0; i < 3 * c.count; ++i)
            samples[static_cast<std::size_t>(i)] = static_cast<float>(i / 3);
        std::vector<float> centres(3 * CKMeans::kCentres, -1.0f);
        CKMeans kmeans;
        kmeans.SeedCentres(samples.data(), c.count, centres.data());
        for (int k = 0; k < CKMeans::kCentres - 1; ++k)
            ASSERT_EQ(centres[3 * k + 2], static_cast<float>(k * c.step)) << k;
        EXPECT_EQ(centres[3 * 63], static_cast<float>(c.lastCentre));
    }
}

// Three samples: every centre starts at the first; the first round draws centre 0 to the mean, the
// second hands the first sample to centre 1, which kept its seed, and the third changes nothing.
// Centres that never took a sample stay where they were seeded.
TEST(KMeans, CentresWithoutSamplesKeepTheirPlace)
{
    const std::vector<float> samples = {0, 0, 0, 10, 20, 30, 20, 40, 60};
    std::vector<float> centres(3 * CKMeans::kCentres, -1.0f);
    CKMeans kmeans;
    EXPECT_EQ(kmeans.Fit(samples.data(), 3, centres.data()), 3);
    EXPECT_EQ(std::vector<float>(centres.begin(), centres.begin() + 3), (std::vector<float>{15, 30, 45}));
    for (int k = 1; k < CKMeans::kCentres; ++k)
        ASSERT_EQ(std::vector<float>(centres.begin() + 3 * k, centres.begin() + 3 * k + 3),
                  (std::vector<float>{0, 0, 0}))
            << k;
}

// The sample table is kept from one fit to the next: a second fit whose first assignment matches
// what the first fit ended with sees no change after one round.
TEST(KMeans, ASecondFitStartsFromTheFirstFitsAssignments)
{
    std::vector<float> samples(3 * 64);
    for (int i = 0; i < 64; ++i)
        for (int ch = 0; ch < 3; ++ch)
            samples[static_cast<std::size_t>(3 * i + ch)] = static_cast<float>(4 * i + ch);
    std::vector<float> first(3 * CKMeans::kCentres), second(3 * CKMeans::kCentres);
    CKMeans kmeans;
    EXPECT_EQ(kmeans.Fit(samples.data(), 64, first.data()), 2);
    EXPECT_EQ(kmeans.Fit(samples.data(), 64, second.data()), 1);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, samples);
    // A fresh fit on more samples than the first: the entries added count as changed.
    std::vector<float> more = samples;
    more.insert(more.end(), {1, 2, 3});
    EXPECT_EQ(kmeans.Fit(more.data(), 65, second.data()), 2);
}

// A sample of weight w fits as w equal samples in a row: samples with runs of black among them,
// fitted written out and weighted, twice on one object (the second fit starts from the first's
// assignments, place by place, which a weighted sample must follow where its places were
// assigned apart), and the second list shorter or longer than the first.
TEST(KMeans, AWeightedSampleFitsAsThatManySamplesInARow)
{
    std::mt19937 random(11);
    std::uniform_int_distribution<int> colour(0, 9), run(1, 150), chance(0, 3);
    auto make = [&](int count, std::vector<float>& plain, std::vector<float>& weighted,
                    std::vector<std::uint64_t>& weights) {
        for (int i = 0; i < count; ++i) {
            if (chance(random) == 0) {
                const int n = run(random);
                weighted.insert(weighted.end(), {0, 0, 0});
                weights.push_back(static_cast<std::uint64_t>(n));
                plain.insert(plain.end(), 3 * static_cast<std::size_t>(n), 0.0f);
                continue;
            }
            // Few colours, black among them, so that runs share clusters with written samples.
            const float v[3] = {colour(random) * 25.0f, colour(random) * 25.0f, colour(random) * 25.0f};
            weighted.insert(weighted.end(), v, v + 3);
            weights.push_back(1);
            plain.insert(plain.end(), v, v + 3);
        }
    };
    for (int trial = 0; trial < 8; ++trial) {
        SCOPED_TRACE(trial);
        CKMeans written, counted;
        for (const int count : {40 + 30 * trial, 300 - 30 * trial}) {
            std::vector<float> plain, weighted;
            std::vector<std::uint64_t> weights;
            make(count, plain, weighted, weights);
            std::vector<float> a(3 * CKMeans::kCentres), b(3 * CKMeans::kCentres);
            const int rounds = written.Fit(plain.data(), static_cast<int>(plain.size() / 3), a.data());
            EXPECT_EQ(counted.Fit(weighted.data(), static_cast<int>(weights.size()), b.data(), {}, weights.data()), rounds);
            EXPECT_EQ(a, b);
        }
    }
    // 64 colours, each its own centre, black first; then black in the first two places, one run:
    // the first fit gave those places to two centres, so the run's first assignment is a change
    // and the second fit takes another round.
    std::vector<float> first(3 * 64, 0.0f);
    for (int i = 1; i < 64; ++i)
        for (int ch = 0; ch < 3; ++ch)
            first[static_cast<std::size_t>(3 * i + ch)] = static_cast<float>(4 * i + ch);
    std::vector<float> written = first;
    std::fill(written.begin() + 3, written.begin() + 6, 0.0f);
    std::vector<float> weighted(first.begin() + 3, first.end());
    std::fill(weighted.begin(), weighted.begin() + 3, 0.0f);
    std::vector<std::uint64_t> weights(63, 1);
    weights[0] = 2;
    CKMeans plain, counted;
    std::vector<float> a(3 * CKMeans::kCentres), b(3 * CKMeans::kCentres);
    plain.Fit(first.data(), 64, a.data());
    counted.Fit(first.data(), 64, b.data());
    EXPECT_EQ(plain.Fit(written.data(), 64, a.data()), 2);
    EXPECT_EQ(counted.Fit(weighted.data(), 63, b.data(), {}, weights.data()), 2);
    EXPECT_EQ(a, b);
}

// `count` colour samples of three floats with fractions, drawn from `seed`.
std::vector<float> RandomSamples(int count, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(0.0f, 255.0f);
    std::vector<float> samples(3 * static_cast<std::size_t>(count));
    for (float& v : samples)
        v = value(random);
    return samples;
}

// The nearest centres are found on every core, but each centre is the same float sum on any number
// of threads: samples with fractions, so that another order of the sums would show.
TEST(KMeans, CentresAreTheSameOnOneThreadAndOnSeveral)
{
    const std::vector<float> samples = RandomSamples(5000, 5);
    const int threads = CWorkerPool::Instance().GetThreadCount();
    std::vector<float> one(3 * CKMeans::kCentres), several(3 * CKMeans::kCentres);
    CWorkerPool::Instance().SetThreadCount(1);
    const int rounds = CKMeans().Fit(samples.data(), 5000, one.data());
    CWorkerPool::Instance().SetThreadCount(3);
    CWorkerPool::SetChunkForTesting(37);
    EXPECT_EQ(CKMeans().Fit(samples.data(), 5000, several.data()), rounds);
    CWorkerPool::SetChunkForTesting(0);
    CWorkerPool::Instance().SetThreadCount(threads);
    EXPECT_EQ(several, one);
}

// A fit asked whether to go on after each round runs to the same end as one that is not asked, and
// stops after the round that is answered no. Random samples take several rounds, and their centres
// after two rounds are not the fit's.
TEST(KMeans, AFitAskedAfterEachRoundStopsOnlyWhenAnsweredNo)
{
    const std::vector<float> samples = RandomSamples(5000, 7);
    std::vector<float> full(3 * CKMeans::kCentres), asked(full.size()), stopped(full.size());
    const int rounds = CKMeans().Fit(samples.data(), 5000, full.data());
    ASSERT_GT(rounds, 2);
    int calls = 0;
    EXPECT_EQ(CKMeans().Fit(samples.data(), 5000, asked.data(), [&] { return ++calls > 0; }), rounds);
    EXPECT_EQ(calls, rounds);
    EXPECT_EQ(asked, full);
    calls = 0;
    EXPECT_EQ(CKMeans().Fit(samples.data(), 5000, stopped.data(), [&] { return ++calls < 2; }), 2);
    EXPECT_NE(stopped, full);
}

TEST(SuggestionSegmenter, ReducedGuidesCountEveryPixelOfTheBlock)
{
    // One 6 x 6 block; guides on single pixels away from the centre (3, 3).
    struct Mark {
        int x, y, channel, strength;
    };
    struct Case {
        const char* name;
        std::vector<Mark> marks;
        int background, object;
    };
    const Case cases[] = {
        {"none", {}, 0, 0},
        {"one object pixel in a corner", {{0, 0, 2, 255}}, 0, 255},
        {"strength 128 is no guide", {{5, 5, 1, 128}}, 0, 0},
        {"more background than object", {{0, 0, 1, 255}, {1, 0, 1, 200}, {5, 5, 2, 255}}, 255, 0},
        {"more object than background", {{0, 0, 1, 255}, {4, 5, 2, 200}, {5, 5, 2, 255}}, 0, 255},
        {"as many of each: unguided", {{0, 0, 1, 255}, {5, 5, 2, 255}}, 0, 0},
        {"a pixel under both guides is background", {{2, 0, 1, 255}, {2, 0, 2, 255}}, 255, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes colours(3 * 6 * 6, 100), guides(3 * 6 * 6, 0), sampleColours, sampleGuides;
        for (const Mark& m : c.marks)
            guides[3 * (m.y * 6 + m.x) + m.channel] = static_cast<std::uint8_t>(m.strength);
        CSuggestionSegmenter::ReduceSamples(colours.data(), guides.data(), 6, 6, 6, sampleColours, sampleGuides);
        ASSERT_EQ(sampleGuides.size(), 3u);
        EXPECT_EQ(sampleGuides[1], c.background);
        EXPECT_EQ(sampleGuides[2], c.object);
        EXPECT_EQ(sampleColours, Bytes(3, 100));
    }
}

TEST(SuggestionSegmenter, StrokesNarrowerThanABlockStillFitTheModels)
{
    // 60 x 36, red on the left, blue on the right; two-pixel strokes along rows 0 and 1, which
    // miss every block centre (row 3) at a sixth of the size.
    SplitPicture picture(60, 36, 30, kRed, kBlue);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 24; ++c) {
            picture.Guide(r, c, 1, 255);
            picture.Guide(r, 59 - c, 2, 255);
        }
    Bytes sampleColours, sampleGuides;
    CSuggestionSegmenter::ReduceSamples(picture.colours.data(), picture.guides.data(), 60, 36, 6, sampleColours,
                                        sampleGuides);
    CSuggestionSegmenter segmenter;
    segmenter.m_dSmoothness = 0.0; // the colour models alone decide the unguided pixels
    segmenter.Run(picture.colours.data(), 60, 36, picture.guides.data(), picture.result.data(), sampleColours.data(),
                  10, 6, sampleGuides.data());
    EXPECT_FALSE(segmenter.GetBackgroundSamples().empty());
    EXPECT_FALSE(segmenter.GetObjectSamples().empty());
    for (int r = 0; r < 36; ++r)
        for (int c = 0; c < 60; ++c)
            ASSERT_EQ(picture.At(r, c), c < 30 ? 0 : 255) << r << "," << c;
}

TEST(SuggestionSegmenter, SeedsTakeGuidesAbove128AndBackgroundWins)
{
    SplitPicture picture(4, 1, 2, kRed, kBlue);
    picture.Guide(0, 0, 1, 129);  // background
    picture.Guide(0, 1, 1, 128);  // not a seed
    picture.Guide(0, 2, 1, 200);  // both: background
    picture.Guide(0, 2, 2, 200);
    picture.Guide(0, 3, 2, 129);  // object
    CSuggestionSegmenter segmenter;
    picture.Run(segmenter);
    EXPECT_EQ(segmenter.GetBackgroundSamples(), (std::vector<float>{200, 30, 20, 20, 40, 210}));
    EXPECT_EQ(segmenter.GetObjectSamples(), (std::vector<float>{20, 40, 210}));
}

TEST(SuggestionSegmenter, WithoutObjectSamplesDarkPixelsLeanToTheObject)
{
    const std::uint8_t black[3] = {0, 0, 0}, white[3] = {255, 255, 255};
    SplitPicture picture(6, 4, 3, black, white);
    picture.Guide(0, 5, 1, 255);
    CSuggestionSegmenter segmenter;
    segmenter.m_dSmoothness = 0.0; // terminal links alone
    picture.Run(segmenter);
    for (int k = 0; k < 3 * CKMeans::kCentres; ++k)
        ASSERT_EQ(segmenter.GetObjectCentres()[k], 0);
    EXPECT_EQ(segmenter.DistanceToObjectModel(black), 0.0f);
    EXPECT_EQ(picture.At(2, 0), 255);
    EXPECT_EQ(picture.At(2, 4), 0);
}

TEST(SuggestionSegmenter, CutsAlongTheColourEdgeAndARerunReplacesTheGraph)
{
    // 6 x 4: red on the left three columns, blue on the right; one guide pixel on each side.
    SplitPicture picture(6, 4, 3, kRed, kBlue);
    picture.Guide(1, 0, 1, 255);
    picture.Guide(2, 5, 2, 255);
    CSuggestionSegmenter segmenter;
    picture.Run(segmenter);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 6; ++c)
            EXPECT_EQ(picture.At(r, c), c < 3 ? 0 : 255) << r << "," << c;

    // The guides swapped: the second run must give the mirrored cut from a fresh graph.
    picture.guides.assign(picture.guides.size(), 0);
    picture.Guide(1, 0, 2, 255);
    picture.Guide(2, 5, 1, 255);
    picture.Run(segmenter);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 6; ++c)
            EXPECT_EQ(picture.At(r, c), c < 3 ? 255 : 0) << r << "," << c;
}

// Row red red red P blue blue blue P', guides: background on P' and the first red, object on the
// last blue; P and P' differ from blue by one step of the first channel. The background model
// holds P's colour, so P's terminal links lean to the background by 0.5 x 16777215; its link to
// the blue on its right (64 x 16777215 / 2) outweighs that and its link to the red
// (64 x 16777215 / 262.2) by far, so P joins the object. The mirrored row must give the mirrored cut: the horizontal links weigh the
// same both ways, whichever side the background lies on.
TEST(SuggestionSegmenter, HorizontalLinksWeighTheSameBothWays)
{
    const std::uint8_t p[3] = {21, 40, 210};
    for (bool mirrored : {false, true}) {
        const auto col = [&](int c) { return mirrored ? 7 - c : c; };
        SplitPicture picture(8, 1, 0, kBlue, kBlue);
        for (int c = 0; c < 8; ++c) {
            const std::uint8_t* colour = c < 3 ? kRed : c == 3 || c == 7 ? p : kBlue;
            std::copy(colour, colour + 3, &picture.colours[3 * col(c)]);
        }
        picture.Guide(0, col(7), 1, 255);
        picture.Guide(0, col(0), 1, 255);
        picture.Guide(0, col(6), 2, 255);
        CSuggestionSegmenter segmenter;
        picture.Run(segmenter);
        for (int c = 0; c < 8; ++c)
            EXPECT_EQ(picture.At(0, col(c)), c < 3 || c == 7 ? 0 : 255) << "column " << c << (mirrored ? " mirrored" : "");
    }
}

TEST(SuggestionSegmenter, HardGuidesOverrideTheColourModels)
{
    // A pixel of the blue (object) half under a background guide of 129 is tied to the
    // background; under 128 it follows its colour model again.
    SplitPicture picture(6, 4, 3, kRed, kBlue);
    picture.Guide(0, 0, 1, 255);
    picture.Guide(0, 5, 2, 255);
    picture.Guide(3, 4, 2, 129);
    CSuggestionSegmenter segmenter;
    segmenter.m_dSmoothness = 0.0;
    picture.Run(segmenter);
    EXPECT_EQ(picture.At(3, 4), 255);
    picture.Guide(3, 4, 2, 0);
    picture.Guide(3, 4, 1, 129);
    picture.Run(segmenter);
    EXPECT_EQ(picture.At(3, 4), 0);
    picture.Guide(3, 4, 1, 128);
    picture.Run(segmenter);
    EXPECT_EQ(picture.At(3, 4), 255);
}

// A picture of random colours with a background guide down its left edge and an object guide down
// its right edge: its cut takes many of the graph's progress calls.
struct NoisyPicture {
    static constexpr int w = 160, h = 120;
    Bytes colours, guides, result;

    NoisyPicture() : colours(3 * w * h), guides(3 * w * h, 0), result(w * h, 77)
    {
        std::mt19937 random(11);
        for (auto& v : colours)
            v = static_cast<std::uint8_t>(random());
        for (int r = 0; r < h; ++r) {
            guides[3 * (r * w) + 1] = 255;
            guides[3 * (r * w + w - 1) + 2] = 255;
        }
    }
    // Runs with a progress callback that records every fraction and answers false at call
    // `cancelAt` (counted from 0; never when negative).
    std::vector<float> Run(CSuggestionSegmenter& segmenter, int cancelAt = -1)
    {
        struct Calls {
            int cancelAt;
            std::vector<float> fractions;
        } calls{cancelAt, {}};
        segmenter.SetProgressCallback(
            [](void* context, float fraction) {
                auto* c = static_cast<Calls*>(context);
                c->fractions.push_back(fraction);
                return static_cast<int>(c->fractions.size()) - 1 != c->cancelAt;
            },
            &calls);
        segmenter.Run(colours.data(), w, h, guides.data(), result.data(), colours.data(), w, h, guides.data());
        return calls.fractions;
    }
};

// The fraction reported runs from the colour models (0) through the terminal weights (from 0.05)
// and the graph's build (from 0.1) to the cut, which starts at 0.2 and takes the rest, never going
// back.
TEST(SuggestionSegmenter, ProgressRunsThroughEveryPhaseToTheEndOfTheCut)
{
    NoisyPicture picture;
    CSuggestionSegmenter segmenter;
    const std::vector<float> fractions = picture.Run(segmenter);
    ASSERT_FALSE(segmenter.WasCancelled());
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    for (const float start : {0.0f, 0.05f, 0.1f, 0.2f})
        EXPECT_NE(std::find(fractions.begin(), fractions.end(), start), fractions.end()) << start;
    // The cut's own calls: many of them, the last near its end.
    EXPECT_GT(std::count_if(fractions.begin(), fractions.end(), [](float f) { return f > 0.2f; }), 10);
    EXPECT_GT(fractions.back(), 0.9f);
    EXPECT_LE(fractions.back(), 1.0f);
}

// Cancelled at the first call, which comes before the graph is made (the colour models are fitted
// first), at the first call of the terminal weights, of the graph's build and of the cut, and
// half way through the cut: the result stays as it was and no call comes after the cancel.
TEST(SuggestionSegmenter, ACancelAtAnyCallLeavesTheResultAlone)
{
    std::vector<float> fractions;
    {
        NoisyPicture picture;
        CSuggestionSegmenter segmenter;
        fractions = picture.Run(segmenter);
    }
    const auto firstFrom = [&](float fraction) {
        return static_cast<int>(std::find_if(fractions.begin(), fractions.end(),
                                             [&](float f) { return f >= fraction; }) -
                                fractions.begin());
    };
    const struct {
        const char* when;
        int call;
    } cases[] = {{"colour models", 0},
                 {"terminal weights", firstFrom(0.05f)},
                 {"graph's build", firstFrom(0.1f)},
                 {"cut's start", firstFrom(0.2f)},
                 {"half way through the cut", firstFrom(0.6f)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        ASSERT_LT(c.call, static_cast<int>(fractions.size()));
        NoisyPicture picture;
        CSuggestionSegmenter segmenter;
        const std::vector<float> calls = picture.Run(segmenter, c.call);
        EXPECT_TRUE(segmenter.WasCancelled());
        EXPECT_EQ(calls.size(), static_cast<std::size_t>(c.call) + 1) << "no call after the cancel";
        EXPECT_EQ(picture.result, Bytes(NoisyPicture::w * NoisyPicture::h, 77));
        if (c.call == 0) {
            EXPECT_EQ(segmenter.GetGraph(), nullptr);
        }
    }
}

// The colour models are the full fit of their samples, whether the run reports or not: asking
// whether to go on after each round must not end the fit early.
TEST(SuggestionSegmenter, ColourModelsAreTheFullFitOfTheirSamples)
{
    for (const bool reported : {false, true}) {
        SCOPED_TRACE(reported ? "with a progress callback" : "without");
        NoisyPicture picture;
        CSuggestionSegmenter segmenter;
        if (reported)
            picture.Run(segmenter);
        else
            segmenter.Run(picture.colours.data(), picture.w, picture.h, picture.guides.data(), picture.result.data(),
                          picture.colours.data(), picture.w, picture.h, picture.guides.data());
        // The segmenter fits the background first, then the object, with one clustering.
        CKMeans kmeans;
        std::vector<float> background(3 * CKMeans::kCentres), object(3 * CKMeans::kCentres);
        const std::vector<float>& b = segmenter.GetBackgroundSamples();
        const std::vector<float>& o = segmenter.GetObjectSamples();
        ASSERT_GT(kmeans.Fit(b.data(), static_cast<int>(b.size() / 3), background.data()), 1);
        ASSERT_GT(kmeans.Fit(o.data(), static_cast<int>(o.size() / 3), object.data()), 1);
        for (int i = 0; i < 3 * CKMeans::kCentres; ++i) {
            ASSERT_EQ(segmenter.GetBackgroundCentres()[i], static_cast<std::uint8_t>(static_cast<int>(background[i])))
                << i;
            ASSERT_EQ(segmenter.GetObjectCentres()[i], static_cast<std::uint8_t>(static_cast<int>(object[i]))) << i;
        }
    }
}

} // namespace
