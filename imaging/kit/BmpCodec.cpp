/*
 * Turns BMP bytes in memory into a KitPicture and back. Both readers go through ParseFile, which
 * checks the start, parses the header and finds the pixels; ProbeBmp then stops at Describe, while
 * ReadBmp also decodes. WriteBmp appends headers, palette and rows to one vector, and packs RLE8
 * rows beforehand because the headers carry their total size.
 */
#include "imaging/kit/BmpCodec.h"

#include "imaging/kit/CodecSupport.h"
#include "imaging/kit/DibFormat.h"
#include "imaging/kit/WorkerPool.h"

#include <cmath>
#include <cstring>

namespace kit {

using namespace kit::codec;

namespace {

constexpr std::size_t kFileHeader = 14;

int ParseFile(const std::uint8_t* data, std::size_t size, dib::DibHeader& h, std::size_t& bitsOffset)
{
    // Data shorter than 18 bytes (the file header and the next header's size field) is a read
    // error, longer data with the wrong start a format error.
    if (!LooksLikeBmp(data, size))
        return size < kFileHeader + 4 ? kKitErrRead : kKitErrFormat;
    if (const int err = dib::ParseHeader(data + kFileHeader, size - kFileHeader, h))
        return err;
    // The stored offset of the pixels wins; files that leave it 0 have them after the table.
    std::uint64_t off = Le32(data + 10);
    // tableEnd counts from the end of the file header, so its 14 bytes are added back.
    if (off == 0)
        off = kFileHeader + h.tableEnd;
    // ReadBmp hands size - off to the decoder; this check keeps that subtraction from wrapping.
    if (off > size)
        return kKitErrRead;
    bitsOffset = static_cast<std::size_t>(off);
    return kKitOk;
}

void Describe(const dib::DibHeader& h, KitPicture& out)
{
    out.width = h.width;
    out.height = h.height;
    out.bitsPerPixel = h.ResultDepth();
    if (out.bitsPerPixel <= 8)
        out.palette = h.palette;
    out.resolutionX = h.xPelsPerMeter * 0.01;
    out.resolutionY = h.yPelsPerMeter * 0.01;
    out.resolutionUnit = 3;
}

std::int32_t PelsPerMeter(double value, int unit)
{
    // 96 per inch gives 96 / 0.0254 = 3779.5, stored as 3780.
    double v = value;
    if (unit == 2)
        v = value / 0.0254;
    else if (unit == 3)
        v = value * 100.0;
    // Written as a negation so that NaN gives 0 as well.
    if (!(v > 0.0))
        return 0;
    // Converting a double beyond the integer's range is undefined, so large values stop here.
    if (v > 2147483647.0)
        return 2147483647;
    return static_cast<std::int32_t>(v + 0.5);
}

// One row of 8-bit indices as RLE8: runs of equal bytes, literal stretches of three or more.
void EncodeRle8Row(const std::uint8_t* row, std::size_t w, std::vector<std::uint8_t>& out)
{
    std::size_t x = 0;
    while (x < w) {
        std::size_t run = 1;
        while (x + run < w && run < 255 && row[x + run] == row[x])
            ++run;
        if (run >= 2) {
            out.push_back(static_cast<std::uint8_t>(run));
            out.push_back(row[x]);
            x += run;
            continue;
        }
        // Literal: up to the next pair of equal bytes.
        std::size_t lit = 1;
        // Stops before a pair so that the next round can code it as a run; 255 is the most a count
        // byte holds.
        while (x + lit < w && lit < 255 && !(x + lit + 1 < w && row[x + lit] == row[x + lit + 1]))
            ++lit;
        // After a 0 byte the values 0, 1 and 2 are escape codes, so shorter literals go out as
        // runs of one.
        if (lit < 3) {
            for (std::size_t i = 0; i < lit; ++i) {
                out.push_back(1);
                out.push_back(row[x + i]);
            }
        } else {
            out.push_back(0);
            out.push_back(static_cast<std::uint8_t>(lit));
            out.insert(out.end(), row + x, row + x + lit);
            // Literals fill whole 16-bit words; the padding byte isn't part of the count.
            if (lit & 1)
                out.push_back(0);
        }
        x += lit;
    }
    out.push_back(0);
    out.push_back(0);
}

} // namespace

bool LooksLikeBmp(const std::uint8_t* data, std::size_t size)
{
    if (size < kFileHeader + 4 || data[0] != 'B' || data[1] != 'M')
        return false;
    const std::uint32_t hs = Le32(data + kFileHeader);
    return hs == 12 || hs == 16 || hs == 40 || hs == 52 || hs == 56 || hs == 64 || hs == 108 || hs == 124;
}

int ProbeBmp(const std::uint8_t* data, std::size_t size, KitPicture& out)
{
    out = KitPicture{};
    dib::DibHeader h;
    std::size_t off = 0;
    if (const int err = ParseFile(data, size, h, off))
        return err;
    Describe(h, out);
    return kKitOk;
}

int ReadBmp(const std::uint8_t* data, std::size_t size, KitPicture& out)
{
    out = KitPicture{};
    dib::DibHeader h;
    std::size_t off = 0;
    if (const int err = ParseFile(data, size, h, off))
        return err;
    // Decoded aside and moved only on success, so a failure halfway leaves out empty.
    KitPicture pic;
    if (const int err = dib::DecodePixels(h, data + off, size - off, pic))
        return err;
    Describe(h, pic);
    out = std::move(pic);
    return kKitOk;
}

int WriteBmp(const KitPicture& in, std::vector<std::uint8_t>& out, const BmpWriteOptions& opt)
{
    out.clear();
    if (const int err = CheckWritable(in, 1, 8, 24))
        return err;
    const int bits = in.bitsPerPixel;
    const std::size_t w = static_cast<std::size_t>(in.width);
    const std::size_t h = static_cast<std::size_t>(in.height);
    const int colours = bits == 1 ? 2 : bits == 8 ? 256 : 0;
    const bool rle = bits == 8 && opt.rle8;
    const std::size_t stride = static_cast<std::size_t>(dib::StoredRowBytes(w, bits));
    const std::size_t inRow = in.RowBytes();
    // The pixels start at byte 54 for 24 bits, 62 for 1 bit and 1078 for 8 bits.
    const std::size_t offBits = kFileHeader + 40 + static_cast<std::size_t>(colours) * 4;

    std::vector<std::uint8_t> packed; // RLE8 stream
    if (rle) {
        packed.reserve(h * (w / 64 + 4));
        // Bottom row first, as the format stores them; the test comes before the decrement, so y
        // runs from h - 1 to 0.
        for (std::size_t y = h; y-- > 0;)
            EncodeRle8Row(in.pixels.get() + y * inRow, w, packed);
        if (!packed.empty())
            packed.back() = 1; // the last end of line becomes the end of the bitmap
    }
    const std::size_t pixelBytes = rle ? packed.size() : stride * h;
    // The file size field has 32 bits. Nothing has been written yet, so out is still empty on this
    // return.
    if (offBits + static_cast<std::uint64_t>(pixelBytes) > 0xFFFFFFFFu)
        return kKitErrArgument;

    out.reserve(offBits + pixelBytes);
    out.push_back('B');
    out.push_back('M');
    PutLe32(out, static_cast<std::uint32_t>(offBits + pixelBytes));
    PutLe32(out, 0);
    PutLe32(out, static_cast<std::uint32_t>(offBits));
    PutLe32(out, 40);
    PutLe32(out, static_cast<std::uint32_t>(w));
    PutLe32(out, static_cast<std::uint32_t>(h));
    PutLe16(out, 1);
    PutLe16(out, static_cast<std::uint32_t>(bits));
    PutLe32(out, rle ? 1 : 0);
    PutLe32(out, static_cast<std::uint32_t>(pixelBytes));
    PutLe32(out, static_cast<std::uint32_t>(PelsPerMeter(opt.resolutionX, opt.resolutionUnit)));
    PutLe32(out, static_cast<std::uint32_t>(PelsPerMeter(opt.resolutionY, opt.resolutionUnit)));
    PutLe32(out, static_cast<std::uint32_t>(colours));
    PutLe32(out, 0);
    for (const KitPaletteEntry& e : WritePalette(in, colours)) {
        out.push_back(e.blue);
        out.push_back(e.green);
        out.push_back(e.red);
        out.push_back(0);
    }
    if (rle) {
        PutBytes(out, packed.data(), packed.size());
        return kKitOk;
    }
    // Sized before the workers start: they write through base, which a later reallocation would
    // leave dangling.
    out.resize(offBits + pixelBytes);
    std::uint8_t* base = out.data() + offBits;
    // Rows bottom-up, padded to four bytes; converted on the worker pool.
    CWorkerPool::Instance().ParallelFor(static_cast<int>(h), 64, [&](int y0, int y1) {
        for (std::size_t y = static_cast<std::size_t>(y0); y < static_cast<std::size_t>(y1); ++y) {
            const std::uint8_t* s = in.pixels.get() + y * inRow;
            // Row 0 lands last: with h = 3 it goes to stored row 2. Each y has its own target row,
            // so bands don't overlap.
            std::uint8_t* d = base + (h - 1 - y) * stride;
            if (bits == 24) {
                dib::SwapRedBlue(s, d, w);
            } else {
                std::memcpy(d, s, inRow);
            }
            std::memset(base + (h - 1 - y) * stride + inRow, 0, stride - inRow);
        }
    });
    return kKitOk;
}

} // namespace kit
