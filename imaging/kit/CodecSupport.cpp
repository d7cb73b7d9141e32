/*
 * Helpers for building files and pictures: integers appended to a byte vector in either order,
 * size and depth checks, palettes, and row progress with cancellation. The checks and DecodedRows
 * report through their return codes, which the caller has to test.
 */
#include "imaging/kit/CodecSupport.h"

#include "imaging/kit/DecodeProgress.h"
#include "imaging/kit/KitState.h"

namespace kit::codec {

// Takes the low 16 bits of v; higher bits are dropped.
void PutLe16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void PutLe32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    PutLe16(out, v & 0xFFFF);
    PutLe16(out, v >> 16);
}

void PutBe16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

void PutBe32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    PutBe16(out, v >> 16);
    PutBe16(out, v & 0xFFFF);
}

void PutBytes(std::vector<std::uint8_t>& out, const void* data, std::size_t size)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    // data must not point into out, because the insert may move the vector's memory.
    out.insert(out.end(), p, p + size);
}

int CheckDimensions(std::int64_t width, std::int64_t height)
{
    if (width <= 0 || height <= 0)
        return kKitErrFormat;
    // Each side is tested first, so that the product of two huge sides can't wrap to a small
    // number.
    if (width > static_cast<std::int64_t>(kKitMaxPixels) || height > static_cast<std::int64_t>(kKitMaxPixels) ||
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kKitMaxPixels)
        return kKitErrTooLarge;
    return kKitOk;
}

int StartPicture(KitPicture& pic, int width, int height, int bitsPerPixel)
{
    pic.width = width;
    pic.height = height;
    pic.bitsPerPixel = bitsPerPixel;
    return pic.Allocate();
}

std::vector<KitPaletteEntry> GreyPalette(int count)
{
    std::vector<KitPaletteEntry> pal(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Four entries give 0, 85, 170 and 255; a single entry is black, which avoids dividing by
        // 0.
        const auto v = static_cast<std::uint8_t>(count > 1 ? i * 255 / (count - 1) : 0);
        pal[static_cast<std::size_t>(i)] = {v, v, v, 0};
    }
    return pal;
}

int CheckWritable(const KitPicture& in, int depthA, int depthB, int depthC)
{
    if (!in.pixels || in.width <= 0 || in.height <= 0)
        return kKitErrArgument;
    const int d = in.bitsPerPixel;
    if (d != depthA && d != depthB && d != depthC)
        return kKitErrArgument;
    return kKitOk;
}

std::vector<KitPaletteEntry> WritePalette(const KitPicture& in, int count)
{
    std::vector<KitPaletteEntry> pal(static_cast<std::size_t>(count));
    if (in.palette.empty() && in.bitsPerPixel == 1 && count >= 2) {
        pal[1] = {255, 255, 255, 0};
        return pal;
    }
    // Entries of in beyond count are left out.
    for (std::size_t i = 0; i < pal.size() && i < in.palette.size(); ++i)
        pal[i] = in.palette[i];
    return pal;
}

int DecodedRows(int done, int total)
{
    // Progress is optional, and the rows are reported even when the decode is then cancelled.
    if (CDecodeProgress* progress = GetDecodeProgress())
        progress->SetRows(done, total);
    return CancelRequested() ? kKitErrCancelled : kKitOk;
}

} // namespace kit::codec
