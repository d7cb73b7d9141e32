#pragma once

#include "imaging/kit/KitPicture.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// Device-independent bitmaps: the header with its colour table, and the pixels, as found in BMP
// files and in the bitmap records of metafiles.
namespace kit::dib {

struct DibHeader {
    std::uint32_t headerSize = 0;
    int width = 0;
    int height = 0; // always positive; topDown tells the row order
    bool topDown = false;
    int bitCount = 0;
    std::uint32_t compression = 0; // 0 plain, 1 RLE8, 2 RLE4, 3 or 6 bit fields
    std::uint32_t masks[4] = {0, 0, 0, 0}; // red, green, blue, alpha for 16 and 32 bits
    std::vector<KitPaletteEntry> palette; // padded to 2^bitCount for 1 to 8 bits
    std::size_t tableEnd = 0;             // bytes from the header's start to the end of the colour table
    std::int32_t xPelsPerMeter = 0;
    std::int32_t yPelsPerMeter = 0;

    // Depth of the decoded picture: 1, 8, 24 or 32.
    int ResultDepth() const;
};

// Reads the header, the bit-field masks and the colour table from `size` bytes. Returns a
// KitError (kKitErrUnsupported for JPEG, PNG and OS/2 Huffman or RLE24 compression).
int ParseHeader(const std::uint8_t* data, std::size_t size, DibHeader& header);

// Decodes the pixels that follow (`bits`, `size` bytes) into a top-down picture of
// header.ResultDepth() bits with the header's palette. Returns a KitError.
int DecodePixels(const DibHeader& header, const std::uint8_t* bits, std::size_t size, KitPicture& out);

// Bytes of one decoded row (header.ResultDepth() bits a pixel, rows packed).
std::size_t DecodedRowBytes(const DibHeader& header);

// Decodes only the rows asked for (`rows`: indices in the top-down picture, any order) one at a
// time, and hands each to `emit` with its index, as DecodePixels would have decoded it. Holds one
// row: a run-length stream is read through (only the rows asked for are handed on), every other
// kind reads the rows asked for alone. Checks the data's length as DecodePixels does. For a
// run-length stream, `columns` (ascending, distinct, inside the width) keeps only those columns:
// each row handed on holds their indices in that order, one byte each. Other kinds ignore it.
// Returns a KitError.
int DecodeRows(const DibHeader& header, const std::uint8_t* bits, std::size_t size, std::vector<int> rows,
               const std::function<void(int row, const std::uint8_t* pixels)>& emit,
               const std::vector<int>* columns = nullptr);

// Header, colour table and pixels in one block, as in metafile records: reads the header and
// gives where the pixels lie (`bits`, `bitsSize` bytes). Returns a KitError.
int ParsePacked(const std::uint8_t* data, std::size_t size, DibHeader& header, const std::uint8_t*& bits,
                std::size_t& bitsSize);

// Appends a 40-byte info header for a plain (uncompressed, bottom-up) bitmap.
void AppendInfoHeader(std::vector<std::uint8_t>& out, int width, int height, int bitCount, std::uint32_t colours,
                      std::uint32_t imageBytes);

// w pixels of three bytes from s to d with the first and third byte swapped (blue, green, red to
// red, green, blue and back). s and d do not overlap.
void SwapRedBlue(const std::uint8_t* s, std::uint8_t* d, std::size_t w);

// Appends the rows of a 24-bit picture bottom-up as blue, green, red, each row padded to four bytes.
void AppendRows24(const KitPicture& in, std::vector<std::uint8_t>& out);

// Bytes in one stored row of `width` pixels at `bitCount` bits (rows padded to four bytes).
std::uint64_t StoredRowBytes(std::uint64_t width, int bitCount);

} // namespace kit::dib
