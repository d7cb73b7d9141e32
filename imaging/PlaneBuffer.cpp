#include "imaging/PlaneBuffer.h"

#include "imaging/kit/WorkerPool.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {
constexpr int kRowsPerChunk = 16;

std::int16_t Saturate16(int v) { return static_cast<std::int16_t>(std::clamp(v, -32768, 32767)); }
} // namespace

CPlaneBuffer::~CPlaneBuffer() { Free(); }

int CPlaneBuffer::Create(int width, int height)
{
    Free();
    if (width <= 0 || height <= 0)
        return 0;
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * m_channels;
    if (count / static_cast<std::size_t>(width) / static_cast<std::size_t>(height) != static_cast<std::size_t>(m_channels))
        return 0;
    m_samples = static_cast<std::int16_t*>(std::malloc(count * sizeof(std::int16_t)));
    if (!m_samples)
        return 0;
    m_width = width;
    m_height = height;
    return 1;
}

void CPlaneBuffer::Free()
{
    std::free(m_samples);
    m_samples = nullptr;
    m_width = 0;
    m_height = 0;
}

void CPlaneBuffer::SetFromPixels(const std::uint8_t* pixels, int width, int height, int bytesPerPixel)
{
    if (!pixels)
        return;
    if (!IsValid() || width != m_width || height != m_height) {
        Create(width, height);
        if (!IsValid() && !Create(width, height))
            return;
    }
    std::int16_t* samples = m_samples;
    CWorkerPool::Instance().ParallelFor(height, kRowsPerChunk, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const std::uint8_t* s = pixels + static_cast<std::size_t>(y) * width * bytesPerPixel;
            std::int16_t* d = samples + static_cast<std::size_t>(y) * width * 3;
            for (int x = 0; x < width; ++x, s += bytesPerPixel, d += 3) {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
            }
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
    if (!pixels || !IsValid() || width != m_width || height != m_height || height <= 0)
        return;
    const std::int16_t* samples = m_samples;
    CWorkerPool::Instance().ParallelFor(height, kRowsPerChunk, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const std::int16_t* s = samples + static_cast<std::size_t>(y) * width * 3;
            std::uint8_t* d = pixels + static_cast<std::size_t>(y) * width * 4;
            for (int x = 0; x < width; ++x, s += 3, d += 4) {
                d[0] = static_cast<std::uint8_t>(std::clamp<int>(s[0], 0, 255));
                d[1] = static_cast<std::uint8_t>(std::clamp<int>(s[1], 0, 255));
                d[2] = static_cast<std::uint8_t>(std::clamp<int>(s[2], 0, 255));
                d[3] = 255;
            }
        }
    });
}

void CPlaneBuffer::CopyFrom(const CPlaneBuffer& other)
{
    if (!other.IsValid() || &other == this)
        return;
    if (!Create(other.m_width, other.m_height))
        return;
    std::memcpy(m_samples, other.m_samples,
                static_cast<std::size_t>(m_width) * m_height * m_channels * sizeof(std::int16_t));
}

void CPlaneBuffer::Fill(int value0, int value1, int value2, int /*value3*/)
{
    if (!IsValid())
        return;
    const std::int16_t v[3] = {Saturate16(value0), Saturate16(value1), Saturate16(value2)};
    const std::size_t pixels = static_cast<std::size_t>(m_width) * m_height;
    std::int16_t* d = m_samples;
    for (std::size_t i = 0; i < pixels; ++i, d += 3) {
        d[0] = v[0];
        d[1] = v[1];
        d[2] = v[2];
    }
}
