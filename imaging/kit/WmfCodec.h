#pragma once

#include "imaging/kit/KitPicture.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Windows metafile (WMF) files held in memory.
namespace kit {

struct WmfWriteOptions {
    // The file is one StretchDIBits record at the picture's size, 96 units per inch: nothing to
    // choose yet.
};

// True when the data starts like a Windows metafile (WMF) file (content only, no extension).
bool LooksLikeWmf(const std::uint8_t* data, std::size_t size);

// Size, result depth, palette and resolution without the pixels (out.pixels stays empty).
// Returns a KitError.
int ProbeWmf(const std::uint8_t* data, std::size_t size, KitPicture& out);

// Reads placeable and plain metafiles by playing their records onto a white 24-bit picture at the
// metafile's size in pixels (the placeable header's bounds scaled to 96 dots per inch, else the
// window extent): device-independent bitmap records (StretchDIB, DIBStretchBlt, DIBBitBlt,
// SetDIBitsToDevice, StretchDIBits), rectangles, polygons, polylines, lines, ellipses, solid brushes
// and pens, with the window and viewport mapping. Other records are skipped.
// Returns a KitError; on failure `out` is left empty.
int ReadWmf(const std::uint8_t* data, std::size_t size, KitPicture& out);

// Writes a placeable metafile holding the 24-bit picture as one StretchDIBits record.
// Other depths give kKitErrArgument. Returns a KitError; `out` receives the whole file.
int WriteWmf(const KitPicture& in, std::vector<std::uint8_t>& out, const WmfWriteOptions& opt = {});

} // namespace kit
