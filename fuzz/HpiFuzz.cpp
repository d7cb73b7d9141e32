// libFuzzer target for the .hpi reader of the image import: header, stream offsets and lengths,
// the JPEG picture and the PNG mask.
#include "docview/HpiFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CDib32 image;
    hpi::ReadHpi(data, size, image);
    return 0;
}
