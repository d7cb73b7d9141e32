#pragma once

// The one switch of the program's vector paths. The processor's instruction sets are asked once;
// every hot loop that has a vector form asks here which form to run. Tests lower the widest level
// allowed to compare a vector path with the scalar one, byte for byte (every path gives the same
// bytes).
namespace simd {

// Instruction-set levels, each including those below it. kAvx512 means AVX-512 with its byte,
// quadword, 256-bit and byte-permute forms (F, BW, DQ, VL, VBMI).
enum class Level { kScalar, kSse2, kSse41, kAvx2, kAvx512 };

// The widest level the processor runs (kScalar off x86) and whether it has fused multiply-add.
Level ProcessorLevel();
bool ProcessorHasFma();

// Whether the hot loops may use `level`: the processor has it and it is within the widest
// allowed. The shorthands read better at the call sites.
bool Use(Level level);
inline bool Sse2() { return Use(Level::kSse2); }
inline bool Sse41() { return Use(Level::kSse41); }
inline bool Avx2() { return Use(Level::kAvx2); }
inline bool Avx2Fma() { return Use(Level::kAvx2) && ProcessorHasFma(); }
inline bool Avx512() { return Use(Level::kAvx512); }

// Test hook: the widest level the program may use (kAvx512, the default, allows all the
// processor has; kScalar turns every vector path off). Set it while no image operation runs.
void SetWidest(Level widest);
Level Widest();

// Sets the widest level for a scope and puts the previous one back at its end.
class ScopedWidest {
public:
    explicit ScopedWidest(Level widest) : m_previous(Widest()) { SetWidest(widest); }
    ~ScopedWidest() { SetWidest(m_previous); }
    ScopedWidest(const ScopedWidest&) = delete;
    ScopedWidest& operator=(const ScopedWidest&) = delete;

private:
    Level m_previous;
};

} // namespace simd
