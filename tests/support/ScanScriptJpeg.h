#pragma once

#include <cstdint>
#include <vector>

namespace testkit {

// A progressive JPEG of packed RGB rows whose scans each hold one coefficient of one component
// (the DC coefficients of all components together), as a transcoder writes it with such a scan
// script: 64 scans grey (from the green samples), 66 in colour sampled 4:2:0 (the chroma's AC
// coefficients in one scan each); with `refine`, each coefficient in two bits, a first scan and a
// refinement, twice as many scans.
std::vector<std::uint8_t> OneCoefficientPerScanJpeg(const std::uint8_t* rgb, int width, int height, bool colour,
                                                    bool refine);

} // namespace testkit
