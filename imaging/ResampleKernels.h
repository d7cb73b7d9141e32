#pragma once

#include "imaging/ContributionList.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// The inner loops of the tent resamplers. Every output sample is the double sum of weight times
// input sample over its taps in ascending order, exactly as the plain passes compute it, so the
// vector and scalar forms give the same bytes and any split of the rows across threads does too.
namespace resample {

// A contribution list flattened for the hot loops. Zero weights at either end of an entry are
// dropped: adding 0.0 × sample to a non-negative sum leaves it unchanged, so the results stay
// bit-identical while enlargement does two taps per sample instead of three.
struct Taps {
    std::vector<int> first;
    std::vector<int> count;
    std::vector<int> offset;
    std::vector<double> weights;

    explicit Taps(const ContributionList& list);
    int Size() const { return static_cast<int>(first.size()); }
    // The input samples that outputs begin .. end - 1 read: [lo, hi), or {0, 0} when they read none.
    std::pair<int, int> Reads(int begin, int end) const;
};

// One row of the horizontal pass (truncating): dst[i] from src[first..] by the taps.
void RowPass1(const std::uint8_t* src, std::uint8_t* dst, const Taps& taps);
void RowPass4(const std::uint8_t* src, std::uint8_t* dst, const Taps& taps);
// Output pixels begin .. end - 1 of that row alone (dst is still the row's start).
void RowPass4(const std::uint8_t* src, std::uint8_t* dst, const Taps& taps, int begin, int end);

// One output row of the vertical pass over `width` samples (pixels for the 4-byte form): the
// source rows first .. first + count - 1 (stride in bytes) weighted by w. With `round` the
// stored value is trunc(sum + 0.5), otherwise trunc(sum).
void ColumnRow1(const std::uint8_t* src, std::size_t stride, int first, int count, const double* w,
                std::uint8_t* dst, int width, bool round);
void ColumnRow4(const std::uint8_t* src, std::size_t stride, int first, int count, const double* w,
                std::uint8_t* dst, int width, bool round);

} // namespace resample
