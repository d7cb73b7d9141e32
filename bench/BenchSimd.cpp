/*
 * Applies the requested vector cap during static initialisation, so it holds before a benchmark's
 * main begins. The initialiser of g_applied looks the request up in kLevels, lowers our own paths,
 * then exports the peers' settings and replaces the process with a second run of itself. That run
 * passes through the same initialiser, finds the marker variable and goes on to record the context
 * line. Effective, Describe and Label read the resulting state back, so their answers fit the run
 * only once the initialiser has finished.
 */
#include "bench/BenchSimd.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include <unistd.h>

namespace benchsimd {
namespace {

struct Named {
    const char* name;
    simd::Level level;
};

// Serves both directions: the names CORVALA_SIMD accepts and the names LevelName returns. Being
// constexpr, it is ready before any initialiser that runs code.
constexpr Named kLevels[] = {{"scalar", simd::Level::kScalar},
                             {"sse2", simd::Level::kSse2},
                             {"sse41", simd::Level::kSse41},
                             {"avx2", simd::Level::kAvx2},
                             {"avx512", simd::Level::kAvx512}};

// Knows only the names listed below; any other name, or another processor family, gives false.
bool Has(const char* feature)
{
#if defined(__x86_64__) || defined(__i386__)
    // Fills in the processor data that the feature queries read.
    __builtin_cpu_init();
    // __builtin_cpu_supports wants a literal: the features asked below.
#define CORVALA_HAS(f)                                                                                                 \
    if (std::strcmp(feature, f) == 0)                                                                                  \
        return __builtin_cpu_supports(f);
    CORVALA_HAS("ssse3")
    CORVALA_HAS("sse4.1")
    CORVALA_HAS("sse4.2")
    CORVALA_HAS("popcnt")
    CORVALA_HAS("avx")
    CORVALA_HAS("f16c")
    CORVALA_HAS("avx2")
    CORVALA_HAS("fma")
    CORVALA_HAS("avx512f")
    CORVALA_HAS("avx512bw")
    CORVALA_HAS("avx512cd")
    CORVALA_HAS("avx512dq")
    CORVALA_HAS("avx512vl")
    CORVALA_HAS("avx512ifma")
    CORVALA_HAS("avx512vbmi")
    CORVALA_HAS("avx512vbmi2")
    CORVALA_HAS("avx512vnni")
    CORVALA_HAS("avx512bitalg")
    CORVALA_HAS("avx512vpopcntdq")
#undef CORVALA_HAS
#endif
    (void)feature;
    return false;
}

// OpenCV's names of the instruction sets above `cap` that this processor has (OpenCV warns about
// disabling one it lacks). Its x86-64 baseline (SSE to SSE3) cannot be disabled.
std::string OpenCvAbove(simd::Level cap)
{
    // One row ties a processor feature, as the compiler builtin spells it, to a name OpenCV
    // understands.
    struct Feature {
        simd::Level from; // the first of our levels that allows it
        const char* cpu;
        const char* opencv;
    };
    // With cap sse41 on a processor that has AVX2 but no AVX-512, the result is
    // "SSE4.2,POPCNT,AVX,FP16,AVX2,FMA3". A feature may stand behind two OpenCV names, and each
    // cpu name must also be listed in Has or its row is never chosen. The comparison relies on the
    // levels being declared from narrow to wide.
    static const Feature kFeatures[] = {
        {simd::Level::kSse41, "ssse3", "SSSE3"},
        {simd::Level::kSse41, "sse4.1", "SSE4.1"},
        {simd::Level::kAvx2, "sse4.2", "SSE4.2"},
        {simd::Level::kAvx2, "popcnt", "POPCNT"},
        {simd::Level::kAvx2, "avx", "AVX"},
        {simd::Level::kAvx2, "f16c", "FP16"},
        {simd::Level::kAvx2, "avx2", "AVX2"},
        {simd::Level::kAvx2, "fma", "FMA3"},
        {simd::Level::kAvx512, "avx512f", "AVX512F"},
        {simd::Level::kAvx512, "avx512f", "AVX512-COMMON"},
        {simd::Level::kAvx512, "avx512bw", "AVX512-SKX"},
        {simd::Level::kAvx512, "avx512bw", "AVX512BW"},
        {simd::Level::kAvx512, "avx512cd", "AVX512CD"},
        {simd::Level::kAvx512, "avx512dq", "AVX512DQ"},
        {simd::Level::kAvx512, "avx512vl", "AVX512VL"},
        {simd::Level::kAvx512, "avx512ifma", "AVX512IFMA"},
        {simd::Level::kAvx512, "avx512vbmi", "AVX512VBMI"},
        {simd::Level::kAvx512, "avx512vbmi", "AVX512-CNL"},
        {simd::Level::kAvx512, "avx512vnni", "AVX512VNNI"},
        {simd::Level::kAvx512, "avx512vnni", "AVX512-CLX"},
        {simd::Level::kAvx512, "avx512vbmi2", "AVX512VBMI2"},
        {simd::Level::kAvx512, "avx512vbmi2", "AVX512-ICL"},
        {simd::Level::kAvx512, "avx512bitalg", "AVX512BITALG"},
        {simd::Level::kAvx512, "avx512vpopcntdq", "AVX512VPOPCNTDQ"},
    };
    std::string list;
    for (const Feature& f : kFeatures)
        if (f.from > cap && Has(f.cpu))
            list += (list.empty() ? "" : ",") + std::string(f.opencv);
    return list;
}

// A variable set to an empty string counts as unset.
const char* Env(const char* name)
{
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
}

// Both start from constants, so they hold their values before the initialiser of g_applied changes
// them.
bool g_capped = false;
simd::Level g_cap = simd::Level::kAvx512;

// The peers' variables for the cap (only those not set already), then the program once more so
// that the peers' libraries read them as they load.
void RestartWithPeersCapped(simd::Level cap)
{
    // Without this marker each restarted program would restart again, without end.
    if (Env("CORVALA_SIMD_PEERS"))
        return; // this is the restarted program
    const std::string opencv = OpenCvAbove(cap);
    // The final 0 keeps a value the user has already set.
    if (!opencv.empty())
        setenv("OPENCV_CPU_DISABLE", opencv.c_str(), 0);
    // sse2 and sse41 both lead to JSIMD_FORCESSE2; avx2 and avx512 set nothing for libjpeg-turbo
    // or libvips.
    if (cap == simd::Level::kScalar) {
        setenv("JSIMD_FORCENONE", "1", 0);
        setenv("VIPS_NOVECTOR", "1", 0);
    } else if (cap < simd::Level::kAvx2) {
        setenv("JSIMD_FORCESSE2", "1", 0);
    }
    // Must be set before execv, which hands the current environment to the new run.
    setenv("CORVALA_SIMD_PEERS", LevelName(cap), 1);
    // The arguments of main are not at hand this early, so they are read from the kernel's copy,
    // where a zero byte ends each one.
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    std::vector<char*> argv;
    // For "bench", zero, "--x", zero the arguments start at 0 and 6. The pointers lead into all,
    // which must stay alive and unchanged until execv.
    for (std::size_t at = 0; at < all.size(); at += std::strlen(all.c_str() + at) + 1)
        argv.push_back(const_cast<char*>(all.c_str() + at));
    argv.push_back(nullptr);
    // A size of 1 means only the closing null is there, so nothing was read. execv returns only on
    // failure; either way the warning follows and this run continues.
    if (argv.size() > 1)
        execv("/proc/self/exe", argv.data());
    std::fprintf(stderr, "CORVALA_SIMD: could not restart to cap the peers; they run at their widest\n");
}

// Before main: the cap from CORVALA_SIMD, for our paths and the peers'.
const bool g_applied = [] {
    const char* asked = Env("CORVALA_SIMD");
    if (!asked) {
        benchmark::AddCustomContext("simd", Describe());
        return false;
    }
    for (const Named& n : kLevels)
        if (std::strcmp(asked, n.name) == 0) {
            g_capped = true;
            g_cap = n.level;
        }
    if (!g_capped) {
        std::fprintf(stderr, "CORVALA_SIMD=%s: not one of scalar, sse2, sse41, avx2, avx512\n", asked);
        // An unknown name ends the program rather than letting it run uncapped under a mistaken
        // setting.
        std::exit(2);
    }
    // Our cap is set first and the description made last, because Describe reads both the cap and
    // the peers' variables.
    simd::SetWidest(g_cap);
    RestartWithPeersCapped(g_cap);
    benchmark::AddCustomContext("simd", Describe());
    return true;
}();

} // namespace

const char* LevelName(simd::Level level)
{
    for (const Named& n : kLevels)
        if (n.level == level)
            return n.name;
    return "?";
}

simd::Level Effective()
{
    (void)g_applied;
    // A cap above the processor has no effect: avx512 asked on an AVX2 machine gives avx2.
    return std::min(simd::ProcessorLevel(), simd::Widest());
}

std::string Describe()
{
    std::string s = std::string(LevelName(Effective())) + " (cpu " + LevelName(simd::ProcessorLevel()) + ")";
    // Values the user set by hand are shown too, since they also affect the peers' figures.
    for (const char* name : {"OPENCV_CPU_DISABLE", "JSIMD_FORCENONE", "JSIMD_FORCESSE2", "VIPS_NOVECTOR"})
        if (const char* v = Env(name))
            s += std::string(" ") + name + "=" + v;
    return s;
}

const char* Label() { return LevelName(Effective()); }

} // namespace benchsimd
