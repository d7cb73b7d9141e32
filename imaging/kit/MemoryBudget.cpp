#include "imaging/kit/MemoryBudget.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace kit {

namespace {

thread_local std::uint64_t t_share = 0;
std::atomic<std::uint64_t> g_testLimit{0};
std::atomic<std::uint64_t> g_testAddressLimit{0};
std::mutex g_rootMutex;
std::string g_root; // tests: where /proc and /sys are looked for

std::string SystemPath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(g_rootMutex);
    return g_root + path;
}

// A "Name:   123 kB" line of /proc/meminfo, in bytes; 0 when absent.
std::uint64_t MemInfoBytes(const char* name)
{
    std::FILE* f = std::fopen(SystemPath("/proc/meminfo").c_str(), "r");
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
bool ReadCgroupNumber(const std::string& path, std::uint64_t& value)
{
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (!f)
        return false;
    unsigned long long v = 0;
    const bool ok = std::fscanf(f, "%llu", &v) == 1;
    std::fclose(f);
    value = v;
    return ok;
}

std::vector<std::string> ReadLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (!f)
        return lines;
    char buffer[4096];
    std::string line;
    while (std::fgets(buffer, sizeof buffer, f)) {
        line += buffer;
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
            lines.push_back(line);
            line.clear();
        }
    }
    if (!line.empty())
        lines.push_back(line);
    std::fclose(f);
    return lines;
}

// A mounted control group hierarchy: where it is mounted and which group is its root.
struct Mount {
    std::string point;
    std::string root;
};

// The mount of the version 2 hierarchy (`wantedController` empty) or of the version 1 hierarchy
// holding that controller, from /proc/self/mountinfo.
bool FindMount(const std::string& wantedController, Mount& mount)
{
    for (const std::string& line : ReadLines(SystemPath("/proc/self/mountinfo"))) {
        // id parent major:minor root point options [optional...] - type source superoptions
        std::istringstream in(line);
        std::string id, parent, device, root, point, options, word;
        if (!(in >> id >> parent >> device >> root >> point >> options))
            continue;
        while (in >> word && word != "-") {
        }
        std::string type, source, superOptions;
        if (!(in >> type >> source >> superOptions))
            continue;
        bool match = false;
        if (wantedController.empty()) {
            match = type == "cgroup2";
        } else if (type == "cgroup") {
            std::istringstream opts(superOptions);
            for (std::string opt; std::getline(opts, opt, ',');)
                match = match || opt == wantedController;
        }
        if (match) {
            mount = {point, root};
            return true;
        }
    }
    return false;
}

// The folders of the group at `path` and of every group above it, up to the mount's root.
std::vector<std::string> GroupFolders(const Mount& mount, std::string path)
{
    // A path under the mount's root is taken relative to it (inside a container the mount's root
    // is the container's group and the path may already be relative).
    if (mount.root != "/" && path.compare(0, mount.root.size(), mount.root) == 0)
        path = path.substr(mount.root.size());
    std::vector<std::string> folders;
    for (;;) {
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        folders.push_back(SystemPath(mount.point + (path == "/" ? "" : path)));
        if (path.empty() || path == "/")
            break;
        const std::size_t slash = path.find_last_of('/');
        path = slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
    }
    return folders;
}

// The least room any of the folders' groups leaves: limit less use.
void LimitByGroups(const std::vector<std::string>& folders, const char* limitFile, const char* useFile,
                   std::uint64_t& available)
{
    for (const std::string& folder : folders) {
        std::uint64_t cap = 0, used = 0;
        if (ReadCgroupNumber(folder + "/" + limitFile, cap) && ReadCgroupNumber(folder + "/" + useFile, used))
            available = std::min(available, cap > used ? cap - used : 0);
    }
}

// What the control groups the process belongs to (version 2, and version 1's memory controller)
// leave it, each group from the process's own up to the hierarchy's root.
void LimitByControlGroups(std::uint64_t& available)
{
    bool sawVersion2 = false;
    for (const std::string& line : ReadLines(SystemPath("/proc/self/cgroup"))) {
        // hierarchy-id:controllers:path
        const std::size_t first = line.find(':'), second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        Mount mount;
        if (line.compare(0, first, "0") == 0 && controllers.empty()) {
            sawVersion2 = true;
            if (FindMount({}, mount))
                LimitByGroups(GroupFolders(mount, path), "memory.max", "memory.current", available);
            continue;
        }
        std::istringstream list(controllers);
        for (std::string c; std::getline(list, c, ',');)
            if (c == "memory" && FindMount("memory", mount))
                LimitByGroups(GroupFolders(mount, path), "memory.limit_in_bytes", "memory.usage_in_bytes", available);
    }
    // Without /proc/self/cgroup: the unified hierarchy's top, where it usually is.
    if (!sawVersion2)
        LimitByGroups({SystemPath("/sys/fs/cgroup")}, "memory.max", "memory.current", available);
}

// What a limit on the address space leaves: the limit less the address space mapped now. Every
// block the program takes is mapped at its full size, touched or not.
void LimitByAddressSpace(std::uint64_t& available)
{
    std::uint64_t limit = g_testAddressLimit.load();
    if (limit == 0) {
        struct rlimit rl {};
        if (::getrlimit(RLIMIT_AS, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY)
            return;
        limit = static_cast<std::uint64_t>(rl.rlim_cur);
    }
    std::FILE* f = std::fopen(SystemPath("/proc/self/statm").c_str(), "r");
    if (!f)
        return;
    unsigned long long pages = 0;
    const bool read = std::fscanf(f, "%llu", &pages) == 1;
    std::fclose(f);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (!read || pageSize <= 0)
        return;
    const std::uint64_t used = pages * static_cast<std::uint64_t>(pageSize);
    available = std::min(available, limit > used ? limit - used : 0);
}

} // namespace

std::uint64_t AvailableMemory()
{
    if (t_share)
        return t_share;
    if (const std::uint64_t limit = g_testLimit.load())
        return limit;
    std::uint64_t available = MemInfoBytes("MemAvailable");
    if (available == 0) {
        const long pages = ::sysconf(_SC_AVPHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
        available = pages > 0 && pageSize > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize)
                                              : std::numeric_limits<std::uint64_t>::max();
    }
    LimitByControlGroups(available);
    LimitByAddressSpace(available);
    return available;
}

std::uint64_t AddressSpaceLeft()
{
    std::uint64_t left = std::numeric_limits<std::uint64_t>::max();
    LimitByAddressSpace(left);
    return left;
}

bool NeedFits(const MemoryNeed& need)
{
    return need.touched <= AvailableMemory() && need.mapped <= AddressSpaceLeft();
}

void SetThreadMemoryShare(std::uint64_t bytes) { t_share = bytes; }

void SetAvailableMemoryForTesting(std::uint64_t bytes) { g_testLimit.store(bytes); }

void SetAddressSpaceLimitForTesting(std::uint64_t bytes) { g_testAddressLimit.store(bytes); }

void SetSystemRootForTesting(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(g_rootMutex);
    g_root = folder;
}

bool FitsInMemory(std::uint64_t count, std::uint64_t itemBytes, std::uint64_t available)
{
    if (itemBytes != 0 && count > std::numeric_limits<std::uint64_t>::max() / itemBytes)
        return false;
    return count * itemBytes <= available;
}

} // namespace kit
