#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The preview embedded in a camera-RAW file, through libraw. Nothing is written to disk.
namespace kit {

enum RawPreviewKind : int {
    kRawNoPreview = 0,   // not a RAW file libraw knows, or no embedded preview
    kRawJpegPreview = 1, // `out` holds a JPEG file
    kRawOtherPreview = 3 // a preview of another kind (bitmap): not handed out
};

// Identifies the RAW file and copies its embedded preview into `out` when it is a JPEG.
int ExtractRawPreview(const std::string& rawPath, std::vector<std::uint8_t>& out);

} // namespace kit
