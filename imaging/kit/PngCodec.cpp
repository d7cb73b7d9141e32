/*
 * Reads PNG data held in memory into pictures through libpng, and writes pictures as PNG by laying
 * out the chunks itself around rows compressed by DeflatePngRows. Both ProbePng and ReadPng fill a
 * ReadJob and hand it to ReadPngJob, which does all the libpng work and reports through the job's
 * fields; palette and resolution are then copied to the picture. A libpng error jumps back into
 * ReadPngJob, so that function alone cleans up after one. The three public writers differ only in
 * the pixel pointer, shape and stride they pass to WritePngFrom.
 */
#include "imaging/kit/PngCodec.h"

#include "imaging/kit/BufferPool.h"
#include "imaging/kit/DecodeProgress.h"
#include "imaging/kit/KitMemory.h"
#include "imaging/kit/KitState.h"
#include "imaging/kit/PngDeflate.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include <png.h>
#include <zlib.h>

namespace kit {
namespace {

// libpng's I/O pointer during a read: ReadFn takes bytes from it and OnRowRead keeps its row count
// in it. It lives on ReadPngJob's stack, so it must outlast each libpng call that can reach a
// callback. `pos` never passes `size`.
struct MemReader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos;
    // This thread's decode progress, counting the rows read against all the rows to read (an
    // interlaced file reads rows in each of its passes).
    CDecodeProgress* progress = nullptr;
    // OnRowRead divides by `rowsToRead`, so it starts at 1 and RowsToRead never returns 0 for an
    // interlaced file.
    std::uint64_t rowsRead = 0, rowsToRead = 1;
    int height = 0;
    // Set when the thread's cancel check stopped the read.
    bool cancelled = false;
};

// An interlaced picture stores seven reduced images, and a pass without columns has no rows in the
// file. An 8 x 8 picture gives 1+1+1+2+2+4+4 = 15 rows; one that is 1 pixel wide skips passes 1, 3
// and 5, counted from 0.
std::uint64_t RowsToRead(png_uint_32 width, png_uint_32 height, bool interlaced)
{
    if (!interlaced)
        return height;
    std::uint64_t rows = 0;
    for (int pass = 0; pass < 7; ++pass)
        if (PNG_PASS_COLS(width, pass) > 0)
            rows += PNG_PASS_ROWS(height, pass);
    return std::max<std::uint64_t>(rows, 1);
}

// After each row read: the thread's decode progress hears of it, and every 16 rows the thread's
// cancel check is asked.
void OnRowRead(png_structp png, png_uint_32, int)
{
    auto* r = static_cast<MemReader*>(png_get_io_ptr(png));
    // Capped so that the scaled figure below cannot exceed the picture's height.
    r->rowsRead = std::min(r->rowsRead + 1, r->rowsToRead);
    // Rows of all passes are scaled to picture rows: after 5 of the 15 rows of an interlaced 8 x 8
    // picture this reports 5 * 8 / 15 = 2 of 8. The product is taken in 64 bits so that tall
    // pictures do not overflow it.
    if (r->progress)
        r->progress->SetRows(static_cast<int>(r->rowsRead * static_cast<std::uint64_t>(r->height) / r->rowsToRead),
                             r->height);
    if ((r->rowsRead & 15) == 0 && CancelRequested()) {
        // Set before png_error, which does not return: the error path in ReadPngJob reads the flag
        // to tell a cancelled read from a malformed file.
        r->cancelled = true;
        png_error(png, "cancelled");
    }
}

void ReadFn(png_structp png, png_bytep out, png_size_t length)
{
    auto* r = static_cast<MemReader*>(png_get_io_ptr(png));
    // Compared with what remains rather than as `pos + length`, which could wrap around. A
    // truncated file ends here as a format error.
    if (length > r->size - r->pos)
        png_error(png, "read past end");
    std::memcpy(out, r->data + r->pos, length);
    r->pos += length;
}

// libpng requires that its error handler not return. The jump lands at the setjmp in ReadPngJob;
// the message is dropped and only a kit error code survives.
void OnPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnPngWarning(png_structp, png_const_charp) {}

// Plain data only between setjmp and longjmp; blocks are malloc'd and freed on the error path.
struct ReadJob {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    int bits = 0; // 0: probe only
    int width = 0, height = 0;
    int colorType = 0, bitDepth = 0;
    int outBits = 0;
    png_color palette[256];
    int paletteCount = 0;
    bool hasTrns = false;
    png_uint_32 resX = 0, resY = 0;
    // Stays -1 when the file has no pHYs chunk, since 0 is a valid unit there (aspect ratio only).
    int resUnit = -1;
    std::uint8_t* pixels = nullptr;
    png_bytep* rows = nullptr;
    int error = kKitOk;
};

// Runs one read from start to finish. On success with `bits` set, `job.pixels` belongs to the
// caller; on failure `job.error` is set and no block is left in the job. Each early return must
// destroy the libpng structures itself, because only libpng's own errors go through the setjmp
// branch.
void ReadPngJob(ReadJob& job)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
    if (!png) {
        job.error = kKitErrMemory;
        return;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        job.error = kKitErrMemory;
        return;
    }
    MemReader reader{job.data, job.size, 0};
    // Reached a second time, with a nonzero value, when any later libpng call fails. `pixels` and
    // `rows` start null in the job, so this branch serves errors both before and after the
    // allocations. Pixels go back to the pool and the row table to free, matching how each was
    // obtained.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        CBufferPool::Instance().Release(job.pixels);
        std::free(job.rows);
        job.pixels = nullptr;
        job.rows = nullptr;
        job.error = reader.cancelled ? kKitErrCancelled : kKitErrFormat;
        return;
    }
    png_set_read_fn(png, &reader, ReadFn);
    // Raises libpng's default limit of a million pixels a side to the largest value that still
    // fits the int fields; the real bound on size is the CheckPictureSize call below.
    png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
    // A chunk's length comes from the file: never allocate more than a few megabytes for one, and
    // skip the text and profile chunks the kit has no use for.
    png_set_chunk_malloc_max(png, 8u * 1024 * 1024);
    png_set_chunk_cache_max(png, 1000);
    // Five bytes a name, four letters and a zero, as libpng expects; the count passed below must
    // match the number of names.
    static const png_byte kIgnored[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf\0";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kIgnored, 6);
    png_read_info(png, info);
    job.width = static_cast<int>(png_get_image_width(png, info));
    job.height = static_cast<int>(png_get_image_height(png, info));
    job.colorType = png_get_color_type(png, info);
    job.bitDepth = png_get_bit_depth(png, info);
    png_colorp pal = nullptr;
    int count = 0;
    // The palette is copied because `pal` points into memory that libpng frees along with `info`.
    if (png_get_PLTE(png, info, &pal, &count) && pal) {
        job.paletteCount = std::min(count, 256);
        std::memcpy(job.palette, pal, sizeof(png_color) * job.paletteCount);
    }
    job.hasTrns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &job.resX, &job.resY, &unit))
        job.resUnit = unit;

    const bool paletteOrGrey = job.colorType == PNG_COLOR_TYPE_PALETTE || job.colorType == PNG_COLOR_TYPE_GRAY;
    // A probe stops after the header chunks: no size check, no pixel block, and image data is left
    // undecoded.
    if (job.bits == 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        return;
    }
    // Indices and grey levels exist only in palette and grey files, so colour is not reduced to 8
    // bits. A 1-bit result needs a 1-bit source, as nothing here thresholds.
    if ((job.bits == 8 && !paletteOrGrey) || (job.bits == 1 && !(paletteOrGrey && job.bitDepth == 1))) {
        png_destroy_read_struct(&png, &info, nullptr);
        job.error = kKitErrUnsupported;
        return;
    }
    // Deflate cannot shrink data more than about 1032 to 1: no more pixels than the data can hold
    // at the file's own bits per pixel, so a short file cannot claim a huge picture.
    const int sourceBits = std::max(1, job.bitDepth * static_cast<int>(png_get_channels(png, info)));
    // The limit is pixels per byte of file, rounded up: 1032 * 8 is 8256 bits, taken as 8300. A
    // 24-bit file may claim (8300 + 23) / 24 = 346 pixels for each byte, a 1-bit file 8300.
    if (CheckPictureSize(job.width, job.height, job.size, (8300 + sourceBits - 1) / sourceBits) != kKitOk) {
        png_destroy_read_struct(&png, &info, nullptr);
        job.error = GetLastError();
        return;
    }
    if (job.bitDepth == 16)
        png_set_strip_16(png);
    switch (job.bits) {
    case 1:
        break;
    case 8:
        // Packing spreads 1-, 2- and 4-bit samples to a byte each without scaling them;
        // FillPalette's ramp relies on those raw values.
        if (job.bitDepth < 8)
            png_set_packing(png);
        break;
    case 24:
    case 32:
        if (job.colorType == PNG_COLOR_TYPE_PALETTE)
            png_set_palette_to_rgb(png);
        // Unlike packing, this scales the levels to 0..255, since a colour result carries no
        // palette to do it.
        if (job.colorType == PNG_COLOR_TYPE_GRAY && job.bitDepth < 8)
            png_set_expand_gray_1_2_4_to_8(png);
        if (job.colorType == PNG_COLOR_TYPE_GRAY || job.colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_gray_to_rgb(png);
        if (job.bits == 24) {
            png_set_strip_alpha(png);
        } else {
            // Transparency from tRNS must become alpha before the filler matters: the filler adds
            // 0xFF only to rows that still have no alpha channel.
            if (job.hasTrns)
                png_set_tRNS_to_alpha(png);
            png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        }
        break;
    }
    // Must come before png_read_update_info, which fixes the transformations and the row size they
    // give. With it, png_read_image runs all passes and leaves full rows.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    job.outBits = job.bits;
    const std::size_t rowBytes = job.bits == 1 ? (static_cast<std::size_t>(job.width) + 7) / 8
                                               : static_cast<std::size_t>(job.width) * (job.bits / 8);
    // The block is sized from `rowBytes` while libpng writes its own row size, so any difference
    // would put rows past their place; such a file is refused.
    if (png_get_rowbytes(png, info) != rowBytes) {
        png_destroy_read_struct(&png, &info, nullptr);
        job.error = kKitErrUnsupported;
        return;
    }
    job.pixels = AllocatePixels(rowBytes * static_cast<std::size_t>(job.height));
    job.rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * static_cast<std::size_t>(job.height)));
    if (!job.pixels || !job.rows) {
        CBufferPool::Instance().Release(job.pixels);
        std::free(job.rows);
        job.pixels = nullptr;
        job.rows = nullptr;
        png_destroy_read_struct(&png, &info, nullptr);
        job.error = kKitErrMemory;
        return;
    }
    for (int y = 0; y < job.height; ++y)
        job.rows[y] = job.pixels + rowBytes * static_cast<std::size_t>(y);
    // libpng already holds a pointer to `reader`, so the callback sees these values; they must be
    // set before the first row is read.
    reader.progress = GetDecodeProgress();
    reader.rowsToRead = RowsToRead(png_get_image_width(png, info), png_get_image_height(png, info),
                                   png_get_interlace_type(png, info) != PNG_INTERLACE_NONE);
    reader.height = job.height;
    png_set_read_status_fn(png, OnRowRead);
    png_read_image(png, job.rows);
    if (reader.progress)
        reader.progress->SetRows(job.height, job.height);
    // Reads the chunks after the image up to the end. An error here still takes the setjmp branch,
    // which discards the decoded pixels.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::free(job.rows);
    job.rows = nullptr;
}

// Per metre becomes per centimetre: 2835 gives 28.35 with unit 3. Any other pHYs unit is kept as a
// bare ratio with unit 1, and without pHYs the picture's fields are left alone.
void FillResolution(const ReadJob& job, KitPicture& out)
{
    if (job.resUnit == PNG_RESOLUTION_METER) {
        out.resolutionX = job.resX * 0.01;
        out.resolutionY = job.resY * 0.01;
        out.resolutionUnit = 3;
    } else if (job.resUnit >= 0) {
        out.resolutionX = job.resX;
        out.resolutionY = job.resY;
        out.resolutionUnit = 1;
    }
}

// Colour files get no palette here. 16-bit grey counts as 8 bits, matching the samples that
// ReadPngJob has cut.
void FillPalette(const ReadJob& job, KitPicture& out)
{
    if (job.colorType == PNG_COLOR_TYPE_PALETTE) {
        out.palette.resize(static_cast<std::size_t>(job.paletteCount));
        for (int i = 0; i < job.paletteCount; ++i)
            out.palette[i] = {job.palette[i].blue, job.palette[i].green, job.palette[i].red, 0};
    } else if (job.colorType == PNG_COLOR_TYPE_GRAY) {
        // Grey levels below 8 bits keep their raw values: the ramp spreads them over 0..255.
        const int depth = std::min(job.bitDepth, 8);
        const int levels = 1 << depth;
        out.palette.resize(static_cast<std::size_t>(levels));
        for (int i = 0; i < levels; ++i) {
            // For 2-bit grey the four levels become 0, 85, 170 and 255, so the first is black and
            // the last white at every depth.
            const auto v = static_cast<std::uint8_t>(i * 255 / (levels - 1));
            out.palette[i] = {v, v, v, 0};
        }
    }
}

} // namespace

bool LooksLikePng(const std::uint8_t* data, std::size_t size)
{
    return size >= 8 && png_sig_cmp(const_cast<png_bytep>(data), 0, 8) == 0;
}

int ProbePng(const std::uint8_t* data, std::size_t size, KitPicture& out, int* colorType)
{
    out = KitPicture{};
    if (!LooksLikePng(data, size))
        return Fail(kKitErrFormat);
    ReadJob job;
    job.data = data;
    job.size = size;
    job.bits = 0;
    ReadPngJob(job);
    if (job.error != kKitOk)
        return Fail(job.error);
    out.width = job.width;
    out.height = job.height;
    // Goes by colour type alone: an RGB or palette file with a tRNS chunk is still reported as 24
    // or 8 bits (1 for a 1-bit palette), not 32.
    switch (job.colorType) {
    case PNG_COLOR_TYPE_PALETTE:
    case PNG_COLOR_TYPE_GRAY: out.bitsPerPixel = job.bitDepth == 1 ? 1 : 8; break;
    case PNG_COLOR_TYPE_RGB: out.bitsPerPixel = 24; break;
    default: out.bitsPerPixel = 32; break;
    }
    FillPalette(job, out);
    FillResolution(job, out);
    if (colorType)
        *colorType = job.colorType;
    return Fail(kKitOk);
}

int ReadPng(const std::uint8_t* data, std::size_t size, KitPicture& out, int bits)
{
    out = KitPicture{};
    if (bits != 1 && bits != 8 && bits != 24 && bits != 32)
        return Fail(kKitErrArgument);
    if (!LooksLikePng(data, size))
        return Fail(kKitErrFormat);
    ReadJob job;
    job.data = data;
    job.size = size;
    job.bits = bits;
    ReadPngJob(job);
    if (job.error != kKitOk)
        return Fail(job.error);
    out.width = job.width;
    out.height = job.height;
    out.bitsPerPixel = bits;
    // The picture takes over the block that ReadPngJob allocated.
    out.pixels.reset(job.pixels);
    if (bits <= 8)
        FillPalette(job, out);
    FillResolution(job, out);
    return Fail(kKitOk);
}

namespace {

// PNG stores its integers with the most significant byte first: 0x12345678 goes out as 12 34 56
// 78.
void PutBigEndian(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> s));
}

// A chunk: length, type, data, CRC of type and data.
void PutChunk(std::vector<std::uint8_t>& out, const char* type, const std::uint8_t* data, std::size_t size)
{
    PutBigEndian(out, static_cast<std::uint32_t>(size));
    // Kept as an index, since the inserts that follow may move the vector's storage.
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    if (size > 0)
        out.insert(out.end(), data, data + size);
    std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, out.data() + typeAt, 4));
    // Skipped for an empty chunk such as IEND: given a null buffer, zlib returns the initial CRC
    // and the type's part would be lost.
    if (size > 0)
        crc = static_cast<std::uint32_t>(crc32_z(crc, data, size));
    PutBigEndian(out, crc);
}

// pHYs: pixels per unit in X and Y and the unit (1 metre, 0 aspect only).
std::vector<std::uint8_t> PhysData(const PngWriteOptions& opt)
{
    double x = opt.resolutionX, y = opt.resolutionY;
    std::uint8_t unit = 1;
    if (opt.resolutionUnit == 2) {
        x /= 0.0254;
        y /= 0.0254;
    } else if (opt.resolutionUnit == 3) {
        x *= 100.0;
        y *= 100.0;
    } else {
        unit = 0;
    }
    // Rounds to nearest and keeps the result within 1..2147483647, as PNG integers have 31 bits; a
    // tiny positive resolution thus becomes 1, not 0.
    auto clampRes = [](double v) {
        const double r = std::floor(v + 0.5);
        return static_cast<std::uint32_t>(r < 1.0 ? 1.0 : r > 2147483647.0 ? 2147483647.0 : r);
    };
    std::vector<std::uint8_t> data;
    PutBigEndian(data, clampRes(x));
    PutBigEndian(data, clampRes(y));
    data.push_back(unit);
    return data;
}

} // namespace

namespace {

// Writes a PNG of the rows at `pixels`, `stride` bytes apart (a picture's block, rows its caller
// keeps, or one row that stands for all when 0).
int WritePngFrom(const std::uint8_t* pixels, const KitPicture& in, std::vector<std::uint8_t>& out,
                 const PngWriteOptions& opt, std::size_t stride)
{
    // Checked before `out` is touched, so bad arguments leave the caller's buffer as it was; later
    // failures leave it empty.
    if (!pixels || in.width <= 0 || in.height <= 0 ||
        (in.bitsPerPixel != 1 && in.bitsPerPixel != 8 && in.bitsPerPixel != 24 && in.bitsPerPixel != 32))
        return Fail(kKitErrArgument);
    out.clear();
    const bool palette = in.bitsPerPixel <= 8;
    const int depth = palette ? in.bitsPerPixel : 8;
    // Palette rows go unfiltered, truecolour rows each with the filter that suits it best.
    PngRows rows;
    rows.pixels = pixels;
    rows.stride = stride;
    rows.rowBytes = in.RowBytes();
    rows.height = in.height;
    rows.bytesPerPixel = palette ? 1 : in.bitsPerPixel / 8;
    rows.adaptive = !palette;
    std::vector<std::vector<std::uint8_t>> stream;
    if (const int e = DeflatePngRows(rows, opt.compressionLevel, stream))
        return Fail(e);
    try {
        static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
        std::size_t total = sizeof kSignature + 3 * 12 + 13 + 3 * 256 + 9;
        for (const auto& piece : stream)
            total += piece.size() + 12;
        out.reserve(total);
        out.assign(kSignature, kSignature + sizeof kSignature);
        std::vector<std::uint8_t> header;
        PutBigEndian(header, static_cast<std::uint32_t>(in.width));
        PutBigEndian(header, static_cast<std::uint32_t>(in.height));
        // PNG colour types: 3 palette, 6 RGB with alpha, 2 RGB. `depth` is bits per sample, hence
        // 8 for 24- and 32-bit pictures; the three zeros after it are deflate, the standard filter
        // set and no interlacing.
        const std::uint8_t colorType = palette ? 3 : in.bitsPerPixel == 32 ? 6 : 2;
        header.insert(header.end(), {static_cast<std::uint8_t>(depth), colorType, 0, 0, 0});
        PutChunk(out, "IHDR", header.data(), header.size());
        if (palette) {
            // Every index a pixel can hold needs an entry; the missing ones are black.
            const std::size_t entries = std::size_t{1} << depth;
            std::vector<std::uint8_t> colors(3 * entries, 0);
            // Entries beyond what the depth can index are left out: a 1-bit picture writes two,
            // however long its palette is.
            for (std::size_t i = 0; i < std::min(entries, in.palette.size()); ++i) {
                colors[3 * i] = in.palette[i].red;
                colors[3 * i + 1] = in.palette[i].green;
                colors[3 * i + 2] = in.palette[i].blue;
            }
            PutChunk(out, "PLTE", colors.data(), colors.size());
        }
        // PNG requires pHYs, like PLTE, to come before the first IDAT.
        if (opt.resolutionUnit != 0 && opt.resolutionX > 0 && opt.resolutionY > 0) {
            const std::vector<std::uint8_t> phys = PhysData(opt);
            PutChunk(out, "pHYs", phys.data(), phys.size());
        }
        // The pieces are consecutive parts of one zlib stream, its header in the first and its
        // checksum in the last, so their order must be kept and no other chunk may come between
        // them.
        for (const auto& piece : stream)
            PutChunk(out, "IDAT", piece.data(), piece.size());
        PutChunk(out, "IEND", nullptr, 0);
    } catch (const std::bad_alloc&) {
        out.clear();
        return Fail(kKitErrMemory);
    }
    return Fail(kKitOk);
}

} // namespace

int WritePng(const KitPicture& in, std::vector<std::uint8_t>& out, const PngWriteOptions& opt)
{
    return WritePngFrom(in.pixels.get(), in, out, opt, in.RowBytes());
}

int WritePngRows(const std::uint8_t* pixels, int width, int height, int bitsPerPixel, std::vector<std::uint8_t>& out,
                 const PngWriteOptions& opt)
{
    // 1- and 8-bit rows are refused because this call has no way to pass a palette.
    if (bitsPerPixel != 24 && bitsPerPixel != 32)
        return Fail(kKitErrArgument);
    KitPicture shape; // the size and depth alone: the rows stay the caller's
    shape.width = width;
    shape.height = height;
    shape.bitsPerPixel = bitsPerPixel;
    return WritePngFrom(pixels, shape, out, opt, shape.RowBytes());
}

int WritePngOfOneRow(const std::uint8_t* row, int width, int height, int bitsPerPixel, std::vector<std::uint8_t>& out)
{
    if (bitsPerPixel != 24 && bitsPerPixel != 32)
        return Fail(kKitErrArgument);
    KitPicture shape;
    shape.width = width;
    shape.height = height;
    shape.bitsPerPixel = bitsPerPixel;
    // With stride 0 each row, and the row above it that the filters compare with, is the same
    // memory; the height alone sets how many times it is read. Default options mean level 6 and no
    // pHYs chunk.
    return WritePngFrom(row, shape, out, PngWriteOptions{}, 0);
}

} // namespace kit
