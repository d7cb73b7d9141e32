#pragma once

#include <cstdint>

// How much memory the program can still take without the system killing it or swapping hard:
// what reads of outside files (pictures, projects) weigh their sizes against before allocating.
namespace kit {

// Bytes the system can give now: MemAvailable of /proc/meminfo (free physical pages when that
// cannot be read), less when a control group caps the process lower.
std::uint64_t AvailableMemory();

// Tests: pretend only `bytes` are available (0 goes back to the system's figure).
void SetAvailableMemoryForTesting(std::uint64_t bytes);

// Whether `count` items of `itemBytes` bytes fit in the available memory (false on overflow).
bool FitsInMemory(std::uint64_t count, std::uint64_t itemBytes, std::uint64_t available);

} // namespace kit
