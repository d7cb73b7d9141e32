#pragma once

#include "imaging/kit/KitPicture.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

// What the composition object asks of the imaging kit and the image-file object: PNG blocks in
// memory, PNG and other image files, and turning by an arbitrary angle. Kept behind these few
// functions so the object's code does not depend on how the kit does them.
namespace kitbridge {

// Encodes width × height 4-byte pixels, rows in the order they lie in memory, as an 8-bit
// truecolour-with-alpha PNG (bytes 0..3 of each pixel become its red, green, blue, alpha samples).
// The buffer grows as needed. Returns false when encoding fails.
bool WritePngToMemory(const std::uint8_t* pixels, int width, int height, std::vector<std::uint8_t>& out);

// Decodes a PNG held in memory at 32 bits a pixel (red, green, blue, alpha samples in bytes 0..3,
// the file's first row first) into `picture`. Returns false for data that does not decode or a
// size beyond the kit's pixel limit.
bool ReadPngFromMemory(const std::uint8_t* data, std::size_t size, KitPicture& picture);

// Reads a PNG file at 32 bits a pixel (as above).
bool ReadPngFile(const std::filesystem::path& path, KitPicture& picture);

// Loads any supported image file (type from its contents) as 24-bit red, green, blue, top-down.
// With autoRotate, a JPEG is turned by its EXIF orientation. Returns false when it cannot be read.
bool LoadImageFile(const std::filesystem::path& path, bool autoRotate, KitPicture& picture);

// Size of a width × height picture turned by `radians`: each side is the extent of the turned
// rectangle, |w cos a| + |h sin a| by |w sin a| + |h cos a|, rounded to the nearest integer and at
// least 1, so quarter turns exchange the sides exactly.
void GetRotatedPixelSize(double radians, int width, int height, int& newWidth, int& newHeight);

// Turns a 4-byte-pixel block about its centre into a newWidth × newHeight block (centres aligned),
// bilinear; output pixels whose source falls outside the picture stay 0 (alpha included), and the
// picture's edge fades to alpha 0 over one pixel. With rows counted upward (memory order of the
// working images) a positive angle turns the picture counter-clockwise.
void RotateImage(const std::uint8_t* src, int width, int height, std::uint8_t* dst, int newWidth, int newHeight,
                 double radians);

} // namespace kitbridge
