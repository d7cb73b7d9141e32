#include "imaging/kit/DibFormat.h"

#include "imaging/kit/DecodeProgress.h"

#include "imaging/kit/CodecSupport.h"
#include "imaging/kit/Simd.h"
#include "imaging/kit/WorkerPool.h"

#include <algorithm>
#include <bit>
#include <cstring>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace kit::dib {

using namespace kit::codec;

namespace {

constexpr std::uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6;

// Largest picture a run-length stream may claim per byte of data. Runs give at most 255 pixels
// for two bytes; skips can give more, but no real file comes near this ratio.
constexpr std::uint64_t kMaxRlePixelsPerByte = 1024;

// How one channel sits in a 16 or 32-bit pixel, and its widening to 8 bits.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    explicit Channel(std::uint32_t m) : mask(m)
    {
        if (m) {
            shift = std::countr_zero(m);
            bits = 32 - std::countl_zero(m >> shift);
        }
    }
    std::uint8_t Get(std::uint32_t px, std::uint8_t absent) const
    {
        if (!mask)
            return absent;
        std::uint32_t v = (px & mask) >> shift;
        if (bits >= 8)
            return static_cast<std::uint8_t>(v >> (bits - 8));
        // Repeat the bits downwards so that full scale maps to 255.
        std::uint32_t r = v << (8 - bits);
        for (int filled = bits; filled < 8; filled += bits)
            r |= r >> bits;
        return static_cast<std::uint8_t>(r);
    }
};

// Expands run-length data into one index a pixel, rows in stored order (bottom-up unless topDown).
int DecodeRle(const DibHeader& h, const std::uint8_t* p, std::size_t size, std::uint8_t* idx)
{
    const std::size_t w = static_cast<std::size_t>(h.width);
    const int rows = h.height;
    const bool four = h.compression == kRle4;
    std::memset(idx, 0, w * static_cast<std::size_t>(rows));
    std::size_t pos = 0;
    std::size_t x = 0;
    int y = 0;
    auto put = [&](std::uint8_t v) {
        if (x < w)
            idx[static_cast<std::size_t>(y) * w + x] = v;
        ++x;
    };
    while (y < rows) {
        if (pos + 2 > size)
            return kKitErrRead;
        const std::uint8_t n = p[pos], c = p[pos + 1];
        pos += 2;
        if (n) {
            for (int i = 0; i < n; ++i)
                put(four ? static_cast<std::uint8_t>((i & 1) ? c & 15 : c >> 4) : c);
        } else if (c == 0) {
            x = 0;
            ++y;
        } else if (c == 1) {
            return kKitOk;
        } else if (c == 2) {
            if (pos + 2 > size)
                return kKitErrRead;
            x += p[pos];
            y += p[pos + 1];
            pos += 2;
        } else {
            const std::size_t bytes = four ? (c + 1u) / 2 : c;
            if (pos + bytes > size)
                return kKitErrRead;
            for (int i = 0; i < c; ++i)
                put(four ? static_cast<std::uint8_t>((i & 1) ? p[pos + i / 2] & 15 : p[pos + i / 2] >> 4)
                         : p[pos + i]);
            pos += (bytes + 1) & ~std::size_t(1);
        }
    }
    return kKitOk;
}

// Expands run-length data a row at a time in stored order, into `line`, and hands each row of
// `wanted` (stored rows, ascending) to `emit` when the stream is past it: rows the stream never
// writes are zeros. `line` holds one index for each column of `columns` (ascending, distinct),
// or for every column when it is null: a run costs the columns it covers of those, not its length,
// and the other rows cost nothing but the stream's own bytes.
template <typename Emit>
int StreamRle(const DibHeader& h, const std::uint8_t* p, std::size_t size, const std::vector<int>& wanted,
              const std::vector<int>* columns, std::vector<std::uint8_t>& line, Emit emit)
{
    const std::size_t w = static_cast<std::size_t>(h.width);
    const std::size_t held = columns ? columns->size() : w;
    // The column that slot i holds.
    const auto column = [&](std::size_t i) { return columns ? static_cast<std::size_t>((*columns)[i]) : i; };
    const std::int64_t rows = h.height;
    const bool four = h.compression == kRle4;
    line.assign(held, 0);
    std::size_t pos = 0, x = 0, next = 0;
    std::size_t slot = 0; // the first slot whose column is x or more
    std::int64_t y = 0;
    bool dirty = false;
    // The current row is done; the stream goes on at row `to`, past zero rows.
    auto finishRow = [&](std::int64_t to) {
        while (next < wanted.size() && wanted[next] < y)
            ++next;
        if (next < wanted.size() && wanted[next] == y) {
            emit(wanted[next], line.data());
            ++next;
        }
        if (dirty) {
            std::fill(line.begin(), line.end(), std::uint8_t(0));
            dirty = false;
        }
        for (; next < wanted.size() && wanted[next] < std::min(to, rows); ++next)
            emit(wanted[next], line.data());
        y = to;
    };
    // Columns x .. x + n − 1 take value(i) for i = column − x; x moves past them.
    auto put = [&](std::size_t n, auto value) {
        for (; slot < held && column(slot) < x + n; ++slot) {
            line[slot] = value(column(slot) - x);
            dirty = true;
        }
        x += n;
    };
    auto moveTo = [&](std::size_t to) {
        x = to;
        if (x == 0)
            slot = 0;
        while (slot < held && column(slot) < x)
            ++slot;
    };
    while (y < rows) {
        if (pos + 2 > size)
            return kKitErrRead;
        const std::uint8_t n = p[pos], c = p[pos + 1];
        pos += 2;
        if (n) {
            put(n, [&](std::size_t i) { return four ? static_cast<std::uint8_t>((i & 1) ? c & 15 : c >> 4) : c; });
        } else if (c == 0) {
            moveTo(0);
            finishRow(y + 1);
        } else if (c == 1) {
            finishRow(rows);
            return kKitOk;
        } else if (c == 2) {
            if (pos + 2 > size)
                return kKitErrRead;
            moveTo(x + p[pos]);
            if (p[pos + 1])
                finishRow(y + p[pos + 1]);
            pos += 2;
        } else {
            const std::size_t bytes = four ? (c + 1u) / 2 : c;
            if (pos + bytes > size)
                return kKitErrRead;
            const std::uint8_t* literal = p + pos;
            put(c, [&](std::size_t i) {
                return four ? static_cast<std::uint8_t>((i & 1) ? literal[i / 2] & 15 : literal[i / 2] >> 4) : literal[i];
            });
            pos += (bytes + 1) & ~std::size_t(1);
        }
    }
    return kKitOk;
}

// Whether `size` bytes can hold the pixels the header describes (a run-length stream: what its
// runs could give at most).
int CheckPixelBytes(const DibHeader& h, std::size_t size)
{
    const std::uint64_t w = static_cast<std::uint64_t>(h.width);
    if (h.compression == kRle8 || h.compression == kRle4)
        return w * static_cast<std::uint64_t>(h.height) > kMaxRlePixelsPerByte * size ? kKitErrRead : kKitOk;
    const std::uint64_t stride = StoredRowBytes(w, h.bitCount);
    const std::uint64_t lastRow = (w * static_cast<std::uint64_t>(h.bitCount) + 7) / 8;
    return stride * static_cast<std::uint64_t>(h.height - 1) + lastRow > size ? kKitErrRead : kKitOk;
}

#if defined(__x86_64__) || defined(__i386__)
// The whole groups of 8 pixels that leave a load of 32 bytes inside the row; returns the pixels
// done. Each lane takes four pixels (12 bytes), swaps their first and third bytes, and the two
// lanes' 12 bytes go back together; the 8 bytes past them are overwritten by the next group or
// the scalar tail.
__attribute__((target("avx2"))) std::size_t SwapRedBlueAvx2(const std::uint8_t* s, std::uint8_t* d, std::size_t w)
{
    const __m256i spread = _mm256_setr_epi32(0, 1, 2, 2, 3, 4, 5, 5);
    const __m256i gather = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
    const __m128i lane = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, -1, -1, -1, -1);
    const __m256i swap = _mm256_broadcastsi128_si256(lane);
    std::size_t x = 0;
    for (; x + 11 <= w; x += 8) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 3 * x));
        const __m256i swapped = _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(v, spread), swap);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 3 * x), _mm256_permutevar8x32_epi32(swapped, gather));
    }
    return x;
}
#endif

} // namespace

void SwapRedBlue(const std::uint8_t* s, std::uint8_t* d, std::size_t w)
{
    std::size_t x = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (simd::Avx2())
        x = SwapRedBlueAvx2(s, d, w);
#endif
    for (s += 3 * x, d += 3 * x; x < w; ++x, s += 3, d += 3) {
        const std::uint8_t first = s[0];
        d[0] = s[2];
        d[1] = s[1];
        d[2] = first;
    }
}

int DibHeader::ResultDepth() const
{
    if (bitCount == 1)
        return 1;
    if (bitCount <= 8)
        return 8;
    if (bitCount == 32 && masks[3])
        return 32;
    if (bitCount == 16 && masks[3])
        return 32;
    return 24;
}

std::uint64_t StoredRowBytes(std::uint64_t width, int bitCount)
{
    return (width * static_cast<std::uint64_t>(bitCount) + 31) / 32 * 4;
}

int ParseHeader(const std::uint8_t* data, std::size_t size, DibHeader& h)
{
    h = DibHeader{};
    if (size < 12)
        return kKitErrRead;
    h.headerSize = Le32(data);
    const std::uint32_t hs = h.headerSize;
    std::int64_t width = 0, height = 0;
    bool core = false;
    // OS/2 2.x headers may stop after any field; what is missing reads as 0.
    std::uint8_t info[40] = {};
    if (hs == 12) {
        core = true;
        width = Le16(data + 4);
        height = Le16(data + 6);
        h.bitCount = Le16(data + 10);
    } else if (hs >= 16 && hs <= 0x10000) {
        if (size < hs)
            return kKitErrRead;
        width = SLe32(data + 4);
        height = SLe32(data + 8);
        h.bitCount = Le16(data + 14);
        std::memcpy(info, data, hs < 40 ? hs : 40);
        h.compression = Le32(info + 16);
        h.xPelsPerMeter = SLe32(info + 24);
        h.yPelsPerMeter = SLe32(info + 28);
        if ((hs == 64 || hs == 16) && (h.compression == 3 || h.compression == 4))
            return kKitErrUnsupported; // OS/2 Huffman 1D and RLE24
    } else {
        return kKitErrFormat;
    }
    if (height < 0) {
        h.topDown = true;
        height = -height;
    }
    if (const int err = CheckDimensions(width, height))
        return err;
    h.width = static_cast<int>(width);
    h.height = static_cast<int>(height);

    const int bc = h.bitCount;
    if (bc != 1 && bc != 4 && bc != 8 && bc != 16 && bc != 24 && bc != 32)
        return kKitErrFormat;
    const std::uint32_t comp = h.compression;
    if (comp == 4 || comp == 5)
        return kKitErrUnsupported;
    if (comp != kRgb && comp != kRle8 && comp != kRle4 && comp != kBitFields && comp != kAlphaBitFields)
        return kKitErrFormat;
    if ((comp == kRle8 && bc != 8) || (comp == kRle4 && bc != 4) ||
        ((comp == kBitFields || comp == kAlphaBitFields) && bc != 16 && bc != 32))
        return kKitErrFormat;

    std::size_t pos = hs;
    if (comp == kBitFields || comp == kAlphaBitFields) {
        const std::size_t count = comp == kAlphaBitFields ? 4 : 3;
        if (hs >= 52) {
            for (std::size_t i = 0; i < 4 && 40 + 4 * i + 4 <= hs; ++i)
                h.masks[i] = Le32(data + 40 + 4 * i);
            if (comp == kBitFields && hs < 56)
                h.masks[3] = 0;
        } else {
            if (size < pos + 4 * count)
                return kKitErrRead;
            for (std::size_t i = 0; i < count; ++i)
                h.masks[i] = Le32(data + pos + 4 * i);
            pos += 4 * count;
        }
    } else if (bc == 16) {
        h.masks[0] = 0x7C00;
        h.masks[1] = 0x03E0;
        h.masks[2] = 0x001F;
    } else if (bc == 32) {
        h.masks[0] = 0xFF0000;
        h.masks[1] = 0xFF00;
        h.masks[2] = 0xFF;
        // A V4 or V5 header names an alpha mask for plain 32-bit pixels too.
        if (hs >= 56)
            h.masks[3] = Le32(data + 52);
    }

    // Colour table: the header's count, or 2^bits when 0; for deeper pixels only the count.
    const std::uint64_t used = core ? 0 : Le32(info + 32);
    const std::uint64_t colours = (bc <= 8 && used == 0) ? (1u << bc) : used;
    const std::size_t entry = core ? 3 : 4;
    const std::uint64_t tableBytes = colours * entry;
    // Some writers leave the table short when its length is implied; an explicit count must fit.
    if (used != 0 && pos + tableBytes > size)
        return kKitErrRead;
    if (bc <= 8) {
        const std::uint64_t avail = size > pos ? (size - pos) / entry : 0;
        std::uint64_t take = colours < avail ? colours : avail;
        if (take > 256)
            take = 256;
        h.palette.assign(std::size_t(1) << bc, KitPaletteEntry{});
        for (std::uint64_t i = 0; i < take && i < h.palette.size(); ++i) {
            const std::uint8_t* e = data + pos + i * entry;
            h.palette[i] = {e[0], e[1], e[2], 0};
        }
    }
    h.tableEnd = static_cast<std::size_t>(pos + tableBytes);
    return kKitOk;
}

namespace {

// One stored row of plain or bit-field pixels at the decoded depth.
void ConvertRow(const DibHeader& h, int depth, const std::uint8_t* s, std::uint8_t* d, std::size_t outRow)
{
    const std::size_t w = static_cast<std::size_t>(h.width);
    switch (h.bitCount) {
    case 1:
        std::memcpy(d, s, outRow);
        if (w & 7)
            d[outRow - 1] &= static_cast<std::uint8_t>(0xFF00u >> (w & 7));
        break;
    case 4:
        for (std::size_t x = 0; x < w; ++x)
            d[x] = (x & 1) ? s[x / 2] & 15 : s[x / 2] >> 4;
        break;
    case 8:
        std::memcpy(d, s, w);
        break;
    case 24:
        SwapRedBlue(s, d, w);
        break;
    default: {
        const Channel red(h.masks[0]), green(h.masks[1]), blue(h.masks[2]), alpha(h.masks[3]);
        const int bpp = h.bitCount / 8;
        for (std::size_t x = 0; x < w; ++x, s += bpp) {
            const std::uint32_t px = bpp == 2 ? Le16(s) : Le32(s);
            *d++ = red.Get(px, 0);
            *d++ = green.Get(px, 0);
            *d++ = blue.Get(px, 0);
            if (depth == 32)
                *d++ = alpha.Get(px, 255);
        }
    }
    }
}

} // namespace

int DecodePixels(const DibHeader& h, const std::uint8_t* bits, std::size_t size, KitPicture& out)
{
    const std::size_t w = static_cast<std::size_t>(h.width);
    const int rows = h.height;
    const int depth = h.ResultDepth();
    const bool rle = h.compression == kRle8 || h.compression == kRle4;
    const std::uint64_t stride = StoredRowBytes(w, h.bitCount);
    if (const int err = CheckPixelBytes(h, size))
        return err;

    KitPicture pic;
    if (const int err = StartPicture(pic, h.width, rows, depth))
        return err;
    if (depth <= 8)
        pic.palette = h.palette;
    const std::size_t outRow = pic.RowBytes();
    auto target = [&](int storedRow) {
        const int y = h.topDown ? storedRow : rows - 1 - storedRow;
        return pic.pixels.get() + static_cast<std::size_t>(y) * outRow;
    };

    if (rle) {
        std::vector<std::uint8_t> idx(w * static_cast<std::size_t>(rows));
        if (const int err = DecodeRle(h, bits, size, idx.data()))
            return err;
        for (int r = 0; r < rows; ++r)
            std::memcpy(target(r), idx.data() + static_cast<std::size_t>(r) * w, w);
        out = std::move(pic);
        return kKitOk;
    }

    // Rows are independent: whole pictures are converted on the worker pool, in runs of rows after
    // each of which the thread's decode progress hears of them and its cancel check is asked.
    constexpr int kRun = CDecodeProgress::kBandRows;
    for (int first = 0; first < rows; first += kRun) {
        const int last = std::min(rows, first + kRun);
        CWorkerPool::Instance().ParallelFor(last - first, 64, [&](int r0, int r1) {
            for (int r = first + r0; r < first + r1; ++r)
                ConvertRow(h, depth, bits + static_cast<std::size_t>(stride) * static_cast<std::size_t>(r), target(r),
                           outRow);
        });
        if (const int err = DecodedRows(last, rows))
            return err;
    }
    out = std::move(pic);
    return kKitOk;
}

std::size_t DecodedRowBytes(const DibHeader& h)
{
    const int depth = h.ResultDepth();
    const std::size_t w = static_cast<std::size_t>(h.width);
    return depth == 1 ? (w + 7) / 8 : w * static_cast<std::size_t>(depth / 8);
}

int DecodeRows(const DibHeader& h, const std::uint8_t* bits, std::size_t size, std::vector<int> rows,
               const std::function<void(int, const std::uint8_t*)>& emit, const std::vector<int>* columns)
{
    if (const int err = CheckPixelBytes(h, size))
        return err;
    // In stored order.
    for (int& r : rows)
        r = h.topDown ? r : h.height - 1 - r;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    auto topDownRow = [&h](int stored) { return h.topDown ? stored : h.height - 1 - stored; };
    std::vector<std::uint8_t> line;
    if (h.compression == kRle8 || h.compression == kRle4)
        return StreamRle(h, bits, size, rows, columns, line,
                         [&](int stored, const std::uint8_t* indices) { emit(topDownRow(stored), indices); });
    const std::size_t outRow = DecodedRowBytes(h);
    line.resize(outRow);
    const std::uint64_t stride = StoredRowBytes(static_cast<std::uint64_t>(h.width), h.bitCount);
    for (const int r : rows) {
        if (r < 0 || r >= h.height)
            continue;
        ConvertRow(h, h.ResultDepth(), bits + static_cast<std::size_t>(stride) * static_cast<std::size_t>(r), line.data(),
                   outRow);
        emit(topDownRow(r), line.data());
    }
    return kKitOk;
}

int ParsePacked(const std::uint8_t* data, std::size_t size, DibHeader& header, const std::uint8_t*& bits,
                std::size_t& bitsSize)
{
    if (const int err = ParseHeader(data, size, header))
        return err;
    if (header.tableEnd > size)
        return kKitErrRead;
    bits = data + header.tableEnd;
    bitsSize = size - header.tableEnd;
    return kKitOk;
}

void AppendInfoHeader(std::vector<std::uint8_t>& out, int width, int height, int bitCount, std::uint32_t colours,
                      std::uint32_t imageBytes)
{
    PutLe32(out, 40);
    PutLe32(out, static_cast<std::uint32_t>(width));
    PutLe32(out, static_cast<std::uint32_t>(height));
    PutLe16(out, 1);
    PutLe16(out, static_cast<std::uint32_t>(bitCount));
    PutLe32(out, 0);
    PutLe32(out, imageBytes);
    PutLe32(out, 0);
    PutLe32(out, 0);
    PutLe32(out, colours);
    PutLe32(out, 0);
}

void AppendRows24(const KitPicture& in, std::vector<std::uint8_t>& out)
{
    const std::size_t w = static_cast<std::size_t>(in.width);
    const std::size_t stride = static_cast<std::size_t>(StoredRowBytes(w, 24));
    const std::size_t start = out.size();
    out.resize(start + stride * static_cast<std::size_t>(in.height), 0);
    for (int y = 0; y < in.height; ++y) {
        const std::uint8_t* s = in.pixels.get() + static_cast<std::size_t>(y) * w * 3;
        SwapRedBlue(s, out.data() + start + static_cast<std::size_t>(in.height - 1 - y) * stride, w);
    }
}

} // namespace kit::dib
