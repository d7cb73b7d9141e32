/*
 * Turns TGA bytes in memory into a KitPicture and back. Probing and reading share one path: the
 * header is checked and decoded into a TgaHeader, whose size, depth and palette are then copied to
 * the picture. Reading goes on to walk the stored pixels in file order, unpacking runs and placing
 * each pixel according to the origin flags. Writing builds the whole file in the caller's vector,
 * always uncompressed and top row first. No state is kept between calls.
 */
#include "imaging/kit/TgaCodec.h"

#include "imaging/kit/CodecSupport.h"

#include <cstring>

namespace kit {

using namespace kit::codec;

namespace {

constexpr std::size_t kHeader = 18;
constexpr char kSignature[] = "TRUEVISION-XFILE.";

struct TgaHeader {
    int type = 0;
    int width = 0;
    int height = 0;
    int pixelBits = 0;
    // Bytes of one stored pixel, rounded up: 15 bits take 2.
    int pixelBytes = 0;
    bool topDown = false;
    bool rightToLeft = false;
    bool rle = false;
    // Depth of the resulting picture (8, 24 or 32), which can differ from pixelBits: 16-bit pixels
    // give 24.
    int depth = 0;
    std::vector<KitPaletteEntry> palette;
    // ParseHeader keeps this at or below the data size, so the subtraction in ReadTga cannot wrap.
    std::size_t pixelsAt = 0;
};

// Five bits a channel, blue lowest; the top bit is ignored. Repeating the high bits in the low
// ones spans the full range: 31 gives 248 | 7 = 255, 16 gives 128 | 4 = 132.
KitPaletteEntry From16(std::uint32_t v)
{
    auto widen = [](std::uint32_t c) { return static_cast<std::uint8_t>(c << 3 | c >> 2); };
    return {widen(v & 31), widen(v >> 5 & 31), widen(v >> 10 & 31), 0};
}

int ParseHeader(const std::uint8_t* data, std::size_t size, TgaHeader& h)
{
    if (size < kHeader)
        return kKitErrRead;
    if (!LooksLikeTga(data, size))
        return kKitErrFormat;
    h.type = data[2];
    h.rle = h.type >= 9;
    // Run-length types fold onto their plain forms: 9, 10 and 11 become 1, 2 and 3.
    const int base = h.type & 7;
    const std::size_t mapFirst = Le16(data + 3), mapLength = Le16(data + 5);
    const int mapBits = data[7];
    if (const int err = CheckDimensions(Le16(data + 12), Le16(data + 14)))
        return err;
    h.width = Le16(data + 12);
    h.height = Le16(data + 14);
    h.pixelBits = data[16];
    h.pixelBytes = (h.pixelBits + 7) / 8;
    h.rightToLeft = data[17] & 0x10;
    h.topDown = data[17] & 0x20;
    const int alphaBits = data[17] & 15;

    // Without a map the entry size is 0, so a stray map length moves nothing. With one, even a
    // true-colour file's map is skipped: no ID text and 256 entries of 24 bits put the pixels at
    // 18 + 768 = 786.
    const std::size_t mapEntry = data[1] ? static_cast<std::size_t>((mapBits + 7) / 8) : 0;
    const std::uint64_t mapAt = kHeader + static_cast<std::uint64_t>(data[0]);
    const std::uint64_t pixelsAt = mapAt + mapEntry * mapLength;
    // Must come before the palette loop, which reads map entries without checks of its own.
    if (pixelsAt > size)
        return kKitErrRead;
    h.pixelsAt = static_cast<std::size_t>(pixelsAt);

    if (base == 1) {
        // LooksLikeTga lets 16-bit indices through, so they end here as unsupported rather than as
        // a wrong format.
        if (h.pixelBits != 8 || !data[1])
            return kKitErrUnsupported;
        if (mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32)
            return kKitErrFormat;
        h.depth = 8;
        // A full 256 entries give every 8-bit index a colour even when the map is partial: first
        // 16 and length 16 fill only entries 16 to 31. Map entries past 255 are ignored.
        h.palette.assign(256, KitPaletteEntry{});
        for (std::size_t i = 0; i < mapLength && mapFirst + i < 256; ++i) {
            const std::uint8_t* e = data + mapAt + i * mapEntry;
            h.palette[mapFirst + i] = mapEntry == 2 ? From16(Le16(e)) : KitPaletteEntry{e[0], e[1], e[2], 0};
        }
    } else if (base == 2) {
        if (h.pixelBits != 15 && h.pixelBits != 16 && h.pixelBits != 24 && h.pixelBits != 32)
            return kKitErrUnsupported;
        // The fourth byte counts as alpha only when the descriptor declares 8 alpha bits;
        // otherwise Convert drops it.
        h.depth = h.pixelBits == 32 && alphaBits == 8 ? 32 : 24;
    } else {
        if (h.pixelBits != 8)
            return kKitErrUnsupported;
        h.depth = 8;
        h.palette = GreyPalette(256);
    }
    return kKitOk;
}

void Describe(const TgaHeader& h, KitPicture& out)
{
    out.width = h.width;
    out.height = h.height;
    out.bitsPerPixel = h.depth;
    out.palette = h.palette;
}

// One stored pixel into the picture's layout.
inline void Convert(const std::uint8_t* s, int bytes, int depth, std::uint8_t* d)
{
    // Colours are stored blue first, while the picture holds red first.
    if (depth == 8) {
        d[0] = s[0];
    } else if (bytes == 2) {
        const KitPaletteEntry e = From16(Le16(s));
        d[0] = e.red;
        d[1] = e.green;
        d[2] = e.blue;
    } else {
        d[0] = s[2];
        d[1] = s[1];
        d[2] = s[0];
        if (depth == 32)
            d[3] = s[3];
    }
}

} // namespace

// TGA has no magic number at its start, so the test is whether the header fields agree with each
// other.
bool LooksLikeTga(const std::uint8_t* data, std::size_t size)
{
    if (size < kHeader)
        return false;
    const int mapType = data[1], type = data[2], mapBits = data[7], bits = data[16];
    if (mapType > 1 || (data[17] & 0xC0))
        return false;
    if (mapType == 1 && mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32)
        return false;
    if (Le16(data + 12) == 0 || Le16(data + 14) == 0)
        return false;
    switch (type) {
    case 1:
    case 9: return mapType == 1 && (bits == 8 || bits == 16);
    case 2:
    case 10: return bits == 15 || bits == 16 || bits == 24 || bits == 32;
    case 3:
    case 11: return bits == 8 || bits == 16;
    default: return false;
    }
}

// Only the header and map are checked against the size, so a file with cut-off pixels can pass
// here and still fail in ReadTga.
int ProbeTga(const std::uint8_t* data, std::size_t size, KitPicture& out)
{
    out = KitPicture{};
    TgaHeader h;
    if (const int err = ParseHeader(data, size, h))
        return err;
    Describe(h, out);
    return kKitOk;
}

int ReadTga(const std::uint8_t* data, std::size_t size, KitPicture& out)
{
    out = KitPicture{};
    TgaHeader h;
    if (const int err = ParseHeader(data, size, h))
        return err;
    // Counted in 64 bits, as 65535 x 65535 overflows an int. The length test below runs before the
    // picture is allocated, so a tiny file cannot claim a huge one.
    const std::uint64_t count = static_cast<std::uint64_t>(h.width) * static_cast<std::uint64_t>(h.height);
    const std::uint64_t avail = size - h.pixelsAt;
    const int pb = h.pixelBytes;
    // A packet of 1 + pb bytes gives at most 128 pixels.
    if (h.rle ? count * static_cast<std::uint64_t>(1 + pb) > avail * 128 : count * pb > avail)
        return kKitErrRead;

    // Decoded into a local picture, so an error midway leaves `out` empty.
    KitPicture pic;
    if (const int err = StartPicture(pic, h.width, h.height, h.depth))
        return err;
    Describe(h, pic);
    const int outBytes = h.depth / 8;
    const std::size_t w = static_cast<std::size_t>(h.width);
    const std::size_t outRow = pic.RowBytes();
    const std::uint8_t* src = data + h.pixelsAt;
    std::size_t pos = 0;
    // Kept outside the row loop because a packet may run on into the next row.
    int runLeft = 0;     // pixels left in the current packet
    bool repeat = false; // run packet: the same pixel again
    for (int r = 0; r < h.height; ++r) {
        if ((r & 63) == 0)
            if (const int err = DecodedRows(r, h.height))
                return err;
        const int y = h.topDown ? r : h.height - 1 - r;
        std::uint8_t* row = pic.pixels.get() + static_cast<std::size_t>(y) * outRow;
        for (std::size_t i = 0; i < w; ++i) {
            const std::size_t x = h.rightToLeft ? w - 1 - i : i;
            const std::uint8_t* s;
            // The length test above already covers every plain pixel, so no check is needed here.
            if (!h.rle) {
                s = src + pos;
                pos += static_cast<std::size_t>(pb);
            } else {
                if (runLeft == 0) {
                    if (pos + 1 + static_cast<std::size_t>(pb) > avail)
                        return kKitErrRead;
                    // The top bit marks a run and the low seven hold the count less one: 0x83 is
                    // one pixel used four times, 0x03 is four separate pixels.
                    repeat = src[pos] & 0x80;
                    runLeft = (src[pos] & 0x7F) + 1;
                    ++pos;
                    s = src + pos;
                    pos += static_cast<std::size_t>(pb);
                } else if (repeat) {
                    // `pos` is already past the run's pixel, so step back to it.
                    s = src + pos - static_cast<std::size_t>(pb);
                } else {
                    if (pos + static_cast<std::size_t>(pb) > avail)
                        return kKitErrRead;
                    s = src + pos;
                    pos += static_cast<std::size_t>(pb);
                }
                --runLeft;
            }
            Convert(s, pb, h.depth, row + x * static_cast<std::size_t>(outBytes));
        }
    }
    DecodedRows(pic.height, pic.height);
    out = std::move(pic);
    return kKitOk;
}

int WriteTga(const KitPicture& in, std::vector<std::uint8_t>& out, const TgaWriteOptions&)
{
    out.clear();
    if (const int err = CheckWritable(in, 8, 24))
        return err;
    if (in.width > 65535 || in.height > 65535)
        return kKitErrArgument;
    const bool mapped = in.bitsPerPixel == 8;
    out.push_back(0);
    out.push_back(mapped ? 1 : 0);
    out.push_back(mapped ? 1 : 2);
    PutLe16(out, 0);
    PutLe16(out, mapped ? 256 : 0);
    out.push_back(mapped ? 24 : 0);
    PutLe32(out, 0); // origin
    PutLe16(out, static_cast<std::uint32_t>(in.width));
    PutLe16(out, static_cast<std::uint32_t>(in.height));
    out.push_back(static_cast<std::uint8_t>(in.bitsPerPixel));
    // Matches the picture's row order, so the pixels are copied without flipping.
    out.push_back(0x20); // first row at the top
    if (mapped)
        for (const KitPaletteEntry& e : WritePalette(in, 256)) {
            out.push_back(e.blue);
            out.push_back(e.green);
            out.push_back(e.red);
        }
    const std::size_t start = out.size();
    out.resize(start + in.BufferSize());
    // Taken only after the resize, which may move the vector's storage.
    std::uint8_t* d = out.data() + start;
    const std::uint8_t* s = in.pixels.get();
    if (mapped) {
        std::memcpy(d, s, in.BufferSize());
    } else {
        for (std::size_t i = 0, n = static_cast<std::size_t>(in.width) * in.height; i < n; ++i, s += 3, d += 3) {
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
        }
    }
    PutLe32(out, 0); // no extension area
    PutLe32(out, 0); // no developer area
    // sizeof counts the terminating zero, which the footer needs: 4 + 4 + 18 = 26 bytes.
    PutBytes(out, kSignature, sizeof kSignature);
    return kKitOk;
}

} // namespace kit
