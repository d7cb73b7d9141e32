#pragma once

#include "imaging/kit/KitPicture.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// JPEG files held in memory, on libjpeg-turbo.
namespace kit {

struct JpegWriteOptions {
    int quality = 92; // 1..100
    // JFIF density: unit 0 aspect only, 1 per inch, 2 per centimetre.
    double densityX = 1.0;
    double densityY = 1.0;
    int densityUnit = 0;
    bool progressive = false;
};

bool LooksLikeJpeg(const std::uint8_t* data, std::size_t size);

// Size (full, unscaled), depth (8 for one-component files, else 24) and density, no pixels.
// The density is reported in the picture's units: 2 per inch, 3 per centimetre, 1 aspect only.
int ProbeJpeg(const std::uint8_t* data, std::size_t size, KitPicture& out);

// Decodes into 24-bit RGB (bits = 24) at this thread's DCT scale (SetJpegDctScale), or whole into
// 8-bit grey with a grey-ramp palette (bits = 8). CMYK and YCCK files are converted to RGB. A corrupt file
// gives an error, never ends the program; a file whose scans would cost far more work than its
// picture needs gives kKitErrTooComplex, and the thread's cancel check (SetCancelCheck) stops the
// decode with kKitErrCancelled. Returns a KitError; on failure `out` is left empty.
int ReadJpeg(const std::uint8_t* data, std::size_t size, KitPicture& out, int bits = 24);

// Writes 8-bit (as grey: the pixel values are the grey levels) and 24-bit pictures.
int WriteJpeg(const KitPicture& in, std::vector<std::uint8_t>& out, const JpegWriteOptions& opt = {});

} // namespace kit
