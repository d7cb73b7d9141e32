#pragma once

#include "imaging/kit/KitPicture.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

// What the composition asks of the imaging kit and the image-file object: PNG blocks in memory
// (through the kit's memory destination and source), PNG and other image files, and turning by an
// arbitrary angle.
namespace kitbridge {

// Encodes width × height pixels of 4 (or 3) bytes, rows in the order they lie in memory, as an
// 8-bit truecolour-with-alpha (or truecolour) PNG (bytes 0..3 of each pixel become its red, green,
// blue, alpha samples) into a buffer that grows as needed. Returns false when encoding fails.
bool WritePngToMemory(const std::uint8_t* pixels, int width, int height, std::vector<std::uint8_t>& out,
                      int bytesPerPixel = 4);
// The same bytes for width × height pixels of 4 zero bytes, made from one row of zeros.
bool WriteBlankPngToMemory(int width, int height, std::vector<std::uint8_t>& out);

// Decodes a PNG held in memory at 32 (or 24) bits a pixel (red, green, blue, alpha samples in
// bytes 0..3, the file's first row first) into `picture`, when its header gives width × height.
// Returns false for data that does not decode or whose header gives another size, which is read
// before anything is decoded: a block of a few bytes can claim a picture of gigabytes.
bool ReadPngFromMemory(const std::uint8_t* data, std::size_t size, int width, int height, KitPicture& picture,
                       int bits = 32);

// Reads a PNG file at 32 bits a pixel (as above). A file that does not fit in memory throws the
// memory exception.
bool ReadPngFile(const std::filesystem::path& path, KitPicture& picture);

// Loads an image file of any supported type (detected from its contents) through the image-file
// object, as 24-bit red, green, blue, top-down; autoRotate turns a JPEG by its EXIF orientation.
// Returns false when it cannot be read, with the image-file object's or the kit's code in `error`
// when given; raises CMemoryException when its pixels do not fit.
bool LoadImageFile(const std::filesystem::path& path, bool autoRotate, KitPicture& picture, int* error = nullptr);

// The size LoadImageFile gives a file (without auto-rotation), read from its header alone; false
// when the header cannot be read or the picture is beyond the decoders' limits or the memory left.
bool ReadImageFileSize(const std::filesystem::path& path, int& width, int& height);

// Size of a width × height picture turned by `degrees`: the kit's bounding box of the turned
// rectangle, ceil(|w cos a| + |h sin a|) by ceil(|w sin a| + |h cos a|) less a millionth of a pixel
// of trigonometric noise, at least 1, so quarter turns exchange the sides exactly.
void GetRotatedPixelSize(double degrees, int width, int height, int& newWidth, int& newHeight);

// Turns a 4-byte-pixel block about its centre into a newWidth × newHeight block (centres aligned),
// bilinear, through the kit; output pixels whose source falls outside the picture stay 0, alpha
// included. The kit turns clockwise as seen with the first row on top.
void RotateImage(const std::uint8_t* src, int width, int height, std::uint8_t* dst, int newWidth, int newHeight,
                 double degrees);

// Rows firstRow .. firstRow + rowCount - 1 of RotateImage's block (packed rows, row firstRow at dst),
// on the calling thread; every pixel of row firstRow + k outside [spans[2k], spans[2k + 1]) is 0.
void RotateImageRows(const std::uint8_t* src, int width, int height, int newWidth, int newHeight, double degrees,
                     int firstRow, int rowCount, std::uint8_t* dst, int* spans);

} // namespace kitbridge
