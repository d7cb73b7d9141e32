#pragma once

#include <cstdint>

// The program's own pseudo-random generator: the classic linear congruential generator whose
// results are 15 bits wide (0 .. 32767), as the C library's rand() is on the platform the program
// came from. Code that scales a draw by 1 / 32767 relies on that width; the C library here draws
// 31 bits, so such code uses this generator instead. Each instance keeps its own state.
class CRandom15 {
public:
    static constexpr int kMax = 32767;

    explicit CRandom15(std::uint32_t seed = 1) : m_state(seed) {}

    void Seed(std::uint32_t seed) { m_state = seed; }

    // The next value, 0 .. kMax.
    int Next()
    {
        m_state = m_state * 214013u + 2531011u;
        return static_cast<int>((m_state >> 16) & 0x7FFFu);
    }

private:
    std::uint32_t m_state;
};
