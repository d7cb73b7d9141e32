#pragma once

#include "platform/base/BitmapInfoHeader.h"
#include "platform/base/ColorRef.h"

#include <cstdint>

class CDC;

// The working image: 32 bits per pixel (blue, green, red, alpha), rows packed and bottom-up
// (the first row in memory is the bottom of the picture), with a bitmap header beside the pixels
// so that it can be drawn unchanged. The alpha byte of a source image is its mask.
// Allocation failures raise CMemoryException and leave the buffer without pixels.
class CDib32 {
public:
    CDib32() = default;
    ~CDib32();
    CDib32(const CDib32&) = delete;
    CDib32& operator=(const CDib32&) = delete;
    CDib32(CDib32&& other) noexcept;
    CDib32& operator=(CDib32&& other) noexcept;

    // Pixels for reading; the pixels for writing, which ends a blank's state (IsBlank).
    const std::uint8_t* GetBits() const
    {
        if (m_blank)
            CountBlankRead();
        return m_pixels;
    }
    std::uint8_t* GetBits()
    {
        m_blank = false;
        return m_pixels;
    }
    // Whether the pixels are the zeros CreateBlank made, never handed out for writing since: their
    // content is known, so readers may skip them (a read would take their memory on a system that
    // gives a page to every read of fresh memory).
    bool IsBlank() const { return m_blank && m_pixels; }
    // Checks: the times a blank's pixels were handed out for reading, in this process so far.
    static long BlankReadsForTesting();
    BITMAPINFOHEADER* GetHeader() const { return m_header; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int IsValid() const { return m_pixels && m_width > 0 && m_height > 0; }

    void Create(int width, int height);
    // Like Create, with zeros that are not written: fresh pages that cost memory only where the
    // picture is later drawn on (a large blank that may never be).
    void CreateBlank(int width, int height);
    // Like Create but leaves the pixels as they come, for callers that write every byte.
    void CreateForOverwrite(int width, int height);
    void Free();
    void Clear();
    void Copy(const CDib32& source);
    void Fill(COLORREF colour, int alpha);
    void FillCheckerboard(int cellSize, COLORREF first, COLORREF second);
    void CompositeOnCheckerboard();
    void MakeFloorShadow(int opacityPercent);
    void PadToAspect(double ratio);
    void CopyAlphaToRed();
    void ClearAlpha();
    void Resize(int newWidth, int newHeight);
    // Keeps the part of `width` x `height` pixels from column `left` of memory row `firstRow` in
    // the same block (no second picture exists meanwhile); the pages left unused go back.
    void CropInPlace(int left, int firstRow, int width, int height);

    void Draw(CDC& dc, int x, int y) const;
    int StretchDraw(CDC& dc, int x, int y, int width, int height, int srcX, int srcY, int srcWidth,
                    int srcHeight) const;
    int StretchDrawRect(CDC& dc, int left, int top, int right, int bottom, int srcLeft, int srcTop, int srcRight,
                        int srcBottom) const;
    int StretchDrawAll(CDC& dc, int left, int top, int right, int bottom) const;

    // Conversions with packed 24-bit (3 bytes a pixel) and 32-bit blocks.
    void SetFromRgbTopDown(const std::uint8_t* block, int width, int height);
    // Packed red, green, blue, alpha rows top-down (4 bytes a pixel), alpha kept.
    void SetFromRgbaTopDown(const std::uint8_t* block, int width, int height);
    void SetFrom24Bit(const std::uint8_t* block, int width, int height);
    void SetFrom32Bit(const std::uint8_t* block, int width, int height);
    void CopyTo24Bit(std::uint8_t* block, int width, int height) const;
    void CopyToRgbTopDown(std::uint8_t* block, int width, int height) const;
    // The inverse of SetFromRgbaTopDown; the block must have the buffer's own size.
    void CopyToRgbaTopDown(std::uint8_t* block, int width, int height) const;
    void PasteToRgbTopDown(std::uint8_t* block, int blockWidth, int blockHeight, int x, int y) const;

private:
    static void CountBlankRead();
    void Adopt(std::uint8_t* pixels, int width, int height);

    BITMAPINFOHEADER* m_header = nullptr;
    std::uint8_t* m_pixels = nullptr;
    int m_width = 0;
    int m_height = 0;
    int m_bitsPerPixel = 32;
    bool m_blank = false;
};
