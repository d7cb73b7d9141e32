#pragma once

#include "imaging/kit/BufferPool.h"
#include "platform/base/MemoryException.h"

#include <cstddef>
#include <type_traits>

// A work array of trivial elements whose block comes from the buffer pool and goes back to it, so
// that the next run of the same work finds its memory already mapped. Contents are undefined
// after Resize. Throws CMemoryException when no block can be had.
template <typename T>
class CPooledArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    CPooledArray() = default;
    explicit CPooledArray(std::size_t count) { Resize(count); }
    ~CPooledArray() { Free(); }
    CPooledArray(const CPooledArray&) = delete;
    CPooledArray& operator=(const CPooledArray&) = delete;

    void Resize(std::size_t count)
    {
        if (count > m_capacity) {
            Free();
            auto* block = CBufferPool::Instance().Allocate(count * sizeof(T));
            if (!block)
                throw CMemoryException();
            m_data = reinterpret_cast<T*>(block);
            m_capacity = count;
        }
        m_size = count;
    }
    void Free()
    {
        CBufferPool::Instance().Release(m_data);
        m_data = nullptr;
        m_size = m_capacity = 0;
    }

    T* data() { return m_data; }
    const T* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    T& operator[](std::size_t i) { return m_data[i]; }
    const T& operator[](std::size_t i) const { return m_data[i]; }

private:
    T* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};
