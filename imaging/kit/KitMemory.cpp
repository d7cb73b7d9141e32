#include "imaging/kit/KitMemory.h"

#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

namespace kit {

std::uint8_t* AllocatePixels(std::size_t bytes)
{
    auto* block = static_cast<std::uint8_t*>(std::malloc(bytes ? bytes : 1));
    constexpr std::size_t kHuge = 2u * 1024 * 1024;
    if (block && bytes >= 4 * kHuge) {
        // The 2 MB-aligned interior of the block; madvise is only a hint, its failure is harmless.
        const auto start = (reinterpret_cast<std::uintptr_t>(block) + kHuge - 1) & ~(kHuge - 1);
        const auto end = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(kHuge - 1);
        if (end > start)
            madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
    }
    return block;
}

} // namespace kit
