#include "imaging/ImageFile.h"

#include "imaging/ExifReader.h"
#include "imaging/kit/BufferPool.h"
#include "imaging/kit/ColorConvert.h"
#include "imaging/kit/ColorMatcher.h"
#include "imaging/kit/DecodeProgress.h"
#include "imaging/kit/DrawToDC.h"
#include "imaging/kit/FileFormat.h"
#include "imaging/kit/Geometry.h"
#include "imaging/kit/GifCodec.h"
#include "imaging/kit/JpegCodec.h"
#include "imaging/kit/KitDest.h"
#include "imaging/kit/KitSource.h"
#include "imaging/kit/KitState.h"
#include "imaging/kit/MemoryBudget.h"
#include "imaging/kit/Paint.h"
#include "imaging/kit/PngCodec.h"
#include "imaging/kit/RawPreview.h"
#include "imaging/kit/TextRender.h"
#include "imaging/kit/TiffCodec.h"
#include "imaging/kit/WorkerPool.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <utility>
#include <unistd.h>
#include <vector>

namespace {

std::string LowerExtension(const std::string& path)
{
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos)
        return {};
    const std::size_t slash = path.find_last_of("/\\");
    if (slash != std::string::npos && slash > dot)
        return {};
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

void GreyRamp(KitPaletteEntry* palette)
{
    for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<std::uint8_t>(i);
        palette[i] = {v, v, v, 0};
    }
}

COLORREF EntryColor(const KitPaletteEntry& e) { return RGB(e.red, e.green, e.blue); }

constexpr COLORREF kWhite = RGB(255, 255, 255);

bool IsKnownType(int type) { return type >= CImageFile::kJpeg && type <= CImageFile::kGif; }

// Types read at 8 bits a pixel or fewer: a load converts them to 24 bits after the decode.
bool ReadBelow24Bits(int type)
{
    switch (type) {
    case CImageFile::kJpegGray: case CImageFile::kBmpPalette: case CImageFile::kPcxPalette:
    case CImageFile::kPngPalette: case CImageFile::kTiffPalette: case CImageFile::kTgaPalette:
    case CImageFile::kPsdPalette: case CImageFile::kWbmp: case CImageFile::kTiff1Bit: case CImageFile::kPng1Bit:
    case CImageFile::kBmp1Bit: case CImageFile::kGif:
        return true;
    default:
        return false;
    }
}

// Runs convert(first row, end row) over rows [0, height) band by band, each band's rows spread
// over the workers; after each band the thread's decode progress counts its rows and the thread's
// cancel check is asked: a conversion of a picture of a hundred million pixels is stopped within
// a band. Returns kKitOk or kKitErrCancelled.
int ConvertInBands(int height, const std::function<void(int, int)>& convert)
{
    constexpr int kBand = 4 * CDecodeProgress::kBandRows;
    for (int first = 0; first < height; first += kBand) {
        const int end = std::min(height, first + kBand);
        CWorkerPool::Instance().ParallelFor(end - first, 64, [&](int a, int b) { convert(first + a, first + b); });
        if (CDecodeProgress* progress = kit::GetDecodeProgress())
            progress->SetRows(end, height);
        if (kit::CancelRequested())
            return kKitErrCancelled;
    }
    return kKitOk;
}

// The height a grey, palette or colour TIFF page is shown at: pixels that are not square (fax
// resolutions) are made square. The ratio is clamped so that a broken tag cannot ask for an absurd
// height, and a page that would pass the pixel limit keeps its height. The probe and the load
// both take the size from here, so what is checked is what is decoded.
int SquarePixelHeight(int type, int width, int height, double resolutionX, double resolutionY)
{
    if ((type != CImageFile::kTiff && type != CImageFile::kTiffPalette) || resolutionX == resolutionY ||
        resolutionX == 0.0)
        return height;
    double r = resolutionY / resolutionX;
    if (r == 0.0 || !std::isfinite(r) || std::fabs(1.0 - r) <= 0.25)
        return height;
    r = std::clamp(r, 0.125, 8.0);
    const int stretched = std::max(1, static_cast<int>(height / r));
    if (static_cast<std::uint64_t>(std::max(width, 0)) * static_cast<std::uint64_t>(stretched) > kKitMaxPixels)
        return height;
    return stretched;
}

} // namespace

CImageFile::CImageFile() = default;

CImageFile::~CImageFile() { FreePixels(); }

void CImageFile::FreePixels()
{
    if (m_kitOwned)
        CBufferPool::Instance().Release(m_kitBlock);
    else
        delete[] m_ownBlock;
    m_kitBlock = nullptr;
    m_ownBlock = nullptr;
    m_width = m_height = m_bitsPerPixel = m_paletteCount = 0;
}

std::size_t CImageFile::GetBitRowBytes(int width) { return (static_cast<std::size_t>(std::max(width, 0)) + 7) / 8; }

std::size_t CImageFile::GetRowBytes(int width, int bitsPerPixel)
{
    const std::size_t w = static_cast<std::size_t>(std::max(width, 0));
    switch (bitsPerPixel) {
    case 1: return GetBitRowBytes(width);
    case 8: return w;
    case 24: return w * 3;
    case 32: return w * 4;
    default: return 0;
    }
}

std::size_t CImageFile::GetBufferSize(int width, int height, int bitsPerPixel)
{
    return GetRowBytes(width, bitsPerPixel) * static_cast<std::size_t>(std::max(height, 0));
}

int CImageFile::Create(int width, int height, int bitsPerPixel)
{
    FreePixels();
    if (width <= 0 || height <= 0 ||
        (bitsPerPixel != 1 && bitsPerPixel != 8 && bitsPerPixel != 24 && bitsPerPixel != 32))
        return kBadArgument;
    if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kKitMaxPixels)
        return kNoMemory;
    m_ownBlock = new (std::nothrow) std::uint8_t[GetBufferSize(width, height, bitsPerPixel)];
    m_kitOwned = false;
    if (!m_ownBlock)
        return kNoMemory;
    m_width = width;
    m_height = height;
    m_bitsPerPixel = bitsPerPixel;
    m_paletteCount = bitsPerPixel <= 8 ? 1 << bitsPerPixel : 0;
    return kOk;
}

int CImageFile::TakePixelsFrom(CImageFile& other)
{
    if (&other == this)
        return GetBits() ? kOk : kBadArgument;
    FreePixels();
    if (!other.GetBits())
        return kBadArgument;
    m_kitOwned = other.m_kitOwned;
    m_kitBlock = other.m_kitBlock;
    m_ownBlock = other.m_ownBlock;
    other.m_kitBlock = nullptr;
    other.m_ownBlock = nullptr;
    m_width = other.m_width;
    m_height = other.m_height;
    m_bitsPerPixel = other.m_bitsPerPixel;
    std::memcpy(m_palette, other.m_palette, sizeof m_palette);
    m_paletteCount = other.m_paletteCount;
    m_type = other.m_type;
    m_resolutionX = other.m_resolutionX;
    m_resolutionY = other.m_resolutionY;
    m_resolutionUnit = other.m_resolutionUnit;
    other.FreePixels();
    return kOk;
}

void CImageFile::CopyAttributes(const CImageFile& other)
{
    if (&other == this)
        return;
    m_resolutionX = other.m_resolutionX;
    m_resolutionY = other.m_resolutionY;
    m_resolutionUnit = other.m_resolutionUnit;
    m_loadedPath = other.m_loadedPath;
    m_page = other.m_page;
    m_type = other.m_type;
}

void CImageFile::CopyFormat(const CImageFile& other)
{
    if (&other == this)
        return;
    std::memcpy(m_palette, other.m_palette, sizeof m_palette);
    m_paletteCount = other.m_paletteCount;
    m_bitsPerPixel = other.m_bitsPerPixel;
    CopyAttributes(other);
}

int CImageFile::CopyFrom(const CImageFile& other)
{
    if (&other == this)
        return GetBits() ? kOk : kBadArgument;
    FreePixels();
    if (!other.GetBits())
        return kBadArgument;
    if (const int e = Create(other.m_width, other.m_height, other.m_bitsPerPixel))
        return e;
    std::memcpy(GetBits(), other.GetBits(), GetBufferSize(m_width, m_height, m_bitsPerPixel));
    CopyFormat(other);
    return kOk;
}

void CImageFile::SetPreviewSize(int width, int height)
{
    m_previewWidth = width;
    m_previewHeight = height;
}

// ---------------------------------------------------------------------------------------------
// Loading

bool CImageFile::IsRawExtension(const std::string& path)
{
    static const char* const kRaw[] = {"arw", "x3f", "srf", "sr2", "raw", "raf", "pef", "orf", "nef",
                                       "mrw", "kdc", "hdr", "dng", "dcs", "dcr", "crw", "cr2", "bay"};
    const std::string ext = LowerExtension(path);
    if (ext.empty())
        return false;
    return std::any_of(std::begin(kRaw), std::end(kRaw), [&](const char* e) { return ext == e; });
}

bool CImageFile::GetTempFolder(std::string& folder)
{
    std::error_code ec;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    if (ec || temp.empty())
        return false;
    folder = temp.string();
    if (folder.back() != '/')
        folder += '/';
    return true;
}

int CImageFile::FileTypeFromExtension(const std::string& path)
{
    const std::string ext = LowerExtension(path);
    if (ext == "bmp") return kBmp;
    if (ext == "wbmp" || ext == "wbm") return kWbmp;
    if (ext == "tga") return kTga;
    if (ext == "jpeg" || ext == "jpg") return kJpeg;
    if (ext == "tif" || ext == "tiff") return kTiff;
    if (ext == "psd") return kPsd;
    if (ext == "pcx") return kPcx;
    if (ext == "gif") return kGif;
    if (ext == "png") return kPng;
    if (ext == "wmf") return kWmf;
    if (ext == "emf") return kEmf;
    return kUnknown;
}

int CImageFile::DetectImageFileType(const std::string& path)
{
    const auto source = CKitSource::OpenFile(path, CKitSource::Content::Picture);
    if (!source)
        return kUnknown;
    return GuessImageFileType(*source, path);
}

int CImageFile::GuessImageFileType(const CKitSource& source, const std::string& path)
{
    using kit::FileFormat;
    const std::uint8_t* data = source.Data();
    const std::size_t size = source.Size();
    int type = kUnknown;
    switch (kit::GuessFileFormat(data, size)) {
    case FileFormat::Bmp: type = kBmp; break;
    case FileFormat::Gif: type = kGif; break;
    case FileFormat::Jpeg: type = kJpeg; break;
    case FileFormat::Png: type = kPng; break;
    case FileFormat::Pcx: type = kPcx; break;
    case FileFormat::Tiff: type = kTiff; break;
    case FileFormat::Wmf: type = kWmf; break;
    case FileFormat::Emf: type = kEmf; break;
    case FileFormat::Psd: type = kPsd; break;
    case FileFormat::Wbmp: type = kWbmp; break;
    case FileFormat::Tga: type = kTga; break;
    case FileFormat::Pcd: type = kPcd; break;
    default: return FileTypeFromExtension(path);
    }
    KitPicture probe;
    switch (type) {
    case kJpeg:
        if (kit::ProbeJpeg(data, size, probe) == kKitOk && probe.bitsPerPixel <= 8)
            type = kJpegGray;
        break;
    case kBmp:
        if (kit::ProbeSimpleFormat(FileFormat::Bmp, data, size, probe) == kKitOk)
            type = probe.bitsPerPixel > 8 ? kBmp : probe.bitsPerPixel == 1 ? kBmp1Bit : kBmpPalette;
        break;
    case kPcx:
        if (kit::ProbeSimpleFormat(FileFormat::Pcx, data, size, probe) == kKitOk && probe.bitsPerPixel <= 8)
            type = kPcxPalette;
        break;
    case kPng: {
        int colorType = -1;
        if (kit::ProbePng(data, size, probe, &colorType) == kKitOk && probe.bitsPerPixel <= 8 &&
            (colorType == 3 || colorType == 0))
            type = probe.bitsPerPixel == 1 ? kPng1Bit : kPngPalette;
        break;
    }
    case kTiff:
        if (kit::ProbeTiff(data, size, probe, 0) == kKitOk)
            type = probe.bitsPerPixel > 8 ? kTiff : probe.bitsPerPixel == 1 ? kTiff1Bit : kTiffPalette;
        break;
    case kTga:
        if (kit::ProbeSimpleFormat(FileFormat::Tga, data, size, probe) == kKitOk && probe.bitsPerPixel <= 8)
            type = kTgaPalette;
        break;
    case kPsd:
        if (kit::ProbeSimpleFormat(FileFormat::Psd, data, size, probe) == kKitOk && probe.bitsPerPixel <= 8)
            type = kPsdPalette;
        break;
    default: break;
    }
    return type;
}

void CImageFile::ChooseJpegScale(int width, int height)
{
    int d = 1;
    const int w = m_previewWidth, h = m_previewHeight;
    if (w > 0 && h > 0) {
        if (w < width / 8 && h < height / 8)
            d = 8;
        else if (w < width / 4 && h < height / 4)
            d = 4;
        else if (w < width / 2 && h < height / 2)
            d = 2;
    }
    kit::SetJpegDctScale(1, d);
}

void CImageFile::AdoptKitPicture(KitPicture& picture)
{
    FreePixels();
    m_kitOwned = true;
    m_kitBlock = picture.pixels.release();
    m_width = picture.width;
    m_height = picture.height;
    m_bitsPerPixel = picture.bitsPerPixel;
    std::fill(std::begin(m_palette), std::end(m_palette), KitPaletteEntry{});
    const int entries = std::min<int>(static_cast<int>(picture.palette.size()), 256);
    for (int i = 0; i < entries; ++i)
        m_palette[i] = picture.palette[i];
    m_paletteCount = m_bitsPerPixel <= 8 ? entries : 0;
}

int CImageFile::ReadResolution(const KitPicture& picture, int type)
{
    switch (type) {
    case kJpeg:
    case kJpegGray:
    case kTiff:
    case kTiffPalette:
    case kTiff1Bit:
    case kBmp:
    case kBmpPalette:
    case kPng:
    case kPngPalette:
    case kPng1Bit:
        m_resolutionX = picture.resolutionX;
        m_resolutionY = picture.resolutionY;
        m_resolutionUnit = picture.resolutionUnit >= 1 && picture.resolutionUnit <= 3 ? picture.resolutionUnit : 1;
        break;
    default:
        m_resolutionX = m_resolutionY = 300.0;
        m_resolutionUnit = 1;
        break;
    }
    return kOk;
}

int CImageFile::ProbeSource(const CKitSource& source, int type, int page, int& width, int& height)
{
    KitPicture probe;
    const int result = ProbeKit(source, type, page, probe);
    width = result == kOk ? probe.width : 0;
    height = result == kOk ? SquarePixelHeight(type, probe.width, probe.height, probe.resolutionX, probe.resolutionY)
                           : 0;
    return result;
}

int CImageFile::ProbeKit(const CKitSource& source, int type, int page, KitPicture& probe)
{
    using kit::FileFormat;
    const std::uint8_t* data = source.Data();
    const std::size_t size = source.Size();
    int result = kBadArgument;
    switch (type) {
    case kJpeg: case kJpegGray: result = kit::ProbeJpeg(data, size, probe); break;
    case kPng: case kPngPalette: case kPng1Bit: result = kit::ProbePng(data, size, probe); break;
    case kTiff: case kTiffPalette: case kTiff1Bit: result = kit::ProbeTiff(data, size, probe, page); break;
    case kGif: result = kit::ProbeGif(data, size, probe); break;
    case kBmp: case kBmpPalette: case kBmp1Bit: result = kit::ProbeSimpleFormat(FileFormat::Bmp, data, size, probe); break;
    case kPcx: case kPcxPalette: result = kit::ProbeSimpleFormat(FileFormat::Pcx, data, size, probe); break;
    case kTga: case kTgaPalette: result = kit::ProbeSimpleFormat(FileFormat::Tga, data, size, probe); break;
    case kPsd: case kPsdPalette: result = kit::ProbeSimpleFormat(FileFormat::Psd, data, size, probe); break;
    case kWbmp: result = kit::ProbeSimpleFormat(FileFormat::Wbmp, data, size, probe); break;
    case kPcd: result = kit::ProbeSimpleFormat(FileFormat::Pcd, data, size, probe); break;
    case kWmf: result = kit::ProbeSimpleFormat(FileFormat::Wmf, data, size, probe); break;
    case kEmf: result = kit::ProbeSimpleFormat(FileFormat::Emf, data, size, probe); break;
    default: break;
    }
    return result == kKitOk ? kOk : result;
}

std::uint64_t CImageFile::LoadBytesPerPixel(int type, bool turned)
{
    if (turned)
        return 6;
    return ReadBelow24Bits(type) ? 4 : 3;
}

std::uint64_t CImageFile::LoadBytes(const KitPicture& probe, int type, bool turned)
{
    const int height = SquarePixelHeight(type, probe.width, probe.height, probe.resolutionX, probe.resolutionY);
    const auto width = static_cast<std::uint64_t>(std::max(probe.width, 0));
    std::uint64_t bytes = width * static_cast<std::uint64_t>(std::max(height, 0)) * LoadBytesPerPixel(type, turned) +
                          probe.decodeBytes;
    // Pixels that are not square: the picture is decoded at the file's size and resized beside it.
    if (height != probe.height)
        bytes += width * static_cast<std::uint64_t>(std::max(probe.height, 0)) * 3 +
                 kit::ResizeWorkingBytes(probe.width, probe.height, probe.width, height, 3);
    return bytes;
}

bool CImageFile::TurnedByExif(const std::uint8_t* data, std::size_t size)
{
    CExifReader exif;
    const int orientation = data ? exif.ReadOrientation(data, size) : 0;
    return orientation == 3 || orientation == 6 || orientation == 8;
}

int CImageFile::ReadPictureSize(const std::string& path, int& width, int& height)
{
    std::uint64_t loadBytes = 0;
    return ReadPictureNeeds(path, false, width, height, loadBytes);
}

int CImageFile::ReadPictureNeeds(const std::string& path, bool autoRotate, int& width, int& height,
                                 std::uint64_t& loadBytes)
{
    width = height = 0;
    loadBytes = 0;
    if (path.empty())
        return kEmptyPath;
    // The header first, from the file's two ends (a TIFF may keep its directory last); the whole
    // file only when the probe found nothing there, and for a GIF.
    int result = kBadArgument;
    for (const bool whole : {false, true}) {
        const auto source = whole ? CKitSource::OpenFile(path, CKitSource::Content::Picture)
                                  : CKitSource::OpenFileEnds(path, kHeaderHeadBytes, kHeaderTailBytes);
        if (!source)
            return kit::GetLastError();
        CImageFile guesser;
        const int type = guesser.GuessImageFileType(*source, path);
        // A GIF's size is that of all its frames together, which lie anywhere in the file.
        if (type == kGif && !source->IsComplete())
            continue;
        KitPicture probe;
        result = ProbeKit(*source, type, 0, probe);
        if (result == kOk) {
            width = probe.width;
            height = SquarePixelHeight(type, probe.width, probe.height, probe.resolutionX, probe.resolutionY);
            loadBytes = LoadBytes(probe, type,
                                  autoRotate && (type == kJpeg || type == kJpegGray) &&
                                      TurnedByExif(source->Data(), source->Size()));
        }
        if (result == kOk || source->IsComplete() || result == kKitErrTooLarge)
            break;
    }
    if (result != kOk)
        return result;
    // What a 24-bit decode of the picture takes must be there: the decoders' own limits.
    const auto pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    if (pixels > kKitMaxPixels || !kit::FitsInMemory(pixels, 3, kit::AvailableMemory())) {
        width = height = 0;
        return kTooLarge;
    }
    return kOk;
}

int CImageFile::ReadFromSource(const CKitSource& source, int type, int page)
{
    using kit::FileFormat;
    const std::uint8_t* data = source.Data();
    const std::size_t size = source.Size();
    KitPicture pic;
    int result = kKitOk;
    // A small file can hold a picture of hundreds of millions of pixels: a preview, and a load
    // with a memory check, refuse a picture the memory left cannot hold, before anything is
    // decoded. A preview weighs what it decodes (a colour JPEG at its reduced size).
    const bool preview = m_previewWidth > 0 && m_previewHeight > 0;
    KitPicture probe;
    if ((preview || m_memoryChecked) && ProbeKit(source, type, page, probe) == kOk) {
        const int width = probe.width;
        const int height = SquarePixelHeight(type, probe.width, probe.height, probe.resolutionX, probe.resolutionY);
        const auto pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
        std::uint64_t decoded = pixels;
        if (preview && type == kJpeg) {
            ChooseJpegScale(width, height);
            int numerator = 1, denominator = 1;
            kit::GetJpegDctScale(numerator, denominator);
            const auto n = static_cast<std::uint64_t>(numerator), d = static_cast<std::uint64_t>(denominator);
            decoded = ((static_cast<std::uint64_t>(width) * n + d - 1) / d) *
                      ((static_cast<std::uint64_t>(height) * n + d - 1) / d);
        }
        const std::uint64_t extra = m_memoryChecked && m_memoryExtra ? m_memoryExtra(width, height) : 0;
        const std::uint64_t available = kit::AvailableMemory();
        const bool turned = m_memoryChecked && m_autoRotate && (type == kJpeg || type == kJpegGray) &&
                            TurnedByExif(data, size);
        const bool fits =
            (!preview || kit::FitsInMemory(decoded, kPreviewBytesPerPixel, available)) &&
            (!m_memoryChecked ||
             (extra <= available &&
              LoadBytes(probe, type, turned) <= available - extra &&
              kit::FitsInMemory(pixels, m_memoryPerPixel, available - extra - LoadBytes(probe, type, turned))));
        if (!fits) {
            m_fullWidth = width;
            m_fullHeight = height;
            return kTooLarge;
        }
    }
    auto simple = [&](FileFormat f) { return kit::ReadSimpleFormat(f, data, size, pic); };
    // The decode's share of the load: after the file's read, before a conversion to 24 bits.
    CDecodeProgress::BeginStepHere(CDecodeProgress::Step::Decode, CDecodeProgress::kReadShare,
                                   ReadBelow24Bits(type) ? 1.0 - CDecodeProgress::kConvertShare : 1.0);
    switch (type) {
    case kJpeg: {
        KitPicture probe;
        if (kit::ProbeJpeg(data, size, probe) == kKitOk) {
            m_fullWidth = probe.width;
            m_fullHeight = probe.height;
            ChooseJpegScale(probe.width, probe.height);
        }
        result = kit::ReadJpeg(data, size, pic, 24);
        break;
    }
    // A grey JPEG is read as it comes: no scale is chosen for it and no full size kept.
    case kJpegGray: result = kit::ReadJpeg(data, size, pic, 8); break;
    case kBmp: case kBmpPalette: case kBmp1Bit: result = simple(FileFormat::Bmp); break;
    case kPcx: case kPcxPalette: result = simple(FileFormat::Pcx); break;
    case kTga: case kTgaPalette: result = simple(FileFormat::Tga); break;
    case kPsd: case kPsdPalette: result = simple(FileFormat::Psd); break;
    case kWbmp: result = simple(FileFormat::Wbmp); break;
    case kPcd: result = simple(FileFormat::Pcd); break;
    case kWmf: result = simple(FileFormat::Wmf); break;
    case kEmf: result = simple(FileFormat::Emf); break;
    case kPng: result = kit::ReadPng(data, size, pic, 24); break;
    case kPngPalette: result = kit::ReadPng(data, size, pic, 8); break;
    case kPng1Bit: result = kit::ReadPng(data, size, pic, 1); break;
    case kTiff:
    case kTiffPalette:
    case kTiff1Bit: {
        const int bits = type == kTiff ? 24 : type == kTiffPalette ? 8 : 1;
        result = kit::ReadTiff(data, size, pic, bits, page);
        // Tiled or unusual low-depth pages still read through the RGB path.
        if (result == kKitErrUnsupported && bits != 24)
            result = kit::ReadTiff(data, size, pic, 24, page);
        if (result == kKitOk)
            m_page = page;
        break;
    }
    case kGif: result = kit::ReadGif(data, size, pic); break;
    default: return kBadArgument;
    }

    if (result == kKitOk && pic.pixels) {
        ReadResolution(pic, type);
        // Files are written at the whole part of what was read: 28.35 per centimetre (2,835 per
        // metre) is written at 28.
        m_writeResolutionUnit = m_resolutionUnit;
        m_writeResolutionX = std::trunc(m_resolutionX);
        m_writeResolutionY = std::trunc(m_resolutionY);
        AdoptKitPicture(pic);
        m_type = type;
        const int newHeight = SquarePixelHeight(type, m_width, m_height, m_resolutionX, m_resolutionY);
        if (newHeight != m_height) {
            CImageFile resized;
            const int e = resized.ResizeFrom(*this, m_width, newHeight, 0, false);
            if (e == kOk) {
                resized.m_type = m_type;
                resized.m_resolutionX = m_resolutionX;
                resized.m_resolutionY = m_resolutionY;
                resized.m_resolutionUnit = m_resolutionUnit;
                TakePixelsFrom(resized);
            }
        }
    }
    if (GetBits() && m_bitsPerPixel != 24) {
        CDecodeProgress::BeginStepHere(CDecodeProgress::Step::Convert, 1.0 - CDecodeProgress::kConvertShare, 1.0);
        if (const int e = ConvertTo24Bit()) {
            // A load stopped part way leaves nothing behind.
            if (e == kKitErrCancelled)
                FreePixels();
            return e;
        }
    }
    return result;
}

int CImageFile::FinishLoad(int result, const std::uint8_t* data, std::size_t size, int type)
{
    if ((type == kJpeg || type == kJpegGray) && m_autoRotate && GetBits()) {
        CExifReader exif;
        const int orientation = exif.ReadOrientation(data, size);
        const int angle = orientation == 3 ? 180 : orientation == 6 ? 90 : orientation == 8 ? 270 : 0;
        // A turn that cannot be made (no memory for it, or stopped by the thread's cancel check)
        // fails the load: no picture is left, rather than one the wrong way up.
        if (angle)
            CDecodeProgress::BeginStepHere(CDecodeProgress::Step::Turn, 1.0, 1.0);
        if (const int e = angle ? Rotate(angle) : kOk) {
            FreePixels();
            return e;
        }
    }
    return result;
}

int CImageFile::Load(const std::string& path, int type, int page)
{
    FreePixels();
    if (path.empty())
        return kEmptyPath;
    if (type != kUnknown && !IsKnownType(type))
        return kBadArgument;
    // One read of the file, refused on its first bytes when they carry no picture format.
    CDecodeProgress::BeginStepHere(CDecodeProgress::Step::Read, 0.0, CDecodeProgress::kReadShare);
    const auto source = CKitSource::OpenFile(path, CKitSource::Content::Picture);
    if (!source) {
        // A file to be detected that cannot be opened (missing, unreadable, no format of ours) is
        // no picture of ours; with its type given the kit reports why. No memory for the file, and
        // a read stopped by the thread's cancel check, are the kit's to report either way.
        const int error = kit::GetLastError();
        return type == kUnknown && error != kKitErrMemory && error != kKitErrCancelled ? kBadArgument : error;
    }
    if (type == kUnknown) {
        type = GuessImageFileType(*source, path);
        if (type == kUnknown || !IsKnownType(type))
            return kBadArgument;
    }
    if (type == kWmf || type == kEmf)
        page = 0;
    const int result = ReadFromSource(*source, type, page);
    m_loadedPath = path;
    // The turn comes from the bytes read: the path may name another file by now.
    return FinishLoad(result, source->Data(), source->Size(), type);
}

int CImageFile::LoadRawThumbnail(const std::string& path)
{
    if (!IsRawExtension(path))
        return kNoRawPreview;
    // The preview stays in memory: no shared temporary file another user could swap.
    std::vector<std::uint8_t> preview;
    if (kit::ExtractRawPreview(path, preview) != kit::kRawJpegPreview)
        return kNoRawPreview;
    const auto source = CKitSource::OpenMemory(preview.data(), preview.size());
    if (!source)
        return kNoRawPreview;
    FreePixels();
    const int result = ReadFromSource(*source, kJpeg, 0);
    m_loadedPath = path;
    FinishLoad(result, preview.data(), preview.size(), kJpeg);
    return result == kOk && GetBits() ? kOk : kNoRawPreview;
}

// ---------------------------------------------------------------------------------------------
// Saving

KitPicture CImageFile::LendPicture() const
{
    KitPicture pic;
    pic.width = m_width;
    pic.height = m_height;
    pic.bitsPerPixel = m_bitsPerPixel;
    pic.pixels.reset(GetBits());
    if (m_bitsPerPixel <= 8) {
        const int n = std::clamp(m_paletteCount, 0, 256);
        pic.palette.assign(m_palette, m_palette + n);
    }
    return pic;
}

void CImageFile::GetWriteResolution(int type, WriteResolution& res) const
{
    res = WriteResolution{};
    switch (type) {
    case kJpeg:
    case kJpegGray:
        res.x = m_writeResolutionX;
        res.y = m_writeResolutionY;
        res.code = m_writeResolutionUnit == 2 ? 1 : m_writeResolutionUnit == 3 ? 2 : 0;
        break;
    case kTiff:
    case kTiffPalette:
    case kTiff1Bit:
        res.x = m_writeResolutionX;
        res.y = m_writeResolutionY;
        res.code = m_writeResolutionUnit;
        break;
    case kBmp:
    case kBmpPalette:
        // Per inch or per centimetre go to the writer as they are (code 2 or 3); it stores them
        // per metre. Without a unit nothing is stored.
        if (m_writeResolutionUnit == 2 || m_writeResolutionUnit == 3) {
            res.x = m_writeResolutionX;
            res.y = m_writeResolutionY;
            res.code = m_writeResolutionUnit;
        }
        break;
    case kPng:
    case kPngPalette:
    case kPng1Bit:
        res.x = m_writeResolutionX;
        res.y = m_writeResolutionY;
        res.code = m_writeResolutionUnit == 2 || m_writeResolutionUnit == 3 ? m_writeResolutionUnit : 0;
        break;
    default:
        res.code = 1;
        break;
    }
}

int CImageFile::WriteBytes(CKitDest& dest, int type)
{
    using kit::FileFormat;
    WriteResolution res;
    GetWriteResolution(type, res);
    KitPicture pic = LendPicture();
    std::vector<std::uint8_t> bytes;
    int result = kKitErrUnsupported;
    kit::SimpleWriteSettings simple;
    simple.resolutionX = res.x;
    simple.resolutionY = res.y;
    simple.resolutionUnit = res.code;
    switch (type) {
    case kJpeg:
    case kJpegGray: {
        kit::JpegWriteOptions opt;
        opt.quality = m_jpegQuality;
        opt.densityX = res.x;
        opt.densityY = res.y;
        opt.densityUnit = res.code;
        opt.progressive = m_jpegWriterFlag != 0;
        result = kit::WriteJpeg(pic, bytes, opt);
        break;
    }
    case kPng:
    case kPngPalette:
    case kPng1Bit: {
        kit::PngWriteOptions opt;
        opt.resolutionX = res.x;
        opt.resolutionY = res.y;
        opt.resolutionUnit = res.code == 0 ? 1 : res.code;
        result = kit::WritePng(pic, bytes, opt);
        break;
    }
    case kTiff:
    case kTiffPalette:
    case kTiff1Bit: {
        kit::TiffWriteOptions opt;
        opt.compression = m_tiffWriterOption;
        opt.resolutionX = res.x;
        opt.resolutionY = res.y;
        opt.resolutionUnit = res.code;
        result = kit::WriteTiff(pic, bytes, opt);
        break;
    }
    case kGif: result = kit::WriteGif(pic, bytes, kit::GifWriteOptions{}); break;
    case kBmp:
    case kBmpPalette:
    case kBmp1Bit:
        simple.bmpRle8 = type == kBmpPalette && m_bmp8WriterFlag != 0;
        result = kit::WriteSimpleFormat(FileFormat::Bmp, pic, bytes, simple);
        break;
    case kPcx:
    case kPcxPalette: result = kit::WriteSimpleFormat(FileFormat::Pcx, pic, bytes, simple); break;
    case kTga:
    case kTgaPalette: result = kit::WriteSimpleFormat(FileFormat::Tga, pic, bytes, simple); break;
    case kPsd:
    case kPsdPalette: result = kit::WriteSimpleFormat(FileFormat::Psd, pic, bytes, simple); break;
    case kWbmp: result = kit::WriteSimpleFormat(FileFormat::Wbmp, pic, bytes, simple); break;
    case kWmf: result = kit::WriteSimpleFormat(FileFormat::Wmf, pic, bytes, simple); break;
    case kEmf: result = kit::WriteSimpleFormat(FileFormat::Emf, pic, bytes, simple); break;
    default: break;
    }
    (void)pic.pixels.release(); // lent, not owned
    if (result != kKitOk) {
        dest.Abandon();
        return kit::Fail(result);
    }
    return dest.Write(std::move(bytes));
}

int CImageFile::Write24Bit(CKitDest& dest, int type)
{
    if (!GetBits() || m_bitsPerPixel != 24)
        return kBadArgument;
    return WriteBytes(dest, type);
}

int CImageFile::Write8Bit(CKitDest& dest, int type)
{
    if (!GetBits() || m_bitsPerPixel != 8)
        return kBadArgument;
    return WriteBytes(dest, type);
}

int CImageFile::Write1Bit(CKitDest& dest, int type)
{
    if (!GetBits() || m_bitsPerPixel != 1)
        return kBadArgument;
    return WriteBytes(dest, type);
}

int CImageFile::WriteToDest(CKitDest& dest, int type)
{
    if (!GetBits())
        return kBadArgument;
    CImageFile temp;
    switch (type) {
    case kJpeg: case kBmp: case kPcx: case kPng: case kTiff: case kTga: case kWmf: case kEmf: case kPsd:
        if (m_bitsPerPixel == 24)
            return Write24Bit(dest, type);
        if (const int e = ConvertTo24BitInto(temp))
            return e;
        return temp.Write24Bit(dest, type);
    case kJpegGray:
        if (const int e = ConvertToGrayInto(temp))
            return e;
        return temp.Write8Bit(dest, type);
    case kBmpPalette: case kPcxPalette: case kPngPalette: case kTiffPalette: case kTgaPalette:
    case kPsdPalette: case kGif:
        if (m_bitsPerPixel == 8)
            return Write8Bit(dest, type);
        if (const int e = ConvertTo8BitInto(temp))
            return e;
        return temp.Write8Bit(dest, type);
    case kWbmp:
        if (const int e = ConvertToBlackWhiteInto(temp, m_bwThreshold))
            return e;
        return temp.Write8Bit(dest, type);
    case kTiff1Bit: case kPng1Bit: case kBmp1Bit:
        if (m_bitsPerPixel == 1)
            return Write1Bit(dest, type);
        if (const int e = ConvertTo1BitInto(temp, 0, 8))
            return e;
        return temp.Write1Bit(dest, type);
    default:
        return kBadArgument;
    }
}

int CImageFile::Save(const std::string& path, int type)
{
    // Whatever this save gives as its reason is its own.
    CKitDest::ForgetLastFileResult();
    if (!GetBits())
        return kBadArgument;
    // The type is settled before anything is opened, so a refused save touches no file.
    if (type == kUnknown)
        type = FileTypeFromExtension(path);
    if (!IsKnownType(type) || type == kPcd)
        return kBadArgument;
    const auto dest = CKitDest::OpenFile(path);
    if (!dest)
        return kit::GetLastError();
    const int result = WriteToDest(*dest, type);
    if (result != kOk) {
        dest->Abandon();
        dest->Close();
        return result;
    }
    return dest->Close();
}

// ---------------------------------------------------------------------------------------------
// Conversions

int CImageFile::ConvertTo24BitInto(CImageFile& target) const
{
    if (!GetBits())
        return kBadArgument;
    if (&target == this)
        return m_bitsPerPixel == 24 ? kOk : kBadArgument;
    switch (m_bitsPerPixel) {
    case 24: return target.CopyFrom(*this);
    case 8:
    case 32: {
        if (const int e = target.Create(m_width, m_height, 24))
            return e;
        const std::size_t from = GetRowBytes(), to = target.GetRowBytes();
        const int converted = ConvertInBands(m_height, [&](int y0, int y1) {
            const std::uint8_t* s = GetBits() + from * y0;
            std::uint8_t* d = target.GetBits() + to * y0;
            if (m_bitsPerPixel == 8)
                kit::EightBitToRgb(s, m_width, y1 - y0, from, d, to, m_palette, m_paletteCount);
            else
                kit::RgbaToRgb(s, m_width, y1 - y0, from, d, to);
        });
        if (converted != kKitOk) {
            target.FreePixels();
            return kit::Fail(converted);
        }
        kit::SetLastError(kKitOk);
        target.CopyAttributes(*this);
        return kOk;
    }
    case 1: {
        // Straight from the bits, with no 8-bit picture between: a fax page of hundreds of
        // millions of pixels costs its 24-bit picture alone.
        if (const int e = target.Create(m_width, m_height, 24))
            return e;
        const KitPaletteEntry colours[2] = {m_palette[0], m_palette[1]};
        const int converted = ConvertInBands(m_height, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                const std::uint8_t* s = GetBits() + GetRowBytes() * y;
                std::uint8_t* d = target.GetBits() + target.GetRowBytes() * y;
                for (int x = 0; x < m_width; ++x, d += 3) {
                    const KitPaletteEntry& c = colours[s[x >> 3] >> (7 - (x & 7)) & 1];
                    d[0] = c.red;
                    d[1] = c.green;
                    d[2] = c.blue;
                }
            }
        });
        if (converted != kKitOk) {
            target.FreePixels();
            return kit::Fail(converted);
        }
        kit::SetLastError(kKitOk);
        target.CopyAttributes(*this);
        return kOk;
    }
    default: return kBadArgument;
    }
}

int CImageFile::ConvertTo8BitInto(CImageFile& target, const KitPaletteEntry* palette, int count) const
{
    if (!GetBits())
        return kBadArgument;
    if (&target == this)
        return m_bitsPerPixel == 8 ? kOk : kBadArgument;
    switch (m_bitsPerPixel) {
    case 8: return target.CopyFrom(*this);
    case 32: {
        CImageFile rgb;
        if (const int e = ConvertTo24BitInto(rgb))
            return e;
        return rgb.ConvertTo8BitInto(target, palette, count);
    }
    case 24: {
        if (const int e = target.Create(m_width, m_height, 8))
            return e;
        std::fill(std::begin(target.m_palette), std::end(target.m_palette), KitPaletteEntry{});
        int result;
        if (palette) {
            const int n = std::clamp(count, 2, 256);
            result = kit::RgbTo8BitWithPalette(GetBits(), m_width, m_height, GetRowBytes(), target.GetBits(),
                                               target.GetRowBytes(), palette, n, true);
            std::copy(palette, palette + n, target.m_palette);
            target.m_paletteCount = n;
        } else {
            int used = 0;
            result = kit::QuantizeRgbTo8Bit(GetBits(), m_width, m_height, GetRowBytes(), target.GetBits(),
                                            target.GetRowBytes(), 256, target.m_palette, used);
            target.m_paletteCount = 256;
        }
        target.CopyAttributes(*this);
        if (result != kKitOk)
            target.FreePixels();
        return result;
    }
    case 1: {
        if (const int e = target.Create(m_width, m_height, 8))
            return e;
        for (int y = 0; y < m_height; ++y)
            kit::UnpackRowTo8Bit(GetBits() + GetRowBytes() * y, m_width, target.GetBits() + target.GetRowBytes() * y);
        std::memcpy(target.m_palette, m_palette, sizeof m_palette);
        target.m_paletteCount = 256;
        target.CopyAttributes(*this);
        return kOk;
    }
    default: return kBadArgument;
    }
}

int CImageFile::ConvertToGrayInto(CImageFile& target) const
{
    if (!GetBits() || &target == this)
        return kBadArgument;
    if (m_bitsPerPixel != 1 && m_bitsPerPixel != 8 && m_bitsPerPixel != 24 && m_bitsPerPixel != 32)
        return kBadArgument;
    if (const int e = target.Create(m_width, m_height, 8))
        return e;
    if (m_bitsPerPixel >= 24) {
        kit::ImageToGray(GetBits(), m_width, m_height, m_bitsPerPixel / 8, GetRowBytes(), target.GetBits(),
                         target.GetRowBytes());
    } else {
        std::uint8_t table[256] = {};
        for (int i = 0; i < std::min(m_paletteCount, 256); ++i)
            table[i] = static_cast<std::uint8_t>(
                (299 * m_palette[i].red + 587 * m_palette[i].green + 114 * m_palette[i].blue) / 1000);
        for (int y = 0; y < m_height; ++y) {
            std::uint8_t* d = target.GetBits() + target.GetRowBytes() * y;
            const std::uint8_t* s = GetBits() + GetRowBytes() * y;
            if (m_bitsPerPixel == 1) {
                kit::UnpackRowTo8Bit(s, m_width, d);
                s = d;
            }
            for (int x = 0; x < m_width; ++x)
                d[x] = table[s[x]];
        }
    }
    GreyRamp(target.m_palette);
    target.m_paletteCount = 256;
    target.CopyAttributes(*this);
    return kOk;
}

int CImageFile::ConvertToBlackWhiteInto(CImageFile& target, int distance) const
{
    if (!GetBits() || &target == this)
        return kBadArgument;
    const long tolerance = 3L * distance * distance;
    std::uint8_t marks[256] = {};
    for (int i = 0; i < 256; ++i)
        marks[i] = kit::ColorCompare(EntryColor(m_palette[i]), kWhite, tolerance) ? 1 : 0;
    for (int i = std::clamp(m_paletteCount, 0, 256); i < 256; ++i)
        marks[i] = 0;
    if (const int e = target.Create(m_width, m_height, 8))
        return e;
    const int bpp = m_bitsPerPixel;
    for (int y = 0; y < m_height; ++y) {
        const std::uint8_t* s = GetBits() + GetRowBytes() * y;
        std::uint8_t* d = target.GetBits() + target.GetRowBytes() * y;
        if (bpp == 1) {
            kit::UnpackRowTo8Bit(s, m_width, d);
            for (int x = 0; x < m_width; ++x)
                d[x] = marks[d[x]];
        } else if (bpp == 8) {
            for (int x = 0; x < m_width; ++x)
                d[x] = marks[s[x]];
        } else {
            const int n = bpp / 8;
            for (int x = 0; x < m_width; ++x, s += n)
                d[x] = kit::ColorCompare(RGB(s[0], s[1], s[2]), kWhite, tolerance) ? 1 : 0;
        }
    }
    std::fill(std::begin(target.m_palette), std::end(target.m_palette), KitPaletteEntry{});
    target.m_palette[1] = {255, 255, 255, 255};
    target.m_paletteCount = 2;
    target.CopyAttributes(*this);
    return kOk;
}

int CImageFile::ConvertTo1BitInto(CImageFile& target, int distance, int mode) const
{
    if (!GetBits() || &target == this)
        return m_bitsPerPixel == 1 && &target == this ? kOk : kBadArgument;
    if (m_bitsPerPixel == 1)
        return target.CopyFrom(*this);
    if (m_bitsPerPixel == 32) {
        CImageFile rgb;
        if (const int e = ConvertTo24BitInto(rgb))
            return e;
        return rgb.ConvertTo1BitInto(target, distance, mode);
    }
    if (m_bitsPerPixel != 8 && m_bitsPerPixel != 24)
        return kBadArgument;
    if (const int e = target.Create(m_width, m_height, 1))
        return e;
    const long tolerance = 3L * distance * distance;
    if (m_bitsPerPixel == 8 && mode != 100) {
        // A grey level g lies within `distance` of white in every channel exactly when
        // g >= 255 - distance: the same rule as for colours below.
        CImageFile grey;
        if (const int e = ConvertToGrayInto(grey)) {
            target.FreePixels();
            return e;
        }
        kit::GrayTo1Bit(grey.GetBits(), m_width, m_height, grey.GetRowBytes(), target.GetBits(), target.GetRowBytes(),
                        255 - std::clamp(distance, 0, 255));
    } else {
        std::uint8_t marks[256] = {};
        if (m_bitsPerPixel == 8)
            for (int i = 0; i < std::min(m_paletteCount, 256); ++i)
                marks[i] = kit::ColorCompare(EntryColor(m_palette[i]), kWhite, tolerance) ? 1 : 0;
        std::vector<std::uint8_t> scratch(static_cast<std::size_t>(m_width));
        for (int y = 0; y < m_height; ++y) {
            const std::uint8_t* s = GetBits() + GetRowBytes() * y;
            if (m_bitsPerPixel == 8) {
                for (int x = 0; x < m_width; ++x)
                    scratch[x] = marks[s[x]];
            } else {
                for (int x = 0; x < m_width; ++x, s += 3)
                    scratch[x] = kit::ColorCompare(RGB(s[0], s[1], s[2]), kWhite, tolerance) ? 1 : 0;
            }
            kit::PackRowTo1Bit(scratch.data(), m_width, target.GetBits() + target.GetRowBytes() * y);
        }
    }
    std::fill(std::begin(target.m_palette), std::end(target.m_palette), KitPaletteEntry{});
    target.m_palette[1] = {255, 255, 255, 255};
    target.m_paletteCount = 2;
    target.CopyAttributes(*this);
    return kOk;
}

int CImageFile::ConvertTo32BitInto(CImageFile& target) const
{
    if (!GetBits() || &target == this)
        return m_bitsPerPixel == 32 && &target == this ? kOk : kBadArgument;
    if (m_bitsPerPixel == 32)
        return target.CopyFrom(*this);
    if (m_bitsPerPixel != 24)
        return kBadArgument;
    if (const int e = target.Create(m_width, m_height, 32))
        return e;
    kit::RgbToRgba(GetBits(), m_width, m_height, GetRowBytes(), target.GetBits(), target.GetRowBytes());
    target.CopyAttributes(*this);
    return kOk;
}

int CImageFile::ConvertTo24Bit()
{
    if (!GetBits())
        return kBadArgument;
    if (m_bitsPerPixel == 24)
        return kOk;
    CImageFile temp;
    if (const int e = ConvertTo24BitInto(temp))
        return e;
    return TakePixelsFrom(temp);
}

int CImageFile::ConvertTo8Bit(const KitPaletteEntry* palette, int count)
{
    if (!GetBits())
        return kBadArgument;
    if (m_bitsPerPixel == 8)
        return kOk;
    CImageFile temp;
    if (const int e = ConvertTo8BitInto(temp, palette, count))
        return e;
    return TakePixelsFrom(temp);
}

int CImageFile::ConvertTo1Bit(int distance, int mode)
{
    if (!GetBits())
        return kBadArgument;
    if (m_bitsPerPixel == 1)
        return kOk;
    CImageFile temp;
    if (const int e = ConvertTo1BitInto(temp, distance, mode))
        return e;
    return TakePixelsFrom(temp);
}

int CImageFile::ConvertTo32Bit()
{
    if (!GetBits())
        return kBadArgument;
    if (m_bitsPerPixel == 32)
        return kOk;
    if (m_bitsPerPixel != 24)
        if (const int e = ConvertTo24Bit())
            return e;
    CImageFile temp;
    if (const int e = ConvertTo32BitInto(temp))
        return e;
    return TakePixelsFrom(temp);
}

// ---------------------------------------------------------------------------------------------
// Drawing, geometry, fills, text

int CImageFile::Draw(CDC& dc, CPoint topLeft) const
{
    if (!GetBits())
        return kBadArgument;
    return kit::DrawImage(dc, GetBits(), m_width, m_height, GetRowBytes(), m_bitsPerPixel, m_palette,
                          m_paletteCount, topLeft.x, topLeft.y);
}

int CImageFile::StretchDraw(CDC& dc, const CRect& dest) const
{
    if (!GetBits())
        return kBadArgument;
    dc.SetStretchBltMode(COLORONCOLOR);
    return kit::StretchDrawImage(dc, GetBits(), m_width, m_height, GetRowBytes(), m_bitsPerPixel, m_palette,
                                 m_paletteCount, dest.left, dest.top, dest.Width(), dest.Height());
}

int CImageFile::ResampleFrom(CSize size, const CImageFile& source)
{
    if (&source == this) {
        CImageFile copy;
        if (const int e = copy.CopyFrom(*this))
            return e;
        return ResampleFrom(size, copy);
    }
    FreePixels();
    if (const int e = CreateWithSize(size, 24))
        return e;
    if (!source.GetBits() || source.m_bitsPerPixel != 24) {
        FreePixels();
        return kBadArgument;
    }
    kit::ResizeImage(source.GetBits(), source.m_width, source.m_height, source.GetRowBytes(), GetBits(), m_width,
                     m_height, GetRowBytes(), 3);
    return kOk;
}

int CImageFile::ResizeFrom(const CImageFile& source, int width, int height, int, bool toGrey)
{
    if (!source.GetBits())
        return kBadArgument;
    if (width <= 0 || height <= 0)
        return kBadArgument;
    if (&source == this) {
        CImageFile temp;
        if (const int e = temp.ResizeFrom(*this, width, height, 0, toGrey))
            return e;
        const std::string path = m_loadedPath;
        const int page = m_page;
        TakePixelsFrom(temp);
        m_loadedPath = path;
        m_page = page;
        return kOk;
    }
    if (width == source.m_width && height == source.m_height)
        return CopyFrom(source);
    const int sbpp = source.m_bitsPerPixel;
    const int depth = toGrey && sbpp == 1 ? 8 : sbpp;
    if (const int e = Create(width, height, depth)) {
        FreePixels();
        return e;
    }
    const std::uint8_t* s = source.GetBits();
    const std::size_t srb = source.GetRowBytes();
    int result = kKitOk;
    bool greyResult = false;
    if (sbpp == 1 && !toGrey) {
        int threshold = 192;
        if (source.m_width >= width && source.m_height >= height) {
            std::uint64_t counts[2];
            kit::GetOneBitHistogram(s, source.m_width, source.m_height, srb, counts);
            if (counts[0] > counts[1])
                threshold = 64;
        }
        result = kit::ResizeImage1(s, source.m_width, source.m_height, srb, GetBits(), width, height, GetRowBytes(),
                                   threshold);
    } else if (sbpp == 1) {
        result = kit::ResizeImage1To8Gray(s, source.m_width, source.m_height, srb, GetBits(), width, height,
                                          GetRowBytes());
        greyResult = true;
    } else if (sbpp == 8) {
        result = kit::ResizeImage8(s, source.m_width, source.m_height, srb, GetBits(), width, height, GetRowBytes(),
                                   source.m_palette, source.m_paletteCount);
    } else if (sbpp == 24 || sbpp == 32) {
        result = kit::ResizeImage(s, source.m_width, source.m_height, srb, GetBits(), width, height, GetRowBytes(),
                                  sbpp / 8);
    } else {
        result = kKitErrArgument;
    }
    if (result != kKitOk) {
        FreePixels();
        return result;
    }
    if (greyResult) {
        GreyRamp(m_palette);
        m_paletteCount = 256;
    } else {
        std::memcpy(m_palette, source.m_palette, sizeof m_palette);
        m_paletteCount = source.m_paletteCount;
    }
    m_type = source.m_type;
    m_resolutionUnit = source.m_resolutionUnit;
    // A resampled picture carries whole-number resolutions.
    m_resolutionX = std::trunc(source.m_resolutionX);
    m_resolutionY = std::trunc(source.m_resolutionY);
    return kOk;
}

int CImageFile::Resize(CSize size, int ignored, bool toGrey)
{
    CImageFile temp;
    if (const int e = temp.ResizeFrom(*this, size.cx, size.cy, ignored, toGrey))
        return e;
    const std::string path = m_loadedPath;
    const int page = m_page;
    const int result = TakePixelsFrom(temp);
    m_loadedPath = path;
    m_page = page;
    return result;
}

namespace {
int TurnCode(int angle) { return angle == 90 ? 0 : angle == 180 ? 1 : angle == 270 ? 2 : -1; }
} // namespace

int CImageFile::Rotate(int angle)
{
    if (!GetBits())
        return kBadArgument;
    if (angle == 0)
        return kOk;
    const int code = TurnCode(angle);
    if (code < 0)
        return kBadArgument;
    if (m_bitsPerPixel == 1) {
        CImageFile temp;
        const int result = RotateInto(angle, temp);
        if (result == kOk) {
            temp.CopyAttributes(*this);
            TakePixelsFrom(temp);
        }
        return result;
    }
    if (m_bitsPerPixel != 8 && m_bitsPerPixel != 24 && m_bitsPerPixel != 32)
        return kBadArgument;
    if (const int e = kit::QuickRotateInPlace(GetBits(), m_width, m_height, code, m_bitsPerPixel / 8))
        return e == kKitErrMemory ? kNoMemory : e;
    if (code != 1)
        std::swap(m_width, m_height);
    return kOk;
}

int CImageFile::RotateInto(int angle, CImageFile& target) const
{
    const int code = TurnCode(angle);
    if (!GetBits() || code < 0 || &target == this)
        return kBadArgument;
    if (m_bitsPerPixel != 1 && m_bitsPerPixel != 8 && m_bitsPerPixel != 24)
        return kBadArgument;
    const int w = code == 1 ? m_width : m_height;
    const int h = code == 1 ? m_height : m_width;
    if (const int e = target.Create(w, h, m_bitsPerPixel))
        return e;
    std::memcpy(target.m_palette, m_palette, sizeof m_palette);
    target.m_paletteCount = m_paletteCount;
    if (m_bitsPerPixel == 1)
        return kit::QuickRotate1Bit(GetBits(), m_width, m_height, GetRowBytes(), target.GetBits(),
                                    target.GetRowBytes(), code);
    return kit::QuickRotate(GetBits(), m_width, m_height, GetRowBytes(), target.GetBits(), target.GetRowBytes(), code,
                            m_bitsPerPixel / 8);
}

int CImageFile::Flip(int direction)
{
    if (!GetBits())
        return kBadArgument;
    kit::SetLastError(kKitOk);
    if (direction == 1) {
        if (m_bitsPerPixel == 24 || m_bitsPerPixel == 8)
            kit::HorizontalFlip(GetBits(), m_width, m_height, m_bitsPerPixel / 8, GetRowBytes());
        else if (m_bitsPerPixel == 1)
            kit::HorizontalFlip1Bit(GetBits(), m_width, m_height, GetRowBytes());
    } else if (direction == 2) {
        if (m_bitsPerPixel == 1 || m_bitsPerPixel == 8 || m_bitsPerPixel == 24)
            kit::VerticalFlip(GetBits(), GetRowBytes(), m_height);
    }
    return kit::GetLastError();
}

int CImageFile::FillSolid(COLORREF color)
{
    if (!GetBits())
        return kBadArgument;
    const std::size_t rb = GetRowBytes();
    if (m_bitsPerPixel == 24 || m_bitsPerPixel == 32) {
        kit::FillSolidRect(GetBits(), m_width, m_height, m_bitsPerPixel / 8, rb, 0, 0, m_width, m_height, color);
    } else if (m_bitsPerPixel == 8 || m_bitsPerPixel == 1) {
        CColorMatcher matcher(m_palette, std::min(m_paletteCount, m_bitsPerPixel == 1 ? 2 : 256));
        const int index = matcher.FindClosest(GetRValue(color), GetGValue(color), GetBValue(color));
        if (m_bitsPerPixel == 8)
            kit::FillSolidRect(GetBits(), m_width, m_height, 1, rb, 0, 0, m_width, m_height,
                               static_cast<std::uint32_t>(index));
        else
            kit::FillSolidRect1Bit(GetBits(), m_width, m_height, rb, 0, 0, m_width, m_height,
                                   index ? RGB(255, 255, 255) : RGB(0, 0, 0));
    }
    return kOk;
}

int CImageFile::DrawText(const char* text, const char* fontName, int size, int left, int top, COLORREF color)
{
    if (!GetBits())
        return kBadArgument;
    if (!text || !fontName || size == 0)
        return kOk;
    const std::size_t rb = GetRowBytes();
    const int right = m_width - 1, bottom = m_height - 1;
    if (m_bitsPerPixel == 24 || m_bitsPerPixel == 32) {
        kit::DrawTextOnImage(GetBits(), m_width, m_height, m_bitsPerPixel / 8, rb, text, fontName, size, left, top,
                             right, bottom, color, true);
    } else if (m_bitsPerPixel == 8 || m_bitsPerPixel == 1) {
        CColorMatcher matcher(m_palette, std::min(m_paletteCount, m_bitsPerPixel == 1 ? 2 : 256));
        const int index = matcher.FindClosest(GetRValue(color), GetGValue(color), GetBValue(color));
        if (m_bitsPerPixel == 8)
            kit::DrawTextOnImage(GetBits(), m_width, m_height, 1, rb, text, fontName, size, left, top, right, bottom,
                                 static_cast<std::uint32_t>(index), false);
        else
            kit::DrawTextOn1Bit(GetBits(), m_width, m_height, rb, text, fontName, size, left, top, right, bottom,
                                index);
    }
    return kOk;
}

int CImageFile::Crop(int left, int right, int top, int bottom)
{
    const int w = right - left, h = bottom - top;
    if (!GetBits() || m_bitsPerPixel != 24 || w <= 0 || h <= 0)
        return kBadArgument;
    CImageFile temp;
    if (const int e = temp.Create(w, h, 24))
        return e;
    const std::size_t srb = GetRowBytes(), drb = temp.GetRowBytes();
    for (int y = 0; y < h; ++y) {
        std::uint8_t* d = temp.GetBits() + drb * y;
        const int sy = top + y;
        if (sy < 0 || sy >= m_height) {
            std::memset(d, 0, drb);
            continue;
        }
        const std::uint8_t* s = GetBits() + srb * sy;
        for (int x = 0; x < w; ++x) {
            const int sx = left + x;
            if (sx < 0 || sx >= m_width)
                std::memset(d + 3 * x, 0, 3);
            else
                std::memcpy(d + 3 * x, s + 3 * static_cast<std::size_t>(sx), 3);
        }
    }
    // The cropped image starts afresh: no type, path, page or resolution of the old one.
    const int result = TakePixelsFrom(temp);
    m_loadedPath.clear();
    m_page = 0;
    return result;
}

int CImageFile::GrabFromDC(CDC& dc, int left, int top, int right, int bottom)
{
    const int w = right - left, h = bottom - top;
    if (w <= 0 || h <= 0)
        return kBadArgument;
    if (!GetBits() || m_bitsPerPixel != 24 || m_width != w || m_height != h) {
        FreePixels();
        if (const int e = CreateWithSize(CSize(w, h), 24))
            return e;
    }
    return kit::DCToRgb(dc, left, top, w, h, GetBits());
}
