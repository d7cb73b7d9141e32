// libFuzzer target for the .hpi reader of the image import: header, stream offsets and lengths,
// the JPEG picture and the PNG mask.
#include "docview/HpiFile.h"
#include "fuzz/FuzzSetup.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Pictures past this size are left out (the program refuses them by its memory check).
    constexpr std::uint64_t kFuzzPixels = 16ull * 1000 * 1000;
    int width = 0, height = 0;
    if (hpi::ProbeHpi(data, size, width, height) == 0 && std::uint64_t(width) * height > kFuzzPixels)
        return 0;
    CDib32 image;
    hpi::ReadHpi(data, size, image);
    return 0;
}
