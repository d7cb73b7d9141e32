#include "docview/HpiFile.h"

#include "imaging/kit/JpegCodec.h"
#include "imaging/kit/KitState.h"
#include "imaging/kit/PngCodec.h"
#include "imaging/kit/WorkerPool.h"

#include <cstring>

namespace hpi {

namespace {

constexpr std::size_t kHeaderBytes = 28;
constexpr std::int32_t kMinVersion = 100;
constexpr std::int32_t kMaxJpegLength = 3999999;
constexpr std::int32_t kMaxPngLength = 1999999;
constexpr int kMinRowsPerChunk = 64;

std::int32_t ReadInt32(const std::uint8_t* p)
{
    const std::uint32_t v = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                            static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    return static_cast<std::int32_t>(v);
}

struct Stream {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

// The stream whose offset and length stand at `at`. A length out of range means no stream; false
// when the stream reaches past the end of the data.
bool Locate(const std::uint8_t* data, std::size_t size, std::size_t at, std::int32_t maxLength, Stream& stream)
{
    const std::int32_t offset = ReadInt32(data + at);
    const std::int32_t length = ReadInt32(data + at + 4);
    if (length < 1 || length > maxLength)
        return true;
    if (offset < 0 || static_cast<std::uint64_t>(offset) + static_cast<std::uint64_t>(length) > size)
        return false;
    stream.data = data + offset;
    stream.size = static_cast<std::size_t>(length);
    return true;
}

// Keeps the thread's JPEG scale and decodes at full size meanwhile.
class CFullScaleJpeg {
public:
    CFullScaleJpeg()
    {
        kit::GetJpegDctScale(m_numerator, m_denominator);
        kit::SetJpegDctScale(1, 1);
    }
    ~CFullScaleJpeg() { kit::SetJpegDctScale(m_numerator, m_denominator); }
    CFullScaleJpeg(const CFullScaleJpeg&) = delete;
    CFullScaleJpeg& operator=(const CFullScaleJpeg&) = delete;

private:
    int m_numerator = 1;
    int m_denominator = 1;
};

// The header and the two streams (a stream that is absent has no data). Returns the kit's error.
int LocateStreams(const std::uint8_t* data, std::size_t size, Stream& jpeg, Stream& png)
{
    static constexpr std::uint8_t kSignature[4] = {0x89, 'H', 'P', 'I'};
    if (!data || size < 4 || std::memcmp(data, kSignature, 4) != 0)
        return kKitErrFormat;
    if (size < kHeaderBytes)
        return kKitErrRead;
    if (ReadInt32(data + 8) < kMinVersion)
        return kKitErrFormat;
    // A stream in use said to lie before the start of the file, the picture's or the mask's, is a
    // damaged file.
    const std::int32_t jpegLength = ReadInt32(data + 16);
    if (jpegLength >= 1 && jpegLength <= kMaxJpegLength && ReadInt32(data + 12) < 0)
        return kErrStreamBeforeStart;
    const std::int32_t pngLength = ReadInt32(data + 24);
    if (pngLength >= 1 && pngLength <= kMaxPngLength && ReadInt32(data + 20) < 0)
        return kErrStreamBeforeStart;
    if (!Locate(data, size, 12, kMaxJpegLength, jpeg))
        return kKitErrRead;
    // A mask stream that runs past the end is no mask: the picture comes without one.
    if (!Locate(data, size, 20, kMaxPngLength, png))
        png = Stream{};
    if (!jpeg.data)
        return kKitErrFormat;
    return kKitOk;
}

} // namespace

int ProbeHpi(const std::uint8_t* data, std::size_t size, int& width, int& height)
{
    width = height = 0;
    Stream jpeg, png;
    if (const int e = LocateStreams(data, size, jpeg, png))
        return kit::Fail(e);
    KitPicture probe;
    if (const int e = kit::ProbeJpeg(jpeg.data, jpeg.size, probe))
        return e;
    width = probe.width;
    height = probe.height;
    return kKitOk;
}

int ReadHpi(const std::uint8_t* data, std::size_t size, CDib32& destination)
{
    destination.Free();
    kit::SetLastError(kKitOk);
    Stream jpeg, png;
    if (const int e = LocateStreams(data, size, jpeg, png))
        return kit::Fail(e);

    {
        KitPicture picture;
        {
            CFullScaleJpeg fullScale;
            if (kit::ReadJpeg(jpeg.data, jpeg.size, picture, 24) != kKitOk || !picture.pixels)
                return kit::GetLastError();
        }
        destination.SetFromRgbTopDown(picture.pixels.get(), picture.width, picture.height);
        // The decoded block goes before the mask is decoded.
    }
    if (!png.data || !destination.IsValid())
        return kit::GetLastError();
    const int pictureWidth = destination.GetWidth(), pictureHeight = destination.GetHeight();

    // Only a mask of the picture's own size is taken (checked before it is decoded).
    KitPicture mask;
    if (kit::ProbePng(png.data, png.size, mask) != kKitOk || mask.width != pictureWidth ||
        mask.height != pictureHeight)
        return kit::GetLastError();
    if (kit::ReadPng(png.data, png.size, mask, 24) != kKitOk || !mask.pixels || mask.width != pictureWidth ||
        mask.height != pictureHeight)
        return kit::GetLastError();
    const int width = mask.width, height = mask.height;
    const std::uint8_t* maskBits = mask.pixels.get();
    std::uint8_t* bits = destination.GetBits();
    CWorkerPool::Instance().ParallelFor(height, kMinRowsPerChunk, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const std::uint8_t* s = maskBits + static_cast<std::size_t>(y) * width * 3;
            std::uint8_t* d = bits + static_cast<std::size_t>(height - 1 - y) * width * 4 + 3;
            for (int x = 0; x < width; ++x, s += 3, d += 4)
                *d = *s; // the red channel
        }
    });
    return kit::GetLastError();
}

} // namespace hpi
