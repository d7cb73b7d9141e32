/*
 * Reads the visible part of a disc's square from the surface as RGB, has TintWindow change it in
 * place, then repacks it as a bitmap and draws it back at the same spot. The two buffers are
 * members, so their storage is reused between calls.
 */
#include "docview/tools/DiscPainter.h"

#include "docview/DiscTint.h"
#include "platform/base/BitmapInfoHeader.h"
#include "platform/base/DC.h"

#include <algorithm>

void CDiscPainter::Tint(CDC& dc, const CRect& client, CPoint centre, const Disc& d)
{
    const int radius = d.radius;
    if (radius < 3)
        return;
    const int left = centre.x - radius, top = centre.y - radius, side = 2 * radius;
    // With centre.x 10, radius 30 and client.left 0, left is -20 and x0 is 0; TintWindow then gets
    // 20 as the window's column within the disc.
    const int x0 = std::max(left, client.left), y0 = std::max(top, client.top);
    const int x1 = std::min(left + side, client.right), y1 = std::min(top + side, client.bottom);
    if (x1 <= x0 || y1 <= y0)
        return;
    const int w = x1 - x0, h = y1 - y0;
    m_rgb.resize(static_cast<std::size_t>(w) * h * 3);
    if (!dc.ReadPixels(x0, y0, w, h, m_rgb.data()))
        return;

    disctint::Disc disc;
    disc.radius = radius;
    disc.hard = d.hard;
    disc.level = d.level;
    disc.strength = d.level * d.opacity / 100;
    disc.channel = d.channel;
    disc.pushPull = d.pushPull;
    disc.ring = d.ring;
    disctint::TintWindow(m_rgb.data(), w, h, x0 - left, y0 - top, disc);

    // Back as a top-down 24-bit bitmap: blue, green, red, rows padded to four bytes.
    const std::size_t stride = (static_cast<std::size_t>(w) * 3 + 3) & ~std::size_t(3);
    // Five pixels take 15 bytes, so their stride is 16.
    m_dib.resize(stride * h);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* s3 = m_rgb.data() + static_cast<std::size_t>(y) * w * 3;
        std::uint8_t* out = m_dib.data() + stride * y;
        for (int x = 0; x < w; ++x, s3 += 3, out += 3) {
            out[0] = s3[2];
            out[1] = s3[1];
            out[2] = s3[0];
        }
    }
    BITMAPINFOHEADER header;
    header.biWidth = w;
    // A negative height marks the rows as top-down.
    header.biHeight = -h;
    header.biBitCount = 24;
    dc.SetDIBitsToDevice(x0, y0, w, h, 0, 0, m_dib.data(), header);
}
