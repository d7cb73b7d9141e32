#include "platform/base/PaintHelpers.h"

#include "platform/base/DC.h"

#include <algorithm>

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
