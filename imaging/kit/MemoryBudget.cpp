#include "imaging/kit/MemoryBudget.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <limits>

#include <unistd.h>

namespace kit {

namespace {

std::atomic<std::uint64_t> g_testLimit{0};

// A "Name:   123 kB" line of /proc/meminfo, in bytes; 0 when absent.
std::uint64_t MemInfoBytes(const char* name)
{
    std::FILE* f = std::fopen("/proc/meminfo", "r");
    if (!f)
        return 0;
    char line[256];
    std::uint64_t bytes = 0;
    const std::size_t nameLength = std::strlen(name);
    while (std::fgets(line, sizeof line, f)) {
        unsigned long long kb = 0;
        if (std::strncmp(line, name, nameLength) == 0 && line[nameLength] == ':' &&
            std::sscanf(line + nameLength + 1, "%llu", &kb) == 1) {
            bytes = kb * 1024;
            break;
        }
    }
    std::fclose(f);
    return bytes;
}

// A single number from a control group file ("max" and unreadable files give none).
bool ReadCgroupNumber(const char* path, std::uint64_t& value)
{
    std::FILE* f = std::fopen(path, "r");
    if (!f)
        return false;
    unsigned long long v = 0;
    const bool ok = std::fscanf(f, "%llu", &v) == 1;
    std::fclose(f);
    value = v;
    return ok;
}

} // namespace

std::uint64_t AvailableMemory()
{
    if (const std::uint64_t limit = g_testLimit.load())
        return limit;
    std::uint64_t available = MemInfoBytes("MemAvailable");
    if (available == 0) {
        const long pages = ::sysconf(_SC_AVPHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
        available = pages > 0 && pageSize > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize)
                                              : std::numeric_limits<std::uint64_t>::max();
    }
    std::uint64_t cap = 0, used = 0;
    if (ReadCgroupNumber("/sys/fs/cgroup/memory.max", cap) && ReadCgroupNumber("/sys/fs/cgroup/memory.current", used))
        available = std::min(available, cap > used ? cap - used : 0);
    return available;
}

void SetAvailableMemoryForTesting(std::uint64_t bytes) { g_testLimit.store(bytes); }

bool FitsInMemory(std::uint64_t count, std::uint64_t itemBytes, std::uint64_t available)
{
    if (itemBytes != 0 && count > std::numeric_limits<std::uint64_t>::max() / itemBytes)
        return false;
    return count * itemBytes <= available;
}

} // namespace kit
