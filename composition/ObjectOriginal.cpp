/*
 * Loads a linked original through one of two readers, chosen by file extension, and exposes either
 * result through the same pointer, size and step. The pixels stay owned by m_png or m_image, so
 * the pointer lasts only as long as this object and until the next Read.
 */
#include "composition/ObjectOriginal.h"

#include "composition/KitBridge.h"
#include "platform/base/MemoryException.h"

#include <cctype>

bool CObjectOriginal::ReadsAsPng(const std::string& path)
{
    if (path.size() < 4)
        return false;
    std::string tail = path.substr(path.size() - 4);
    for (char& c : tail)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".png";
}

bool CObjectOriginal::Read(const std::string& path, bool autoRotate)
{
    m_path = path;
    m_autoRotate = autoRotate;
    // Cleared first, so a PNG that fails to load leaves no pixels from an earlier Read visible.
    m_pixels = nullptr;
    m_width = m_height = m_step = 0;
    if (ReadsAsPng(path)) {
        if (!kitbridge::ReadPngFile(path, m_png))
            return false;
        m_pixels = m_png.pixels.get();
        m_width = m_png.width;
        m_height = m_png.height;
        m_step = m_png.bitsPerPixel / 8;
    } else {
        m_image.m_autoRotate = autoRotate;
        const int result = m_image.Load(path, CImageFile::kUnknown);
        if (result == CImageFile::kNoMemory || result == kKitErrMemory)
            throw CMemoryException();
        m_pixels = m_image.GetBits();
        m_width = m_image.GetWidth();
        m_height = m_image.GetHeight();
        m_step = m_image.GetBitsPerPixel() / 8;
    }
    // Three colour bytes are needed per pixel: an 8-bit image has step 1 and is refused.
    if (!m_pixels || m_width <= 0 || m_height <= 0 || m_step < 3) {
        m_pixels = nullptr;
        return false;
    }
    return true;
}
