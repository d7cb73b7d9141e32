// libFuzzer target for one of the kit's own decoders, chosen at build time by KIT_FUZZ_FORMAT
// (Bmp, Pcx, Tga, Psd, Wbmp, Wmf, Emf, Pcd). Probes first and decodes only pictures of modest
// size, so the fuzzer spends its time on parsing rather than on filling large blocks.
#include "fuzz/FuzzSetup.h"
#include "imaging/kit/BmpCodec.h"
#include "imaging/kit/EmfCodec.h"
#include "imaging/kit/PcdCodec.h"
#include "imaging/kit/PcxCodec.h"
#include "imaging/kit/PsdCodec.h"
#include "imaging/kit/TgaCodec.h"
#include "imaging/kit/WbmpCodec.h"
#include "imaging/kit/WmfCodec.h"

#include <cstddef>
#include <cstdint>

// Metafiles are played onto a picture of their stated size: keep it small so that the fuzzer
// explores records rather than filling canvases.
#ifndef KIT_FUZZ_MAX_PIXELS
#define KIT_FUZZ_MAX_PIXELS (1u << 20)
#endif

#define KIT_JOIN2(a, b) a##b
#define KIT_JOIN(a, b) KIT_JOIN2(a, b)

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    (void)kit::KIT_JOIN(LooksLike, KIT_FUZZ_FORMAT)(data, size);
    KitPicture probe;
    if (kit::KIT_JOIN(Probe, KIT_FUZZ_FORMAT)(data, size, probe) != kKitOk)
        return 0;
    if (static_cast<std::uint64_t>(probe.width) * static_cast<std::uint64_t>(probe.height) > KIT_FUZZ_MAX_PIXELS)
        return 0;
    KitPicture pic;
    if (kit::KIT_JOIN(Read, KIT_FUZZ_FORMAT)(data, size, pic) == kKitOk) {
        // The block must be as large as the picture says: touch its last byte.
        volatile std::uint8_t last = pic.pixels.get()[pic.BufferSize() - 1];
        (void)last;
    }
    return 0;
}
