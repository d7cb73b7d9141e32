#pragma once

#include <cstdint>

// An image of signed 16-bit samples, three interleaved channels (bytes 0, 1, 2 of the pixels it
// was made from: blue, green, red for CDib32 pixels). Band-pass levels of a Laplacian pyramid are
// signed and live here as they are. Sample c of pixel (x, y) is at (y × width + x) × channels + c.
class CPlaneBuffer {
public:
    CPlaneBuffer() = default;
    virtual ~CPlaneBuffer();
    CPlaneBuffer(const CPlaneBuffer&) = delete;
    CPlaneBuffer& operator=(const CPlaneBuffer&) = delete;

    // Frees, then allocates width × height × channels samples (not cleared). Returns 1, or 0 when
    // no block was obtained (the buffer then stays empty).
    int Create(int width, int height);
    void Free();
    bool IsValid() const { return m_samples && m_width > 0 && m_height > 0; }

    // Channel values 0..255 from packed 3-byte pixels, or bytes 0, 1, 2 of 4-byte pixels.
    void SetFromRgb(const std::uint8_t* pixels, int width, int height);
    void SetFromBgra(const std::uint8_t* pixels, int width, int height);
    // Clamped to 0..255 into bytes 0, 1, 2 of 4-byte pixels, byte 3 = 255; only at equal size.
    void CopyToBgra(std::uint8_t* pixels, int width, int height) const;
    void CopyFrom(const CPlaneBuffer& other);
    // Channels 0, 1, 2 of every pixel (value3 would serve a fourth channel; no plane has one).
    void Fill(int value0, int value1, int value2, int value3);

    std::int16_t* GetSamples() const { return m_samples; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetChannels() const { return m_channels; }

private:
    void SetFromPixels(const std::uint8_t* pixels, int width, int height, int bytesPerPixel);

    std::int16_t* m_samples = nullptr;
    int m_width = 0;
    int m_height = 0;
    int m_channels = 3;
};
