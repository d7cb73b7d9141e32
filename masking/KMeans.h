#pragma once

#include <cstdint>
#include <vector>

// k-means with 64 centres on samples of three floats (colours). Centres are seeded with distinct
// colours spread evenly over the samples, then samples are assigned to their nearest centre and
// centres moved to the mean of their samples until no assignment changes (or the round limit is
// reached). Centres that end without samples are dropped: the live centres come first and the
// table is filled up with copies of the first, which change no nearest distance.
class CKMeans {
public:
    static constexpr int kCentres = 64;
    // A fit stops after this many assignment rounds even when samples still change clusters;
    // the centres are good long before, and a pathological input must not hang the tool.
    static constexpr int kMaxRounds = 100;

    // Fits `centres` (kCentres x 3 floats) to `count` samples of three floats. Nothing for
    // count < 1. Returns the number of assignment rounds run.
    int Fit(const float* samples, int count, float* centres);
    // The centres of the last fit that kept samples (0 before a fit or after one on no samples).
    int GetLiveCentres() const { return m_live; }

    // The steps of Fit, exposed so that they can be checked one by one.
    void SeedCentres(const float* samples, int count, float* centres);
    void AssignSamples(const float* samples, int count, const float* centres);
    void UpdateCentres(float* centres);
    bool AnyChanged() const;
    // The centres seeded with a colour of their own by the last SeedCentres.
    int GetSeededCentres() const { return m_seeded; }
    // Moves the centres that took samples in the last update to the front and repeats the first
    // over the rest; returns how many took samples.
    int DropEmptyCentres(float* centres);

private:
    struct SampleEntry {
        std::uint8_t changed;
        std::int32_t index;
    };
    struct Cluster {
        float sum[3];
        std::int32_t count;
    };
    std::vector<SampleEntry> m_samples;
    Cluster m_clusters[kCentres] = {};
    std::int32_t m_finalCounts[kCentres] = {};
    int m_seeded = 0;
    int m_live = 0;
};
