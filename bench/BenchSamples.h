#pragma once

#include <cstdlib>
#include <string>

// The folder of the sample photographs the benchmarks read: the one named by the environment
// variable CORVALA_SAMPLES when it is set, else the checkout's data/Samples (its path is compiled
// in as CORVALA_SAMPLES_DIR, so a bench finds it wherever the checkout lies).
inline std::string SamplesFolder()
{
    const char* env = std::getenv("CORVALA_SAMPLES");
    return env && *env ? env : CORVALA_SAMPLES_DIR;
}
