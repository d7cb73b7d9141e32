#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

// Writes `head` and extends the file to `size` bytes without allocating the rest on disk.
bool MakeSparse(const std::string& path, std::uint64_t size, const std::vector<std::uint8_t>& head);

// Makes the imaging kit see `bytes` of available memory for its lifetime.
struct MemoryOverride {
    explicit MemoryOverride(std::uint64_t bytes);
    ~MemoryOverride();
    MemoryOverride(const MemoryOverride&) = delete;
    MemoryOverride& operator=(const MemoryOverride&) = delete;
};

} // namespace testkit
