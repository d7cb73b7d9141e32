#include "imaging/kit/FileFormat.h"

#include "imaging/kit/GifCodec.h"
#include "imaging/kit/JpegCodec.h"
#include "imaging/kit/KitState.h"
#include "imaging/kit/PngCodec.h"
#include "imaging/kit/TiffCodec.h"

#if __has_include("imaging/kit/BmpCodec.h")
#include "imaging/kit/BmpCodec.h"
#define KIT_HAS_BMP 1
#endif
#if __has_include("imaging/kit/PcxCodec.h")
#include "imaging/kit/PcxCodec.h"
#define KIT_HAS_PCX 1
#endif
#if __has_include("imaging/kit/TgaCodec.h")
#include "imaging/kit/TgaCodec.h"
#define KIT_HAS_TGA 1
#endif
#if __has_include("imaging/kit/PsdCodec.h")
#include "imaging/kit/PsdCodec.h"
#define KIT_HAS_PSD 1
#endif
#if __has_include("imaging/kit/WbmpCodec.h")
#include "imaging/kit/WbmpCodec.h"
#define KIT_HAS_WBMP 1
#endif
#if __has_include("imaging/kit/WmfCodec.h")
#include "imaging/kit/WmfCodec.h"
#define KIT_HAS_WMF 1
#endif
#if __has_include("imaging/kit/EmfCodec.h")
#include "imaging/kit/EmfCodec.h"
#define KIT_HAS_EMF 1
#endif
#if __has_include("imaging/kit/PcdCodec.h")
#include "imaging/kit/PcdCodec.h"
#define KIT_HAS_PCD 1
#endif

namespace kit {

FileFormat GuessFileFormat(const std::uint8_t* data, std::size_t size)
{
    if (!data || size == 0)
        return FileFormat::Unknown;
    if (LooksLikeJpeg(data, size))
        return FileFormat::Jpeg;
    if (LooksLikePng(data, size))
        return FileFormat::Png;
    if (LooksLikeGif(data, size))
        return FileFormat::Gif;
    if (LooksLikeTiff(data, size))
        return FileFormat::Tiff;
#ifdef KIT_HAS_PSD
    if (LooksLikePsd(data, size))
        return FileFormat::Psd;
#endif
#ifdef KIT_HAS_BMP
    if (LooksLikeBmp(data, size))
        return FileFormat::Bmp;
#endif
#ifdef KIT_HAS_EMF
    if (LooksLikeEmf(data, size))
        return FileFormat::Emf;
#endif
#ifdef KIT_HAS_WMF
    if (LooksLikeWmf(data, size))
        return FileFormat::Wmf;
#endif
#ifdef KIT_HAS_PCD
    if (LooksLikePcd(data, size))
        return FileFormat::Pcd;
#endif
#ifdef KIT_HAS_PCX
    if (LooksLikePcx(data, size))
        return FileFormat::Pcx;
#endif
#ifdef KIT_HAS_TGA
    if (LooksLikeTga(data, size))
        return FileFormat::Tga;
#endif
#ifdef KIT_HAS_WBMP
    if (LooksLikeWbmp(data, size))
        return FileFormat::Wbmp;
#endif
    return FileFormat::Unknown;
}

int ProbeSimpleFormat(FileFormat format, const std::uint8_t* data, std::size_t size, KitPicture& out)
{
    (void)data;
    (void)size;
    out = KitPicture{};
    int e = kKitErrUnsupported;
    switch (format) {
#ifdef KIT_HAS_BMP
    case FileFormat::Bmp: e = ProbeBmp(data, size, out); break;
#endif
#ifdef KIT_HAS_PCX
    case FileFormat::Pcx: e = ProbePcx(data, size, out); break;
#endif
#ifdef KIT_HAS_TGA
    case FileFormat::Tga: e = ProbeTga(data, size, out); break;
#endif
#ifdef KIT_HAS_PSD
    case FileFormat::Psd: e = ProbePsd(data, size, out); break;
#endif
#ifdef KIT_HAS_WBMP
    case FileFormat::Wbmp: e = ProbeWbmp(data, size, out); break;
#endif
#ifdef KIT_HAS_WMF
    case FileFormat::Wmf: e = ProbeWmf(data, size, out); break;
#endif
#ifdef KIT_HAS_EMF
    case FileFormat::Emf: e = ProbeEmf(data, size, out); break;
#endif
#ifdef KIT_HAS_PCD
    case FileFormat::Pcd: e = ProbePcd(data, size, out); break;
#endif
    default: break;
    }
    return Fail(e);
}

int ReadSimpleFormat(FileFormat format, const std::uint8_t* data, std::size_t size, KitPicture& out)
{
    (void)data;
    (void)size;
    out = KitPicture{};
    int e = kKitErrUnsupported;
    switch (format) {
#ifdef KIT_HAS_BMP
    case FileFormat::Bmp: e = ReadBmp(data, size, out); break;
#endif
#ifdef KIT_HAS_PCX
    case FileFormat::Pcx: e = ReadPcx(data, size, out); break;
#endif
#ifdef KIT_HAS_TGA
    case FileFormat::Tga: e = ReadTga(data, size, out); break;
#endif
#ifdef KIT_HAS_PSD
    case FileFormat::Psd: e = ReadPsd(data, size, out); break;
#endif
#ifdef KIT_HAS_WBMP
    case FileFormat::Wbmp: e = ReadWbmp(data, size, out); break;
#endif
#ifdef KIT_HAS_WMF
    case FileFormat::Wmf: e = ReadWmf(data, size, out); break;
#endif
#ifdef KIT_HAS_EMF
    case FileFormat::Emf: e = ReadEmf(data, size, out); break;
#endif
#ifdef KIT_HAS_PCD
    case FileFormat::Pcd: e = ReadPcd(data, size, out); break;
#endif
    default: break;
    }
    if (e != kKitOk)
        out = KitPicture{};
    return Fail(e);
}

int WriteSimpleFormat(FileFormat format, const KitPicture& in, std::vector<std::uint8_t>& out,
                      const SimpleWriteSettings& settings)
{
    (void)in;
    (void)out;
    (void)settings;
    int e = kKitErrUnsupported;
    switch (format) {
#ifdef KIT_HAS_BMP
    case FileFormat::Bmp: {
        BmpWriteOptions opt;
        opt.rle8 = settings.bmpRle8;
        opt.resolutionX = settings.resolutionX;
        opt.resolutionY = settings.resolutionY;
        opt.resolutionUnit = settings.resolutionUnit;
        e = WriteBmp(in, out, opt);
        break;
    }
#endif
#ifdef KIT_HAS_PCX
    case FileFormat::Pcx: {
        // The header holds dots per inch.
        PcxWriteOptions opt;
        const double f = settings.resolutionUnit == 3 ? 2.54 : 1.0;
        if (settings.resolutionUnit == 2 || settings.resolutionUnit == 3) {
            opt.resolutionX = settings.resolutionX * f;
            opt.resolutionY = settings.resolutionY * f;
        }
        e = WritePcx(in, out, opt);
        break;
    }
#endif
#ifdef KIT_HAS_TGA
    case FileFormat::Tga: e = WriteTga(in, out, TgaWriteOptions{}); break;
#endif
#ifdef KIT_HAS_PSD
    case FileFormat::Psd: e = WritePsd(in, out, PsdWriteOptions{}); break;
#endif
#ifdef KIT_HAS_WBMP
    case FileFormat::Wbmp: e = WriteWbmp(in, out, WbmpWriteOptions{}); break;
#endif
#ifdef KIT_HAS_WMF
    case FileFormat::Wmf: e = WriteWmf(in, out, WmfWriteOptions{}); break;
#endif
#ifdef KIT_HAS_EMF
    case FileFormat::Emf: e = WriteEmf(in, out, EmfWriteOptions{}); break;
#endif
    default: break;
    }
    return Fail(e);
}

} // namespace kit
