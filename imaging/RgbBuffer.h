#pragma once

#include "platform/base/ColorRef.h"

#include <cstdint>
#include <utility>

// A 24-bit plane (blue, green, red; rows packed, exactly width × 3 bytes) that is added,
// saturating, into a CDib32 of the same size, keeping that buffer's byte and row order.
class CRgbBuffer {
public:
    CRgbBuffer() = default;
    ~CRgbBuffer();
    CRgbBuffer(const CRgbBuffer&) = delete;
    CRgbBuffer& operator=(const CRgbBuffer&) = delete;

    std::uint8_t* GetBits() const { return m_pixels; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int IsValid() const { return m_pixels && m_width > 0 && m_height > 0; }

    void Create(int width, int height);
    void Free();
    void Fill(COLORREF colour);
    void AddToBgra(std::uint8_t* block, int width, int height) const;
    void Swap(CRgbBuffer& other) noexcept
    {
        std::swap(m_pixels, other.m_pixels);
        std::swap(m_width, other.m_width);
        std::swap(m_height, other.m_height);
    }

private:
    std::uint8_t* m_pixels = nullptr;
    int m_width = 0;
    int m_height = 0;
};
