#include "imaging/kit/PcdCodec.h"

#include "imaging/kit/CodecSupport.h"

#include <cstring>

namespace kit {

using namespace kit::codec;

namespace {

// Image pack layout: the signature sector, the orientation byte, and the Base image, stored as
// pairs of luma rows followed by one row of each chroma channel at half width.
constexpr std::size_t kSignatureAt = 0x800;
constexpr std::size_t kOrientationAt = 0xE02;
constexpr std::size_t kBaseAt = 0x30000;
constexpr int kBaseWidth = 768;
constexpr int kBaseHeight = 512;
constexpr std::size_t kBaseBytes = kBaseWidth * kBaseHeight * 3 / 2;

constexpr double kChroma1 = 2.2179 / 1.3584;
constexpr double kChroma2 = 1.8215 / 1.3584;

inline std::uint8_t Clamp(double v)
{
    return v <= 0.0 ? 0 : v >= 255.0 ? 255 : static_cast<std::uint8_t>(v + 0.5);
}

// 0 upright, 1 the stored picture is turned a quarter clockwise, 2 half, 3 three quarters.
int Orientation(const std::uint8_t* data) { return data[kOrientationAt] & 3; }

} // namespace

bool LooksLikePcd(const std::uint8_t* data, std::size_t size)
{
    return size > kOrientationAt && std::memcmp(data + kSignatureAt, "PCD_IPI", 7) == 0;
}

int ProbePcd(const std::uint8_t* data, std::size_t size, KitPicture& out)
{
    out = KitPicture{};
    if (!LooksLikePcd(data, size))
        return size <= kOrientationAt ? kKitErrRead : kKitErrFormat;
    const bool turned = Orientation(data) & 1;
    out.width = turned ? kBaseHeight : kBaseWidth;
    out.height = turned ? kBaseWidth : kBaseHeight;
    out.bitsPerPixel = 24;
    return kKitOk;
}

int ReadPcd(const std::uint8_t* data, std::size_t size, KitPicture& out)
{
    KitPicture pic;
    if (const int err = ProbePcd(data, size, pic))
        return err;
    if (size < kBaseAt + kBaseBytes)
        return kKitErrRead;
    if (const int err = pic.Allocate())
        return err;
    const int rot = Orientation(data);
    const std::uint8_t* src = data + kBaseAt;
    const std::size_t outRow = pic.RowBytes();
    for (int pair = 0; pair < kBaseHeight / 2; ++pair) {
        const std::uint8_t* block = src + static_cast<std::size_t>(pair) * (kBaseWidth * 3);
        const std::uint8_t* c1 = block + 2 * kBaseWidth;
        const std::uint8_t* c2 = c1 + kBaseWidth / 2;
        for (int half = 0; half < 2; ++half) {
            const int y = 2 * pair + half;
            const std::uint8_t* luma = block + half * kBaseWidth;
            for (int x = 0; x < kBaseWidth; ++x) {
                // Photo YCC, chroma centred on 156 and 137. Its RGB scale reaches 1.3584 x 255 to keep
                // highlights; that whole range is mapped onto 0..255, so luma 255 is white.
                const double l = luma[x];
                const double a = kChroma1 * (c1[x / 2] - 156.0);
                const double b = kChroma2 * (c2[x / 2] - 137.0);
                int tx = x, ty = y;
                switch (rot) {
                case 1: tx = y; ty = kBaseWidth - 1 - x; break;
                case 2: tx = kBaseWidth - 1 - x; ty = kBaseHeight - 1 - y; break;
                case 3: tx = kBaseHeight - 1 - y; ty = x; break;
                default: break;
                }
                std::uint8_t* d = pic.pixels.get() + static_cast<std::size_t>(ty) * outRow + static_cast<std::size_t>(tx) * 3;
                d[0] = Clamp(l + b);
                d[1] = Clamp(l - 0.194 * a - 0.509 * b);
                d[2] = Clamp(l + a);
            }
        }
    }
    out = std::move(pic);
    return kKitOk;
}

} // namespace kit
