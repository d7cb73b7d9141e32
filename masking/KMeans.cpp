#include "masking/KMeans.h"

#include "imaging/kit/WorkerPool.h"

#include <cstring>

void CKMeans::SeedCentres(const float* samples, int count, float* centres)
{
    if (count < 1) {
        m_samples.clear();
        return;
    }
    // Entries added start as changed and unassigned; those left from the previous fit stay.
    m_samples.resize(static_cast<std::size_t>(count), SampleEntry{1, -1});
    // Centre k is sample k x floor(N / 63); with fewer than 63 samples every centre is sample 0.
    // When N is a multiple of 63 the last centre would be one past the end: it takes the last
    // sample.
    const std::size_t step = static_cast<std::size_t>(count / 63);
    for (int k = 0; k < kCentres; ++k) {
        std::size_t s = static_cast<std::size_t>(k) * step;
        if (s > static_cast<std::size_t>(count) - 1)
            s = static_cast<std::size_t>(count) - 1;
        std::memcpy(centres + 3 * k, samples + 3 * s, 3 * sizeof(float));
    }
}

void CKMeans::AssignSamples(const float* samples, int count, const float* centres)
{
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
        cluster.sum[0] += v[0];
        cluster.sum[1] += v[1];
        cluster.sum[2] += v[2];
        ++cluster.count;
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

int CKMeans::Fit(const float* samples, int count, float* centres, const std::function<bool()>& proceed)
{
    if (count < 1)
        return 0;
    SeedCentres(samples, count, centres);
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
