#include "imaging/kit/PngDeflate.h"

#include "imaging/kit/KitPicture.h"
#include "imaging/kit/WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>

#include <libdeflate.h>
#include <zlib.h>

namespace kit {
namespace {

// Filtered bytes in one band: small enough for every core to have bands of a picture of a few
// megapixels, large enough that starting each band with an empty window costs under half a
// percent of the file.
constexpr std::size_t kBandBytes = 256 * 1024;

// The compressor's level for each zlib level: the lowest whose files are no larger than zlib's
// at that level on photographs (filtered rows).
constexpr int kCompressorLevel[10] = {0, 1, 2, 3, 4, 6, 7, 8, 10, 10};

// The zlib header's second byte for each level (its level hint, with the check bits for 0x78).
constexpr std::uint8_t kHeaderFlags[10] = {0x01, 0x01, 0x5E, 0x5E, 0x5E, 0x5E, 0x9C, 0xDA, 0xDA, 0xDA};

// Sum of the bytes read as signed: the smaller, the better the row deflates.
unsigned long SignedSum(const std::uint8_t* __restrict v, std::size_t n)
{
    unsigned long sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const int s = static_cast<std::int8_t>(v[i]);
        sum += static_cast<unsigned>(s < 0 ? -s : s);
    }
    return sum;
}

// Filters one row with each of the four filters into `scratch` (4 rows) and writes the filter
// byte and the row of the smallest signed sum to `out` (none wins ties, then sub, up, average,
// Paeth). `prev` is the row above (zeros above the first).
template <int Bpp>
void FilterAdaptive(const std::uint8_t* __restrict row, const std::uint8_t* __restrict prev, std::size_t n,
                    std::uint8_t* __restrict out, std::uint8_t* __restrict scratch)
{
    std::uint8_t* __restrict sub = scratch;
    std::uint8_t* __restrict up = scratch + n;
    std::uint8_t* __restrict avg = scratch + 2 * n;
    std::uint8_t* __restrict paeth = scratch + 3 * n;
    const std::size_t head = std::min<std::size_t>(Bpp, n);
    for (std::size_t i = 0; i < head; ++i) {
        sub[i] = row[i];
        up[i] = static_cast<std::uint8_t>(row[i] - prev[i]);
        avg[i] = static_cast<std::uint8_t>(row[i] - (prev[i] >> 1));
        paeth[i] = static_cast<std::uint8_t>(row[i] - prev[i]);
    }
    for (std::size_t i = head; i < n; ++i)
        sub[i] = static_cast<std::uint8_t>(row[i] - row[i - Bpp]);
    for (std::size_t i = head; i < n; ++i)
        up[i] = static_cast<std::uint8_t>(row[i] - prev[i]);
    for (std::size_t i = head; i < n; ++i)
        avg[i] = static_cast<std::uint8_t>(row[i] - ((row[i - Bpp] + prev[i]) >> 1));
    for (std::size_t i = head; i < n; ++i) {
        const int a = row[i - Bpp], b = prev[i], c = prev[i - Bpp];
        const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
        const int predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        paeth[i] = static_cast<std::uint8_t>(row[i] - predicted);
    }
    const std::uint8_t* best = row;
    int filter = 0;
    unsigned long bestSum = SignedSum(row, n);
    const std::uint8_t* const candidates[4] = {sub, up, avg, paeth};
    for (int f = 0; f < 4; ++f) {
        const unsigned long sum = SignedSum(candidates[f], n);
        if (sum < bestSum) {
            bestSum = sum;
            best = candidates[f];
            filter = f + 1;
        }
    }
    out[0] = static_cast<std::uint8_t>(filter);
    std::memcpy(out + 1, best, n);
}

void FilterRow(const PngRows& rows, const std::uint8_t* row, const std::uint8_t* prev, std::uint8_t* out,
               std::uint8_t* scratch)
{
    if (!rows.adaptive) {
        out[0] = 0;
        std::memcpy(out + 1, row, rows.rowBytes);
        return;
    }
    switch (rows.bytesPerPixel) {
    case 3: FilterAdaptive<3>(row, prev, rows.rowBytes, out, scratch); break;
    case 4: FilterAdaptive<4>(row, prev, rows.rowBytes, out, scratch); break;
    default: FilterAdaptive<1>(row, prev, rows.rowBytes, out, scratch); break;
    }
}

// A whole deflate stream made to end on a byte boundary without ending the stream: the final
// block's last-block bit is cleared (found by inflating the band, which also proves it whole)
// and an empty stored block follows, as a zlib sync flush ends. False when it does not inflate.
bool EndWithoutFinalBlock(std::vector<std::uint8_t>& band)
{
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return false;
    std::uint8_t sink[16384];
    z.next_in = band.data();
    z.avail_in = static_cast<uInt>(band.size());
    std::size_t headerByte = 0; // where the last block's header begins: the first at bit 0
    int headerBit = 0;
    int unused = -1; // bits left over in the last byte after the last block
    int result = Z_OK;
    for (;;) {
        z.next_out = sink;
        z.avail_out = sizeof sink;
        result = inflate(&z, Z_BLOCK);
        if (result != Z_OK)
            break;
        // Between two blocks (bit 7), after the last one when bit 6 is set too; bits 0-2 count
        // the bits not used of the last byte read.
        if ((z.data_type & 128) != 0) {
            const int left = z.data_type & 7;
            if ((z.data_type & 64) != 0) {
                unused = left;
            } else {
                const auto used = static_cast<std::size_t>(z.next_in - band.data());
                headerByte = left != 0 ? used - 1 : used;
                headerBit = left != 0 ? 8 - left : 0;
            }
        }
    }
    const bool whole = result == Z_STREAM_END && z.avail_in == 0 && unused >= 0;
    inflateEnd(&z);
    if (!whole || headerByte >= band.size())
        return false;
    band[headerByte] = static_cast<std::uint8_t>(band[headerByte] & ~(1u << headerBit));
    band.back() = static_cast<std::uint8_t>(band.back() & ((1u << (8 - unused)) - 1));
    // The empty block's three header bits (not last, stored) are zeros: they fit in the unused
    // bits, or take a byte more; its lengths follow on the byte boundary.
    if (unused < 3)
        band.push_back(0);
    band.insert(band.end(), {0x00, 0x00, 0xFF, 0xFF});
    return true;
}

struct Band {
    std::vector<std::uint8_t> bytes;
    std::uint32_t adler = 1;
    std::size_t filteredBytes = 0;
};

struct CompressorFree {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

} // namespace

int PngBandRows(std::size_t rowBytes)
{
    return static_cast<int>(std::max<std::size_t>(1, kBandBytes / (rowBytes + 1)));
}

int DeflatePngRows(const PngRows& rows, int level, std::vector<std::vector<std::uint8_t>>& out)
{
    if (!rows.pixels || rows.height <= 0 || rows.rowBytes == 0)
        return kKitErrArgument;
    level = std::clamp(level, 0, 9);
    const std::size_t lineBytes = rows.rowBytes + 1;
    const int bandRows = PngBandRows(rows.rowBytes);
    const int bandCount = (rows.height + bandRows - 1) / bandRows;
    std::vector<Band> bands;
    try {
        bands.resize(static_cast<std::size_t>(bandCount));
    } catch (const std::bad_alloc&) {
        return kKitErrMemory;
    }
    std::atomic<int> error{kKitOk};
    CWorkerPool::Instance().ParallelFor(bandCount, 1, [&](int begin, int end) {
        try {
            const std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(
                libdeflate_alloc_compressor(kCompressorLevel[level]));
            if (!compressor) {
                error = kKitErrMemory;
                return;
            }
            const std::size_t most = lineBytes * static_cast<std::size_t>(bandRows);
            std::vector<std::uint8_t> filtered(most);
            std::vector<std::uint8_t> packed(libdeflate_deflate_compress_bound(compressor.get(), most));
            std::vector<std::uint8_t> scratch(rows.adaptive ? 4 * rows.rowBytes : 0);
            const std::vector<std::uint8_t> zeros(rows.adaptive ? rows.rowBytes : 0);
            for (int b = begin; b < end && error == kKitOk; ++b) {
                const int y0 = b * bandRows;
                const int n = std::min(bandRows, rows.height - y0);
                for (int i = 0; i < n; ++i) {
                    const std::size_t y = static_cast<std::size_t>(y0 + i);
                    const std::uint8_t* row = rows.pixels + rows.stride * y;
                    const std::uint8_t* prev = y > 0 ? row - rows.stride : zeros.data();
                    FilterRow(rows, row, prev, filtered.data() + lineBytes * static_cast<std::size_t>(i),
                              scratch.data());
                }
                Band& band = bands[static_cast<std::size_t>(b)];
                band.filteredBytes = lineBytes * static_cast<std::size_t>(n);
                band.adler = libdeflate_adler32(1, filtered.data(), band.filteredBytes);
                const std::size_t size = libdeflate_deflate_compress(compressor.get(), filtered.data(),
                                                                     band.filteredBytes, packed.data(), packed.size());
                if (size == 0) {
                    error = kKitErrWrite;
                    return;
                }
                band.bytes.assign(packed.data(), packed.data() + size);
                if (b + 1 < bandCount && !EndWithoutFinalBlock(band.bytes)) {
                    error = kKitErrWrite;
                    return;
                }
            }
        } catch (const std::bad_alloc&) {
            error = kKitErrMemory;
        }
    });
    if (error != kKitOk)
        return error;
    try {
        std::uint32_t adler = bands[0].adler;
        for (std::size_t b = 1; b < bands.size(); ++b)
            adler = static_cast<std::uint32_t>(
                adler32_combine(adler, bands[b].adler, static_cast<z_off_t>(bands[b].filteredBytes)));
        bands.front().bytes.insert(bands.front().bytes.begin(), {0x78, kHeaderFlags[level]});
        for (int s = 24; s >= 0; s -= 8)
            bands.back().bytes.push_back(static_cast<std::uint8_t>(adler >> s));
        for (Band& band : bands)
            out.push_back(std::move(band.bytes));
    } catch (const std::bad_alloc&) {
        return kKitErrMemory;
    }
    return kKitOk;
}

} // namespace kit
