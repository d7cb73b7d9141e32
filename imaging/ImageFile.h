#pragma once

#include "imaging/kit/KitPicture.h"

#include "platform/base/ColorRef.h"
#include "platform/base/DC.h"
#include "platform/base/Point.h"
#include "platform/base/Rect.h"
#include "platform/base/Size.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class CKitSource;
class CKitDest;

// An image with a file behind it: width, height, 1, 8, 24 or 32 bits per pixel (rows top-down and
// packed; 24 bits red, green, blue), a palette, a resolution, a file-type code and the path it was
// loaded from. Every loaded image ends at 24 bits. Operations report by result code: 0 success,
// 1 a pixel block cannot be allocated, 2 empty path, 3 no RAW preview, 5 bad argument or no
// pixels, 6 too large for the memory available, anything else the imaging kit's last error.
class CImageFile {
public:
    // File-type codes.
    enum : int {
        kJpeg = 0, kJpegGray = 1, kBmp = 2, kBmpPalette = 3, kPcx = 4, kPcxPalette = 5, kPng = 6,
        kPngPalette = 7, kTiff = 8, kTiffPalette = 9, kTga = 10, kTgaPalette = 11, kWmf = 12, kEmf = 13,
        kPsd = 14, kPsdPalette = 15, kWbmp = 16, kTiff1Bit = 17, kPng1Bit = 18, kBmp1Bit = 19, kPcd = 20,
        kGif = 21, kUnknown = 22
    };
    // Result codes of the object's own.
    enum : int { kOk = 0, kNoMemory = 1, kEmptyPath = 2, kNoRawPreview = 3, kBadArgument = 5, kTooLarge = 6 };
    // What a load with a preview size set (thumbnails, previews) takes for each pixel it decodes
    // (a colour JPEG at its reduced decoding size, every other picture whole): the 24-bit picture
    // and, for a file of 8 bits or fewer, the block it is converted from. A picture whose preview
    // would not fit in the memory available is refused with kTooLarge before it is decoded.
    static constexpr std::uint64_t kPreviewBytesPerPixel = 4;

    // What a writer is given as resolution: x, y and the writer's own unit code.
    struct WriteResolution {
        double x = 0.0;
        double y = 0.0;
        int code = 0;
    };

    CImageFile();
    virtual ~CImageFile();
    virtual void FreePixels();
    CImageFile(const CImageFile&) = delete;
    CImageFile& operator=(const CImageFile&) = delete;

    // Data and memory
    int Create(int width, int height, int bitsPerPixel);
    int CreateWithSize(CSize size, int bitsPerPixel) { return Create(size.cx, size.cy, bitsPerPixel); }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetBitsPerPixel() const { return m_bitsPerPixel; }
    std::uint8_t* GetBits() const { return m_kitOwned ? m_kitBlock : m_ownBlock; }
    static std::size_t GetBitRowBytes(int width);
    static std::size_t GetRowBytes(int width, int bitsPerPixel);
    std::size_t GetRowBytes() const { return GetRowBytes(m_width, m_bitsPerPixel); }
    static std::size_t GetBufferSize(int width, int height, int bitsPerPixel);
    int TakePixelsFrom(CImageFile& other);
    void CopyAttributes(const CImageFile& other);
    void CopyFormat(const CImageFile& other);
    int CopyFrom(const CImageFile& other);
    void SetPreviewSize(int width, int height);
    // Loads with a memory check refuse, with kTooLarge and before decoding, a picture that would
    // not fit in the memory available now: what the load itself takes (LoadBytes) and
    // `bytes` per pixel that the use keeps beside it (copies at the picture's full size, 0 for
    // none); m_fullWidth and m_fullHeight then give its size. Without this call: no such check.
    void SetMemoryPerPixel(std::uint64_t bytes)
    {
        m_memoryPerPixel = bytes;
        m_memoryChecked = true;
    }
    // What loading a picture of a file type takes per pixel at its peak: the 24-bit picture, with
    // the block of fewer bits it is converted from, or (`turned`) the copy that turning it by its
    // EXIF orientation makes.
    static std::uint64_t LoadBytesPerPixel(int type, bool turned);
    // What loading the picture a probe tells of takes at its peak: LoadBytesPerPixel at its
    // square-pixel size, what its decode holds beside it all along (a progressive JPEG's
    // coefficients), and for pixels that are not square the picture at the file's size beside
    // its resize.
    static std::uint64_t LoadBytes(const KitPicture& probe, int type, bool turned);
    // Whether a JPEG's EXIF orientation turns it (3, 6 or 8) when it is loaded with auto-rotate.
    static bool TurnedByExif(const std::uint8_t* data, std::size_t size);
    // What that use needs beside its bytes per pixel, from the picture's size (the tables of a
    // resize to its draft, say): counted in the same check.
    void SetMemoryExtra(std::function<std::uint64_t(int width, int height)> extra) { m_memoryExtra = std::move(extra); }

    // Loading
    int Load(const std::string& path, int type = kUnknown, int page = 0);
    int LoadRawThumbnail(const std::string& path);
    static bool IsRawExtension(const std::string& path);
    static bool GetTempFolder(std::string& folder);
    static int FileTypeFromExtension(const std::string& path);
    int DetectImageFileType(const std::string& path);
    int GuessImageFileType(const CKitSource& source, const std::string& path);
    int ReadFromSource(const CKitSource& source, int type, int page);
    // The size of a picture from its header alone (nothing decoded, and only the file's ends read
    // when the header lies there): kOk, or why it cannot be read; kTooLarge (sizes 0) for a
    // picture whose 24-bit decode would not fit in the memory available.
    static int ReadPictureSize(const std::string& path, int& width, int& height);
    // The same, with what loading it takes (LoadBytes, turned when `autoRotate` and the file's
    // EXIF orientation say so).
    static int ReadPictureNeeds(const std::string& path, bool autoRotate, int& width, int& height,
                                std::uint64_t& loadBytes);
    static constexpr std::size_t kHeaderHeadBytes = 256 * 1024;
    static constexpr std::size_t kHeaderTailBytes = 64 * 1024;
    static int ProbeSource(const CKitSource& source, int type, int page, int& width, int& height);
    // The kit's probe of the picture: its size as the file has it, resolution, what its decode holds.
    static int ProbeKit(const CKitSource& source, int type, int page, KitPicture& probe);
    void ChooseJpegScale(int width, int height);

    // Saving
    int Save(const std::string& path, int type = kUnknown);
    int WriteToDest(CKitDest& dest, int type);
    int Write24Bit(CKitDest& dest, int type);
    int Write8Bit(CKitDest& dest, int type);
    int Write1Bit(CKitDest& dest, int type);
    void GetWriteResolution(int type, WriteResolution& res) const;

    // Conversions
    int ConvertTo24BitInto(CImageFile& target) const;
    int ConvertTo8BitInto(CImageFile& target, const KitPaletteEntry* palette = nullptr, int count = 0) const;
    int ConvertToGrayInto(CImageFile& target) const;
    int ConvertToBlackWhiteInto(CImageFile& target, int distance) const;
    int ConvertTo1BitInto(CImageFile& target, int distance, int mode) const;
    int ConvertTo32BitInto(CImageFile& target) const;
    int ConvertTo24Bit();
    int ConvertTo8Bit(const KitPaletteEntry* palette = nullptr, int count = 0);
    int ConvertTo1Bit(int distance, int mode);
    int ConvertTo32Bit();

    // Drawing, geometry, fills, text
    int Draw(CDC& dc, CPoint topLeft) const;
    int StretchDraw(CDC& dc, const CRect& dest) const;
    int ResampleFrom(CSize size, const CImageFile& source);
    int ResizeFrom(const CImageFile& source, int width, int height, int ignored = 0, bool toGrey = false);
    int Resize(CSize size, int ignored = 0, bool toGrey = false);
    int Rotate(int angle);
    int RotateInto(int angle, CImageFile& target) const;
    int Flip(int direction);
    int DrawText(const char* text, const char* fontName, int size, int left, int top, COLORREF color);
    int FillSolid(COLORREF color);
    int Crop(int left, int right, int top, int bottom);
    int GrabFromDC(CDC& dc, int left, int top, int right, int bottom);

    // Fields
    int m_previewWidth = 0;
    int m_previewHeight = 0;
    int m_fullWidth = 0;
    int m_fullHeight = 0;
    std::uint64_t m_memoryPerPixel = 0;
    bool m_memoryChecked = false;
    std::function<std::uint64_t(int, int)> m_memoryExtra;
    bool m_autoRotate = false;
    double m_resolutionX = 0.0;
    double m_resolutionY = 0.0;
    int m_resolutionUnit = 0; // 1 none (aspect only), 2 per inch, 3 per centimetre
    int m_width = 0;
    int m_height = 0;
    int m_bitsPerPixel = 0;
    int m_paletteCount = 0;
    KitPaletteEntry m_palette[256] = {};
    int m_type = kUnknown;
    std::string m_loadedPath;
    int m_page = 0;
    bool m_kitOwned = true;
    std::uint8_t* m_ownBlock = nullptr; // new[]
    std::uint8_t* m_kitBlock = nullptr; // malloc, handed over by the kit
    int m_bwThreshold = 128;
    std::uint8_t m_jpegWriterFlag = 0; // 1 writes progressive JPEG
    double m_writeResolutionX = 300.0;
    double m_writeResolutionY = 300.0;
    int m_writeResolutionUnit = 1;
    int m_tiffWriterOption = 1; // the TIFF compression code (1 none)
    std::uint8_t m_bmp8WriterFlag = 0; // 1 writes RLE8 for 8-bit BMP
    int m_jpegQuality = 92;

private:
    void AdoptKitPicture(KitPicture& picture);
    KitPicture LendPicture() const;
    int ReadResolution(const KitPicture& picture, int type);
    int WriteBytes(CKitDest& dest, int type);
    int FinishLoad(int result, const std::uint8_t* data, std::size_t size, int type);
};
