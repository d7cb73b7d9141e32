#include "masking/KMeans.h"

#include "imaging/kit/WorkerPool.h"

#include <algorithm>
#include <cstring>

void CKMeans::SeedCentres(const float* samples, int count, float* centres, const std::uint64_t* weights)
{
    if (count < 1) {
        m_samples.clear();
        m_starts.clear();
        return;
    }
    std::vector<std::uint64_t> starts(static_cast<std::size_t>(count) + 1, 0);
    for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i)
        starts[i + 1] = starts[i] + (weights ? std::max<std::uint64_t>(weights[i], 1) : 1);
    const std::uint64_t total = starts.back();

    // Entries added start as changed and unassigned; those left from the previous fit stay. An
    // entry standing for places the previous fit assigned differently cannot keep them all: it
    // starts unassigned, which its first assignment counts as a change, as it is for some of them.
    std::vector<SampleEntry> entries(static_cast<std::size_t>(count), SampleEntry{1, -1});
    const std::size_t previous = m_samples.size();
    if (previous > 0 && m_starts.size() == previous + 1) {
        std::size_t j = 0;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const std::uint64_t from = starts[i], to = starts[i + 1];
            if (to > m_starts.back())
                break; // past the previous fit's samples: added
            while (m_starts[j + 1] <= from)
                ++j;
            SampleEntry entry = m_samples[j];
            for (std::size_t k = j + 1; k < previous && m_starts[k] < to; ++k) {
                if (m_samples[k].index != entry.index)
                    entry = SampleEntry{1, -1};
                entry.changed |= m_samples[k].changed;
            }
            entries[i] = entry;
        }
    }
    m_samples = std::move(entries);
    m_starts = std::move(starts);

    // Centre k is sample k x floor(N / 63); with fewer than 63 samples every centre is sample 0.
    // When N is a multiple of 63 the last centre would be one past the end: it takes the last
    // sample.
    const std::uint64_t step = total / 63;
    for (int k = 0; k < kCentres; ++k) {
        const std::uint64_t s = std::min(static_cast<std::uint64_t>(k) * step, total - 1);
        const auto given = static_cast<std::size_t>(std::upper_bound(m_starts.begin(), m_starts.end(), s) - m_starts.begin() - 1);
        std::memcpy(centres + 3 * k, samples + 3 * given, 3 * sizeof(float));
    }
}

void CKMeans::AssignSamples(const float* samples, int count, const float* centres)
{
    if (m_samples.size() != static_cast<std::size_t>(count))
        m_samples.resize(static_cast<std::size_t>(count), SampleEntry{1, -1});
    const bool weighted = m_starts.size() == static_cast<std::size_t>(count) + 1;
    // Centres as channel rows, so the 64 distances of a sample are one vector loop; each
    // distance is still summed in the same order as for a single centre.
    float planes[3][kCentres];
    for (int k = 0; k < kCentres; ++k)
        for (int c = 0; c < 3; ++c)
            planes[c][k] = centres[3 * k + c];
    // The nearest centres are found on every core; the sums are then taken in sample order on
    // this thread, so the centres come out the same whatever the number of threads.
    SampleEntry* entries = m_samples.data();
    CWorkerPool::Instance().ParallelFor(count, 4096, [&](int begin, int end) {
        float dist[kCentres];
        for (int i = begin; i < end; ++i) {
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
            SampleEntry& entry = entries[i];
            entry.changed = entry.index != best ? 1 : 0;
            entry.index = best;
        }
    });
    for (int i = 0; i < count; ++i) {
        const float* v = samples + 3 * static_cast<std::size_t>(i);
        Cluster& cluster = m_clusters[entries[i].index];
        const std::uint64_t weight = weighted ? m_starts[static_cast<std::size_t>(i) + 1] - m_starts[static_cast<std::size_t>(i)] : 1;
        cluster.count += static_cast<std::int64_t>(weight);
        // The sample added as many times as it counts: black adds nothing to the sums.
        if (v[0] != 0.0f || v[1] != 0.0f || v[2] != 0.0f)
            for (std::uint64_t n = 0; n < weight; ++n) {
                cluster.sum[0] += v[0];
                cluster.sum[1] += v[1];
                cluster.sum[2] += v[2];
            }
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

int CKMeans::Fit(const float* samples, int count, float* centres, const std::function<bool()>& proceed,
                 const std::uint64_t* weights)
{
    if (count < 1)
        return 0;
    SeedCentres(samples, count, centres, weights);
    int rounds = 0;
    do {
        AssignSamples(samples, count, centres);
        UpdateCentres(centres);
        ++rounds;
        if (proceed && !proceed())
            break;
    } while (AnyChanged());
    return rounds;
}
