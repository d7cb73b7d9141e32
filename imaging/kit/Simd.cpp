/*
 * Answers which vector form a hot loop may run by holding the processor's level, asked once on
 * first use and then kept, against an atomic cap that can be lowered.
 */
#include "imaging/kit/Simd.h"

#include <atomic>

namespace simd {
namespace {

struct Processor {
    Level level = Level::kScalar;
    bool fma = false;
};

const Processor& AskProcessor()
{
    static const Processor processor = [] {
        Processor p;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_cpu_init();
        if (__builtin_cpu_supports("sse2"))
            p.level = Level::kSse2;
        // Each level is tested only if the one below was found, so Use can compare levels by order
        // alone.
        if (p.level == Level::kSse2 && __builtin_cpu_supports("sse4.1"))
            p.level = Level::kSse41;
        if (p.level == Level::kSse41 && __builtin_cpu_supports("avx2"))
            p.level = Level::kAvx2;
        if (p.level == Level::kAvx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
            __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl") &&
            __builtin_cpu_supports("avx512vbmi"))
            p.level = Level::kAvx512;
        p.fma = p.level >= Level::kAvx2 && __builtin_cpu_supports("fma");
#endif
        return p;
    }();
    return processor;
}

std::atomic<int> g_widest{static_cast<int>(Level::kAvx512)};

} // namespace

Level ProcessorLevel() { return AskProcessor().level; }

bool ProcessorHasFma() { return AskProcessor().fma; }

bool Use(Level level)
{
    return level <= AskProcessor().level && static_cast<int>(level) <= g_widest.load(std::memory_order_relaxed);
}

// Stored as given, even above the processor's level, since Use checks both. Relaxed order is
// enough because the cap guards no other data.
void SetWidest(Level widest) { g_widest.store(static_cast<int>(widest), std::memory_order_relaxed); }

Level Widest() { return static_cast<Level>(g_widest.load(std::memory_order_relaxed)); }

} // namespace simd
