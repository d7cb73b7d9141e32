/*
 * Adapts the imaging kit and CImageFile to the composition's needs: it checks sizes, passes packed
 * rows on, and turns result codes into a bool. The PNG writers share PngWritten, which throws
 * CMemoryException when memory runs out and reports other failures as false; ReadPngFile and
 * LoadImageFile make the same split. ReadPngFromMemory returns false for every failure code,
 * memory included. The rotation functions only fill in the row strides and a transparent
 * background.
 */
#include "composition/KitBridge.h"

#include "imaging/ImageFile.h"
#include "imaging/kit/DecodeProgress.h"
#include "imaging/kit/Geometry.h"
#include "imaging/kit/KitDest.h"
#include "imaging/kit/KitSource.h"
#include "imaging/kit/KitState.h"
#include "imaging/kit/PngCodec.h"
#include "platform/base/MemoryException.h"

#include <cstring>

namespace kitbridge {

namespace {

// A PNG written to memory: true when it was, the bytes cleared when it was not; running out of
// memory is the caller's memory report.
bool PngWritten(int written, std::vector<std::uint8_t>& out)
{
    // Lack of memory leaves by exception, so a false result stands for the other failures; those
    // also drop the bytes written so far, so that no caller takes half a PNG for a whole one.
    if (written == kKitErrMemory)
        throw CMemoryException();
    if (written != kKitOk) {
        out.clear();
        return false;
    }
    return true;
}

} // namespace

bool WritePngToMemory(const std::uint8_t* pixels, int width, int height, std::vector<std::uint8_t>& out,
                      int bytesPerPixel)
{
    // Cleared before the checks, so a refused picture leaves no bytes of an earlier one.
    out.clear();
    if (!pixels || width <= 0 || height <= 0 || (bytesPerPixel != 3 && bytesPerPixel != 4))
        return false;
    // Multiplied in 64 bits: 65536 × 65536 is 4294967296, which a 32-bit product would turn into 0
    // and let pass.
    if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kKitMaxPixels)
        return false;
    // Deflated from the caller's rows as they lie: no copy of the picture is made.
    return PngWritten(kit::WritePngRows(pixels, width, height, bytesPerPixel * 8, out), out);
}

bool WriteBlankPngToMemory(int width, int height, std::vector<std::uint8_t>& out)
{
    out.clear();
    if (width <= 0 || height <= 0 || static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kKitMaxPixels)
        return false;
    // One row is enough for every line of the picture, so the input buffer grows with the width
    // alone: 1000 pixels take 4000 bytes at any height.
    const std::vector<std::uint8_t> zeros(static_cast<std::size_t>(width) * 4, 0);
    return PngWritten(kit::WritePngOfOneRow(zeros.data(), width, height, 32, out), out);
}

bool ReadPngFromMemory(const std::uint8_t* data, std::size_t size, int width, int height, KitPicture& picture,
                       int bits)
{
    const std::unique_ptr<CKitSource> source = CKitSource::OpenMemory(data, size);
    // The probe fills a separate picture, so a header of the wrong size leaves the caller's
    // picture untouched.
    KitPicture header;
    if (!source || kit::ProbePng(source->Data(), source->Size(), header) != kKitOk || header.width != width ||
        header.height != height)
        return false;
    return kit::ReadPng(source->Data(), source->Size(), picture, bits) == kKitOk && picture.pixels &&
           picture.width == width && picture.height == height;
}

bool ReadPngFile(const std::filesystem::path& path, KitPicture& picture)
{
    CDecodeProgress::BeginStepHere(CDecodeProgress::Step::Read, 0.0, CDecodeProgress::kReadShare);
    const std::unique_ptr<CKitSource> source = CKitSource::OpenFile(path, CKitSource::Content::Picture);
    if (source)
        CDecodeProgress::BeginStepHere(CDecodeProgress::Step::Decode, CDecodeProgress::kReadShare, 1.0);
    // Without a source the kit's last error stands in for the result, so running out of memory
    // while opening throws just as it does while decoding.
    const int result = source ? kit::ReadPng(source->Data(), source->Size(), picture, 32) : kit::GetLastError();
    if (result == kKitErrMemory)
        throw CMemoryException();
    return result == kKitOk && picture.pixels;
}

bool LoadImageFile(const std::filesystem::path& path, bool autoRotate, KitPicture& picture, int* error)
{
    CImageFile file;
    file.m_autoRotate = autoRotate;
    const int result = file.Load(path.string());
    // Load's result is compared with the codes of both the image-file object and the kit, as
    // either can report lack of memory.
    if (result == CImageFile::kNoMemory || result == kKitErrMemory)
        throw CMemoryException();
    // Set ahead of the checks below: a file that loads but has no pixels, or is not 24-bit, gets
    // the format code instead of the loader's success code.
    if (error)
        *error = result != CImageFile::kOk ? result : kKitErrFormat;
    if (result != CImageFile::kOk || !file.GetBits() || file.GetBitsPerPixel() != 24 || file.GetWidth() <= 0 ||
        file.GetHeight() <= 0)
        return false;
    if (error)
        *error = 0;
    picture = KitPicture();
    picture.width = file.GetWidth();
    picture.height = file.GetHeight();
    picture.bitsPerPixel = 24;
    if (file.m_kitOwned && file.m_kitBlock) {
        // The decoded block changes hands instead of being copied.
        picture.pixels.reset(file.m_kitBlock);
        // The picture owns the block from here on; clearing the pointer before FreePixels leaves
        // the file object no claim to it.
        file.m_kitBlock = nullptr;
        file.FreePixels();
        return true;
    }
    const int allocated = picture.Allocate();
    if (allocated == kKitErrMemory)
        throw CMemoryException();
    if (allocated != kKitOk)
        return false;
    // Copied in one piece, which relies on the file's rows having the same length in bytes as the
    // picture's.
    std::memcpy(picture.pixels.get(), file.GetBits(), picture.BufferSize());
    return true;
}

bool ReadImageFileSize(const std::filesystem::path& path, int& width, int& height)
{
    return CImageFile::ReadPictureSize(path.string(), width, height) == CImageFile::kOk && width > 0 && height > 0;
}

void GetRotatedPixelSize(double degrees, int width, int height, int& newWidth, int& newHeight)
{
    // The kit takes the angle after the size, unlike this function.
    kit::GetRotatedPixelSize(width, height, degrees, newWidth, newHeight);
}

void RotateImage(const std::uint8_t* src, int width, int height, std::uint8_t* dst, int newWidth, int newHeight,
                 double degrees)
{
    static const std::uint8_t kTransparent[4] = {0, 0, 0, 0};
    // Strides are in bytes and rows are packed: a width of 100 gives 400.
    kit::RotateImage(src, width, height, static_cast<std::size_t>(width) * 4, 4, degrees, kTransparent, dst,
                     newWidth, newHeight, static_cast<std::size_t>(newWidth) * 4);
}

void RotateImageRows(const std::uint8_t* src, int width, int height, int newWidth, int newHeight, double degrees,
                     int firstRow, int rowCount, std::uint8_t* dst, int* spans)
{
    static const std::uint8_t kTransparent[4] = {0, 0, 0, 0};
    kit::RotateImageRows(src, width, height, static_cast<std::size_t>(width) * 4, 4, degrees, kTransparent, newWidth,
                         newHeight, firstRow, rowCount, dst, static_cast<std::size_t>(newWidth) * 4, spans);
}

} // namespace kitbridge
