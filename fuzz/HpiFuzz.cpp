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
    CDib32 image;
    hpi::ReadHpi(data, size, image);
    return 0;
}
