#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// k-means with 64 centres on samples of three floats (colours). Centres are seeded with samples
// spaced evenly through the samples, then samples are assigned to their nearest centre and
// centres moved to the mean of their samples until no assignment changes. A centre that takes
// no sample keeps its place.
//
// A sample may be given a weight: a sample of weight w stands for w equal samples in a row, for
// the seeding, the sums and the rounds alike, so that a long run of one colour is one sample to
// the fit. Runs of black cost nothing more than one sample.
class CKMeans {
public:
    static constexpr int kCentres = 64;

    // Fits `centres` (kCentres x 3 floats) to `count` samples of three floats, each with its weight
    // (at least 1) when `weights` is given. Nothing for count < 1. Returns the number of assignment
    // rounds run. `proceed`, when given, is asked after each round; false stops the fit there (the
    // centres are then not fitted).
    int Fit(const float* samples, int count, float* centres, const std::function<bool()>& proceed = {},
            const std::uint64_t* weights = nullptr);

    // The steps of Fit, exposed so that they can be checked one by one.
    void SeedCentres(const float* samples, int count, float* centres, const std::uint64_t* weights = nullptr);
    void AssignSamples(const float* samples, int count, const float* centres);
    void UpdateCentres(float* centres);
    bool AnyChanged() const;

private:
    struct SampleEntry {
        std::uint8_t changed;
        std::int32_t index;
    };
    struct Cluster {
        float sum[3];
        std::int64_t count;
    };
    // One entry per sample given to the fit in progress (a weighted sample's entry stands for all
    // the samples it counts). A later fit on the same object keeps the entries it shares with the
    // earlier one: those that stand for the same places in the run of samples.
    std::vector<SampleEntry> m_samples;
    // Where each sample given starts in the run of samples it stands for, and the run's length last.
    std::vector<std::uint64_t> m_starts;
    Cluster m_clusters[kCentres] = {};
};
