#pragma once

#include "imaging/kit/KitPicture.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// enhanced metafile (EMF) files held in memory.
namespace kit {

struct EmfWriteOptions {
    // The file is one EMR_STRETCHDIBITS record at the picture's size: nothing to choose yet.
};

// True when the data starts like a enhanced metafile (EMF) file (content only, no extension).
bool LooksLikeEmf(const std::uint8_t* data, std::size_t size);

// Size, result depth, palette and resolution without the pixels (out.pixels stays empty).
// Returns a KitError.
int ProbeEmf(const std::uint8_t* data, std::size_t size, KitPicture& out);

// Reads by playing the records onto a white 24-bit picture at the size of the header's frame in
// pixels (through the reference device's size), else its bounds: EMR_STRETCHDIBITS, EMR_BITBLT,
// EMR_STRETCHBLT, EMR_SETDIBITSTODEVICE, rectangles, polygons and polylines (16 and 32-bit),
// lines, ellipses, solid brushes and pens, with the window and viewport mapping. Other records are
// skipped.
// Returns a KitError; on failure `out` is left empty.
int ReadEmf(const std::uint8_t* data, std::size_t size, KitPicture& out);

// Writes the 24-bit picture as one EMR_STRETCHDIBITS record.
// Other depths give kKitErrArgument. Returns a KitError; `out` receives the whole file.
int WriteEmf(const KitPicture& in, std::vector<std::uint8_t>& out, const EmfWriteOptions& opt = {});

} // namespace kit
