#pragma once

#include "imaging/kit/BufferPool.h"
#include "platform/base/MemoryException.h"

#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <vector>

// Elements of trivial type taken from blocks of `BlockSize`, addressed by 32-bit index.
// Blocks are chained in a table and freed together by Clear() or the destructor, never one
// element at a time; Reset() empties the pool but keeps its blocks for the next filling. Blocks
// come from the buffer pool and go back to it, so a pool built again soon after finds its memory
// already mapped. When a block cannot be had (or the index space is used up) the error
// callback, when set, gets "Not enough memory!" and CMemoryException is thrown; the pool stays
// as it was, so its owner can still be destroyed cleanly.
template <typename T, std::uint32_t BlockSize>
class CBlockPool {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    static_assert(BlockSize > 0 && (BlockSize & (BlockSize - 1)) == 0, "block size must be a power of two");

public:
    using ErrorFn = void (*)(const char* message);
    static constexpr std::uint32_t kBlockSize = BlockSize;

    CBlockPool(ErrorFn error, std::uint32_t limit) : m_error(error), m_limit(limit) {}
    ~CBlockPool() { Clear(); }
    CBlockPool(const CBlockPool&) = delete;
    CBlockPool& operator=(const CBlockPool&) = delete;

    std::uint32_t Count() const { return m_count; }

    // Takes `n` consecutive elements that lie in one block (n must divide BlockSize) and
    // returns the index of the first. Their contents are undefined.
    std::uint32_t Allocate(std::uint32_t n = 1)
    {
        const std::uint32_t first = m_count;
        if (first % BlockSize == 0) {
            if (m_limit - first < BlockSize)
                Fail();
            if (first / BlockSize >= m_blocks.size())
                AddBlock();
        }
        m_count = first + n;
        return first;
    }

    T& operator[](std::uint32_t index) { return m_blocks[index / BlockSize][index % BlockSize]; }
    const T& operator[](std::uint32_t index) const { return m_blocks[index / BlockSize][index % BlockSize]; }

    void Clear()
    {
        for (T* block : m_blocks)
            CBufferPool::Instance().Release(block);
        m_blocks.clear();
        m_blocks.shrink_to_fit();
        m_count = 0;
    }

    // No elements, the blocks kept.
    void Reset() { m_count = 0; }

private:
    void AddBlock()
    {
        try {
            if (m_blocks.size() == m_blocks.capacity())
                m_blocks.reserve(m_blocks.empty() ? 64 : m_blocks.size() * 2);
        } catch (const std::bad_alloc&) {
            Fail();
        }
        void* block = CBufferPool::Instance().Allocate(sizeof(T) * BlockSize);
        if (!block)
            Fail();
        m_blocks.push_back(static_cast<T*>(block)); // cannot throw: room reserved above
    }

    [[noreturn]] void Fail()
    {
        if (m_error)
            m_error("Not enough memory!");
        throw CMemoryException();
    }

    std::vector<T*> m_blocks;
    std::uint32_t m_count = 0;
    ErrorFn m_error;
    std::uint32_t m_limit;
};
