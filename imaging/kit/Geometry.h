#pragma once

#include "imaging/kit/KitPicture.h"

#include <cstddef>
#include <cstdint>

// Resizing, turning and flipping on packed top-down rows (row lengths passed explicitly).
// Functions returning int give a KitError (also set as the last error).
namespace kit {

// Filtered resize of pixels of `channels` bytes (1, 3 or 4): a tent filter as wide as the scale
// when shrinking (every source pixel counts), bilinear when enlarging.
int ResizeImage(const std::uint8_t* src, int srcWidth, int srcHeight, std::size_t srcRow, std::uint8_t* dst,
                int dstWidth, int dstHeight, std::size_t dstRow, int channels);
// The memory ResizeImage takes beside its source and destination: its weight tables (a stride as
// wide as the scale for every destination position, on both axes) and the horizontal pass's plane.
std::uint64_t ResizeWorkingBytes(int srcWidth, int srcHeight, int dstWidth, int dstHeight, int channels);

// 8-bit palette images: indices are never blended, so this picks the nearest source pixel, except
// for a grey ramp palette (index = level), which is filtered like a grey plane.
int ResizeImage8(const std::uint8_t* src, int srcWidth, int srcHeight, std::size_t srcRow, std::uint8_t* dst,
                 int dstWidth, int dstHeight, std::size_t dstRow, const KitPaletteEntry* palette, int count);

// 1-bit images: the bits (as 0 and 255) are filtered and a result of at least `threshold`
// becomes 1.
int ResizeImage1(const std::uint8_t* src, int srcWidth, int srcHeight, std::size_t srcRow, std::uint8_t* dst,
                 int dstWidth, int dstHeight, std::size_t dstRow, int threshold);
// 1-bit images to 8-bit grey levels (bit 1 = 255).
int ResizeImage1To8Gray(const std::uint8_t* src, int srcWidth, int srcHeight, std::size_t srcRow,
                        std::uint8_t* dst, int dstWidth, int dstHeight, std::size_t dstRow);
// Counts the 0 and 1 pixels of a 1-bit image.
void GetOneBitHistogram(const std::uint8_t* src, int width, int height, std::size_t srcRow,
                        std::uint64_t counts[2]);

// Quarter turns, clockwise: code 0 = 90, 1 = 180, 2 = 270 degrees. bytesPerPixel 1, 3 or 4.
// In place: the block keeps its size; after 90 and 270 rows are `height` pixels long. Both turn in
// bands of rows, counted on the thread's decode progress; the thread's cancel check, asked after
// each, stops them with kKitErrCancelled (the block turned in place then holds neither picture).
int QuickRotateInPlace(std::uint8_t* block, int width, int height, int code, int bytesPerPixel);
int QuickRotate(const std::uint8_t* src, int width, int height, std::size_t srcRow, std::uint8_t* dst,
                std::size_t dstRow, int code, int bytesPerPixel);
int QuickRotate1Bit(const std::uint8_t* src, int width, int height, std::size_t srcRow, std::uint8_t* dst,
                    std::size_t dstRow, int code);

// Turning by any angle (degrees, clockwise) with bilinear sampling; corners outside the source get
// the background (bytes in the pixel's order). GetRotatedPixelSize gives the bounding size.
void GetRotatedPixelSize(int width, int height, double degrees, int& outWidth, int& outHeight);
int RotateImage(const std::uint8_t* src, int width, int height, std::size_t srcRow, int bytesPerPixel,
                double degrees, const std::uint8_t* background, std::uint8_t* dst, int dstWidth, int dstHeight,
                std::size_t dstRow);
// Rows firstRow .. firstRow + rowCount - 1 of the dstWidth × dstHeight block RotateImage makes, the
// same bytes, row firstRow at dst, on the calling thread. When spans is given, every pixel of row
// firstRow + k outside [spans[2k], spans[2k + 1]) is background (0 0 for a row of background alone).
int RotateImageRows(const std::uint8_t* src, int width, int height, std::size_t srcRow, int bytesPerPixel,
                    double degrees, const std::uint8_t* background, int dstWidth, int dstHeight, int firstRow,
                    int rowCount, std::uint8_t* dst, std::size_t dstRow, int* spans = nullptr);

void HorizontalFlip(std::uint8_t* block, int width, int height, int bytesPerPixel, std::size_t row);
void VerticalFlip(std::uint8_t* block, std::size_t row, int height);
void HorizontalFlip1Bit(std::uint8_t* block, int width, int height, std::size_t row);

} // namespace kit
