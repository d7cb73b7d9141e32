#include "docview/DiscTint.h"

#include <algorithm>

namespace disctint {

namespace {

constexpr int kRed = 0, kGreen = 1, kBlue = 2;

// The largest m >= -1 with m^2 < limit, stepped from the previous row's answer (rows move the
// span a little at a time, so this stays in squared integers and costs next to nothing).
int HalfSpan(int m, int limit)
{
    if (limit <= 0)
        return -1;
    m = std::max(m, 0);
    while (m > 0 && m * m >= limit)
        --m;
    while ((m + 1) * (m + 1) < limit)
        ++m;
    return m * m < limit ? m : -1;
}

} // namespace

void TintWindow(std::uint8_t* rgb, int width, int height, int offsetX, int offsetY, const Disc& disc)
{
    const int r = disc.radius;
    const int outer = r * r / 2 * 2;
    const int core = disc.ring ? disc.hard * disc.hard / 2 * 2 : outer;
    const int keep = 255 - disc.level;
    const int add = disc.strength * 255;
    const int greenAdd = disc.strength * 127;
    const int ch = disc.channel;
    int outerSpan = 0, coreSpan = 0;
    // Window column of disc column dx, clipped to [0, width).
    auto column = [&](int dx) { return std::clamp(dx + r - offsetX, 0, width); };
    for (int y = 0; y < height; ++y) {
        const int dy = y + offsetY - r;
        const int dy2 = dy * dy;
        outerSpan = HalfSpan(outerSpan, outer - dy2);
        if (outerSpan < 0)
            continue;
        coreSpan = std::min(HalfSpan(coreSpan, core - dy2), outerSpan);
        std::uint8_t* row = rgb + static_cast<std::size_t>(y) * width * 3;
        const int x0 = column(-outerSpan), x3 = column(outerSpan + 1);
        if (ch < 0) {
            for (int x = x0; x < x3; ++x) {
                std::uint8_t* p = row + 3 * x;
                p[kRed] = static_cast<std::uint8_t>((p[kRed] * 100 + 39525) >> 8);
                p[kGreen] = static_cast<std::uint8_t>((p[kGreen] * 128 + 19685) >> 8);
            }
            continue;
        }
        // Ring, core, ring: the core is empty on rows the core circle misses.
        const int x1 = coreSpan < 0 ? x3 : column(-coreSpan), x2 = coreSpan < 0 ? x3 : column(coreSpan + 1);
        auto lighten = [row](int from, int to) {
            for (int x = from; x < to; ++x) {
                std::uint8_t& b = row[3 * x + kBlue];
                b = static_cast<std::uint8_t>((b * 128 + 32385) >> 8);
            }
        };
        lighten(x0, x1);
        std::uint8_t* p = row + 3 * x1 + ch;
        for (int x = x1; x < x2; ++x, p += 3)
            *p = static_cast<std::uint8_t>((*p * keep + add) >> 8);
        if (disc.pushPull)
            for (int x = x1; x < x2; ++x) {
                std::uint8_t& g = row[3 * x + kGreen];
                g = static_cast<std::uint8_t>((g * 128 + greenAdd) >> 8);
            }
        lighten(x2, x3);
    }
}

} // namespace disctint
