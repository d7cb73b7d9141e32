/*
 * Cuts one pooled block into equal slots and lends them out through a mutex-guarded free list,
 * last returned first.
 */
#include "imaging/ScratchSlots.h"

#include "imaging/TwoPassRescale.h"
#include "imaging/kit/BufferPool.h"
#include "imaging/kit/WorkerPool.h"
#include "platform/base/MemoryException.h"

// Slot sizes round up to a multiple of 64, so 100 bytes become 128.
CScratchSlots::CScratchSlots(std::size_t bytesPerSlot)
    : m_slotBytes((bytesPerSlot + 63) & ~std::size_t(63)),
      m_slotCount(static_cast<std::size_t>(CWorkerPool::Instance().GetThreadCountHere()))
{
    m_block = resample::AllocBlock(m_slotBytes, m_slotCount, 1);
    // Room for every slot is reserved here, so Give never reallocates and cannot throw from a
    // Lease destructor.
    m_free.reserve(m_slotCount);
    for (std::size_t i = m_slotCount; i-- > 0;)
        m_free.push_back(m_block + i * m_slotBytes);
}

CScratchSlots::~CScratchSlots() { CBufferPool::Instance().Release(m_block); }

std::uint8_t* CScratchSlots::Take()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_free.empty())
        throw CMemoryException(); // more runs at once than threads: cannot happen
    std::uint8_t* slot = m_free.back();
    m_free.pop_back();
    return slot;
}

void CScratchSlots::Give(std::uint8_t* slot)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_free.push_back(slot);
}
