#pragma once

#include <cstdint>
#include <string>

// How much memory the program can still take without the system killing it or swapping hard:
// what reads of outside files (pictures, projects) weigh their sizes against before allocating.
namespace kit {

// Bytes the system can give now: MemAvailable of /proc/meminfo (free physical pages when that
// cannot be read), less when a control group caps the process lower: the process's own group or
// any above it, under control groups version 2 (memory.max) or version 1's memory controller
// (memory.limit_in_bytes); and less when the process's address space is limited (RLIMIT_AS):
// the limit less the address space in use (the size of /proc/self/statm).
std::uint64_t AvailableMemory();

// The address space the process can still map under its limit (RLIMIT_AS): the limit less the
// address space in use; the largest figure when the address space is not limited.
std::uint64_t AddressSpaceLeft();

// What a piece of work takes: the memory it writes to (its pages, resident once touched) and the
// address space it maps (its blocks with what their alignment maps beside them, never touched).
struct MemoryNeed {
    std::uint64_t touched = 0;
    std::uint64_t mapped = 0;

    MemoryNeed& operator+=(const MemoryNeed& other)
    {
        touched += other.touched;
        mapped += other.mapped;
        return *this;
    }
    friend MemoryNeed operator+(MemoryNeed a, const MemoryNeed& b) { return a += b; }
    friend MemoryNeed operator*(std::uint64_t count, const MemoryNeed& need)
    {
        return {count * need.touched, count * need.mapped};
    }
};

// Whether `need` fits: what it touches in the memory available (AvailableMemory), what it maps in
// the address space left.
bool NeedFits(const MemoryNeed& need);

// While set (not 0), AvailableMemory on the calling thread answers `bytes`: the share of memory
// its caller weighed and set aside for the work this thread does (one picture of a batch read
// side by side), so that the checks of that work do not race with the work beside it.
void SetThreadMemoryShare(std::uint64_t bytes);

// Tests: pretend only `bytes` are available (0 goes back to the system's figure).
void SetAvailableMemoryForTesting(std::uint64_t bytes);
// Tests: pretend the address space is limited to `bytes` (0 goes back to the process's own limit).
void SetAddressSpaceLimitForTesting(std::uint64_t bytes);
// Tests: read /proc and /sys under `folder` (empty goes back to the system's own).
void SetSystemRootForTesting(const std::string& folder);

// Whether `count` items of `itemBytes` bytes fit in the available memory (false on overflow).
bool FitsInMemory(std::uint64_t count, std::uint64_t itemBytes, std::uint64_t available);

} // namespace kit
