// libFuzzer target for one of the kit's decoders (chosen at build time by KIT_FUZZ_FORMAT):
// 1 JPEG, 2 PNG, 3 TIFF, 4 GIF, 5 detection followed by the image file object's loading path.
#include "fuzz/FuzzSetup.h"
#include "imaging/ImageFile.h"
#include "imaging/kit/FileFormat.h"
#include "imaging/kit/GifCodec.h"
#include "imaging/kit/JpegCodec.h"
#include "imaging/kit/KitSource.h"
#include "imaging/kit/KitState.h"
#include "imaging/kit/PngCodec.h"
#include "imaging/kit/TiffCodec.h"

#include <cstddef>
#include <cstdint>

// Pictures past this size are refused by the fuzzer (not by the kit) to stay within its memory.
constexpr std::uint64_t kFuzzPixels = 16ull * 1000 * 1000;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    KitPicture pic;
#if KIT_FUZZ_FORMAT == 1
    if (kit::ProbeJpeg(data, size, pic) == kKitOk && std::uint64_t(pic.width) * pic.height <= kFuzzPixels) {
        kit::SetJpegDctScale(1, size & 1 ? 4 : 1);
        kit::ReadJpeg(data, size, pic, size & 2 ? 8 : 24);
    }
#elif KIT_FUZZ_FORMAT == 2
    int colorType = 0;
    if (kit::ProbePng(data, size, pic, &colorType) == kKitOk && std::uint64_t(pic.width) * pic.height <= kFuzzPixels) {
        static const int kBits[4] = {24, 32, 8, 1};
        kit::ReadPng(data, size, pic, kBits[size & 3]);
    }
#elif KIT_FUZZ_FORMAT == 3
    if (kit::ProbeTiff(data, size, pic, 0) == kKitOk && std::uint64_t(pic.width) * pic.height <= kFuzzPixels) {
        static const int kBits[3] = {24, 8, 1};
        kit::ReadTiff(data, size, pic, kBits[size % 3], 0);
        kit::CountTiffPages(data, size);
    }
#elif KIT_FUZZ_FORMAT == 4
    int bits = 0;
    if (kit::ProbeGif(data, size, pic, &bits) == kKitOk && std::uint64_t(pic.width) * pic.height <= kFuzzPixels)
        kit::ReadGif(data, size, pic);
#else
    const auto source = CKitSource::OpenMemory(data, size);
    CImageFile image;
    const int type = image.GuessImageFileType(*source, "fuzz.bin");
    KitPicture probe;
    bool small = true;
    switch (kit::GuessFileFormat(data, size)) {
    case kit::FileFormat::Jpeg: small = kit::ProbeJpeg(data, size, probe) == kKitOk; break;
    case kit::FileFormat::Png: small = kit::ProbePng(data, size, probe) == kKitOk; break;
    case kit::FileFormat::Tiff: small = kit::ProbeTiff(data, size, probe) == kKitOk; break;
    case kit::FileFormat::Gif: small = kit::ProbeGif(data, size, probe) == kKitOk; break;
    default: small = kit::ProbeSimpleFormat(kit::GuessFileFormat(data, size), data, size, probe) == kKitOk; break;
    }
    if (small && std::uint64_t(probe.width) * probe.height <= kFuzzPixels && type != CImageFile::kUnknown) {
        image.SetPreviewSize(size & 1 ? 64 : 0, size & 1 ? 64 : 0);
        image.ReadFromSource(*source, type, 0);
    }
#endif
    return 0;
}
