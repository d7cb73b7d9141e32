/*
 * Turns a resampling scale into a table of weighted input samples for each output sample.
 * BuildTentContributions gets its storage from AllocContributions, then finds the reach of each
 * entry and fills in its weights. The first entry's pointer is also the handle of the shared
 * weight block, so it must stay unchanged until FreeContributions has run.
 */
#include "imaging/ContributionList.h"

#include "imaging/TentFilter.h"
#include "platform/base/MemoryException.h"

#include <cmath>
#include <cstdlib>
#include <new>

ContributionList* AllocContributions(int count, int window)
{
    if (count < 0 || window < 0)
        throw CMemoryException();
    auto* list = new (std::nothrow) ContributionList;
    if (!list)
        throw CMemoryException();
    list->count = count;
    list->window = window;
    // At least one entry is made even for a count of 0, because entries[0] has to hold the block
    // for FreeContributions.
    list->entries = new (std::nothrow) Contribution[count > 0 ? count : 1];
    const std::size_t doubles = static_cast<std::size_t>(count) * static_cast<std::size_t>(window);
    double* block = static_cast<double*>(std::malloc((doubles ? doubles : 1) * sizeof(double)));
    if (!list->entries || !block) {
        delete[] list->entries;
        std::free(block);
        delete list;
        throw CMemoryException();
    }
    for (int i = 0; i < count; ++i)
        list->entries[i].weights = block + static_cast<std::size_t>(i) * window;
    if (count == 0)
        list->entries[0].weights = block;
    return list;
}

void FreeContributions(ContributionList* list)
{
    if (!list)
        return;
    if (list->entries)
        std::free(list->entries[0].weights);
    delete[] list->entries;
    delete list;
}

ContributionList* BuildTentContributions(unsigned outSize, unsigned inSize, double scale)
{
    const CTentFilter filter; // half-support 1.0
    double support, stretch;
    if (scale < 1.0) {
        support = 1.0 / scale;
        stretch = scale;
    } else {
        support = 1.0;
        stretch = 1.0;
    }
    // At scale 0.5 the support is 2 and the window 5: output 1 is centred on input 2 and takes
    // inputs 0 to 4.
    const int window = 2 * static_cast<int>(std::ceil(support)) + 1;
    const int n = static_cast<int>(outSize);
    const int m = static_cast<int>(inSize);
    ContributionList* list = AllocContributions(n, window);

    for (int i = 0; i < n; ++i) {
        Contribution& e = list->entries[i];
        const double centre = i / scale;
        int first = static_cast<int>(std::floor(centre - support));
        if (first < 0)
            first = 0;
        int last = static_cast<int>(std::ceil(centre + support));
        if (last >= m - 1)
            last = m - 1;
        // Rounding outwards can give one tap too many for the window. At scale 2, output 3 has
        // centre 1.5 and would take inputs 0 to 3, four taps for a window of 3; input 0 is
        // dropped, being 1.5 away and outside the support of 1.
        if (last - first + 1 > window) {
            if (first < m)
                ++first;
            else
                --last;
        }
        e.first = first;
        e.last = last;
        double sum = 0.0;
        for (int k = first; k <= last; ++k) {
            const double w = stretch * filter.GetWeight(std::fabs(centre - k) * stretch);
            e.weights[k - first] = w;
            sum += w;
        }
        // An entry without taps or with only zero weights is left undivided.
        if (sum > 0.0)
            for (int k = first; k <= last; ++k)
                e.weights[k - first] /= sum;
    }
    return list;
}
