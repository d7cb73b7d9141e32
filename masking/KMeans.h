#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// k-means with 64 centres on samples of three floats (colours). Centres are seeded with samples
// spaced evenly through the samples, then samples are assigned to their nearest centre and
// centres moved to the mean of their samples until no assignment changes. A centre that takes
// no sample keeps its place.
class CKMeans {
public:
    static constexpr int kCentres = 64;

    // Fits `centres` (kCentres x 3 floats) to `count` samples of three floats. Nothing for
    // count < 1. Returns the number of assignment rounds run. `proceed`, when given, is asked
    // after each round; false stops the fit there (the centres are then not fitted).
    int Fit(const float* samples, int count, float* centres, const std::function<bool()>& proceed = {});

    // The steps of Fit, exposed so that they can be checked one by one.
    void SeedCentres(const float* samples, int count, float* centres);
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
        std::int32_t count;
    };
    // One entry per sample of the fit in progress. A later fit on the same object keeps the
    // entries it shares with the earlier one.
    std::vector<SampleEntry> m_samples;
    Cluster m_clusters[kCentres] = {};
};
