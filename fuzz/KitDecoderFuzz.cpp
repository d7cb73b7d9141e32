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
    // The probe reports the size the decoder allocates.
    int bits = 0;
    if (kit::ProbeGif(data, size, pic, &bits) == kKitOk && std::uint64_t(pic.width) * pic.height <= kFuzzPixels) {
        const int width = pic.width, height = pic.height;
        if (kit::ReadGif(data, size, pic) == kKitOk && (pic.width != width || pic.height != height))
            __builtin_trap();
    }
#else
    // The image file object's probe reports the size its load decodes (at most, for a preview).
    const auto source = CKitSource::OpenMemory(data, size);
    CImageFile image;
    const int type = image.GuessImageFileType(*source, "fuzz.bin");
    int width = 0, height = 0;
    if (type != CImageFile::kUnknown && CImageFile::ProbeSource(*source, type, 0, width, height) == CImageFile::kOk &&
        std::uint64_t(width) * height <= kFuzzPixels) {
        image.SetPreviewSize(size & 1 ? 64 : 0, size & 1 ? 64 : 0);
        if (image.ReadFromSource(*source, type, 0) == CImageFile::kOk &&
            (image.GetWidth() > width || image.GetHeight() > height))
            __builtin_trap();
    }
#endif
    return 0;
}
