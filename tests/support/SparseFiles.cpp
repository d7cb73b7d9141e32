/*
 * Sets up large sizes cheaply for tests: files whose length is mostly a hole, and a scoped figure
 * for available memory that is set to 0 at the end.
 */
#include "tests/support/SparseFiles.h"

#include "imaging/kit/MemoryBudget.h"

#include <fcntl.h>
#include <unistd.h>

namespace testkit {

bool MakeSparse(const std::string& path, std::uint64_t size, const std::vector<std::uint8_t>& head)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size()) &&
                    ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    // Close comes first in the condition, so the descriptor is released even after a failed write.
    return ::close(fd) == 0 && ok;
}

MemoryOverride::MemoryOverride(std::uint64_t bytes) { kit::SetAvailableMemoryForTesting(bytes); }

MemoryOverride::~MemoryOverride() { kit::SetAvailableMemoryForTesting(0); }

} // namespace testkit
