#include "imaging/kit/TiffCodec.h"

#include "imaging/kit/CodecSupport.h"
#include "imaging/kit/KitState.h"
#include "imaging/kit/MemoryBudget.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

#include <tiffio.h>

namespace kit {
namespace {

// libtiff prints its messages to the standard error stream by default; the kit reports by code.
void SilenceLibtiff()
{
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    });
}

struct MemFile {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::vector<std::uint8_t>* out = nullptr;
    std::uint64_t pos = 0;
};

tmsize_t ReadProc(thandle_t h, void* buf, tmsize_t n)
{
    auto* f = static_cast<MemFile*>(h);
    if (n <= 0)
        return 0;
    const std::uint64_t total = f->out ? f->out->size() : f->size;
    const std::uint8_t* base = f->out ? f->out->data() : f->data;
    if (f->pos >= total)
        return 0;
    const std::uint64_t count = std::min<std::uint64_t>(static_cast<std::uint64_t>(n), total - f->pos);
    std::memcpy(buf, base + f->pos, count);
    f->pos += count;
    return static_cast<tmsize_t>(count);
}

tmsize_t WriteProc(thandle_t h, void* buf, tmsize_t n)
{
    auto* f = static_cast<MemFile*>(h);
    if (!f->out || n < 0)
        return -1;
    const std::uint64_t end = f->pos + static_cast<std::uint64_t>(n);
    try {
        if (end > f->out->size())
            f->out->resize(end);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    std::memcpy(f->out->data() + f->pos, buf, static_cast<std::size_t>(n));
    f->pos = end;
    return n;
}

toff_t SeekProc(thandle_t h, toff_t off, int whence)
{
    auto* f = static_cast<MemFile*>(h);
    const std::uint64_t total = f->out ? f->out->size() : f->size;
    std::uint64_t base = whence == SEEK_CUR ? f->pos : whence == SEEK_END ? total : 0;
    const std::uint64_t target = base + off;
    if (!f->out && target > total)
        return static_cast<toff_t>(-1);
    f->pos = target;
    return f->pos;
}

int CloseProc(thandle_t) { return 0; }

toff_t SizeProc(thandle_t h)
{
    auto* f = static_cast<MemFile*>(h);
    return f->out ? f->out->size() : f->size;
}

// A file read from memory is "mapped": libtiff decodes its strips where they lie instead of
// copying each strip's stored bytes first (it never writes to them).
int MapProc(thandle_t h, void** base, toff_t* size)
{
    auto* f = static_cast<MemFile*>(h);
    if (f->out || !f->data)
        return 0;
    *base = const_cast<std::uint8_t*>(f->data);
    *size = static_cast<toff_t>(f->size);
    return 1;
}
void UnmapProc(thandle_t, void*, toff_t) {}

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

TiffPtr OpenForRead(MemFile& file)
{
    SilenceLibtiff();
    return TiffPtr(TIFFClientOpen("memory", "r", &file, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc,
                                  MapProc, UnmapProc));
}

// Opens the data and goes to the page. Returns a KitError.
int OpenPage(MemFile& file, int page, TiffPtr& tif)
{
    if (!LooksLikeTiff(file.data, file.size))
        return kKitErrFormat;
    tif = OpenForRead(file);
    if (!tif)
        return kKitErrFormat;
    if (page < 0 || (page > 0 && !TIFFSetDirectory(tif.get(), static_cast<tdir_t>(page))))
        return kKitErrArgument;
    return kKitOk;
}

struct PageInfo {
    std::uint32_t width = 0, height = 0;
    std::uint16_t bps = 1, spp = 1, photometric = PHOTOMETRIC_MINISWHITE, planar = PLANARCONFIG_CONTIG;
    bool tiled = false;
};

PageInfo GetPageInfo(TIFF* tif)
{
    PageInfo p;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &p.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &p.height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &p.bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &p.spp);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &p.photometric))
        p.photometric = p.spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISWHITE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &p.planar);
    p.tiled = TIFFIsTiled(tif) != 0;
    return p;
}

int DepthOf(const PageInfo& p)
{
    if (p.spp == 1 && p.bps == 1)
        return 1;
    if (p.spp == 1 && p.bps <= 8 &&
        (p.photometric == PHOTOMETRIC_PALETTE || p.photometric == PHOTOMETRIC_MINISBLACK ||
         p.photometric == PHOTOMETRIC_MINISWHITE))
        return 8;
    return 24;
}

void ReadResolution(TIFF* tif, KitPicture& out)
{
    float x = 0, y = 0;
    std::uint16_t unit = RESUNIT_INCH;
    if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x) && TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y)) {
        TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
        out.resolutionX = std::isfinite(x) ? x : 0.0;
        out.resolutionY = std::isfinite(y) ? y : 0.0;
        out.resolutionUnit = unit == RESUNIT_INCH ? 2 : unit == RESUNIT_CENTIMETER ? 3 : 1;
    }
}

bool IsGreyOrPalette(const PageInfo& p)
{
    return p.spp == 1 && (p.photometric == PHOTOMETRIC_PALETTE || p.photometric == PHOTOMETRIC_MINISBLACK ||
                          p.photometric == PHOTOMETRIC_MINISWHITE);
}

// The colours of a grey or palette page's `levels` sample values: the colour map (16-bit or, in
// old files, 8-bit entries) or a grey ramp.
std::vector<KitPaletteEntry> BuildPalette(TIFF* tif, const PageInfo& p, std::uint32_t levels)
{
    std::vector<KitPaletteEntry> palette(levels);
    std::uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    if (p.photometric == PHOTOMETRIC_PALETTE && TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b) && r && g && b) {
        bool wide = false;
        for (std::uint32_t i = 0; i < levels; ++i)
            wide = wide || r[i] > 255 || g[i] > 255 || b[i] > 255;
        for (std::uint32_t i = 0; i < levels; ++i) {
            auto cut = [wide](std::uint16_t v) { return static_cast<std::uint8_t>(wide ? (v + 128) / 257 : v); };
            palette[i] = {cut(b[i]), cut(g[i]), cut(r[i]), 0};
        }
        return palette;
    }
    for (std::uint32_t i = 0; i < levels; ++i) {
        std::uint32_t v = levels > 1 ? i * 255u / (levels - 1) : 0;
        if (p.photometric == PHOTOMETRIC_MINISWHITE)
            v = 255 - v;
        const auto c = static_cast<std::uint8_t>(v);
        palette[i] = {c, c, c, 0};
    }
    return palette;
}

// The palette of an 8-bit page.
void ReadPalette(TIFF* tif, const PageInfo& p, KitPicture& out)
{
    out.palette = BuildPalette(tif, p, 1u << std::min<int>(p.bps, 8));
}

// Sample x of a row of `bps`-bit samples (1 to 16). Samples are packed most significant bit
// first and may straddle bytes; 16-bit samples come from libtiff in the machine's byte order.
inline std::uint32_t SampleAt(const std::uint8_t* line, std::size_t lineBytes, std::uint32_t x, int bps)
{
    if (bps == 8)
        return line[x];
    if (bps == 16) {
        std::uint16_t v;
        std::memcpy(&v, line + 2 * static_cast<std::size_t>(x), 2);
        return v;
    }
    const std::size_t bit = static_cast<std::size_t>(x) * static_cast<std::size_t>(bps);
    const std::size_t at = bit >> 3;
    // Three bytes hold any sample of up to 16 bits that starts within the first of them.
    std::uint32_t window = static_cast<std::uint32_t>(line[at]) << 16;
    if (at + 1 < lineBytes)
        window |= static_cast<std::uint32_t>(line[at + 1]) << 8;
    if (at + 2 < lineBytes)
        window |= line[at + 2];
    return (window >> (24 - bps - static_cast<int>(bit & 7))) & ((1u << bps) - 1);
}

std::uint64_t PixelsPerByte(const PageInfo& p)
{
    // Fax coding can store a blank row in a few bits.
    return p.bps == 1 && p.spp == 1 ? (1ull << 17) : 8300;
}

// Long reads tell the thread's decode progress of their rows and ask its cancel check once every
// 64 rows.
bool CancelledAt(std::uint32_t row, std::uint32_t height)
{
    return (row & 63) == 0 && codec::DecodedRows(static_cast<int>(row), static_cast<int>(height)) != kKitOk;
}

// Pictures this small are not weighed against the memory left.
constexpr std::uint64_t kAlwaysFits = std::uint64_t(16) << 20;

// The picture of the page's size at the depth, its pixels allocated.
int AllocatePage(const PageInfo& p, int bits, KitPicture& out)
{
    out.width = static_cast<int>(p.width);
    out.height = static_cast<int>(p.height);
    out.bitsPerPixel = bits;
    return out.Allocate();
}

// How libtiff's RGBA reader takes the samples after red, green and blue.
enum class Alpha { None, Associated, Unassociated };

// 8-bit RGB pages in strips, samples side by side, rows top down or bottom up: read row by row
// straight into the picture, so a page of one strip costs the picture and the strip's stored
// bytes, not the strip decoded whole beside it. The colours are libtiff's RGBA reader's: alpha
// that is not associated with them is multiplied in; other extra samples are dropped.
bool IsContigRgb(TIFF* tif, const PageInfo& p, Alpha& alpha, bool& bottomUp)
{
    std::uint16_t orientation = ORIENTATION_TOPLEFT, extra = 0;
    std::uint16_t* extraTypes = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extra, &extraTypes);
    if (p.tiled || p.photometric != PHOTOMETRIC_RGB || p.bps != 8 || p.planar != PLANARCONFIG_CONTIG ||
        p.spp < 3 || p.spp - extra < 3 || (orientation != ORIENTATION_TOPLEFT && orientation != ORIENTATION_BOTLEFT))
        return false;
    alpha = Alpha::None;
    if (extra >= 1 && extraTypes) {
        if (extraTypes[0] == EXTRASAMPLE_UNASSALPHA)
            alpha = Alpha::Unassociated;
        else if (extraTypes[0] == EXTRASAMPLE_ASSOCALPHA || (extraTypes[0] == EXTRASAMPLE_UNSPECIFIED && p.spp > 3))
            alpha = Alpha::Associated;
    }
    bottomUp = orientation == ORIENTATION_BOTLEFT;
    return true;
}

int ReadContigRgb(TIFF* tif, const PageInfo& p, Alpha alpha, bool bottomUp, KitPicture& out)
{
    const tmsize_t scan = TIFFScanlineSize(tif);
    const std::size_t samples = p.spp;
    if (scan <= 0 || static_cast<std::uint64_t>(scan) != static_cast<std::uint64_t>(p.width) * samples)
        return kKitErrFormat;
    if (const int e = AllocatePage(p, 24, out))
        return e;
    std::unique_ptr<std::uint8_t[]> line;
    if (samples != 3) {
        line.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(scan)]);
        if (!line)
            return kKitErrMemory;
    }
    const bool multiply = alpha == Alpha::Unassociated && samples >= 4;
    const std::size_t rowBytes = out.RowBytes();
    for (std::uint32_t y = 0; y < p.height; ++y) {
        if (CancelledAt(y, p.height))
            return kKitErrCancelled;
        std::uint8_t* d = out.pixels.get() + rowBytes * (bottomUp ? p.height - 1 - y : y);
        if (TIFFReadScanline(tif, line ? line.get() : d, y, 0) < 0)
            return kKitErrFormat;
        if (!line)
            continue;
        const std::uint8_t* s = line.get();
        for (std::uint32_t x = 0; x < p.width; ++x, s += samples, d += 3) {
            if (multiply) {
                const unsigned a = s[3];
                d[0] = static_cast<std::uint8_t>((s[0] * a + 127) / 255);
                d[1] = static_cast<std::uint8_t>((s[1] * a + 127) / 255);
                d[2] = static_cast<std::uint8_t>((s[2] * a + 127) / 255);
            } else {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
            }
        }
    }
    return kKitOk;
}

// How libtiff's RGBA reader, asked for the page top-left first, turns the rows it decodes: a page
// stored bottom up is flipped vertically, one stored right to left horizontally (the transposed
// orientations are taken as their plain counterparts).
void FlipsOf(std::uint16_t orientation, bool& flipV, bool& flipH)
{
    flipV = orientation == ORIENTATION_BOTLEFT || orientation == ORIENTATION_LEFTBOT ||
            orientation == ORIENTATION_BOTRIGHT || orientation == ORIENTATION_RIGHTBOT;
    flipH = orientation == ORIENTATION_TOPRIGHT || orientation == ORIENTATION_RIGHTTOP ||
            orientation == ORIENTATION_BOTRIGHT || orientation == ORIENTATION_RIGHTBOT;
}

// Rows `first` to `first + rows - 1` of the page, as the RGBA reader's 4-byte pixels top-down in
// `raster`, into their place in the 24-bit picture.
void PlaceBand(const std::uint32_t* raster, std::uint32_t first, std::uint32_t rows, bool flipV, bool flipH,
               KitPicture& out)
{
    const std::uint32_t width = static_cast<std::uint32_t>(out.width), height = static_cast<std::uint32_t>(out.height);
    const std::size_t rowBytes = out.RowBytes();
    for (std::uint32_t y = 0; y < rows; ++y) {
        const std::uint32_t row = flipV ? height - 1 - (first + y) : first + y;
        std::uint8_t* d = out.pixels.get() + rowBytes * row;
        const std::uint32_t* s = raster + static_cast<std::size_t>(y) * width;
        for (std::uint32_t x = 0; x < width; ++x, d += 3) {
            const std::uint32_t v = s[flipH ? width - 1 - x : x];
            d[0] = static_cast<std::uint8_t>(TIFFGetR(v));
            d[1] = static_cast<std::uint8_t>(TIFFGetG(v));
            d[2] = static_cast<std::uint8_t>(TIFFGetB(v));
        }
    }
}

// The planes libtiff's RGBA reader takes from a page whose samples lie in planes: the colour
// planes (one for grey and palette pages) and, when it has alpha (or CMYK's black), the plane after
// them.
std::vector<std::uint16_t> PlanesOf(const TIFFRGBAImage& img)
{
    const bool grey = img.photometric == PHOTOMETRIC_MINISWHITE || img.photometric == PHOTOMETRIC_MINISBLACK ||
                      img.photometric == PHOTOMETRIC_PALETTE;
    std::vector<std::uint16_t> planes = grey ? std::vector<std::uint16_t>{0} : std::vector<std::uint16_t>{0, 1, 2};
    if (img.alpha)
        planes.push_back(static_cast<std::uint16_t>(planes.size()));
    return planes;
}

// Whether a page in strips can be decoded a row at a time into the RGBA reader's conversion:
// every layout but old-style JPEG and YCbCr sampled in blocks that do not tile the page's rows.
bool RowsReadOneByOne(TIFF* tif, const PageInfo& p, const TIFFRGBAImage& img, std::uint16_t& blockRows)
{
    blockRows = 1;
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    if (p.tiled || compression == COMPRESSION_OJPEG)
        return false;
    if (img.photometric != PHOTOMETRIC_YCBCR)
        return true;
    // Samples still in blocks (not JPEG, which libjpeg gives back as RGB): a block row is
    // `vertical` rows, each read as its share of the block row's bytes.
    std::uint16_t horizontal = 1, vertical = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRSUBSAMPLING, &horizontal, &vertical);
    if (vertical == 0 || horizontal == 0 || !img.isContig || p.bps != 8)
        return false;
    std::uint32_t rowsPerStrip = p.height;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    const std::uint64_t blockRowBytes =
        (static_cast<std::uint64_t>(p.width) + horizontal - 1) / horizontal * (horizontal * vertical + 2);
    if (p.height % vertical != 0 || (rowsPerStrip < p.height && rowsPerStrip % vertical != 0) ||
        blockRowBytes % vertical != 0 || static_cast<std::uint64_t>(TIFFScanlineSize64(tif)) * vertical != blockRowBytes)
        return false;
    blockRows = vertical;
    return true;
}

// A page in strips through the RGBA reader's conversion, a band of rows at a time, each row
// decoded on its own (TIFFReadScanline): whatever its strips, the page costs the picture, one band
// and the strips' stored bytes, never a strip decoded whole. A page whose samples lie in planes
// reads each plane through its own handle of the file, so every plane's strip is decoded once,
// front to back. As with the RGBA reader (which does not stop on errors), a strip that cannot be
// decoded to its end still gives its rows: those from the failed one on as zero samples.
// The widest row a pixel may take in one plane: 512 samples of 16 bits, far beyond any picture's
// channels.
constexpr std::uint64_t kMaxRowBytesPerPixel = 1024;

int ReadStripBands(TIFF* tif, const std::uint8_t* data, std::size_t size, int page, const PageInfo& p,
                   TIFFRGBAImage& img, std::uint16_t blockRows, KitPicture& out)
{
    const std::vector<std::uint16_t> planes =
        img.isContig ? std::vector<std::uint16_t>{0} : PlanesOf(img);
    std::uint32_t rowsPerStrip = p.height;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    rowsPerStrip = std::clamp<std::uint32_t>(rowsPerStrip, 1, p.height);
    const std::uint32_t band = std::min<std::uint32_t>(p.height, (64 + blockRows - 1) / blockRows * blockRows);
    const tmsize_t scan = TIFFScanlineSize(tif);
    if (scan <= 0)
        return kKitErrFormat;
    // Every row is read, or zeroed when it cannot be, at its full width: a row far wider than its
    // pixels need (thousands of samples a pixel) would cost far more work than the picture.
    if (static_cast<std::uint64_t>(scan) > static_cast<std::uint64_t>(p.width) * kMaxRowBytesPerPixel)
        return kKitErrTooComplex;
    // The stored bytes of the largest strip: libtiff holds a copy of one strip's for each handle
    // when it must reverse their bits (it decodes the others where they lie).
    std::uint64_t stored = 0;
    const std::uint32_t strips = TIFFNumberOfStrips(tif);
    for (std::uint32_t s = 0; s < strips; ++s)
        stored = std::max<std::uint64_t>(stored, TIFFGetStrileByteCount(tif, s));
    stored = std::min<std::uint64_t>(stored, size);
    const std::uint64_t cost = static_cast<std::uint64_t>(p.width) * p.height * 3 +
                               static_cast<std::uint64_t>(p.width) * band * 4 +
                               planes.size() * (static_cast<std::uint64_t>(scan) * band + stored);
    if (cost >= kAlwaysFits && !FitsInMemory(cost, 1, AvailableMemory()))
        return kKitErrMemory;

    // A handle of its own for each further plane, set up as the RGBA reader set up the first.
    std::vector<MemFile> files(planes.size(), MemFile{data, size});
    std::vector<TiffPtr> handles(planes.size());
    std::vector<TIFFRGBAImage> setups(planes.size());
    struct EndSetups {
        std::vector<TiffPtr>& handles;
        std::vector<TIFFRGBAImage>& setups;
        ~EndSetups()
        {
            for (std::size_t i = 1; i < handles.size(); ++i)
                if (handles[i])
                    TIFFRGBAImageEnd(&setups[i]);
        }
    } endSetups{handles, setups};
    std::vector<TIFF*> readers(planes.size(), tif);
    for (std::size_t i = 1; i < planes.size(); ++i) {
        char message[1024] = {};
        TiffPtr handle;
        if (OpenPage(files[i], page, handle) != kKitOk || !TIFFRGBAImageBegin(&setups[i], handle.get(), 0, message))
            return kKitErrFormat;
        handles[i] = std::move(handle);
        readers[i] = handles[i].get();
        if (TIFFScanlineSize(readers[i]) != scan)
            return kKitErrFormat;
    }

    if (const int e = AllocatePage(p, 24, out))
        return e;
    const std::size_t bandBytes = static_cast<std::size_t>(scan) * band;
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[bandBytes * planes.size()]);
    std::unique_ptr<std::uint32_t[]> raster(new (std::nothrow) std::uint32_t[static_cast<std::size_t>(p.width) * band]);
    if (!buffer || !raster)
        return kKitErrMemory;
    bool flipV = false, flipH = false;
    FlipsOf(img.orientation, flipV, flipH);
    // Per plane: the first row of the strip a read failed in (none: past the page).
    std::vector<std::uint32_t> failedStrip(planes.size(), p.height);
    for (std::uint32_t first = 0; first < p.height; first += band) {
        if (codec::DecodedRows(static_cast<int>(first), static_cast<int>(p.height)) != kKitOk)
            return kKitErrCancelled;
        const std::uint32_t rows = std::min(band, p.height - first);
        for (std::size_t i = 0; i < planes.size(); ++i) {
            std::uint8_t* plane = buffer.get() + bandBytes * i;
            for (std::uint32_t y = 0; y < rows; ++y) {
                const std::uint32_t row = first + y;
                std::uint8_t* line = plane + static_cast<std::size_t>(scan) * y;
                const bool failed = failedStrip[i] != p.height && row / rowsPerStrip == failedStrip[i] / rowsPerStrip;
                if (failed || TIFFReadScanline(readers[i], line, row, planes[i]) < 0) {
                    if (!failed)
                        failedStrip[i] = row;
                    std::memset(line, 0, static_cast<std::size_t>(scan));
                }
            }
        }
        if (img.isContig) {
            img.put.contig(&img, raster.get(), 0, first, p.width, rows, 0, 0, buffer.get());
        } else {
            std::uint8_t* plane[4] = {};
            for (std::size_t i = 0; i < planes.size() && i < 4; ++i)
                plane[i] = buffer.get() + bandBytes * i;
            // Grey and palette pages give their one plane as red, green and blue.
            const bool grey = planes.size() - (img.alpha ? 1 : 0) == 1;
            std::uint8_t* r = plane[0];
            std::uint8_t* g = grey ? plane[0] : plane[1];
            std::uint8_t* b = grey ? plane[0] : plane[2];
            std::uint8_t* a = img.alpha ? plane[planes.size() - 1] : nullptr;
            img.put.separate(&img, raster.get(), 0, first, p.width, rows, 0, 0, r, g, b, a);
        }
        PlaceBand(raster.get(), first, rows, flipV, flipH, out);
    }
    return kKitOk;
}

// Every other page through libtiff's RGBA reader: pages in strips a row at a time (above); tiled
// pages, and the few strip layouts that must be decoded a strip at a time, a band of whole strips
// or tiles at a time. The latter hold the picture, one band of 4-byte pixels and libtiff's buffer
// of one strip or tile decoded whole, which the memory check counts.
int ReadRgb(TIFF* tif, const std::uint8_t* data, std::size_t size, int page, const PageInfo& p, KitPicture& out)
{
    Alpha alpha = Alpha::None;
    bool bottomUp = false;
    if (IsContigRgb(tif, p, alpha, bottomUp))
        return ReadContigRgb(tif, p, alpha, bottomUp, out);
    char message[1024] = {};
    TIFFRGBAImage img{};
    if (!TIFFRGBAImageOK(tif, message) || !TIFFRGBAImageBegin(&img, tif, 0, message))
        return kKitErrFormat;
    struct End {
        TIFFRGBAImage* img;
        ~End() { TIFFRGBAImageEnd(img); }
    } end{&img};
    img.req_orientation = ORIENTATION_TOPLEFT;
    std::uint16_t blockRows = 1;
    if (RowsReadOneByOne(tif, p, img, blockRows))
        return ReadStripBands(tif, data, size, page, p, img, blockRows, out);
    std::uint32_t unit = 0;
    if (p.tiled)
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &unit);
    else
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &unit);
    unit = std::clamp<std::uint32_t>(unit, 1, p.height);
    // At least 64 rows a band (and 16, the largest chroma subsampling, divides it).
    const std::uint32_t band = std::min<std::uint32_t>(p.height, (std::max<std::uint32_t>(unit, 64) + unit - 1) / unit * unit);
    // The reader flips a band of a page stored bottom-up as a whole: such bands fill the picture
    // from its bottom.
    bool flipH = false;
    FlipsOf(img.orientation, bottomUp, flipH);
    const std::uint64_t stripBytes = static_cast<std::uint64_t>(p.tiled ? TIFFTileSize64(tif) : TIFFStripSize64(tif));
    const std::uint64_t cost = static_cast<std::uint64_t>(p.width) * p.height * 3 +
                               static_cast<std::uint64_t>(p.width) * band * 4 + stripBytes;
    if (cost >= kAlwaysFits && !FitsInMemory(cost, 1, AvailableMemory()))
        return kKitErrMemory;
    if (const int e = AllocatePage(p, 24, out))
        return e;
    std::unique_ptr<std::uint32_t[]> raster(new (std::nothrow) std::uint32_t[static_cast<std::size_t>(p.width) * band]);
    if (!raster)
        return kKitErrMemory;
    const std::size_t rowBytes = out.RowBytes();
    for (std::uint32_t row = 0; row < p.height; row += band) {
        if (codec::DecodedRows(static_cast<int>(row), static_cast<int>(p.height)) != kKitOk)
            return kKitErrCancelled;
        const std::uint32_t rows = std::min(band, p.height - row);
        img.row_offset = static_cast<int>(row);
        img.col_offset = 0;
        if (!TIFFRGBAImageGet(&img, raster.get(), p.width, rows))
            return kKitErrFormat;
        const std::uint32_t top = bottomUp ? p.height - row - rows : row;
        const std::uint32_t* s = raster.get();
        for (std::uint32_t y = 0; y < rows; ++y) {
            std::uint8_t* d = out.pixels.get() + rowBytes * (top + y);
            for (std::uint32_t x = 0; x < p.width; ++x, ++s, d += 3) {
                d[0] = static_cast<std::uint8_t>(TIFFGetR(*s));
                d[1] = static_cast<std::uint8_t>(TIFFGetG(*s));
                d[2] = static_cast<std::uint8_t>(TIFFGetB(*s));
            }
        }
    }
    return kKitOk;
}

int ReadIndexed(TIFF* tif, const PageInfo& p, KitPicture& out, int bits)
{
    if (p.tiled || p.spp != 1 || DepthOf(p) > 8 || (bits == 1 && p.bps != 1))
        return kKitErrUnsupported;
    const tmsize_t scan = TIFFScanlineSize(tif);
    const std::size_t packed = (static_cast<std::size_t>(p.width) * p.bps + 7) / 8;
    if (scan <= 0 || static_cast<std::size_t>(scan) < packed)
        return kKitErrFormat;
    if (const int e = AllocatePage(p, bits, out))
        return e;
    std::unique_ptr<std::uint8_t[]> line(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(scan)]);
    if (!line)
        return kKitErrMemory;
    ReadPalette(tif, p, out);
    // One-bit rows are stored with 0 = white: flip them when the file means 0 = black.
    bool invert = false;
    if (bits == 1) {
        if (p.photometric == PHOTOMETRIC_PALETTE && out.palette.size() >= 2) {
            auto lum = [](const KitPaletteEntry& e) { return e.red * 299 + e.green * 587 + e.blue * 114; };
            invert = lum(out.palette[0]) < lum(out.palette[1]);
        } else {
            invert = p.photometric != PHOTOMETRIC_MINISWHITE;
        }
        out.palette = {{255, 255, 255, 0}, {0, 0, 0, 0}};
    }
    const std::size_t rowBytes = out.RowBytes();
    for (std::uint32_t y = 0; y < p.height; ++y) {
        if (CancelledAt(y, p.height))
            return kKitErrCancelled;
        if (TIFFReadScanline(tif, line.get(), y, 0) < 0)
            return kKitErrFormat;
        std::uint8_t* d = out.pixels.get() + rowBytes * y;
        if (bits == 1) {
            for (std::size_t i = 0; i < rowBytes; ++i)
                d[i] = invert ? static_cast<std::uint8_t>(~line[i]) : line[i];
            continue;
        }
        const std::size_t lineBytes = static_cast<std::size_t>(scan);
        for (std::uint32_t x = 0; x < p.width; ++x)
            d[x] = static_cast<std::uint8_t>(SampleAt(line.get(), lineBytes, x, p.bps));
    }
    return kKitOk;
}

// Tiled pages of ReadUnpackedRgb's kinds: a row of tiles at a time, each tile decoded into one
// buffer and its samples put where they lie in the picture, as the same page in strips reads.
int ReadUnpackedTiles(TIFF* tif, const PageInfo& p, const std::vector<KitPaletteEntry>& palette, KitPicture& out)
{
    std::uint32_t tileWidth = 0, tileLength = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileLength);
    const tmsize_t tileBytes = TIFFTileSize(tif), tileRowBytes = TIFFTileRowSize(tif);
    if (tileWidth == 0 || tileLength == 0 || tileBytes <= 0 || tileRowBytes <= 0 ||
        static_cast<std::uint64_t>(tileRowBytes) < (static_cast<std::uint64_t>(tileWidth) * p.bps + 7) / 8 ||
        static_cast<std::uint64_t>(tileBytes) < static_cast<std::uint64_t>(tileRowBytes) * tileLength)
        return kKitErrFormat;
    if (static_cast<std::uint64_t>(tileBytes) >= kAlwaysFits &&
        !FitsInMemory(static_cast<std::uint64_t>(tileBytes), 1, AvailableMemory()))
        return kKitErrMemory;
    std::unique_ptr<std::uint8_t[]> tile(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(tileBytes)]);
    if (!tile)
        return kKitErrMemory;
    const std::size_t rowBytes = out.RowBytes(), lineBytes = static_cast<std::size_t>(tileRowBytes);
    for (std::uint64_t ty = 0; ty < p.height; ty += tileLength) {
        if (codec::DecodedRows(static_cast<int>(ty), static_cast<int>(p.height)) != kKitOk)
            return kKitErrCancelled;
        const auto rows = static_cast<std::uint32_t>(std::min<std::uint64_t>(tileLength, p.height - ty));
        for (std::uint64_t tx = 0; tx < p.width; tx += tileWidth) {
            if (TIFFReadTile(tif, tile.get(), static_cast<std::uint32_t>(tx), static_cast<std::uint32_t>(ty), 0, 0) < 0)
                return kKitErrFormat;
            const auto columns = static_cast<std::uint32_t>(std::min<std::uint64_t>(tileWidth, p.width - tx));
            for (std::uint32_t y = 0; y < rows; ++y) {
                const std::uint8_t* line = tile.get() + lineBytes * y;
                std::uint8_t* d = out.pixels.get() + rowBytes * static_cast<std::size_t>(ty + y) + static_cast<std::size_t>(tx) * 3;
                for (std::uint32_t x = 0; x < columns; ++x, d += 3) {
                    const KitPaletteEntry& c = palette[SampleAt(line, lineBytes, x, p.bps)];
                    d[0] = c.red;
                    d[1] = c.green;
                    d[2] = c.blue;
                }
            }
        }
    }
    return kKitOk;
}

// Grey and palette pages of depths libtiff's RGBA reader refuses (3, 5, 6, 7, 9 to 15 bits, and
// 16-bit palettes), in strips or tiles, at 24 bits: each sample through the colour map or the
// grey ramp.
int ReadUnpackedRgb(TIFF* tif, const PageInfo& p, KitPicture& out)
{
    if (!IsGreyOrPalette(p) || p.bps < 1 || p.bps > 16)
        return kKitErrUnsupported;
    const tmsize_t scan = TIFFScanlineSize(tif);
    const std::size_t packed = (static_cast<std::size_t>(p.width) * p.bps + 7) / 8;
    if (!p.tiled && (scan <= 0 || static_cast<std::size_t>(scan) < packed))
        return kKitErrFormat;
    if (const int e = AllocatePage(p, 24, out))
        return e;
    const std::vector<KitPaletteEntry> palette = BuildPalette(tif, p, 1u << p.bps);
    if (p.tiled)
        return ReadUnpackedTiles(tif, p, palette, out);
    std::unique_ptr<std::uint8_t[]> line(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(scan)]);
    if (!line)
        return kKitErrMemory;
    const std::size_t rowBytes = out.RowBytes();
    const std::size_t lineBytes = static_cast<std::size_t>(scan);
    for (std::uint32_t y = 0; y < p.height; ++y) {
        if (CancelledAt(y, p.height))
            return kKitErrCancelled;
        if (TIFFReadScanline(tif, line.get(), y, 0) < 0)
            return kKitErrFormat;
        std::uint8_t* d = out.pixels.get() + rowBytes * y;
        for (std::uint32_t x = 0; x < p.width; ++x, d += 3) {
            const KitPaletteEntry& c = palette[SampleAt(line.get(), lineBytes, x, p.bps)];
            d[0] = c.red;
            d[1] = c.green;
            d[2] = c.blue;
        }
    }
    return kKitOk;
}

// Depths libtiff's RGBA reader takes for grey and palette pages.
bool RgbaReaderTakes(const PageInfo& p)
{
    if (!IsGreyOrPalette(p))
        return true;
    return p.bps == 1 || p.bps == 2 || p.bps == 4 || p.bps == 8 || (p.bps == 16 && p.photometric != PHOTOMETRIC_PALETTE);
}

} // namespace

bool LooksLikeTiff(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return false;
    return (data[0] == 'I' && data[1] == 'I' && (data[2] == 42 || data[2] == 43) && data[3] == 0) ||
           (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && (data[3] == 42 || data[3] == 43));
}

int CountTiffPages(const std::uint8_t* data, std::size_t size)
{
    if (!LooksLikeTiff(data, size))
        return 0;
    MemFile file{data, size};
    TiffPtr tif = OpenForRead(file);
    if (!tif)
        return 0;
    int pages = 0;
    do {
        ++pages;
    } while (pages < 65535 && TIFFReadDirectory(tif.get()));
    return pages;
}

int ProbeTiff(const std::uint8_t* data, std::size_t size, KitPicture& out, int page)
{
    out = KitPicture{};
    MemFile file{data, size};
    TiffPtr tif;
    if (const int e = OpenPage(file, page, tif))
        return Fail(e);
    const PageInfo p = GetPageInfo(tif.get());
    if (p.width == 0 || p.height == 0 || p.width > 0x7FFFFFFF || p.height > 0x7FFFFFFF)
        return Fail(kKitErrFormat);
    out.width = static_cast<int>(p.width);
    out.height = static_cast<int>(p.height);
    out.bitsPerPixel = DepthOf(p);
    if (out.bitsPerPixel == 8)
        ReadPalette(tif.get(), p, out);
    ReadResolution(tif.get(), out);
    return Fail(kKitOk);
}

int ReadTiff(const std::uint8_t* data, std::size_t size, KitPicture& out, int bits, int page)
{
    out = KitPicture{};
    if (bits != 1 && bits != 8 && bits != 24)
        return Fail(kKitErrArgument);
    MemFile file{data, size};
    TiffPtr tif;
    if (const int e = OpenPage(file, page, tif))
        return Fail(e);
    const PageInfo p = GetPageInfo(tif.get());
    if (CheckPictureSize(p.width, p.height, size, PixelsPerByte(p)) != kKitOk)
        return GetLastError();
    KitPicture pic;
    int error = kKitOk;
    if (bits != 24)
        error = ReadIndexed(tif.get(), p, pic, bits);
    else if (RgbaReaderTakes(p))
        error = ReadRgb(tif.get(), data, size, page, p, pic);
    else
        error = ReadUnpackedRgb(tif.get(), p, pic);
    if (error != kKitOk)
        return Fail(error);
    codec::DecodedRows(pic.height, pic.height);
    ReadResolution(tif.get(), pic);
    out = std::move(pic);
    return Fail(kKitOk);
}

int WriteTiff(const KitPicture& in, std::vector<std::uint8_t>& out, const TiffWriteOptions& opt)
{
    const int bpp = in.bitsPerPixel;
    if (!in.pixels || in.width <= 0 || in.height <= 0 || (bpp != 1 && bpp != 8 && bpp != 24 && bpp != 32))
        return Fail(kKitErrArgument);
    SilenceLibtiff();
    out.clear();
    MemFile file;
    file.out = &out;
    TiffPtr tif(TIFFClientOpen("memory", "w", &file, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc,
                               MapProc, UnmapProc));
    if (!tif)
        return Fail(kKitErrWrite);
    TIFF* t = tif.get();
    int compression = opt.compression;
    const bool fax = compression == COMPRESSION_CCITTFAX3 || compression == COMPRESSION_CCITTFAX4;
    if (!(compression == COMPRESSION_NONE || compression == COMPRESSION_LZW ||
          compression == COMPRESSION_ADOBE_DEFLATE || compression == COMPRESSION_PACKBITS || (fax && bpp == 1)))
        compression = COMPRESSION_NONE;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(in.width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(in.height));
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    std::vector<std::uint16_t> map;
    switch (bpp) {
    case 1: {
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        bool zeroIsWhite = false;
        if (in.palette.size() >= 2) {
            auto lum = [](const KitPaletteEntry& e) { return e.red * 299 + e.green * 587 + e.blue * 114; };
            zeroIsWhite = lum(in.palette[0]) > lum(in.palette[1]);
        }
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, zeroIsWhite ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
        break;
    }
    case 8: {
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
        map.assign(3 * 256, 0);
        for (std::size_t i = 0; i < std::min<std::size_t>(in.palette.size(), 256); ++i) {
            map[i] = static_cast<std::uint16_t>(in.palette[i].red * 257);
            map[256 + i] = static_cast<std::uint16_t>(in.palette[i].green * 257);
            map[512 + i] = static_cast<std::uint16_t>(in.palette[i].blue * 257);
        }
        TIFFSetField(t, TIFFTAG_COLORMAP, map.data(), map.data() + 256, map.data() + 512);
        break;
    }
    default: {
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, bpp / 8);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        if (bpp == 32) {
            const std::uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
            TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
        }
        break;
    }
    }
    if (opt.resolutionUnit >= 1 && opt.resolutionUnit <= 3 && opt.resolutionX > 0 && opt.resolutionY > 0) {
        TIFFSetField(t, TIFFTAG_XRESOLUTION, static_cast<float>(opt.resolutionX));
        TIFFSetField(t, TIFFTAG_YRESOLUTION, static_cast<float>(opt.resolutionY));
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, static_cast<std::uint16_t>(opt.resolutionUnit));
    }
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
    const std::size_t rowBytes = in.RowBytes();
    for (int y = 0; y < in.height; ++y) {
        auto* row = const_cast<std::uint8_t*>(in.pixels.get() + rowBytes * static_cast<std::size_t>(y));
        if (TIFFWriteScanline(t, row, static_cast<std::uint32_t>(y), 0) < 0) {
            tif.reset();
            out.clear();
            return Fail(kKitErrWrite);
        }
    }
    if (!TIFFWriteDirectory(t)) {
        tif.reset();
        out.clear();
        return Fail(kKitErrWrite);
    }
    tif.reset();
    return Fail(kKitOk);
}

} // namespace kit
