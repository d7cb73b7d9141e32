/*
 * Reads the merged image of a PSD held in memory into a KitPicture, and writes a picture back as a
 * flat, uncompressed PSD. Probing and reading share ParseHeader, which steps over the
 * length-prefixed sections and leaves the offset of the image data in PsdHeader, and Describe,
 * which copies the result into the picture. The reader first checks that the file holds enough
 * data for the stated size. Then it gathers one row of each plane in a line buffer and interleaves
 * the samples into pixels. The writer goes the other way, splitting pixels into planes.
 */
#include "imaging/kit/PsdCodec.h"

#include "imaging/kit/CodecSupport.h"

#include <cstring>

namespace kit {

using namespace kit::codec;

namespace {

// Length of the fixed part: signature 4, version 2, reserved 6, channels 2, height 4, width 4,
// bits 2 and mode 2 make 26.
constexpr std::size_t kHeader = 26;
enum Mode { kBitmap = 0, kGrey = 1, kIndexed = 2, kRgb = 3, kCmyk = 4, kDuotone = 8 };

// Filled step by step by ParseHeader, so the fields may be relied on only after it has returned
// kKitOk.
struct PsdHeader {
    int width = 0;
    int height = 0;
    int channels = 0;
    int bits = 0;  // per channel
    int mode = 0;
    int used = 0;  // channels that make the picture
    int depth = 0; // of the decoded picture
    std::vector<KitPaletteEntry> palette;
    double resolutionX = 0.0;
    double resolutionY = 0.0;
    // Offset from the start of the file; ParseHeader has checked that the two bytes of the code
    // are there.
    std::size_t imageAt = 0; // compression code, then the image data
};

// Reads a section of four-byte length at `pos` and moves past it.
bool SkipSection(const std::uint8_t* data, std::size_t size, std::size_t& pos, std::size_t& start, std::size_t& len)
{
    if (pos + 4 > size)
        return false;
    const std::uint64_t n = Be32(data + pos);
    // Compares against what is left instead of adding n to pos, so a huge length cannot wrap. The
    // subtraction cannot go below zero after the check above.
    if (n > size - pos - 4)
        return false;
    start = pos + 4;
    len = static_cast<std::size_t>(n);
    pos = start + len;
    return true;
}

// Walks the resource blocks until one lacks the signature or runs past the end. Damage here is not
// an error: the resolution keeps the value it had, zero if none was found.
void ReadResolution(const std::uint8_t* p, std::size_t size, PsdHeader& h)
{
    std::size_t pos = 0;
    // Twelve bytes is the smallest block: signature 4, id 2, empty name 2, length 4. This also
    // makes the name's length byte readable below.
    while (pos + 12 <= size && std::memcmp(p + pos, "8BIM", 4) == 0) {
        const unsigned id = Be16(p + pos + 4);
        std::size_t at = pos + 6;
        // The name is a length byte plus text, padded to an even total: length 0 takes 2 bytes, 3
        // takes 4, and 4 takes 6.
        const std::size_t nameLen = (static_cast<std::size_t>(p[at]) + 2) & ~std::size_t(1);
        at += nameLen;
        if (at + 4 > size)
            return;
        const std::uint64_t len = Be32(p + at);
        at += 4;
        if (len > size - at)
            return;
        if (id == 0x03ED && len >= 16) {
            // Both values are 16.16 fixed point: 0x00480000 is 4718592, and divided by 65536 gives
            // 72. The vertical one sits 8 bytes further on, after the horizontal value's unit
            // fields.
            h.resolutionX = Be32(p + at) / 65536.0;
            h.resolutionY = Be32(p + at + 8) / 65536.0;
        }
        // Data is padded to an even length, so 5 bytes take 6. If the last pad byte is missing,
        // pos ends one past size and the loop condition stops the walk.
        pos = at + static_cast<std::size_t>((len + 1) & ~std::uint64_t(1));
    }
}

int ParseHeader(const std::uint8_t* data, std::size_t size, PsdHeader& h)
{
    if (size < kHeader)
        return kKitErrRead;
    if (!LooksLikePsd(data, size))
        return kKitErrFormat;
    if (Be16(data + 4) != 1)
        return kKitErrUnsupported; // large document format
    h.channels = Be16(data + 12);
    h.bits = Be16(data + 22);
    h.mode = Be16(data + 24);
    if (h.channels < 1 || h.channels > 56)
        return kKitErrFormat;
    // The file stores height (offset 14) before width (offset 18). Both are checked as unsigned
    // values before the casts to int below.
    if (const int err = CheckDimensions(Be32(data + 18), Be32(data + 14)))
        return err;
    h.width = static_cast<int>(Be32(data + 18));
    h.height = static_cast<int>(Be32(data + 14));
    switch (h.mode) {
    case kBitmap:
        if (h.bits != 1)
            return kKitErrFormat;
        h.used = 1;
        h.depth = 1;
        // A set bit is black in bitmap mode, so entry 0 is white and entry 1 black.
        h.palette = {{255, 255, 255, 0}, {0, 0, 0, 0}};
        break;
    case kGrey:
    case kDuotone:
    case kIndexed:
        h.used = 1;
        h.depth = 8;
        break;
    case kRgb: h.used = 3; h.depth = 24; break;
    case kCmyk: h.used = 4; h.depth = 24; break;
    default: return kKitErrUnsupported;
    }
    if (h.mode != kBitmap && h.bits != 8 && h.bits != 16)
        return kKitErrUnsupported;
    if (h.mode == kIndexed && h.bits != 8)
        return kKitErrFormat;
    // More channels than used are allowed, such as alpha after RGB. They are not decoded, but they
    // still count in the PackBits row table.
    if (h.channels < h.used)
        return kKitErrFormat;

    // Three sections follow in fixed order: colour mode data, image resources, layers and masks.
    // Each must be stepped over even when empty, because its length is the way to find the next.
    std::size_t pos = kHeader, start = 0, len = 0;
    if (!SkipSection(data, size, pos, start, len))
        return kKitErrRead;
    if (h.mode == kIndexed) {
        if (len < 768)
            return kKitErrFormat;
        // The file holds 256 reds, then 256 greens, then 256 blues, while an entry is filled blue
        // first; hence the offsets 512, 256 and 0.
        h.palette.resize(256);
        for (std::size_t i = 0; i < 256; ++i)
            h.palette[i] = {data[start + 512 + i], data[start + 256 + i], data[start + i], 0};
    } else if (h.mode == kGrey || h.mode == kDuotone) {
        // A duotone's ink data is passed over and its single plane shown as a plain grey ramp.
        h.palette = GreyPalette(256);
    }
    if (!SkipSection(data, size, pos, start, len))
        return kKitErrRead;
    ReadResolution(data + start, len, h);
    if (!SkipSection(data, size, pos, start, len)) // layers and masks: only the merged image is read
        return kKitErrRead;
    if (pos + 2 > size)
        return kKitErrRead;
    h.imageAt = pos;
    return kKitOk;
}

void Describe(const PsdHeader& h, KitPicture& out)
{
    out.width = h.width;
    out.height = h.height;
    out.bitsPerPixel = h.depth;
    out.palette = h.palette;
    out.resolutionX = h.resolutionX;
    out.resolutionY = h.resolutionY;
    out.resolutionUnit = h.resolutionX > 0.0 ? 2 : 0;
}

// PackBits: n < 128 copies n + 1 bytes, n > 128 repeats the next byte 257 - n times, 128 is skipped.
bool UnpackBits(const std::uint8_t* s, std::size_t n, std::uint8_t* d, std::size_t want)
{
    // i counts packed bytes read and o bytes made. The row ends once `want` bytes exist, and
    // packed bytes left over are ignored; a run crossing the row's end fails. Example: FE 07 01 0A
    // 0B with want 5 repeats 07 three times (257 - 254), then copies two bytes, giving 07 07 07 0A
    // 0B.
    std::size_t i = 0, o = 0;
    while (o < want) {
        if (i >= n)
            return false;
        const int c = s[i++];
        if (c < 128) {
            const std::size_t k = static_cast<std::size_t>(c) + 1;
            if (i + k > n || o + k > want)
                return false;
            std::memcpy(d + o, s + i, k);
            i += k;
            o += k;
        } else if (c > 128) {
            const std::size_t k = 257 - static_cast<std::size_t>(c);
            if (i >= n || o + k > want)
                return false;
            std::memset(d + o, s[i++], k);
            o += k;
        }
    }
    return true;
}

// Gives one 8-bit sample of a plane; x counts samples, not bytes. Wide samples are big-endian and
// rounded to the nearest step of 257, as 65535 = 255 * 257: 128 becomes 0, 129 becomes 1 and 65535
// becomes 255.
inline std::uint8_t Sample(const std::uint8_t* plane, std::size_t x, bool wide)
{
    if (!wide)
        return plane[x];
    const unsigned v = static_cast<unsigned>(plane[2 * x]) << 8 | plane[2 * x + 1];
    return static_cast<std::uint8_t>((v + 128) / 257);
}

} // namespace

// Accepts version 2, the large document format, as a PSD too, so that ParseHeader can answer it
// with kKitErrUnsupported instead of kKitErrFormat.
bool LooksLikePsd(const std::uint8_t* data, std::size_t size)
{
    return size >= kHeader && std::memcmp(data, "8BPS", 4) == 0 && (Be16(data + 4) == 1 || Be16(data + 4) == 2);
}

int ProbePsd(const std::uint8_t* data, std::size_t size, KitPicture& out)
{
    out = KitPicture{};
    PsdHeader h;
    if (const int err = ParseHeader(data, size, h))
        return err;
    Describe(h, out);
    return kKitOk;
}

int ReadPsd(const std::uint8_t* data, std::size_t size, KitPicture& out)
{
    // Cleared first and assigned again only at the very end; decoding fills a local picture, so an
    // error on the way leaves `out` empty.
    out = KitPicture{};
    PsdHeader h;
    if (const int err = ParseHeader(data, size, h))
        return err;
    const unsigned compression = Be16(data + h.imageAt);
    if (compression > 1)
        return kKitErrUnsupported; // deflate variants
    const std::size_t at = h.imageAt + 2;
    const std::uint64_t avail = size - at;
    // Bytes of one row in one plane: a bitmap 10 pixels wide takes 2 bytes, a 16-bit plane of that
    // width 20.
    const std::uint64_t planeRow = h.bits == 1 ? (static_cast<std::uint64_t>(h.width) + 7) / 8
                                               : static_cast<std::uint64_t>(h.width) * (h.bits / 8);
    const std::uint64_t rows = static_cast<std::uint64_t>(h.height) * static_cast<std::uint64_t>(h.used);
    const std::uint8_t* counts = data + at;
    std::uint64_t packed = 0; // compressed bytes of the planes used
    std::uint64_t tableBytes = 0;
    // Both branches compare the stated size with the bytes present before the picture is started,
    // so a short file claiming huge dimensions is refused early.
    if (compression == 0) {
        if (planeRow * rows > avail)
            return kKitErrRead;
    } else {
        // The table has a two-byte count for each row of every channel, used or not, and the
        // packed data starts after all of it. RGB with alpha at height 100 has 800 table bytes,
        // though only 300 rows are decoded.
        tableBytes = 2ull * static_cast<std::uint64_t>(h.height) * static_cast<std::uint64_t>(h.channels);
        if (tableBytes > avail)
            return kKitErrRead;
        for (std::uint64_t r = 0; r < rows; ++r)
            packed += Be16(counts + 2 * r);
        // Two packed bytes give at most 128 bytes.
        if (packed > avail - tableBytes || planeRow * rows > packed * 64)
            return kKitErrRead;
    }

    KitPicture pic;
    if (const int err = StartPicture(pic, h.width, h.height, h.depth))
        return err;
    Describe(h, pic);
    const std::size_t w = static_cast<std::size_t>(h.width);
    const std::size_t pr = static_cast<std::size_t>(planeRow);
    const bool wide = h.bits == 16;
    // One row of each used plane, side by side: plane c starts at pr * c.
    std::vector<std::uint8_t> line(pr * static_cast<std::size_t>(h.used));
    std::vector<std::size_t> offsets; // start of each packed row
    if (compression == 1) {
        offsets.resize(static_cast<std::size_t>(rows));
        // Packed rows differ in length, so their starts are a running sum of the counts. The sum
        // was checked against the data above, which keeps each row inside the file.
        std::size_t o = at + static_cast<std::size_t>(tableBytes);
        for (std::size_t r = 0; r < offsets.size(); ++r) {
            offsets[r] = o;
            o += Be16(counts + 2 * r);
        }
    }
    const std::size_t outRow = pic.RowBytes();
    const std::size_t height = static_cast<std::size_t>(h.height);
    for (std::size_t y = 0; y < height; ++y) {
        // Every 64 rows the progress is passed on, and a non-zero answer ends the read with that
        // code.
        if ((y & 63) == 0)
            if (const int err = DecodedRows(static_cast<int>(y), h.height))
                return err;
        for (int c = 0; c < h.used; ++c) {
            std::uint8_t* plane = line.data() + pr * static_cast<std::size_t>(c);
            // Planes are stored whole, one after the other: at height 100, row 5 of the second
            // plane is row 105 of the file.
            const std::size_t r = static_cast<std::size_t>(c) * height + y;
            if (compression == 0)
                std::memcpy(plane, data + at + r * pr, pr);
            else if (!UnpackBits(data + offsets[r], Be16(counts + 2 * r), plane, pr))
                return kKitErrFormat;
        }
        std::uint8_t* d = pic.pixels.get() + y * outRow;
        const std::uint8_t* p0 = line.data();
        if (h.depth == 1) {
            std::memcpy(d, p0, outRow);
        } else if (h.depth == 8) {
            for (std::size_t x = 0; x < w; ++x)
                d[x] = Sample(p0, x, wide);
        } else if (h.mode == kRgb) {
            for (std::size_t x = 0; x < w; ++x, d += 3)
                for (int c = 0; c < 3; ++c)
                    d[c] = Sample(p0 + pr * static_cast<std::size_t>(c), x, wide);
        } else {
            // Stored CMYK values are inverted (255 = no ink): red = (255 - C) (255 - K) / 255.
            for (std::size_t x = 0; x < w; ++x, d += 3) {
                // K is the fourth plane. With stored C = 128 and K = 128 the red is (16384 + 127)
                // / 255 = 64; with K = 255 it stays 128.
                const unsigned k = Sample(p0 + 3 * pr, x, wide);
                for (int c = 0; c < 3; ++c)
                    d[c] = static_cast<std::uint8_t>((Sample(p0 + pr * static_cast<std::size_t>(c), x, wide) * k + 127) / 255);
            }
        }
    }
    // Reports the last row. The picture is complete, so the answer is not looked at.
    DecodedRows(pic.height, pic.height);
    out = std::move(pic);
    return kKitOk;
}

int WritePsd(const KitPicture& in, std::vector<std::uint8_t>& out, const PsdWriteOptions&)
{
    out.clear();
    if (const int err = CheckWritable(in, 8, 24))
        return err;
    if (in.width > 30000 || in.height > 30000)
        return kKitErrArgument; // the format's limit
    const bool indexed = in.bitsPerPixel == 8;
    const int channels = indexed ? 1 : 3;
    const std::size_t plane = static_cast<std::size_t>(in.width) * static_cast<std::size_t>(in.height);
    // The 800 covers what follows the fixed part besides the pixels, at most 4 + 768 + 4 + 4 + 2 =
    // 782 bytes, so the vector need not grow on the way.
    out.reserve(kHeader + 800 + plane * static_cast<std::size_t>(channels));
    PutBytes(out, "8BPS", 4);
    PutBe16(out, 1);
    PutBe32(out, 0);
    PutBe16(out, 0);
    PutBe16(out, static_cast<std::uint32_t>(channels));
    PutBe32(out, static_cast<std::uint32_t>(in.height));
    PutBe32(out, static_cast<std::uint32_t>(in.width));
    PutBe16(out, 8);
    PutBe16(out, indexed ? kIndexed : kRgb);
    if (indexed) {
        const std::vector<KitPaletteEntry> pal = WritePalette(in, 256);
        // The length is fixed at 768, so the palette must have exactly 256 entries or the
        // following sections would be misplaced.
        PutBe32(out, 768);
        for (const KitPaletteEntry& e : pal)
            out.push_back(e.red);
        for (const KitPaletteEntry& e : pal)
            out.push_back(e.green);
        for (const KitPaletteEntry& e : pal)
            out.push_back(e.blue);
    } else {
        // RGB has no mode data, but the length field must still be there.
        PutBe32(out, 0);
    }
    PutBe32(out, 0); // image resources
    PutBe32(out, 0); // layers and masks
    PutBe16(out, 0); // raw image data
    const std::size_t start = out.size();
    out.resize(start + plane * static_cast<std::size_t>(channels));
    const std::uint8_t* s = in.pixels.get();
    for (int c = 0; c < channels; ++c) {
        std::uint8_t* d = out.data() + start + plane * static_cast<std::size_t>(c);
        // Takes every channels-th byte from c on: for RGB, i = 2 and c = 1 reads byte 7. This
        // relies on the picture's rows following each other without padding.
        for (std::size_t i = 0; i < plane; ++i)
            d[i] = s[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)];
    }
    return kKitOk;
}

} // namespace kit
