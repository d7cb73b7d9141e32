#pragma once

#include <cstdint>

// The two-pass rescale without progress reports: rows split across the worker pool, the
// vertical pass done row by row over the columns. Gives the same bytes as the plain passes.
namespace resample {

// bytesPerPixel is 1 or 4; roundColumns selects trunc(sum + 0.5) in the vertical pass.
// Returns a new block (std::free) of newWidth × newHeight pixels.
std::uint8_t* TwoPassRescale(const std::uint8_t* src, int width, int height, int newWidth, int newHeight,
                             int bytesPerPixel, bool roundColumns);

// malloc that raises CMemoryException on failure (and for sizes that overflow).
std::uint8_t* AllocBlock(std::size_t width, std::size_t height, std::size_t bytesPerPixel);

} // namespace resample
