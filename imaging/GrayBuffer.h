#pragma once

#include <cstdint>

// An 8-bit single-channel plane: masks, copies of an alpha channel, undo entries, labels.
// Rows are packed (exactly width bytes); a plane taken from a CDib32 keeps its bottom-up row
// order. As a mask, 0 is transparent and 255 opaque.
class CGrayBuffer {
public:
    CGrayBuffer() = default;
    ~CGrayBuffer();
    CGrayBuffer(const CGrayBuffer&) = delete;
    CGrayBuffer& operator=(const CGrayBuffer&) = delete;
    CGrayBuffer(CGrayBuffer&& other) noexcept;
    CGrayBuffer& operator=(CGrayBuffer&& other) noexcept;

    std::uint8_t* GetBits() const { return m_pixels; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int IsValid() const { return m_pixels && m_width > 0 && m_height > 0; }

    void Create(int width, int height);
    // Create without clearing, for callers that write every byte.
    void CreateForOverwrite(int width, int height);
    void Free();
    void Clear();
    void Copy(const CGrayBuffer& source);
    void FromAlpha(const std::uint8_t* block, int width, int height);
    void FromChannel(const std::uint8_t* block, int width, int height, int byteIndex);
    void ToAlpha(std::uint8_t* block, int width, int height) const;
    void Invert();
    void StretchContrast();
    // The table StretchContrast looks every byte up in; false (and no table) when it changes
    // nothing.
    bool StretchTable(std::uint8_t table[256]) const;
    void Threshold(int low, int high);
    void Resize(int newWidth, int newHeight);

private:
    std::uint8_t* m_pixels = nullptr;
    int m_width = 0;
    int m_height = 0;
};
