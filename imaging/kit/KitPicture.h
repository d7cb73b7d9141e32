#pragma once

#include <cstddef>
#include "imaging/kit/BufferPool.h"
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

// What the kit's codecs read into and write from.
//
// Pixels are rows top-down and packed (no row padding):
//   1 bit:  (width + 7) / 8 bytes a row, most significant bit first, values index the palette;
//   8 bits: one palette index a pixel;
//   24 bits: red, green, blue;
//   32 bits: red, green, blue, alpha.
// The block comes from the buffer pool (big pictures reuse kept blocks); whoever holds the picture
// owns it.

struct KitFree {
    void operator()(std::uint8_t* p) const { CBufferPool::Instance().Release(p); }
};
using KitBlock = std::unique_ptr<std::uint8_t, KitFree>;

// One palette entry in the order blue, green, red, reserved.
struct KitPaletteEntry {
    std::uint8_t blue = 0;
    std::uint8_t green = 0;
    std::uint8_t red = 0;
    std::uint8_t reserved = 0;
    bool operator==(const KitPaletteEntry&) const = default;
};

// The kit's last-error codes (0 = no error). They never collide with the image-file object's own
// result codes 1, 2, 3 and 5.
enum KitError : int {
    kKitOk = 0,
    kKitErrOpen = 101,        // file cannot be opened
    kKitErrRead = 102,        // read failed or data ends early
    kKitErrFormat = 103,      // not this format, or corrupt data
    kKitErrUnsupported = 104, // a valid file of a variant we do not read or write
    kKitErrTooLarge = 105,    // sizes beyond the pixel limit or the data's length
    kKitErrWrite = 106,       // writing failed
    kKitErrMemory = 107,      // allocation failed
    kKitErrArgument = 108,    // bad argument (size, depth, null block)
    kKitErrTooComplex = 109,  // decoding would cost far more work than the picture's size needs
    kKitErrCancelled = 110,   // given up because the cancel check said so
};

// Largest picture any reader accepts (width × height).
constexpr std::uint64_t kKitMaxPixels = 400ull * 1000 * 1000;

struct KitPicture {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0; // 1, 8, 24 or 32
    KitBlock pixels;
    std::vector<KitPaletteEntry> palette; // up to 256 entries for 1 and 8 bits
    double resolutionX = 0.0;             // as stored in the file, in resolutionUnit
    double resolutionY = 0.0;
    int resolutionUnit = 0; // 0 unknown, 1 none (aspect only), 2 per inch, 3 per centimetre
    // Probes: what the decode holds beside the picture for all of its length (the coefficients of
    // a JPEG of several scans); 0 when it holds no more than rows.
    std::uint64_t decodeBytes = 0;

    std::size_t RowBytes() const
    {
        switch (bitsPerPixel) {
        case 1: return (static_cast<std::size_t>(width) + 7) / 8;
        case 8: return static_cast<std::size_t>(width);
        case 24: return static_cast<std::size_t>(width) * 3;
        case 32: return static_cast<std::size_t>(width) * 4;
        default: return 0;
        }
    }
    std::size_t BufferSize() const { return RowBytes() * static_cast<std::size_t>(height); }

    // Allocates the block for the current size and depth (contents undefined). Returns an error
    // code: kKitErrTooLarge past the pixel limit, kKitErrMemory when no block can be had.
    int Allocate()
    {
        if (width <= 0 || height <= 0)
            return kKitErrArgument;
        if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kKitMaxPixels)
            return kKitErrTooLarge;
        const std::size_t bytes = BufferSize();
        pixels.reset(CBufferPool::Instance().Allocate(bytes ? bytes : 1));
        return pixels ? kKitOk : kKitErrMemory;
    }
};
