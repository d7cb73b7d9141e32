#pragma once

#include "imaging/kit/KitPicture.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Small helpers shared by the kit's own codecs: byte access in both orders, output of integers,
// size checks before allocation, common palettes.
namespace kit::codec {

inline std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
inline std::uint32_t Le32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline std::int16_t SLe16(const std::uint8_t* p) { return static_cast<std::int16_t>(Le16(p)); }
inline std::int32_t SLe32(const std::uint8_t* p) { return static_cast<std::int32_t>(Le32(p)); }
inline std::uint16_t Be16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
inline std::uint32_t Be32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
}

void PutLe16(std::vector<std::uint8_t>& out, std::uint32_t v);
void PutLe32(std::vector<std::uint8_t>& out, std::uint32_t v);
void PutBe16(std::vector<std::uint8_t>& out, std::uint32_t v);
void PutBe32(std::vector<std::uint8_t>& out, std::uint32_t v);
void PutBytes(std::vector<std::uint8_t>& out, const void* data, std::size_t size);

// kKitErrFormat for a size that is not positive, kKitErrTooLarge past kKitMaxPixels, else kKitOk.
int CheckDimensions(std::int64_t width, std::int64_t height);

// Sets size and depth and allocates the pixel block. Returns a KitError.
int StartPicture(KitPicture& pic, int width, int height, int bitsPerPixel);

// `done` of the output's `total` rows decoded: the thread's decode progress hears of it (see
// SetDecodeProgress). Returns kKitErrCancelled when the thread's cancel check says so, else kKitOk.
int DecodedRows(int done, int total);

// Entry i = (i * 255 / (count - 1)) grey.
std::vector<KitPaletteEntry> GreyPalette(int count);

// kKitOk when the picture has pixels, a positive size and one of the listed depths.
int CheckWritable(const KitPicture& in, int depthA, int depthB = -1, int depthC = -1);

// Palette of `in` for writing `count` entries: missing entries are black, except a 1-bit picture
// without a palette, which gets black and white.
std::vector<KitPaletteEntry> WritePalette(const KitPicture& in, int count);

} // namespace kit::codec
