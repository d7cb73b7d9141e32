/*
 * Detects, probes, reads and writes type 0 WBMP images held in memory: a short header of
 * variable-length integers, then one bit per pixel in rows padded to whole bytes. Probing, reading
 * and detection share ParseHeader, which validates the header and reports where the pixel rows
 * start. Detection then compares the bytes those rows need with the bytes the file holds, as the
 * format has no signature. Reading expands each bit to an 8-bit palette index, and writing packs
 * 1-bit or 8-bit pictures back into bits.
 */
#include "imaging/kit/WbmpCodec.h"

#include "imaging/kit/CodecSupport.h"

#include <cstring>

namespace kit {

using namespace kit::codec;

namespace {

// Multi-byte integer: seven bits a byte, high bit set on every byte but the last.
bool ReadMbi(const std::uint8_t* data, std::size_t size, std::size_t& pos, std::uint64_t& value)
{
    // Five groups give up to 35 bits, hence the 64-bit result. 0x81 0x00 reads as 1 << 7 | 0 =
    // 128. Data that ends early, or a fifth byte with its high bit still set, fails.
    value = 0;
    for (int i = 0; i < 5; ++i) {
        if (pos >= size)
            return false;
        const std::uint8_t b = data[pos++];
        value = value << 7 | (b & 0x7F);
        if (!(b & 0x80))
            return true;
    }
    return false;
}

void PutMbi(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    std::uint8_t buf[5];
    int n = 0;
    // Groups come out lowest first and are emitted in reverse. 320 is stored as 0x40, 0x02 and
    // written as 0x82 0x40. The do-while makes zero take one byte.
    do {
        buf[n++] = static_cast<std::uint8_t>(v & 0x7F);
        v >>= 7;
    } while (v);
    while (n-- > 0)
        out.push_back(static_cast<std::uint8_t>(buf[n] | (n ? 0x80 : 0)));
}

// Fills h and pixelsAt only after every check has passed, so a failed parse leaves both untouched.
// On success pixelsAt is at most size.
int ParseHeader(const std::uint8_t* data, std::size_t size, KitPicture& h, std::size_t& pixelsAt)
{
    std::size_t pos = 0;
    std::uint64_t type = 0, width = 0, height = 0;
    if (!ReadMbi(data, size, pos, type))
        return size < 4 ? kKitErrRead : kKitErrFormat;
    if (type != 0)
        return kKitErrFormat;
    // Fixed header byte; extension headers (bit 7) are not used by type 0.
    if (pos >= size)
        return kKitErrRead;
    // Bit 7 and the low five bits must be zero; bits 5 and 6 are ignored, so 0x60 passes.
    if (data[pos++] & 0x9F)
        return kKitErrFormat;
    if (!ReadMbi(data, size, pos, width) || !ReadMbi(data, size, pos, height))
        return kKitErrRead;
    if (const int err = CheckDimensions(static_cast<std::int64_t>(width), static_cast<std::int64_t>(height)))
        return err;
    h.width = static_cast<int>(width);
    h.height = static_cast<int>(height);
    h.bitsPerPixel = 8;
    h.palette = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    pixelsAt = pos;
    return kKitOk;
}

} // namespace

bool LooksLikeWbmp(const std::uint8_t* data, std::size_t size) { return LooksLikeWbmp(data, size, size); }

namespace {

// The bytes the header's pixel rows need and the bytes the file holds after the header; false
// when the header does not parse.
bool PixelBytes(const std::uint8_t* head, std::size_t headSize, std::uint64_t fileSize, std::uint64_t& need,
                std::uint64_t& held)
{
    KitPicture h;
    std::size_t at = 0;
    // With fileSize at least headSize, the subtraction below cannot wrap, since the header ends
    // within head.
    if (fileSize < headSize || ParseHeader(head, headSize, h, at) != kKitOk)
        return false;
    // Rows round up to whole bytes: 9 by 4 pixels need 2 * 4 = 8 bytes.
    need = (static_cast<std::uint64_t>(h.width) + 7) / 8 * static_cast<std::uint64_t>(h.height);
    held = fileSize - at;
    return true;
}

} // namespace

bool LooksLikeWbmp(const std::uint8_t* head, std::size_t headSize, std::uint64_t fileSize)
{
    // No magic number: the pixel data must fill the rest of the file exactly.
    std::uint64_t need = 0, held = 0;
    return PixelBytes(head, headSize, fileSize, need, held) && need == held;
}

// Looser than LooksLikeWbmp: extra bytes after the last row are accepted.
bool ReadableAsWbmp(const std::uint8_t* head, std::size_t headSize, std::uint64_t fileSize)
{
    std::uint64_t need = 0, held = 0;
    return PixelBytes(head, headSize, fileSize, need, held) && need <= held;
}

int ProbeWbmp(const std::uint8_t* data, std::size_t size, KitPicture& out)
{
    out = KitPicture{};
    std::size_t at = 0;
    return ParseHeader(data, size, out, at);
}

int ReadWbmp(const std::uint8_t* data, std::size_t size, KitPicture& out)
{
    out = KitPicture{};
    KitPicture pic;
    std::size_t at = 0;
    if (const int err = ParseHeader(data, size, pic, at))
        return err;
    const std::size_t w = static_cast<std::size_t>(pic.width);
    const std::uint64_t row = (static_cast<std::uint64_t>(w) + 7) / 8;
    // Checked before allocating, so a short file claiming a huge picture costs no pixel memory.
    if (row * static_cast<std::uint64_t>(pic.height) > size - at)
        return kKitErrRead;
    if (const int err = pic.Allocate())
        return err;
    for (int y = 0; y < pic.height; ++y) {
        // Progress goes out every 64 rows; a non-zero answer ends the read with out still empty,
        // because pic is local until the end.
        if ((y & 63) == 0)
            if (const int err = DecodedRows(y, pic.height))
                return err;
        const std::uint8_t* s = data + at + static_cast<std::size_t>(row) * static_cast<std::size_t>(y);
        std::uint8_t* d = pic.pixels.get() + w * static_cast<std::size_t>(y);
        // The leftmost pixel is the highest bit: x = 10 takes bit 5 of s[1].
        for (std::size_t x = 0; x < w; ++x)
            d[x] = s[x >> 3] >> (7 - (x & 7)) & 1;
    }
    DecodedRows(pic.height, pic.height);
    out = std::move(pic);
    return kKitOk;
}

int WriteWbmp(const KitPicture& in, std::vector<std::uint8_t>& out, const WbmpWriteOptions&)
{
    out.clear();
    if (const int err = CheckWritable(in, 1, 8))
        return err;
    out.push_back(0);
    out.push_back(0);
    PutMbi(out, static_cast<std::uint32_t>(in.width));
    PutMbi(out, static_cast<std::uint32_t>(in.height));
    const std::size_t w = static_cast<std::size_t>(in.width);
    const std::size_t row = (w + 7) / 8;
    const std::size_t start = out.size();
    // The zero fill matters: the 8-bit branch only sets bits, and row padding stays 0.
    out.resize(start + row * static_cast<std::size_t>(in.height), 0);
    for (int y = 0; y < in.height; ++y) {
        std::uint8_t* d = out.data() + start + row * static_cast<std::size_t>(y);
        const std::uint8_t* s = in.pixels.get() + in.RowBytes() * static_cast<std::size_t>(y);
        if (in.bitsPerPixel == 1) {
            std::memcpy(d, s, row);
            // Clears the padding bits copied from the source. For w = 11, 0xFF00 >> 3 has low byte
            // 0xE0, keeping three pixels.
            if (w & 7)
                d[row - 1] &= static_cast<std::uint8_t>(0xFF00u >> (w & 7));
        } else {
            // Any non-zero index becomes a 1 bit.
            for (std::size_t x = 0; x < w; ++x)
                if (s[x])
                    d[x >> 3] |= static_cast<std::uint8_t>(0x80u >> (x & 7));
        }
    }
    return kKitOk;
}

} // namespace kit
