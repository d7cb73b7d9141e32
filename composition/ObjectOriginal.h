#pragma once

#include "imaging/ImageFile.h"
#include "imaging/kit/KitPicture.h"

#include <cstdint>
#include <string>

// The pixels of an object's linked original as the full-resolution render reads them: a ".png"
// through the PNG reader (32 bits a pixel, its alpha unused), any other file through the image
// file object with the object's auto-rotate flag. Rows top-down, red, green, blue first. Read may
// run on another thread than the render that uses the result.
class CObjectOriginal {
public:
    // Reads the file; false when it cannot be read or holds no usable pixels. A file that does not
    // fit in memory throws the memory exception.
    bool Read(const std::string& path, bool autoRotate);
    // Whether Read takes the file through the PNG reader (4 bytes a pixel; 3 otherwise).
    static bool ReadsAsPng(const std::string& path);

    const std::uint8_t* GetPixels() const { return m_pixels; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetBytesPerPixel() const { return m_step; }

    // What Read was asked for, so a reader started ahead can be matched to its object.
    const std::string& GetPath() const { return m_path; }
    bool GetAutoRotate() const { return m_autoRotate; }

private:
    std::string m_path;
    bool m_autoRotate = false;
    KitPicture m_png;
    CImageFile m_image;
    const std::uint8_t* m_pixels = nullptr;
    int m_width = 0;
    int m_height = 0;
    int m_step = 0;
};
