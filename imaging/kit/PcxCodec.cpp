/*
 * Converts between PCX data in memory and KitPicture. Reading starts in ParseHeader, which checks
 * the header and settles the decoded depth and palette; ProbePcx stops there, while ReadPcx goes
 * on to expand the run-length data one scan line at a time and rearrange its planes into pixels.
 * WritePcx goes the other way for 8-bit and 24-bit pictures, sending each plane line through
 * EncodeLine. A 256-colour palette sits at the very end of the data, so it is located from the
 * size and kept out of the pixel stream.
 */
#include "imaging/kit/PcxCodec.h"

#include "imaging/kit/CodecSupport.h"

#include <cstring>

namespace kit {

using namespace kit::codec;

namespace {

constexpr std::size_t kHeader = 128;
constexpr std::size_t kTailPalette = 769; // marker 12 and 256 red, green, blue triples

struct PcxHeader {
    int width = 0;
    int height = 0;
    int bits = 0;   // per plane
    int planes = 0;
    std::size_t bytesPerLine = 0;
    bool rle = true;
    int depth = 0;  // of the decoded picture
    std::vector<KitPaletteEntry> palette;
    int dpiX = 0;
    int dpiY = 0;
};

// The size test keeps the 769 tail bytes clear of the header, so ReadPcx can subtract both lengths
// without wrapping below zero.
bool HasTailPalette(const std::uint8_t* data, std::size_t size)
{
    return size >= kHeader + kTailPalette && data[size - kTailPalette] == 12;
}

// Short data is reported as a read error before LooksLikePcx would turn it into a format error.
// LooksLikePcx also limits bits to 1, 2, 4 or 8 and planes to 1 to 4, which the depth choice below
// builds on.
int ParseHeader(const std::uint8_t* data, std::size_t size, PcxHeader& h)
{
    if (size < kHeader)
        return kKitErrRead;
    if (!LooksLikePcx(data, size))
        return kKitErrFormat;
    h.rle = data[2] == 1;
    h.bits = data[3];
    // The corners are inclusive, so 0 to 639 is 640 wide. Signed 64-bit arithmetic lets reversed
    // corners come out as zero or negative for CheckDimensions to judge.
    const std::int64_t w = static_cast<std::int64_t>(Le16(data + 8)) - Le16(data + 4) + 1;
    const std::int64_t ht = static_cast<std::int64_t>(Le16(data + 10)) - Le16(data + 6) + 1;
    if (const int err = CheckDimensions(w, ht))
        return err;
    h.width = static_cast<int>(w);
    h.height = static_cast<int>(ht);
    h.dpiX = Le16(data + 12);
    h.dpiY = Le16(data + 14);
    h.planes = data[65];
    h.bytesPerLine = Le16(data + 66);
    // A plane line must hold the full width, because the decoder indexes it by pixel: 10 pixels of
    // 1 bit need 2 bytes, as 16 >= 10 but 8 is not.
    if (h.planes < 1 || h.bytesPerLine * 8 < static_cast<std::uint64_t>(h.width) * h.bits)
        return kKitErrFormat;

    auto headerPalette = [&](int count) {
        h.palette.assign(static_cast<std::size_t>(count), KitPaletteEntry{});
        for (int i = 0; i < count && i < 16; ++i) {
            const std::uint8_t* e = data + 16 + 3 * i;
            // File triples run red, green, blue and the entry takes blue first, hence the reversed
            // indexes.
            h.palette[static_cast<std::size_t>(i)] = {e[2], e[1], e[0], 0};
        }
    };
    if (h.bits == 1 && h.planes == 1) {
        h.depth = 1;
        headerPalette(2);
        // Many monochrome files leave the header palette empty: black and white then.
        if (h.palette[0] == h.palette[1]) {
            h.palette[0] = {0, 0, 0, 0};
            h.palette[1] = {255, 255, 255, 0};
        }
    } else if ((h.bits == 1 && h.planes <= 4) || ((h.bits == 2 || h.bits == 4) && h.planes == 1)) {
        // These layouts give indexes of at most 4 bits, widened to a byte each, so 16 palette
        // entries cover them.
        h.depth = 8;
        headerPalette(16);
    } else if (h.bits == 8 && h.planes == 1) {
        h.depth = 8;
        if (HasTailPalette(data, size)) {
            h.palette.resize(256);
            // 768 rather than 769 steps past the marker byte to the first triple.
            const std::uint8_t* p = data + size - 768;
            for (std::size_t i = 0; i < 256; ++i)
                h.palette[i] = {p[3 * i + 2], p[3 * i + 1], p[3 * i], 0};
        } else {
            h.palette = GreyPalette(256);
        }
    } else if (h.bits == 8 && (h.planes == 3 || h.planes == 4)) {
        h.depth = h.planes == 3 ? 24 : 32;
    } else {
        return kKitErrUnsupported;
    }
    return kKitOk;
}

void Describe(const PcxHeader& h, KitPicture& out)
{
    out.width = h.width;
    out.height = h.height;
    out.bitsPerPixel = h.depth;
    out.palette = h.palette;
    out.resolutionX = h.dpiX;
    out.resolutionY = h.dpiY;
    // Unit 0 means no resolution; one nonzero value is enough for unit 2.
    out.resolutionUnit = (h.dpiX || h.dpiY) ? 2 : 0;
}

// Writes one plane line of run-length data: runs of up to 63, bytes from 0xC0 always as runs.
void EncodeLine(const std::uint8_t* s, std::size_t n, std::vector<std::uint8_t>& out)
{
    std::size_t x = 0;
    while (x < n) {
        std::size_t run = 1;
        while (x + run < n && run < 63 && s[x + run] == s[x])
            ++run;
        if (run > 1 || s[x] >= 0xC0)
            out.push_back(static_cast<std::uint8_t>(0xC0 | run));
        out.push_back(s[x]);
        x += run;
    }
}

} // namespace

bool LooksLikePcx(const std::uint8_t* data, std::size_t size)
{
    if (size < kHeader || data[0] != 0x0A || data[1] > 5 || data[1] == 1 || data[2] > 1)
        return false;
    const int bits = data[3];
    return (bits == 1 || bits == 2 || bits == 4 || bits == 8) && data[65] >= 1 && data[65] <= 4;
}

int ProbePcx(const std::uint8_t* data, std::size_t size, KitPicture& out)
{
    out = KitPicture{};
    PcxHeader h;
    if (const int err = ParseHeader(data, size, h))
        return err;
    Describe(h, out);
    return kKitOk;
}

int ReadPcx(const std::uint8_t* data, std::size_t size, KitPicture& out)
{
    out = KitPicture{};
    PcxHeader h;
    if (const int err = ParseHeader(data, size, h))
        return err;
    // A scan line holds its planes one after another, bytesPerLine apart.
    const std::size_t line = h.bytesPerLine * static_cast<std::size_t>(h.planes);
    const std::uint64_t total = static_cast<std::uint64_t>(line) * static_cast<std::uint64_t>(h.height);
    std::size_t end = size;
    if (h.depth == 8 && h.bits == 8 && HasTailPalette(data, size))
        end = size - kTailPalette;
    const std::uint64_t avail = end - kHeader;
    // A run byte pair gives at most 63 bytes, so shorter data cannot hold the picture.
    if (total > (h.rle ? avail * 63 : avail))
        return kKitErrRead;

    // The picture is built in a local and moved to `out` at the end, so a failure midway leaves
    // `out` empty.
    KitPicture pic;
    if (const int err = StartPicture(pic, h.width, h.height, h.depth))
        return err;
    Describe(h, pic);
    std::vector<std::uint8_t> scan(line);
    const std::uint8_t* src = data + kHeader;
    std::size_t pos = 0;
    std::size_t pending = 0; // bytes left of a run that crosses a line end
    std::uint8_t runValue = 0;
    const std::size_t w = static_cast<std::size_t>(h.width);
    const std::size_t outRow = pic.RowBytes();
    for (int y = 0; y < h.height; ++y) {
        if ((y & 63) == 0)
            if (const int err = DecodedRows(y, h.height))
                return err;
        std::size_t i = 0;
        while (i < line) {
            // A run may span lines: with 20 bytes left in this line, a run of 63 fills them and
            // carries 43 into the next.
            if (pending) {
                const std::size_t n = pending < line - i ? pending : line - i;
                std::memset(scan.data() + i, runValue, n);
                i += n;
                pending -= n;
                continue;
            }
            if (pos >= avail)
                return kKitErrRead;
            const std::uint8_t b = src[pos++];
            if (h.rle && b >= 0xC0) {
                if (pos >= avail)
                    return kKitErrRead;
                // A count of zero (0xC0) uses up its two bytes and adds no pixels.
                pending = b & 0x3F;
                runValue = src[pos++];
            } else {
                scan[i++] = b;
            }
        }
        std::uint8_t* d = pic.pixels.get() + static_cast<std::size_t>(y) * outRow;
        const std::uint8_t* s = scan.data();
        const std::size_t bpl = h.bytesPerLine;
        if (h.depth == 1) {
            std::memcpy(d, s, outRow);
        } else if (h.depth >= 24) {
            // Separate planes become interleaved pixels, the first plane supplying byte 0 of each.
            const int ch = h.depth / 8;
            for (std::size_t x = 0; x < w; ++x)
                for (int c = 0; c < ch; ++c)
                    d[x * ch + c] = s[c * bpl + x];
        } else if (h.bits == 8) {
            std::memcpy(d, s, w);
        } else if (h.planes == 1) {
            // The leftmost pixel is in the high bits. At 2 bits, x = 5 reads byte 1 shifted right
            // by 4, so 0x1B yields 1.
            const int per = 8 / h.bits;
            const int mask = (1 << h.bits) - 1;
            for (std::size_t x = 0; x < w; ++x)
                d[x] = static_cast<std::uint8_t>(s[x / per] >> ((per - 1 - static_cast<int>(x % per)) * h.bits) & mask);
        } else {
            for (std::size_t x = 0; x < w; ++x) {
                int v = 0;
                // Plane p supplies bit p of the index: bits set in planes 0 and 2 give 5.
                for (int p = 0; p < h.planes; ++p)
                    v |= (s[p * bpl + x / 8] >> (7 - x % 8) & 1) << p;
                d[x] = static_cast<std::uint8_t>(v);
            }
        }
    }
    DecodedRows(pic.height, pic.height);
    out = std::move(pic);
    return kKitOk;
}

int WritePcx(const KitPicture& in, std::vector<std::uint8_t>& out, const PcxWriteOptions& opt)
{
    out.clear();
    if (const int err = CheckWritable(in, 8, 24))
        return err;
    if (in.width > 65535 || in.height > 65535)
        return kKitErrArgument;
    const int planes = in.bitsPerPixel == 8 ? 1 : 3;
    const std::size_t w = static_cast<std::size_t>(in.width);
    const std::size_t bpl = (w + 1) & ~std::size_t(1); // lines hold an even number of bytes
    // Rounds to the nearest whole number and caps at 65535 to fit 16 bits; zero or negative gives
    // 0.
    auto dpi = [](double v) { return v > 0 ? static_cast<std::uint32_t>(v > 65535 ? 65535 : v + 0.5) : 0u; };

    out.assign(kHeader, 0);
    // This pointer holds just until EncodeLine appends to `out`, which may move the buffer, so the
    // header is finished first.
    std::uint8_t* hd = out.data();
    hd[0] = 0x0A;
    hd[1] = 5;
    hd[2] = 1;
    hd[3] = 8;
    auto put16 = [&](std::size_t at, std::uint32_t v) {
        hd[at] = static_cast<std::uint8_t>(v);
        hd[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    // Stores the last column, not the width; the first column stays 0 from the assign, and
    // ParseHeader adds the 1 back.
    put16(8, static_cast<std::uint32_t>(in.width - 1));
    put16(10, static_cast<std::uint32_t>(in.height - 1));
    put16(12, dpi(opt.resolutionX));
    put16(14, dpi(opt.resolutionY));
    hd[65] = static_cast<std::uint8_t>(planes);
    put16(66, static_cast<std::uint32_t>(bpl));
    put16(68, 1);

    // Odd widths leave one padding byte, which stays zero because the copy below stops at w: width
    // 5 encodes 6 bytes.
    std::vector<std::uint8_t> plane(bpl, 0);
    const std::size_t inRow = in.RowBytes();
    for (int y = 0; y < in.height; ++y) {
        const std::uint8_t* s = in.pixels.get() + static_cast<std::size_t>(y) * inRow;
        for (int p = 0; p < planes; ++p) {
            for (std::size_t x = 0; x < w; ++x)
                plane[x] = s[x * planes + p];
            EncodeLine(plane.data(), bpl, out);
        }
    }
    // The marker and palette must come last, since HasTailPalette counts back from the end.
    if (planes == 1) {
        out.push_back(12);
        for (const KitPaletteEntry& e : WritePalette(in, 256)) {
            out.push_back(e.red);
            out.push_back(e.green);
            out.push_back(e.blue);
        }
    }
    return kKitOk;
}

} // namespace kit
