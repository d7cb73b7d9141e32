/*
 * Puts packed top-down pictures on a drawing surface and reads a surface's pixels back as RGB.
 * Both drawing functions first turn the whole picture into a temporary bottom-up 24-bit bitmap, so
 * the surface is handed one format whatever the source depth. That copy lives only for the call.
 * Each exit passes its code through Fail, success included.
 */
#include "imaging/kit/DrawToDC.h"

#include "imaging/kit/KitState.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace kit {
namespace {

// The picture as a bottom-up 24-bit device-independent bitmap (blue, green, red; rows padded to
// four bytes).
bool ToDib(const std::uint8_t* block, int width, int height, std::size_t row, int bits,
           const KitPaletteEntry* palette, int count, std::vector<std::uint8_t>& dib, BITMAPINFOHEADER& header)
{
    if (!block || width <= 0 || height <= 0 || (bits != 1 && bits != 8 && bits != 24 && bits != 32))
        return false;
    if (bits <= 8 && !palette)
        return false;
    // Rounds the row up to four bytes: 5 pixels take 15 bytes, and (15 + 3) with the low two bits
    // cleared gives 16.
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t(3);
    try {
        // Filled with zeros, which gives the row padding and any pixel skipped below a defined
        // value.
        dib.assign(stride * height, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* s = block + row * y;
        // Source row 0 lands in the last stored row, since a positive biHeight means bottom-up.
        std::uint8_t* d = dib.data() + stride * (height - 1 - y);
        for (int x = 0; x < width; ++x, d += 3) {
            if (bits >= 24) {
                const int n = bits / 8;
                d[0] = s[n * x + 2];
                d[1] = s[n * x + 1];
                d[2] = s[n * x];
                continue;
            }
            // The leftmost pixel of a 1-bit row is the top bit of its byte: x = 10 reads byte 1
            // shifted right by 5.
            const int index = bits == 8 ? s[x] : (s[x >> 3] >> (7 - (x & 7))) & 1;
            // An index past the palette's end stays black from the zero fill instead of reading
            // beyond the palette.
            if (index < count) {
                d[0] = palette[index].blue;
                d[1] = palette[index].green;
                d[2] = palette[index].red;
            }
        }
    }
    header = BITMAPINFOHEADER{};
    header.biWidth = width;
    header.biHeight = height;
    header.biBitCount = 24;
    header.biSizeImage = static_cast<std::uint32_t>(std::min<std::size_t>(dib.size(), 0xFFFFFFFFu));
    return true;
}

} // namespace

int DrawImage(CDC& dc, const std::uint8_t* block, int width, int height, std::size_t row, int bitsPerPixel,
              const KitPaletteEntry* palette, int count, int x, int y)
{
    std::vector<std::uint8_t> dib;
    BITMAPINFOHEADER header;
    if (!ToDib(block, width, height, row, bitsPerPixel, palette, count, dib, header))
        return Fail(kKitErrArgument);
    if (dc.SetDIBitsToDevice(x, y, width, height, 0, 0, dib.data(), header) == 0)
        return Fail(kKitErrWrite);
    return Fail(kKitOk);
}

int StretchDrawImage(CDC& dc, const std::uint8_t* block, int width, int height, std::size_t row,
                     int bitsPerPixel, const KitPaletteEntry* palette, int count, int left, int top,
                     int destWidth, int destHeight)
{
    std::vector<std::uint8_t> dib;
    BITMAPINFOHEADER header;
    if (!ToDib(block, width, height, row, bitsPerPixel, palette, count, dib, header))
        return Fail(kKitErrArgument);
    // An empty target counts as success with nothing drawn. Tested after the conversion, so a bad
    // picture is still reported.
    if (destWidth == 0 || destHeight == 0)
        return Fail(kKitOk);
    if (dc.StretchDIBits(left, top, destWidth, destHeight, 0, 0, width, height, dib.data(), header) == 0)
        return Fail(kKitErrWrite);
    return Fail(kKitOk);
}

int DCToRgb(CDC& dc, int left, int top, int width, int height, std::uint8_t* rgb)
{
    if (!rgb || width <= 0 || height <= 0)
        return Fail(kKitErrArgument);
    if (!dc.ReadPixels(left, top, width, height, rgb))
        return Fail(kKitErrUnsupported);
    return Fail(kKitOk);
}

} // namespace kit
