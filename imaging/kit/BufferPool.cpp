#include "imaging/kit/BufferPool.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr std::size_t kHuge = std::size_t(2) << 20;

// A new block aligned to 2 MB and offered to the kernel as huge pages: its first touches then
// fault 512 times less often.
void* AllocateFresh(std::size_t bytes)
{
    void* p = nullptr;
    if (posix_memalign(&p, kHuge, bytes) != 0)
        return nullptr;
#ifdef MADV_HUGEPAGE
    madvise(p, bytes, MADV_HUGEPAGE);
#endif
    return p;
}

// Frees the blocks. Blocks that malloc carved from its heap rather than mapped on their own stay
// resident after free; malloc_trim hands their pages back too.
void ReturnToSystem(const std::vector<void*>& blocks)
{
    for (void* p : blocks)
        std::free(p);
    if (!blocks.empty())
        malloc_trim(0);
}

} // namespace

CBufferPool& CBufferPool::Instance()
{
    // Never destroyed: blocks may still be released while other statics go away at exit.
    static CBufferPool* const pool = new CBufferPool;
    return *pool;
}

CBufferPool::CBufferPool() : m_lastUse(std::chrono::steady_clock::now())
{
    // malloc raises its mapping threshold to the size of each mapped block freed (up to 32 MB) and
    // its trim threshold to twice that; blocks below the threshold then come from the heap of the
    // thread that asks (pictures decoded on reading threads, bands made on workers), and each
    // thread's heap keeps up to the trim threshold of freed memory resident, so the peak grew with
    // every thread. A fixed mapping threshold at the pooled size maps every pooled block on its own
    // (freeing it returns it, whichever thread took it); the heaps serve the small blocks, and each
    // keeps at most a megabyte of them freed (a file's bytes read on a thread that has since gone).
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMinPooled));
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(kMinPooled / 4));
    // A quarter of the physical memory by default.
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    m_limit = pages > 0 && pageSize > 0 ? static_cast<std::size_t>(pages) * static_cast<std::size_t>(pageSize) / 4
                                        : std::size_t(1) << 30;
}

CBufferPool::~CBufferPool() { Trim(); }

bool CBufferPool::FailsForTesting(std::size_t bytes)
{
    const std::size_t failAbove = m_failAbove.load();
    if (failAbove == 0 || bytes <= failAbove)
        return false;
    int passing = m_failPassing.load();
    while (passing > 0)
        if (m_failPassing.compare_exchange_weak(passing, passing - 1))
            return false;
    return true;
}

std::uint8_t* CBufferPool::Allocate(std::size_t bytes)
{
    if (FailsForTesting(bytes))
        return nullptr;
    if (bytes < kMinPooled) {
        void* p = std::malloc(bytes ? bytes : 1);
        if (!p) {
            Trim();
            p = std::malloc(bytes ? bytes : 1);
        }
        return static_cast<std::uint8_t*>(p);
    }
    std::vector<void*> toFree;
    {
        // The smallest kept block that holds the request without wasting more than its size.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lastUse = std::chrono::steady_clock::now();
        auto best = m_kept.end();
        for (auto it = m_kept.begin(); it != m_kept.end(); ++it)
            if (it->capacity >= bytes && it->capacity / 2 <= bytes && (best == m_kept.end() || it->capacity < best->capacity))
                best = it;
        if (best != m_kept.end()) {
            void* p = best->block;
            m_keptBytes -= best->capacity;
            m_kept.erase(best);
            return static_cast<std::uint8_t*>(p);
        }
        // No fit: kept blocks of at least the request's size go back first (oldest first), so
        // that the program does not grow by what it keeps but cannot use.
        FreeOldestOver(m_keptBytes > bytes ? m_keptBytes - bytes : 0, toFree);
    }
    ReturnToSystem(toFree);
    void* p = AllocateFresh(bytes);
    if (!p) {
        Trim();
        p = AllocateFresh(bytes);
    }
    return static_cast<std::uint8_t*>(p);
}

void CBufferPool::Release(void* block)
{
    if (!block)
        return;
    const std::size_t capacity = malloc_usable_size(block);
    if (capacity < kMinPooled) {
        std::free(block);
        return;
    }
    std::vector<void*> toFree;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lastUse = std::chrono::steady_clock::now();
        m_kept.push_back({block, capacity});
        m_keptBytes += capacity;
        FreeOldestOver(m_limit, toFree);
    }
    ReturnToSystem(toFree);
}

std::uint64_t CBufferPool::MappedBytes(std::uint64_t bytes)
{
    if (bytes < kMinPooled)
        return bytes;
    // malloc maps the request with the alignment and its own header beside it, in whole pages.
    constexpr std::uint64_t kPage = 4096, kHeader = 64;
    return (bytes + kHuge + kHeader + kPage - 1) / kPage * kPage;
}

kit::MemoryNeed CBufferPool::Need(std::uint64_t bytes)
{
    if (bytes < kMinPooled)
        return {bytes, bytes};
    constexpr std::uint64_t kPage = 4096;
    return {(bytes + kPage - 1) / kPage * kPage, MappedBytes(bytes)};
}

void CBufferPool::DiscardTail(std::uint8_t* block, std::size_t used)
{
    if (!block)
        return;
    const std::size_t capacity = malloc_usable_size(block);
    if (capacity < kMinPooled || used >= capacity)
        return;
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(block) + used + page - 1) / page * page;
    const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(block) + capacity) / page * page;
    if (to > from)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

void CBufferPool::FreeOldestOver(std::size_t limit, std::vector<void*>& toFree)
{
    std::size_t drop = 0;
    while (m_keptBytes > limit && drop < m_kept.size()) {
        m_keptBytes -= m_kept[drop].capacity;
        toFree.push_back(m_kept[drop].block);
        ++drop;
    }
    m_kept.erase(m_kept.begin(), m_kept.begin() + static_cast<std::ptrdiff_t>(drop));
}

void CBufferPool::Trim()
{
    std::vector<void*> toFree;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        FreeOldestOver(0, toFree);
    }
    ReturnToSystem(toFree);
}

void CBufferPool::TrimIfIdle(std::chrono::steady_clock::duration idle)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_kept.empty() || std::chrono::steady_clock::now() - m_lastUse < idle)
            return;
    }
    Trim();
}

std::size_t CBufferPool::GetKeptBytes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_keptBytes;
}

void CBufferPool::SetKeepLimit(std::size_t bytes)
{
    std::vector<void*> toFree;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_limit = bytes;
        FreeOldestOver(m_limit, toFree);
    }
    ReturnToSystem(toFree);
}
