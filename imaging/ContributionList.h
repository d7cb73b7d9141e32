#pragma once

// The taps of one output sample: input samples first..last (inclusive) with their weights,
// weights[k - first] for input sample k. An entry with first > last has no taps.
struct Contribution {
    double* weights = nullptr;
    int first = 0;
    int last = -1;
};

// One resampling pass: `count` entries, each with room for `window` weights.
// All weight arrays of a list live in one block that FreeContributions releases with the rest.
struct ContributionList {
    Contribution* entries = nullptr;
    int window = 0;
    int count = 0;
};

// A list of `count` entries with `window` uninitialised weights each (first and last are left
// for the caller to set).
ContributionList* AllocContributions(int count, int window);

// The tent-filter list for resampling inSize samples to outSize at the given scale (outSize /
// inSize): shrinking widens the kernel to 1 / scale, the centre of output i is input i / scale,
// taps are cut at the edges and each entry's weights are normalised to a sum of 1.
ContributionList* BuildTentContributions(unsigned outSize, unsigned inSize, double scale);

void FreeContributions(ContributionList* list);
