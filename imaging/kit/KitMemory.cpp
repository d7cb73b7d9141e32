/*
 * Hands pixel allocation to the shared buffer pool, passing its result on unchanged.
 */
#include "imaging/kit/KitMemory.h"

#include "imaging/kit/BufferPool.h"

namespace kit {

std::uint8_t* AllocatePixels(std::size_t bytes) { return CBufferPool::Instance().Allocate(bytes); }

} // namespace kit
