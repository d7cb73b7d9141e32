#include "masking/KMeans.h"

#include <cstring>

namespace {

bool SameColour(const float* a, const float* b)
{
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

} // namespace

void CKMeans::SeedCentres(const float* samples, int count, float* centres)
{
    // Every fit starts from a clean table: a sample counts as changed until it is assigned.
    m_samples.assign(static_cast<std::size_t>(count > 0 ? count : 0), SampleEntry{1, -1});
    std::memset(m_clusters, 0, sizeof(m_clusters));
    std::memset(m_finalCounts, 0, sizeof(m_finalCounts));
    m_seeded = 0;
    if (count < 1)
        return;
    // The samples are cut into 64 equal runs (empty ones when there are fewer samples than
    // centres) and each run seeds a centre with its first colour not seeded yet. Seeding several
    // centres with one colour would leave all but one of them without samples.
    for (int k = 0; k < kCentres; ++k) {
        const long long begin = static_cast<long long>(k) * count / kCentres;
        const long long end = static_cast<long long>(k + 1) * count / kCentres;
        for (long long s = begin; s < end; ++s) {
            const float* v = samples + 3 * static_cast<std::size_t>(s);
            bool seen = false;
            for (int c = 0; c < m_seeded && !seen; ++c)
                seen = SameColour(centres + 3 * c, v);
            if (!seen) {
                std::memcpy(centres + 3 * m_seeded, v, 3 * sizeof(float));
                ++m_seeded;
                break;
            }
        }
    }
    // The centres left over repeat the first one: on equal distances the lower centre wins, so
    // they never take a sample and are dropped when the fit ends.
    for (int k = m_seeded; k < kCentres; ++k)
        std::memcpy(centres + 3 * k, centres, 3 * sizeof(float));
}

void CKMeans::AssignSamples(const float* samples, int count, const float* centres)
{
    // Centres as channel rows, so the 64 distances of a sample are one vector loop; each
    // distance is still summed in the same order as for a single centre.
    float planes[3][kCentres];
    for (int k = 0; k < kCentres; ++k)
        for (int c = 0; c < 3; ++c)
            planes[c][k] = centres[3 * k + c];
    float dist[kCentres];
    for (int i = 0; i < count; ++i) {
        const float* v = samples + 3 * static_cast<std::size_t>(i);
        for (int k = 0; k < kCentres; ++k) {
            const float d0 = v[0] - planes[0][k];
            const float d1 = v[1] - planes[1][k];
            const float d2 = v[2] - planes[2][k];
            dist[k] = d0 * d0 + d1 * d1 + d2 * d2;
        }
        int best = 0;
        for (int k = 1; k < kCentres; ++k)
            if (dist[k] < dist[best])
                best = k;
        Cluster& cluster = m_clusters[best];
        cluster.sum[0] += v[0];
        cluster.sum[1] += v[1];
        cluster.sum[2] += v[2];
        ++cluster.count;
        SampleEntry& entry = m_samples[static_cast<std::size_t>(i)];
        entry.changed = entry.index != best ? 1 : 0;
        entry.index = best;
    }
}

void CKMeans::UpdateCentres(float* centres)
{
    for (int k = 0; k < kCentres; ++k) {
        Cluster& cluster = m_clusters[k];
        if (cluster.count > 0) {
            for (int c = 0; c < 3; ++c)
                centres[3 * k + c] = cluster.sum[c] / static_cast<float>(cluster.count);
        }
        m_finalCounts[k] = cluster.count;
        cluster = Cluster{};
    }
}

bool CKMeans::AnyChanged() const
{
    for (const SampleEntry& entry : m_samples)
        if (entry.changed)
            return true;
    return false;
}

int CKMeans::DropEmptyCentres(float* centres)
{
    int live = 0;
    for (int k = 0; k < kCentres; ++k)
        if (m_finalCounts[k] > 0) {
            if (live != k)
                std::memcpy(centres + 3 * live, centres + 3 * k, 3 * sizeof(float));
            ++live;
        }
    for (int k = live; k < kCentres && live > 0; ++k)
        std::memcpy(centres + 3 * k, centres, 3 * sizeof(float));
    return live;
}

int CKMeans::Fit(const float* samples, int count, float* centres)
{
    m_live = 0;
    if (count < 1)
        return 0;
    SeedCentres(samples, count, centres);
    int rounds = 0;
    do {
        AssignSamples(samples, count, centres);
        UpdateCentres(centres);
        ++rounds;
    } while (rounds < kMaxRounds && AnyChanged());
    m_live = DropEmptyCentres(centres);
    return rounds;
}
