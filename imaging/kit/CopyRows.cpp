/*
 * Splits one block copy into row ranges for the worker pool; each chunk copies only its own bytes,
 * and the buffers must not overlap.
 */
#include "imaging/kit/CopyRows.h"

#include "imaging/kit/WorkerPool.h"

#include <cstdint>
#include <cstring>

namespace kit {

void CopyRows(void* to, const void* from, int rows, std::size_t rowBytes, int minRows)
{
    auto* d = static_cast<std::uint8_t*>(to);
    const auto* s = static_cast<const std::uint8_t*>(from);
    CWorkerPool::Instance().ParallelFor(rows, minRows, [&](int y0, int y1) {
        std::memcpy(d + rowBytes * y0, s + rowBytes * y0, rowBytes * (y1 - y0));
    });
}

} // namespace kit
