#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The zlib stream of a PNG's image data, made on the worker pool. The rows are filtered and
// deflated in bands of a fixed number of rows (set by the row length alone, never by the thread
// count, so the bytes are the same on any number of threads). Each band is deflated on its own
// and ends on a byte boundary with a non-final block, the last band with the final one; the
// bands' Adler-32 sums are combined into the stream's. Every inflater reads the bands as one
// stream.
namespace kit {

struct PngRows {
    const std::uint8_t* pixels = nullptr;
    std::size_t stride = 0;   // bytes from one row to the next in `pixels`
    std::size_t rowBytes = 0; // bytes of one row in the file (without its filter byte)
    int height = 0;
    int bytesPerPixel = 1;    // the distance the filters look back (1 below 8 bits a sample)
    bool adaptive = false;    // per row the filter of smallest sum (truecolour); else none
};

// Rows of one band for rows of `rowBytes` bytes (at least one).
int PngBandRows(std::size_t rowBytes);

// Appends the stream (zlib header, the bands, Adler-32) to `out` in pieces, one per band, at a
// zlib compression level (0..9, clamped). Returns a KitError: kKitErrMemory when memory runs out.
int DeflatePngRows(const PngRows& rows, int level, std::vector<std::vector<std::uint8_t>>& out);

} // namespace kit
