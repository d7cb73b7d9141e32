/*
 * Manages one owned block of packed 8-bit pixels, moves it to and from single bytes of 4-byte
 * pixels, and remaps or rescales its values. Create and CreateForOverwrite allocate the block and
 * Free returns it to the buffer pool, with m_pixels, m_width and m_height changed together so that
 * an empty plane has a null pointer and zero sides. Most operations do nothing on an empty plane.
 * The tonal changes work in place, while Resize replaces the block, so a pointer from GetBits may
 * not outlive it.
 */
#include "imaging/GrayBuffer.h"

#include "imaging/ImageResampler.h"
#include "imaging/TwoPassRescale.h"
#include "imaging/kit/BufferPool.h"
#include "imaging/kit/WorkerPool.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {
// Widened before multiplying, so a large plane does not overflow int. Both sides must be positive.
std::size_t Bytes(int width, int height) { return static_cast<std::size_t>(width) * static_cast<std::size_t>(height); }
} // namespace

CGrayBuffer::~CGrayBuffer() { Free(); }

CGrayBuffer::CGrayBuffer(CGrayBuffer&& other) noexcept
    : m_pixels(std::exchange(other.m_pixels, nullptr)), m_width(std::exchange(other.m_width, 0)),
      m_height(std::exchange(other.m_height, 0))
{
}

CGrayBuffer& CGrayBuffer::operator=(CGrayBuffer&& other) noexcept
{
    // Without this test a self-move would release the pixels and then take back an empty plane.
    if (this != &other) {
        Free();
        m_pixels = std::exchange(other.m_pixels, nullptr);
        m_width = std::exchange(other.m_width, 0);
        m_height = std::exchange(other.m_height, 0);
    }
    return *this;
}

void CGrayBuffer::Create(int width, int height)
{
    // An unchanged size keeps the block, so pointers from GetBits stay valid and only the contents
    // are cleared.
    if (m_pixels && width == m_width && height == m_height) {
        std::memset(m_pixels, 0, Bytes(width, height));
        return;
    }
    // The old block goes first, so a side of zero or less leaves an empty plane.
    Free();
    if (width <= 0 || height <= 0)
        return;
    m_pixels = resample::AllocBlock(width, height, 1);
    std::memset(m_pixels, 0, Bytes(width, height));
    m_width = width;
    m_height = height;
}

void CGrayBuffer::CreateForOverwrite(int width, int height)
{
    // The pixels keep their old values here, and a new block is not cleared either.
    if (m_pixels && width == m_width && height == m_height)
        return;
    Free();
    if (width <= 0 || height <= 0)
        return;
    m_pixels = resample::AllocBlock(width, height, 1);
    m_width = width;
    m_height = height;
}

void CGrayBuffer::Free()
{
    CBufferPool::Instance().Release(m_pixels);
    m_pixels = nullptr;
    m_width = 0;
    m_height = 0;
}

void CGrayBuffer::Clear()
{
    if (m_pixels)
        std::memset(m_pixels, 0, Bytes(m_width, m_height));
}

void CGrayBuffer::Copy(const CGrayBuffer& source)
{
    // An empty source leaves this plane as it was instead of emptying it.
    if (!source.IsValid() || &source == this)
        return;
    Create(source.m_width, source.m_height);
    std::memcpy(m_pixels, source.m_pixels, Bytes(m_width, m_height));
}

void CGrayBuffer::FromAlpha(const std::uint8_t* block, int width, int height)
{
    FromChannel(block, width, height, 3);
}

void CGrayBuffer::FromChannel(const std::uint8_t* block, int width, int height, int byteIndex)
{
    if (!block || byteIndex < 0 || byteIndex > 3)
        return;
    if (!m_pixels || width != m_width || height != m_height)
        Create(width, height);
    // Create leaves the plane empty for sides of zero or less, and this return also keeps the
    // division by width below from meeting zero.
    if (!IsValid())
        return;
    // Rows on every core: a whole canvas's plane is a good part of a second on one.
    std::uint8_t* pixels = m_pixels;
    // The second argument is the number of rows that holds about 65536 pixels: 16 for a width of
    // 4000, and at least 1 for very wide planes.
    CWorkerPool::Instance().ParallelFor(height, std::max(1, 65536 / width), [&](int y0, int y1) {
        const std::size_t i0 = static_cast<std::size_t>(y0) * width, i1 = static_cast<std::size_t>(y1) * width;
        const std::uint8_t* s = block + 4 * i0 + byteIndex;
        for (std::size_t i = i0; i < i1; ++i, s += 4)
            pixels[i] = *s;
    });
}

void CGrayBuffer::ToAlpha(std::uint8_t* block, int width, int height) const
{
    // Unlike FromChannel, a size mismatch is not adapted to: nothing is written.
    if (!m_pixels || !block || width != m_width || height != m_height)
        return;
    const std::uint8_t* pixels = m_pixels;
    CWorkerPool::Instance().ParallelFor(height, std::max(1, 65536 / width), [&](int y0, int y1) {
        const std::size_t i0 = static_cast<std::size_t>(y0) * width, i1 = static_cast<std::size_t>(y1) * width;
        // Starts at byte 3 of the first pixel and moves by four, so the other three channels keep
        // their values.
        std::uint8_t* d = block + 4 * i0 + 3;
        for (std::size_t i = i0; i < i1; ++i, d += 4)
            *d = pixels[i];
    });
}

void CGrayBuffer::Invert()
{
    if (!IsValid())
        return;
    const std::size_t n = Bytes(m_width, m_height);
    for (std::size_t i = 0; i < n; ++i)
        m_pixels[i] = static_cast<std::uint8_t>(255 - m_pixels[i]);
}

void CGrayBuffer::StretchContrast()
{
    std::uint8_t table[256];
    if (!StretchTable(table))
        return;
    const std::size_t n = Bytes(m_width, m_height);
    for (std::size_t i = 0; i < n; ++i)
        m_pixels[i] = table[m_pixels[i]];
}

bool CGrayBuffer::StretchTable(std::uint8_t table[256]) const
{
    if (!IsValid())
        return false;
    const std::size_t n = Bytes(m_width, m_height);
    int lo = 255, hi = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const int v = m_pixels[i];
        if (v < lo) lo = v;
        if (v > hi) hi = v;
    }
    // A plane of one single value has no range to stretch, and going on would divide by zero.
    if (hi == 0 || lo == 255 || hi - lo < 1)
        return false;
    // Maps lo to 0 and spreads the range over 0..255, dropping fractions. With lo 50 and hi 200
    // the factor is 1.7, so 125 gives 127.5, stored as 127. No byte of this plane exceeds hi, so
    // entries above it are not clamped.
    const double factor = 255.0 / (hi - lo);
    for (int v = 0; v < 256; ++v)
        table[v] = v < lo ? 0 : static_cast<std::uint8_t>(static_cast<int>((v - lo) * factor));
    return true;
}

void CGrayBuffer::Threshold(int low, int high)
{
    if (!IsValid())
        return;
    std::uint8_t table[256];
    for (int v = 0; v < 256; ++v) {
        // Values under low become 0, those from high up become 255, and the rest stay. With low 50
        // and high 200, 30 gives 0, 120 stays 120 and 220 gives 255.
        int r = v < low ? 0 : v;
        if (r >= high)
            r = 255;
        table[v] = static_cast<std::uint8_t>(r);
    }
    const std::size_t n = Bytes(m_width, m_height);
    for (std::size_t i = 0; i < n; ++i)
        m_pixels[i] = table[m_pixels[i]];
}

void CGrayBuffer::Resize(int newWidth, int newHeight)
{
    if (!IsValid() || (newWidth == m_width && newHeight == m_height) || newWidth < 1 || newHeight < 1)
        return;
    CImageResampler resampler;
    std::uint8_t* result = resampler.Rescale(m_pixels, m_width, m_height, newWidth, newHeight);
    if (!result)
        return;
    // The old block is released only once the new one exists, so a failed rescale leaves the plane
    // unchanged. The plane then owns the result, which Free later hands to the same pool.
    CBufferPool::Instance().Release(m_pixels);
    m_pixels = result;
    m_width = newWidth;
    m_height = newHeight;
}
