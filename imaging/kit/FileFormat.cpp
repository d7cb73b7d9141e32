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
namespace {

// The simple formats in the order detection tries them (weak signatures last).
struct SimpleCodec {
    FileFormat format;
    bool (*looksLike)(const std::uint8_t*, std::size_t);
    int (*probe)(const std::uint8_t*, std::size_t, KitPicture&);
    int (*read)(const std::uint8_t*, std::size_t, KitPicture&);
};

const SimpleCodec kSimpleCodecs[] = {
#ifdef KIT_HAS_PSD
    {FileFormat::Psd, LooksLikePsd, ProbePsd, ReadPsd},
#endif
#ifdef KIT_HAS_BMP
    {FileFormat::Bmp, LooksLikeBmp, ProbeBmp, ReadBmp},
#endif
#ifdef KIT_HAS_EMF
    {FileFormat::Emf, LooksLikeEmf, ProbeEmf, ReadEmf},
#endif
#ifdef KIT_HAS_WMF
    {FileFormat::Wmf, LooksLikeWmf, ProbeWmf, ReadWmf},
#endif
#ifdef KIT_HAS_PCD
    {FileFormat::Pcd, LooksLikePcd, ProbePcd, ReadPcd},
#endif
#ifdef KIT_HAS_PCX
    {FileFormat::Pcx, LooksLikePcx, ProbePcx, ReadPcx},
#endif
#ifdef KIT_HAS_TGA
    {FileFormat::Tga, LooksLikeTga, ProbeTga, ReadTga},
#endif
#ifdef KIT_HAS_WBMP
    {FileFormat::Wbmp, LooksLikeWbmp, ProbeWbmp, ReadWbmp},
#endif
    {FileFormat::Unknown, nullptr, nullptr, nullptr},
};

const SimpleCodec* FindSimpleCodec(FileFormat format)
{
    for (const SimpleCodec& c : kSimpleCodecs)
        if (c.format == format && c.read)
            return &c;
    return nullptr;
}

} // namespace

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
    for (const SimpleCodec& c : kSimpleCodecs)
        if (c.looksLike && c.looksLike(data, size))
            return c.format;
    return FileFormat::Unknown;
}

int ProbeSimpleFormat(FileFormat format, const std::uint8_t* data, std::size_t size, KitPicture& out)
{
    out = KitPicture{};
    const SimpleCodec* codec = FindSimpleCodec(format);
    return Fail(codec ? codec->probe(data, size, out) : kKitErrUnsupported);
}

int ReadSimpleFormat(FileFormat format, const std::uint8_t* data, std::size_t size, KitPicture& out)
{
    out = KitPicture{};
    const SimpleCodec* codec = FindSimpleCodec(format);
    const int e = codec ? codec->read(data, size, out) : kKitErrUnsupported;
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
