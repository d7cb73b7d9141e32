#include "docview/BatchWeight.h"

#include <algorithm>
#include <functional>

int CBatchWeight::PicturesAtOnce(std::vector<std::uint64_t> passing, std::uint64_t kept, int threads,
                                 std::uint64_t available)
{
    if (kept > available)
        return 0;
    std::sort(passing.begin(), passing.end(), std::greater<>());
    const std::size_t most = std::min(passing.size(), static_cast<std::size_t>(std::max(threads, 1)));
    std::uint64_t left = available - kept;
    int atOnce = 0;
    for (std::size_t i = 0; i < most && passing[i] <= left; ++i) {
        left -= passing[i];
        ++atOnce;
    }
    // A batch of files none of which tells its size still reads one at a time.
    return passing.empty() ? 1 : atOnce;
}
