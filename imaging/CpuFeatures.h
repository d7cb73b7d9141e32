#pragma once

// Whether the processor runs AVX2 code (checked once); false off x86.
namespace cpu {

inline bool HasAvx2()
{
#if defined(__x86_64__) || defined(__i386__)
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}

} // namespace cpu
