#pragma once

#include "imaging/kit/MemoryBudget.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

// Keeps the big working blocks of the engines (images, planes, pyramids, decoded pictures) for
// reuse. Writing into freshly mapped memory costs the kernel a fault and a zeroing per page,
// which dominates whole-picture passes; a block taken from the pool is already mapped.
//
// Every block is an ordinary malloc block: std::free may release it too (it is then simply not
// reused), and Release accepts blocks that did not come from the pool. Blocks below kMinPooled
// bytes go straight to malloc and free. Kept blocks are returned to the system by Trim (the
// program calls TrimIfIdle from its idle time), when an allocation fails (before giving up), and
// oldest first when more than the keep limit is kept.
//
// When it starts, the pool fixes malloc's mapping threshold at kMinPooled (so that every pooled
// block is mapped on its own, whichever thread asks) and its trim threshold; code that wants
// other thresholds sets them after the pool has started.
class CBufferPool {
public:
    static CBufferPool& Instance();

    static constexpr std::size_t kMinPooled = std::size_t(4) << 20;

    // A block of at least `bytes` bytes (contents undefined), or null when none can be had even
    // after trimming.
    std::uint8_t* Allocate(std::size_t bytes);
    // Keeps a big block for reuse, frees a small one. Null is ignored.
    void Release(void* block);
    // Hands the pages of a big block past its first `used` bytes back to the system; they read as
    // zeros when next touched. The block keeps its size. Small blocks are left as they are.
    static void DiscardTail(std::uint8_t* block, std::size_t used);

    // The address space a block of `bytes` maps when none is kept for it: a pooled block is
    // aligned for huge pages, and the alignment's reach is mapped with it.
    static std::uint64_t MappedBytes(std::uint64_t bytes);
    // What a block of `bytes` takes when none is kept for it: its pages once written (the
    // alignment's reach is never touched), and the address space it maps (MappedBytes).
    static kit::MemoryNeed Need(std::uint64_t bytes);

    // Frees every kept block.
    void Trim();
    // Trims when no block was taken or released for at least `idle`.
    void TrimIfIdle(std::chrono::steady_clock::duration idle);

    std::size_t GetKeptBytes() const;
    void SetKeepLimit(std::size_t bytes);
    // Makes every request for more than `bytes` fail (0: none fails) once `passing` such requests
    // were granted, so that tests can walk the paths that run out of memory at a chosen block.
    void SetFailAbove(std::size_t bytes, int passing = 0)
    {
        m_failPassing = passing;
        m_failAbove = bytes;
    }

    CBufferPool(const CBufferPool&) = delete;
    CBufferPool& operator=(const CBufferPool&) = delete;

private:
    CBufferPool();
    ~CBufferPool();

    struct Kept {
        void* block;
        std::size_t capacity;
    };

    void FreeOldestOver(std::size_t limit, std::vector<void*>& toFree);
    // Whether SetFailAbove makes this request fail.
    bool FailsForTesting(std::size_t bytes);

    mutable std::mutex m_mutex;
    std::vector<Kept> m_kept;  // oldest first
    std::size_t m_keptBytes = 0;
    std::size_t m_limit = 0;
    std::atomic<std::size_t> m_failAbove{0};
    std::atomic<int> m_failPassing{0};
    std::chrono::steady_clock::time_point m_lastUse;
};
