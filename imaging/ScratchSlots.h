#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

// Scratch memory of a row pass: one block from the buffer pool cut into a slot for each thread
// that can take part in a ParallelFor issued on the calling thread, each slot lent to one run of
// rows at a time and the block given back to the pool when the pass ends. The pool thus sees
// every pass's scratch (a big block is kept for the next pass, within the pool's keep limit), and
// no worker keeps buffers of its own in its thread's heap between passes.
class CScratchSlots {
public:
    // Raises CMemoryException when the block cannot be had.
    explicit CScratchSlots(std::size_t bytesPerSlot);
    ~CScratchSlots();
    CScratchSlots(const CScratchSlots&) = delete;
    CScratchSlots& operator=(const CScratchSlots&) = delete;

    std::size_t GetSlotCount() const { return m_slotCount; }
    std::size_t GetSlotBytes() const { return m_slotBytes; }

    // A slot for the calling run, given back when the lease goes.
    class Lease {
    public:
        explicit Lease(CScratchSlots& slots) : m_slots(slots), m_slot(slots.Take()) {}
        ~Lease() { m_slots.Give(m_slot); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        std::uint8_t* Get() const { return m_slot; }
        template <typename T>
        T* As() const { return reinterpret_cast<T*>(m_slot); }

    private:
        CScratchSlots& m_slots;
        std::uint8_t* m_slot;
    };

private:
    std::uint8_t* Take();
    void Give(std::uint8_t* slot);

    std::size_t m_slotBytes;
    std::size_t m_slotCount;
    std::uint8_t* m_block = nullptr;
    std::mutex m_mutex;
    std::vector<std::uint8_t*> m_free;
};
