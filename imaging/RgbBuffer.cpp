/*
 * Keeps a packed three-byte-per-pixel plane in a block from the buffer pool, fills it with one
 * colour and adds it to a four-byte image. Create must succeed before Fill or AddToBgra has any
 * effect, as both return at once on an empty buffer. Both split their rows over the worker pool,
 * and the runs write separate rows.
 */
#include "imaging/RgbBuffer.h"

#include "imaging/TwoPassRescale.h"
#include "imaging/kit/BufferPool.h"
#include "imaging/kit/WorkerPool.h"

#include <cstdlib>
#include <cstring>

CRgbBuffer::~CRgbBuffer() { Free(); }

void CRgbBuffer::Create(int width, int height)
{
    const std::size_t bytes = static_cast<std::size_t>(width > 0 ? width : 0) * (height > 0 ? height : 0) * 3;
    // The same size keeps its block and just clears it, so pointers from GetBits stay valid; any
    // other size releases the block first.
    if (m_pixels && width == m_width && height == m_height) {
        std::memset(m_pixels, 0, bytes);
        return;
    }
    Free();
    if (width <= 0 || height <= 0)
        return;
    m_pixels = resample::AllocBlock(width, height, 3);
    std::memset(m_pixels, 0, bytes);
    // The size is stored only after the allocation, so if AllocBlock throws, the buffer is left
    // empty.
    m_width = width;
    m_height = height;
}

void CRgbBuffer::Free()
{
    CBufferPool::Instance().Release(m_pixels);
    m_pixels = nullptr;
    m_width = 0;
    m_height = 0;
}

void CRgbBuffer::Fill(COLORREF colour)
{
    if (!IsValid())
        return;
    const std::uint8_t b = static_cast<std::uint8_t>(GetBValue(colour));
    const std::uint8_t g = static_cast<std::uint8_t>(GetGValue(colour));
    const std::uint8_t r = static_cast<std::uint8_t>(GetRValue(colour));
    const std::size_t rowPixels = static_cast<std::size_t>(m_width);
    CWorkerPool::Instance().ParallelFor(m_height, 64, [&](int y0, int y1) {
        std::uint8_t* p = m_pixels + static_cast<std::size_t>(y0) * rowPixels * 3;
        for (std::size_t i = 0, n = static_cast<std::size_t>(y1 - y0) * rowPixels; i < n; ++i, p += 3) {
            p[0] = b;
            p[1] = g;
            p[2] = r;
        }
    });
}

void CRgbBuffer::AddToBgra(std::uint8_t* block, int width, int height) const
{
    if (!IsValid() || !block || width != m_width || height != m_height)
        return;
    const std::size_t rowPixels = static_cast<std::size_t>(width);
    CWorkerPool::Instance().ParallelFor(height, 64, [&](int y0, int y1) {
        const std::uint8_t* s = m_pixels + static_cast<std::size_t>(y0) * rowPixels * 3;
        std::uint8_t* d = block + static_cast<std::size_t>(y0) * rowPixels * 4;
        for (std::size_t i = 0, n = static_cast<std::size_t>(y1 - y0) * rowPixels; i < n; ++i, s += 3, d += 4) {
            for (int k = 0; k < 3; ++k) {
                // Adding in int keeps the carry: 200 + 100 gives 300, stored as 255. The fourth
                // byte, d[3], is left as it was.
                const int v = d[k] + s[k];
                d[k] = static_cast<std::uint8_t>(v > 255 ? 255 : v);
            }
        }
    });
}
