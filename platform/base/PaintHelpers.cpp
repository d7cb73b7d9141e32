#include "platform/base/PaintHelpers.h"

#include "platform/base/DC.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

COLORREF BlendColors(COLORREF a, COLORREF b, float t)
{
    auto mix = [t](int ca, int cb) {
        const int v = static_cast<int>(t * ca + (1.0f - t) * cb);
        return std::min(v, 255);
    };
    const int r = mix(GetRValue(a), GetRValue(b));
    const int g = mix(GetGValue(a), GetGValue(b));
    const int bl = mix(GetBValue(a), GetBValue(b));
    // Channels are not clamped below: callers pass t in 0..1.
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
    if (!clip.IsRectEmpty() && !area.IntersectRect(rect, clip))
        return;
    if (horizontal) {
        const double width = rect.Width() > 0 ? rect.Width() : 1;
        for (int x = area.left; x < area.right; ++x) {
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
    const int x0 = centreX - n / 2, y0 = centreY - n / 2;
    const int d = 2 * n;
    int e = d - 2;
    int off = (n % 2) ? d : d - 2;
    // One ring of the disc's outline per step, from the outside in, until the rest is a square.
    for (int h = 0; h <= n; ++h) {
        int l = d - off;
        while (d * d >= e * e + l * l) {
            l += 4;
            off -= 4;
        }
        if (off < 4 * h + 2) {
            for (int y = h; y < n - h; ++y)
                for (int x = h; x < n - h; ++x)
                    dc.SetPixel(x0 + x, y0 + y, colour);
            return;
        }
        const int first = off / 4 + 1;
        for (int y = first; y < n - first; ++y) {
            dc.SetPixel(x0 + y, y0 + h, colour);
            dc.SetPixel(x0 + y, y0 + n - h - 1, colour);
            dc.SetPixel(x0 + h, y0 + y, colour);
            dc.SetPixel(x0 + n - h - 1, y0 + y, colour);
        }
        e -= 4;
    }
}

void DrawDropShadow(CDC& dc, const CRect& rect, int n)
{
    if (n <= 0 || rect.IsRectEmpty())
        return;
    // The whole area the shadow may touch, read once.
    const int ax = rect.left, ay = rect.top;
    const int aw = rect.Width() + n, ah = rect.Height() + n;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(aw) * ah * 3);
    if (!dc.ReadPixels(ax, ay, aw, ah, rgb.data()))
        return;
    auto shade = [&](int x, int y, double distance) {
        if (x < ax || y < ay || x >= ax + aw || y >= ay + ah)
            return;
        const int f = std::min(255, static_cast<int>(distance * 0.6 * 255 / n) + 102);
        const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y - ay) * aw + (x - ax)) * 3];
        dc.SetPixel(x, y, RGB(p[0] * f / 256, p[1] * f / 256, p[2] * f / 256));
    };
    for (int j = 0; j < n; ++j) {
        for (int x = rect.left + n; x < rect.right; ++x)
            shade(x, rect.bottom + j, j);
        for (int y = rect.top + n; y < rect.bottom; ++y)
            shade(rect.right + j, y, j);
    }
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            const double dist = std::sqrt(static_cast<double>(i * i + j * j));
            shade(rect.right + i, rect.bottom + j, dist);          // bottom right
            shade(rect.left + n - 1 - i, rect.bottom + j, dist);   // bottom left
            shade(rect.right + j, rect.top + n - 1 - i, dist);     // top right
        }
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
    if (m % 2) {
        ++thumb.right;
        ++m;
    }
    const int bodyTop = thumb.top + m, bodyBottom = thumb.bottom - m;
    if (bodyBottom > bodyTop)
        dc.FillSolidRect(CRect(thumb.left, bodyTop, thumb.right, bodyBottom), colour);
    DrawFilledDot(dc, m, thumb.left + m / 2, bodyTop - 1, colour);
    DrawFilledDot(dc, m, thumb.left + m / 2, std::max(bodyTop, bodyBottom) + 1, colour);
}
