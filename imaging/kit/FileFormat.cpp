/*
 * Recognises a picture format from a file's bytes and passes probe, read and write requests to its
 * codec. Detection tries JPEG, PNG, GIF and TIFF first and then the table of simple codecs, where
 * the first match wins. Probing and reading look their functions up in that same table, while
 * writing goes through a switch, because some writers take settings. JPEG, PNG, GIF and TIFF get
 * kKitErrUnsupported from the three simple entry points.
 */
#include "imaging/kit/FileFormat.h"

#include "imaging/kit/GifCodec.h"
#include "imaging/kit/JpegCodec.h"
#include "imaging/kit/KitState.h"
#include "imaging/kit/PngCodec.h"
#include "imaging/kit/TiffCodec.h"

#include "imaging/kit/BmpCodec.h"
#include "imaging/kit/PcxCodec.h"
#include "imaging/kit/TgaCodec.h"
#include "imaging/kit/PsdCodec.h"
#include "imaging/kit/WbmpCodec.h"
#include "imaging/kit/WmfCodec.h"
#include "imaging/kit/EmfCodec.h"
#include "imaging/kit/PcdCodec.h"

#include <algorithm>

namespace kit {
namespace {

// The simple formats in the order detection tries them (weak signatures last).
struct SimpleCodec {
    FileFormat format;
    bool (*looksLike)(const std::uint8_t*, std::size_t);
    int (*probe)(const std::uint8_t*, std::size_t, KitPicture&);
    int (*read)(const std::uint8_t*, std::size_t, KitPicture&);
};

// A new format needs a row here to be detected, probed and read, plus a case in WriteSimpleFormat
// if it can be written. The closing Unknown row holds null pointers, so both loops over the table
// test a pointer before using it.
const SimpleCodec kSimpleCodecs[] = {
    {FileFormat::Psd, LooksLikePsd, ProbePsd, ReadPsd},
    {FileFormat::Bmp, LooksLikeBmp, ProbeBmp, ReadBmp},
    {FileFormat::Emf, LooksLikeEmf, ProbeEmf, ReadEmf},
    {FileFormat::Wmf, LooksLikeWmf, ProbeWmf, ReadWmf},
    {FileFormat::Pcd, LooksLikePcd, ProbePcd, ReadPcd},
    {FileFormat::Pcx, LooksLikePcx, ProbePcx, ReadPcx},
    {FileFormat::Tga, LooksLikeTga, ProbeTga, ReadTga},
    {FileFormat::Wbmp, LooksLikeWbmp, ProbeWbmp, ReadWbmp},
    {FileFormat::Unknown, nullptr, nullptr, nullptr},
};

const SimpleCodec* FindSimpleCodec(FileFormat format)
{
    // Testing read as well makes Unknown come back as null instead of as the closing row.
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

FileFormat GuessFileFormatFromHead(const std::uint8_t* head, std::size_t headSize, std::uint64_t fileSize)
{
    // The head is then the whole file, so the plain check applies; the smaller length keeps buffer
    // bytes past the file's end out of it.
    if (fileSize <= headSize)
        return GuessFileFormat(head, static_cast<std::size_t>(std::min<std::uint64_t>(headSize, fileSize)));
    if (!head || headSize == 0)
        return FileFormat::Unknown;
    // Only the WBMP check weighs the file's length; every other signature is in the head.
    const FileFormat found = GuessFileFormat(head, headSize);
    if (found != FileFormat::Unknown && found != FileFormat::Wbmp)
        return found;
    // A WBMP answer, or none, was reached as if the file ended with the head, so the question is
    // put again with the true length.
    return LooksLikeWbmp(head, headSize, fileSize) ? FileFormat::Wbmp : FileFormat::Unknown;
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
    // A codec that fails halfway must not leave a partly filled picture with the caller.
    if (e != kKitOk)
        out = KitPicture{};
    return Fail(e);
}

int WriteSimpleFormat(FileFormat format, const KitPicture& in, std::vector<std::uint8_t>& out,
                      const SimpleWriteSettings& settings)
{
    // Stays in force for a format without a case below, such as Photo CD, which has a reader in
    // the table but no writer.
    int e = kKitErrUnsupported;
    switch (format) {
    case FileFormat::Bmp: {
        BmpWriteOptions opt;
        opt.rle8 = settings.bmpRle8;
        opt.resolutionX = settings.resolutionX;
        opt.resolutionY = settings.resolutionY;
        opt.resolutionUnit = settings.resolutionUnit;
        e = WriteBmp(in, out, opt);
        break;
    }
    case FileFormat::Pcx: {
        // The header holds dots per inch.
        PcxWriteOptions opt;
        // Unit 3 counts dots per centimetre, so 100 becomes 254 per inch. With other units than 2
        // and 3 the options keep their defaults.
        const double f = settings.resolutionUnit == 3 ? 2.54 : 1.0;
        if (settings.resolutionUnit == 2 || settings.resolutionUnit == 3) {
            opt.resolutionX = settings.resolutionX * f;
            opt.resolutionY = settings.resolutionY * f;
        }
        e = WritePcx(in, out, opt);
        break;
    }
    case FileFormat::Tga: e = WriteTga(in, out, TgaWriteOptions{}); break;
    case FileFormat::Psd: e = WritePsd(in, out, PsdWriteOptions{}); break;
    case FileFormat::Wbmp: e = WriteWbmp(in, out, WbmpWriteOptions{}); break;
    case FileFormat::Wmf: e = WriteWmf(in, out, WmfWriteOptions{}); break;
    case FileFormat::Emf: e = WriteEmf(in, out, EmfWriteOptions{}); break;
    default: break;
    }
    return Fail(e);
}

} // namespace kit
