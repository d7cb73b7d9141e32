/*
 * Holds a three-channel image of signed 16-bit samples and converts it from and to packed 8-bit
 * pixels. Create supplies the block that the setters and CopyFrom fill, and CopyToBgra reads it
 * back clamped. Conversions are split by rows across the worker pool, each row being handled by
 * one of the small functions below. Failure is silent outside Create: the other methods return
 * without a result, so callers check IsValid after filling.
 */
#include "imaging/PlaneBuffer.h"

#include "imaging/TwoPassRescale.h"
#include "imaging/kit/BufferPool.h"
#include "imaging/kit/CopyRows.h"
#include "imaging/kit/WorkerPool.h"
#include "platform/base/MemoryException.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {
constexpr int kRowsPerChunk = 16;

// Out-of-range values stick at the limit instead of wrapping: 40000 gives 32767, where a bare cast
// would give -25536.
std::int16_t Saturate16(int v) { return static_cast<std::int16_t>(std::clamp(v, -32768, 32767)); }

// Row conversions, compiled for AVX2 and for the baseline and chosen at run time (same bytes).
__attribute__((target_clones("avx2", "default"))) void RowFromBgra(const std::uint8_t* __restrict s,
                                                                   std::int16_t* __restrict d, int width)
{
    for (int x = 0; x < width; ++x) {
        d[3 * x] = s[4 * x];
        d[3 * x + 1] = s[4 * x + 1];
        d[3 * x + 2] = s[4 * x + 2];
    }
}

__attribute__((target_clones("avx2", "default"))) void RowFromRgb(const std::uint8_t* __restrict s,
                                                                  std::int16_t* __restrict d, int width)
{
    for (int i = 0; i < 3 * width; ++i)
        d[i] = s[i];
}

__attribute__((target_clones("avx2", "default"))) void RowToBgra(const std::int16_t* __restrict s,
                                                                 std::uint8_t* __restrict d, int width)
{
    for (int x = 0; x < width; ++x) {
        // Signed samples can lie outside the byte range, so -20 becomes 0 and 300 becomes 255
        // rather than wrapping.
        d[4 * x] = static_cast<std::uint8_t>(std::clamp<int>(s[3 * x], 0, 255));
        d[4 * x + 1] = static_cast<std::uint8_t>(std::clamp<int>(s[3 * x + 1], 0, 255));
        d[4 * x + 2] = static_cast<std::uint8_t>(std::clamp<int>(s[3 * x + 2], 0, 255));
        d[4 * x + 3] = 255;
    }
}
} // namespace

CPlaneBuffer::~CPlaneBuffer() { Free(); }

int CPlaneBuffer::Create(int width, int height)
{
    // The old samples are gone even when the new size equals the old one or the request then
    // fails.
    Free();
    if (width <= 0 || height <= 0)
        return 0;
    try {
        // Large blocks come as huge pages: a pyramid is rebuilt for every blend, and first
        // touches of fresh small pages would cost more than the filtering.
        m_samples = reinterpret_cast<std::int16_t*>(
            resample::AllocBlock(width, height, static_cast<std::size_t>(m_channels) * sizeof(std::int16_t)));
    } catch (const CMemoryException&) {
        return 0;
    }
    // Set only once the block exists, so after a failure the zeros left by Free keep IsValid
    // false.
    m_width = width;
    m_height = height;
    return 1;
}

void CPlaneBuffer::Free()
{
    CBufferPool::Instance().Release(m_samples);
    m_samples = nullptr;
    m_width = 0;
    m_height = 0;
}

void CPlaneBuffer::SetFromPixels(const std::uint8_t* pixels, int width, int height, int bytesPerPixel)
{
    if (!pixels)
        return;
    // A valid buffer of the same size keeps its block and is overwritten in place.
    if (!IsValid() || width != m_width || height != m_height) {
        Create(width, height);
        // A failed allocation is tried once more before giving up with an empty buffer.
        if (!IsValid() && !Create(width, height))
            return;
    }
    std::int16_t* samples = m_samples;
    CWorkerPool::Instance().ParallelFor(height, kRowsPerChunk, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            // The cast comes first so that the whole product is computed in size_t; 30000 × 30000
            // × 4 bytes would overflow an int.
            const std::uint8_t* s = pixels + static_cast<std::size_t>(y) * width * bytesPerPixel;
            // The literal 3 has to agree with m_channels, which sizes the block in Create.
            std::int16_t* d = samples + static_cast<std::size_t>(y) * width * 3;
            if (bytesPerPixel == 4)
                RowFromBgra(s, d, width);
            else
                RowFromRgb(s, d, width);
        }
    });
}

void CPlaneBuffer::SetFromRgb(const std::uint8_t* pixels, int width, int height)
{
    SetFromPixels(pixels, width, height, 3);
}

void CPlaneBuffer::SetFromBgra(const std::uint8_t* pixels, int width, int height)
{
    SetFromPixels(pixels, width, height, 4);
}

void CPlaneBuffer::CopyToBgra(std::uint8_t* pixels, int width, int height) const
{
    // On a mismatch the destination is left untouched.
    if (!pixels || !IsValid() || width != m_width || height != m_height || height <= 0)
        return;
    const std::int16_t* samples = m_samples;
    CWorkerPool::Instance().ParallelFor(height, kRowsPerChunk, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            RowToBgra(samples + static_cast<std::size_t>(y) * width * 3, pixels + static_cast<std::size_t>(y) * width * 4,
                      width);
        }
    });
}

void CPlaneBuffer::CopyFrom(const CPlaneBuffer& other)
{
    // Copying onto itself must stop here, because Create would free the samples about to be read.
    if (!other.IsValid() || &other == this)
        return;
    if (!Create(other.m_width, other.m_height))
        return;
    // Rows on every core: a level of a large canvas is a good part of a second on one.
    kit::CopyRows(m_samples, other.m_samples, m_height,
                  static_cast<std::size_t>(m_width) * m_channels * sizeof(std::int16_t), std::max(1, 32768 / m_width));
}

void CPlaneBuffer::Fill(int value0, int value1, int value2, int /*value3*/)
{
    if (!IsValid())
        return;
    // Saturated once up front, so the loop only stores.
    const std::int16_t v[3] = {Saturate16(value0), Saturate16(value1), Saturate16(value2)};
    const std::size_t pixels = static_cast<std::size_t>(m_width) * m_height;
    std::int16_t* d = m_samples;
    for (std::size_t i = 0; i < pixels; ++i, d += 3) {
        d[0] = v[0];
        d[1] = v[1];
        d[2] = v[2];
    }
}
