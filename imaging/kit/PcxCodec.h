#pragma once

#include "imaging/kit/KitPicture.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// PCX files held in memory.
namespace kit {

struct PcxWriteOptions {
    // Dots per inch stored in the header (rounded; 0 leaves the fields 0).
    double resolutionX = 0.0;
    double resolutionY = 0.0;
};

// True when the data starts like a PCX file (content only, no extension).
bool LooksLikePcx(const std::uint8_t* data, std::size_t size);

// Size, result depth, palette and resolution without the pixels (out.pixels stays empty).
// Returns a KitError.
int ProbePcx(const std::uint8_t* data, std::size_t size, KitPicture& out);

// Reads run-length encoded files: 1 bit (one plane), 2 and 4 bits (one plane or bit planes, header
// palette), 8 bits (palette after the pixels, grey when missing), 24 bits (three planes) and 32
// bits (four planes, the fourth alpha). Result depth: 1, 8 with palette, 24 or 32. The resolution
// is the header's dots per inch (unit 2).
// Returns a KitError; on failure `out` is left empty.
int ReadPcx(const std::uint8_t* data, std::size_t size, KitPicture& out);

// Writes 8-bit (one plane, palette at the end) and 24-bit (three planes) pictures.
// Other depths give kKitErrArgument. Returns a KitError; `out` receives the whole file.
int WritePcx(const KitPicture& in, std::vector<std::uint8_t>& out, const PcxWriteOptions& opt = {});

} // namespace kit
