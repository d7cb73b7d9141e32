/*
 * Decodes the first image of an in-memory GIF into an 8-bit palette picture, measures such a
 * picture without decoding its pixels, and encodes an 8-bit picture as a one-image GIF. giflib
 * does the LZW work and moves its bytes through two callbacks: ReadFn takes them from a MemReader,
 * WriteFn appends them to the output vector. ProbeGif and ReadGif run the same steps in the same
 * order (open, find the first image, check its placement, compute the size), so they agree on the
 * dimensions. Each step relies on the stream position left by the one before.
 */
#include "imaging/kit/GifCodec.h"

#include "imaging/kit/CodecSupport.h"
#include "imaging/kit/KitState.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <gif_lib.h>

namespace kit {
namespace {

struct MemReader {
    const std::uint8_t* data;
    std::size_t size;
    // Never passes size, because ReadFn advances it by a clamped count; the subtraction there
    // therefore cannot wrap.
    std::size_t pos;
};

int ReadFn(GifFileType* gif, GifByteType* buf, int n)
{
    auto* r = static_cast<MemReader*>(gif->UserData);
    if (n <= 0)
        return 0;
    const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(n), r->size - r->pos);
    std::memcpy(buf, r->data + r->pos, count);
    r->pos += count;
    // At the end of the data this is less than n, which giflib takes as a failed read; that is how
    // truncated input turns into an error.
    return static_cast<int>(count);
}

// Closing also frees the colour maps and the image descriptor, so pointers into the handle must
// not be used after it is gone.
struct GifCloser {
    void operator()(GifFileType* g) const
    {
        int err = 0;
        DGifCloseFile(g, &err);
    }
};
using GifPtr = std::unique_ptr<GifFileType, GifCloser>;

void PaletteFrom(const ColorMapObject* map, KitPicture& out)
{
    out.palette.clear();
    // Without a usable colour map the indices are taken as grey levels: entry i becomes (i, i, i).
    if (!map || !map->Colors || map->ColorCount <= 0) {
        out.palette.resize(256);
        for (int i = 0; i < 256; ++i) {
            const auto v = static_cast<std::uint8_t>(i);
            out.palette[i] = {v, v, v, 0};
        }
        return;
    }
    // The palette keeps the map's own length, so a 16-colour map gives 16 entries, not 256.
    const int n = std::min(map->ColorCount, 256);
    out.palette.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        out.palette[i] = {map->Colors[i].Blue, map->Colors[i].Green, map->Colors[i].Red, 0};
}

// Walks the records to the first image descriptor. False at the end of the data or on an error.
bool FindFirstImage(GifFileType* gif)
{
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) != GIF_OK)
            return false;
        if (type == IMAGE_DESC_RECORD_TYPE)
            return DGifGetImageDesc(gif) == GIF_OK;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif, &code, &ext) != GIF_OK)
                return false;
            // The extension's sub-blocks must be read up to the terminator, where ext becomes
            // null; otherwise the next record type would be read from the middle of them. Their
            // contents are ignored.
            while (ext) {
                if (DGifGetExtensionNext(gif, &ext) != GIF_OK)
                    return false;
            }
            continue;
        }
        return false; // terminator or unknown record before any image
    }
}

// The size ReadGif decodes to: the logical screen grown to hold the first image wherever it is
// placed (an image may lie outside the screen its header declares).
void DecodedSize(const GifFileType* gif, std::int64_t& width, std::int64_t& height)
{
    const GifImageDesc& d = gif->Image;
    // A screen 100 wide with an image 20 wide at Left 90 gives max(100, 110) = 110.
    width = std::max<std::int64_t>(gif->SWidth, std::int64_t(d.Left) + d.Width);
    height = std::max<std::int64_t>(gif->SHeight, std::int64_t(d.Top) + d.Height);
}

// Together with DecodedSize this keeps every row that ReadGif writes inside the picture.
bool ValidPlacement(const GifImageDesc& d) { return d.Left >= 0 && d.Top >= 0 && d.Width > 0 && d.Height > 0; }

// The handle keeps the address of reader, so callers declare reader before gif to have it
// destroyed later.
int Open(const std::uint8_t* data, std::size_t size, MemReader& reader, GifPtr& gif)
{
    if (!LooksLikeGif(data, size))
        return kKitErrFormat;
    int err = 0;
    gif.reset(DGifOpen(&reader, ReadFn, &err));
    if (!gif)
        return err == D_GIF_ERR_NOT_ENOUGH_MEM ? kKitErrMemory : kKitErrFormat;
    return kKitOk;
}

} // namespace

bool LooksLikeGif(const std::uint8_t* data, std::size_t size)
{
    // The size test comes first so that the bytes read after it exist.
    return size >= 6 && std::memcmp(data, "GIF8", 4) == 0 && (data[4] == '7' || data[4] == '9') && data[5] == 'a';
}

int ProbeGif(const std::uint8_t* data, std::size_t size, KitPicture& out, int* colorBits)
{
    out = KitPicture{};
    MemReader reader{data, size, 0};
    GifPtr gif;
    if (const int e = Open(data, size, reader, gif))
        return Fail(e);
    // The size comes from the first image's placement too: data that ends before it, or holds
    // no image, has no size (the decoder would refuse it).
    if (!FindFirstImage(gif.get()))
        return Fail(reader.pos >= reader.size ? kKitErrRead : kKitErrFormat);
    if (!ValidPlacement(gif->Image))
        return Fail(kKitErrFormat);
    std::int64_t width = 0, height = 0;
    DecodedSize(gif.get(), width, height);
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.bitsPerPixel = 8;
    // The image's local map wins over the global one; map may still be null, and then the grey
    // ramp and 8 bits are reported.
    const ColorMapObject* map = gif->Image.ColorMap ? gif->Image.ColorMap : gif->SColorMap;
    PaletteFrom(map, out);
    if (colorBits)
        *colorBits = map ? std::clamp(map->BitsPerPixel, 1, 8) : 8;
    return Fail(kKitOk);
}

int ReadGif(const std::uint8_t* data, std::size_t size, KitPicture& out)
{
    out = KitPicture{};
    MemReader reader{data, size, 0};
    GifPtr gif;
    if (const int e = Open(data, size, reader, gif))
        return Fail(e);
    if (!FindFirstImage(gif.get()))
        return Fail(kKitErrFormat);
    const GifImageDesc& d = gif->Image;
    if (!ValidPlacement(d))
        return Fail(kKitErrFormat);
    std::int64_t width = 0, height = 0;
    DecodedSize(gif.get(), width, height);
    // LZW codes of 12 bits stand for at most 4096 pixels.
    if (CheckPictureSize(width, height, size, 4096) != kKitOk)
        return GetLastError();
    // Decoding goes into a local picture that is moved to out only when complete, so an error or a
    // cancel leaves out empty.
    KitPicture pic;
    pic.width = static_cast<int>(width);
    pic.height = static_cast<int>(height);
    pic.bitsPerPixel = 8;
    if (const int e = pic.Allocate())
        return Fail(e);
    PaletteFrom(d.ColorMap ? d.ColorMap : gif->SColorMap, pic);
    // Needs the palette already filled: an index beyond it, such as 200 with 16 entries, falls
    // back to 0.
    const int background = gif->SBackGroundColor < static_cast<int>(pic.palette.size()) ? gif->SBackGroundColor : 0;
    // The image may cover only part of the screen, so the rest must hold a defined index.
    std::memset(pic.pixels.get(), background, pic.BufferSize());

    const std::size_t rowBytes = pic.RowBytes();
    // Rows read, for the thread's decode progress (an interlaced picture counts its passes' rows).
    int rowsRead = 0;
    bool cancelled = false;
    auto readRow = [&](int row) {
        // Reports before rows 0, 64, 128 and so on, passing the number of rows already finished;
        // any result but kKitOk stops the decode as cancelled.
        if ((rowsRead++ & 63) == 0 && codec::DecodedRows(rowsRead - 1, d.Height) != kKitOk) {
            cancelled = true;
            return false;
        }
        // giflib decodes straight into the picture: with Top 5, Left 10 and rows of 112 bytes, row
        // 2 starts at 112 * 7 + 10 = 794.
        GifPixelType* dst = pic.pixels.get() + rowBytes * static_cast<std::size_t>(d.Top + row) + d.Left;
        return DGifGetLine(gif.get(), dst, d.Width) == GIF_OK;
    };
    if (d.Interlace) {
        // Interlaced rows arrive in four passes. For height 10 they are 0 8, then 4, then 2 6,
        // then 1 3 5 7 9: each row once, so rowsRead still ends at the height.
        static const int start[4] = {0, 4, 2, 1};
        static const int step[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int row = start[pass]; row < d.Height; row += step[pass])
                if (!readRow(row))
                    return Fail(cancelled ? kKitErrCancelled : kKitErrFormat);
    } else {
        for (int row = 0; row < d.Height; ++row)
            if (!readRow(row))
                return Fail(cancelled ? kKitErrCancelled : kKitErrFormat);
    }
    // The reports in readRow stop short of the full height, so this one completes the count; its
    // result is not needed, as the picture is already whole.
    codec::DecodedRows(d.Height, d.Height);
    out = std::move(pic);
    return Fail(kKitOk);
}

namespace {

int WriteFn(GifFileType* gif, const GifByteType* buf, int n)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    // An exception must not travel through giflib's C code; the short count of 0 makes giflib
    // report a failed write instead.
    try {
        out->insert(out->end(), buf, buf + n);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return n;
}

} // namespace

int WriteGif(const KitPicture& in, std::vector<std::uint8_t>& out, const GifWriteOptions&)
{
    // GIF stores width and height in 16 bits, hence the limit of 65535.
    if (!in.pixels || in.bitsPerPixel != 8 || in.width <= 0 || in.height <= 0 || in.width > 65535 ||
        in.height > 65535)
        return Fail(kKitErrArgument);
    out.clear();
    // Zeroed, so entries past the end of a shorter palette are written as black.
    GifColorType colors[256] = {};
    for (std::size_t i = 0; i < std::min<std::size_t>(in.palette.size(), 256); ++i)
        colors[i] = {in.palette[i].red, in.palette[i].green, in.palette[i].blue};
    ColorMapObject* map = GifMakeMapObject(256, colors);
    if (!map)
        return Fail(kKitErrMemory);
    int err = 0;
    GifFileType* gif = EGifOpen(&out, WriteFn, &err);
    if (!gif) {
        GifFreeMapObject(map);
        return Fail(kKitErrWrite);
    }
    // The order is fixed by the format: screen descriptor with the global map, image descriptor,
    // then exactly height rows. The null map makes the image use the global one.
    bool ok = EGifPutScreenDesc(gif, in.width, in.height, 8, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, in.width, in.height, false, nullptr) == GIF_OK;
    // giflib masks the row in place, so each row goes through a scratch copy.
    std::vector<GifPixelType> row(static_cast<std::size_t>(in.width));
    for (int y = 0; ok && y < in.height; ++y) {
        std::memcpy(row.data(), in.pixels.get() + in.RowBytes() * static_cast<std::size_t>(y), row.size());
        ok = EGifPutLine(gif, row.data(), in.width) == GIF_OK;
    }
    // Runs after a failed row too, since this call is what releases the handle. It also writes the
    // trailer, so its failure spoils the file.
    if (EGifCloseFile(gif, &err) != GIF_OK)
        ok = false;
    // giflib made its own copy of the map for the screen, so this one is still ours to free.
    GifFreeMapObject(map);
    if (!ok) {
        // A partly written file is not handed back.
        out.clear();
        return Fail(kKitErrWrite);
    }
    return Fail(kKitOk);
}

} // namespace kit
