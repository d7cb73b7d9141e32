/*
 * Draws gradients, discs, shadows and scroll thumbs on a CDC out of solid fills and single pixels,
 * keeping no state between calls. The gradient gets each line's colour from BlendColors, and the
 * thumb joins a solid body with two discs from DrawFilledDot. The shadow alone reads the surface
 * before writing to it. Excluding corners changes the clip and leaves it changed, so it must come
 * before the drawing it rounds.
 */
#include "platform/base/PaintHelpers.h"

#include "platform/base/DC.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

COLORREF BlendColors(COLORREF a, COLORREF b, float t)
{
    auto mix = [t](int ca, int cb) {
        // Clamped at both ends: a weight outside 0..1 must not carry into the next channel.
        const int v = static_cast<int>(t * ca + (1.0f - t) * cb);
        return std::clamp(v, 0, 255);
    };
    const int r = mix(GetRValue(a), GetRValue(b));
    const int g = mix(GetGValue(a), GetGValue(b));
    const int bl = mix(GetBValue(a), GetBValue(b));
    return static_cast<COLORREF>(r) | static_cast<COLORREF>(g) << 8 | static_cast<COLORREF>(bl) << 16;
}

void FillRectGradient(CDC& dc, const CRect& rect, COLORREF from, COLORREF to, bool horizontal)
{
    if (rect.IsRectNull() || rect.IsRectEmpty())
        return;
    if (from == to) {
        dc.FillSolidRect(rect, from);
        return;
    }
    CRect area = rect;
    const CRect clip = dc.GetClipBox();
    // area starts as the whole rectangle, so an empty clip box leaves it uncut.
    if (!clip.IsRectEmpty() && !area.IntersectRect(rect, clip))
        return;
    if (horizontal) {
        const double width = rect.Width() > 0 ? rect.Width() : 1;
        for (int x = area.left; x < area.right; ++x) {
            // Measured from rect.left, not area.left, so a clipped repaint gives a column the same
            // colour as a full one. A width of 4 gives t = 1, 0.75, 0.5, 0.25, stopping short of
            // the pure end colour.
            const float t = static_cast<float>(1.0 - (x - rect.left) / width);
            dc.FillSolidRect(CRect(x, area.top, x + 1, area.bottom), BlendColors(from, to, t));
        }
    } else {
        const double height = rect.Height() > 0 ? rect.Height() : 1;
        for (int y = area.top; y < area.bottom; ++y) {
            const float t = static_cast<float>(1.0 - (y - rect.top) / height);
            dc.FillSolidRect(CRect(area.left, y, area.right, y + 1), BlendColors(from, to, t));
        }
    }
}

void ExcludeCornerPixels(CDC& dc, const CRect& r)
{
    dc.ExcludeClipRect(CRect(r.left, r.top, r.left + 1, r.top + 1));
    dc.ExcludeClipRect(CRect(r.right - 1, r.top, r.right, r.top + 1));
    dc.ExcludeClipRect(CRect(r.left, r.bottom - 1, r.left + 1, r.bottom));
    dc.ExcludeClipRect(CRect(r.right - 1, r.bottom - 1, r.right, r.bottom));
}

void DrawFilledDot(CDC& dc, int n, int centreX, int centreY, COLORREF colour)
{
    if (n <= 0)
        return;
    const int x0 = centreX - n / 2;
    const int y0 = centreY - n / 2;
    auto set = [&](int x, int y) { dc.SetPixel(x0 + x, y0 + y, colour); };
    // Ring by ring from the outside in: each ring sets the run of its four sides that lies inside
    // the circle; once the remaining rings are all inside, the rest is filled as a square.
    const int d = 2 * n;
    // Lengths are in quarter pixels from the centre: d is the radius, e the distance to the ring's
    // pixel centres, l the distance along its side.
    int e = d - 2;
    // l starts at 0 for odd n, which has a middle pixel, and at 2 for even n. off carries over
    // between rings because the runs only widen inwards.
    int off = (n % 2) ? d : d - 2;
    for (int h = 0; h <= n / 2; ++h) {
        int l = d - off;
        while (d * d >= e * e + l * l) {
            l += 4;
            off -= 4;
        }
        if (off < 4 * h + 2) {
            for (int y = h; y <= n - h - 1; ++y)
                for (int x = h; x <= n - h - 1; ++x)
                    set(x, y);
            return;
        }
        // off is 4 * i + 2 for the first pixel i outside the circle. With n = 4, ring 0 ends at
        // off = 2, so first = 1 and pixels 1 and 2 of each side are set.
        const int first = off / 4 + 1;
        for (int y = first; y < n - first; ++y) {
            set(h, y);
            set(n - h - 1, y);
            set(y, h);
            set(y, n - h - 1);
        }
        e -= 4;
    }
}

void DrawDropShadow(CDC& dc, const CRect& rect, int n)
{
    if (n <= 0 || rect.IsRectEmpty())
        return;
    // One read of the whole area the shadow touches: the rectangle grown by n to the right and below.
    const int left = rect.left, top = rect.top;
    const int width = rect.Width() + n, height = rect.Height() + n;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    if (!dc.ReadPixels(left, top, width, height, rgb.data()))
        return;
    auto shade = [&](int x, int y, double distance) {
        // For n = 4, distance 3 gives 114 + 102 = 216. The cap is for corners, where the distance
        // can exceed n.
        const int f = std::min(static_cast<int>(distance * 0.6 * 255 / n) + 102, 255);
        // Shading from the copy means a pixel set twice, as happens when the rectangle is narrower
        // than n, is darkened only once.
        const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y - top) * width + (x - left)) * 3];
        dc.SetPixel(x, y, RGB(p[0] * f / 256, p[1] * f / 256, p[2] * f / 256));
    };
    for (int j = 0; j < n; ++j) {
        for (int x = rect.left + n; x < rect.right; ++x)
            shade(x, rect.bottom + j, j);
        for (int y = rect.top + n; y < rect.bottom; ++y)
            shade(rect.right + j, y, j);
    }
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const double distance = std::sqrt(static_cast<double>(i * i + j * j));
            shade(rect.right + i, rect.bottom + j, distance);           // bottom right
            shade(rect.left + n - 1 - i, rect.bottom + j, distance);    // bottom left
            shade(rect.right + j, rect.top + n - 1 - i, distance);      // top right
        }
}

void DrawRoundedThumb(CDC& dc, CRect thumb, COLORREF colour)
{
    int m = thumb.Width();
    if (m <= 3) {
        if (!thumb.IsRectEmpty())
            dc.FillSolidRect(thumb, colour);
        return;
    }
    // With m even, a disc centred at left + m / 2 spans exactly left to right.
    if (m % 2) {
        ++thumb.right;
        ++m;
    }
    const int bodyTop = thumb.top + m, bodyBottom = thumb.bottom - m;
    if (bodyBottom > bodyTop)
        dc.FillSolidRect(CRect(thumb.left, bodyTop, thumb.right, bodyBottom), colour);
    DrawFilledDot(dc, m, thumb.left + m / 2, bodyTop - 1, colour);
    // max keeps this disc below the upper one when the thumb is too short for a body.
    DrawFilledDot(dc, m, thumb.left + m / 2, std::max(bodyTop, bodyBottom) + 1, colour);
}
