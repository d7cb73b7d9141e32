#pragma once

#include "imaging/kit/KitPicture.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// WBMP files held in memory.
namespace kit {

struct WbmpWriteOptions {
    // The picture comes already reduced to two levels (the caller applies its black-and-white
    // threshold): nothing to choose here.
};

// True when the data starts like a WBMP file (content only, no extension).
bool LooksLikeWbmp(const std::uint8_t* data, std::size_t size);
// The same from the first bytes of a longer file and the file's length.
bool LooksLikeWbmp(const std::uint8_t* head, std::size_t headSize, std::uint64_t fileSize);
// Whether a file named as a WBMP can be read as one: its header parses and its pixels fit in the
// file (ReadWbmp ignores what follows them, which content detection does not allow).
bool ReadableAsWbmp(const std::uint8_t* head, std::size_t headSize, std::uint64_t fileSize);

// Size, result depth, palette and resolution without the pixels (out.pixels stays empty).
// Returns a KitError.
int ProbeWbmp(const std::uint8_t* data, std::size_t size, KitPicture& out);

// Reads type 0 (one bit a pixel, 1 white). Result: 8 bits, palette of two entries (0 black,
// 1 white), pixels 0 or 1. No resolution (unit 0).
// Returns a KitError; on failure `out` is left empty.
int ReadWbmp(const std::uint8_t* data, std::size_t size, KitPicture& out);

// Writes type 0. 8-bit pictures: a nonzero pixel is white. 1-bit pictures: bits stored as they are.
// Other depths give kKitErrArgument. Returns a KitError; `out` receives the whole file.
int WriteWbmp(const KitPicture& in, std::vector<std::uint8_t>& out, const WbmpWriteOptions& opt = {});

} // namespace kit
