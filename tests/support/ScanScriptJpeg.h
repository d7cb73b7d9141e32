#pragma once

#include <cstdint>
#include <vector>

namespace testkit {

// A progressive JPEG of packed RGB rows whose scans each hold one coefficient of one component
// (the DC coefficients of all components together), as a transcoder writes it with such a scan
// script: 64 scans grey (from the green samples), 66 in colour sampled 4:2:0 (the chroma's AC
// coefficients in one scan each). With `bitSteps` above 1 (at most 11), each coefficient comes in
// that many scans of successive approximation: a first scan and bitSteps - 1 refinements of one
// bit each, that many times as many scans.
std::vector<std::uint8_t> OneCoefficientPerScanJpeg(const std::uint8_t* rgb, int width, int height, bool colour,
                                                    int bitSteps = 1);

} // namespace testkit
