#pragma once

// The widest vector level a benchmark runs at. CORVALA_SIMD (scalar, sse2, sse41, avx2 or avx512;
// unset: all the processor has) caps our vector paths (simd::SetWidest) and, as far as each
// allows, the peers':
// - OpenCV: OPENCV_CPU_DISABLE lists the instruction sets above the level (not below its SSE3
//   baseline);
// - libjpeg-turbo: JSIMD_FORCENONE or JSIMD_FORCESSE2 (it has no AVX-512 code);
// - libvips: VIPS_NOVECTOR at the scalar level.
// The peers read their variables when their libraries load, before main, so a program started
// with CORVALA_SIMD and without them sets them and starts itself again (bench/BenchSimd.cpp does
// this before main for every benchmark). Only the benchmarks read CORVALA_SIMD, never the program.
#include "imaging/kit/Simd.h"

#include <string>

namespace benchsimd {

// "scalar", "sse2", "sse41", "avx2" or "avx512".
const char* LevelName(simd::Level level);

// The level our vector paths run at: the processor's widest within the cap.
simd::Level Effective();

// What the benchmarks print beside their ratios: our level, and the peers' variables when set,
// e.g. "simd avx2 (cpu avx2)" or "simd sse41 (cpu avx2) OPENCV_CPU_DISABLE=AVX,AVX2,...".
std::string Describe();

// Shorter, for each case's label: "avx2".
const char* Label();

} // namespace benchsimd
