#include "docview/CorvalaView.h"

#include "composition/Composition.h"
#include "controls/ArrowPainter.h"
#include "imaging/Dib32.h"
#include "platform/base/DC.h"

#include <cstdint>
#include <vector>

namespace {

constexpr COLORREF kPointerArrow = RGB(190, 190, 0);

// Walks the screen copy `screen` (24-bit R, G, B, rows top-down) against the rendered image (B, G,
// R, alpha, rows bottom-up), scaled to the copy's size, and calls tint(d, s, alpha) for every screen
// pixel d over a source pixel s with alpha above 0. Row i of the copy, counted from its bottom,
// takes source row trunc(i * sh / H + 1) from the bottom; rows past the source are left alone.
template <class Tint>
void SampleRendered(CImageFile& screen, const CDib32& rendered, Tint tint)
{
    const int w = screen.GetWidth(), h = screen.GetHeight();
    const int sw = rendered.GetWidth(), sh = rendered.GetHeight();
    if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0)
        return;
    std::vector<int> columns(static_cast<std::size_t>(w));
    for (int j = 0; j < w; ++j)
        columns[static_cast<std::size_t>(j)] = static_cast<int>(static_cast<double>(j) * sw / w);
    const std::size_t screenStride = screen.GetRowBytes();
    const std::size_t sourceStride = static_cast<std::size_t>(sw) * 4;
    std::uint8_t* const screenBits = screen.GetBits();
    const std::uint8_t* const sourceBits = rendered.GetBits();
    for (int i = 0; i < h; ++i) {
        const int sy = static_cast<int>(static_cast<double>(i) * sh / h + 1.0);
        if (sy >= sh)
            continue;
        std::uint8_t* d = screenBits + static_cast<std::size_t>(h - 1 - i) * screenStride;
        const std::uint8_t* srcRow = sourceBits + static_cast<std::size_t>(sy) * sourceStride;
        for (int j = 0; j < w; ++j, d += 3) {
            const std::uint8_t* s = srcRow + static_cast<std::size_t>(columns[static_cast<std::size_t>(j)]) * 4;
            const int a = s[3];
            if (a != 0)
                tint(d, s, a);
        }
    }
}

// (d * (255 - a) + x * a) >> 8
inline std::uint8_t Blend(int d, int x, int a) { return static_cast<std::uint8_t>((d * (255 - a) + x * a) >> 8); }

// A shadow clone darkens the screen by half its alpha and lifts the blue toward `blue`.
struct ShadowTint {
    int blue;
    void operator()(std::uint8_t* d, const std::uint8_t*, int a) const
    {
        const int a2 = a / 2, k = 255 - a2;
        d[0] = static_cast<std::uint8_t>((d[0] * k) >> 8);
        d[1] = static_cast<std::uint8_t>((d[1] * k) >> 8);
        d[2] = static_cast<std::uint8_t>((d[2] * k + a2 * blue) >> 8);
    }
};

// The object blended over the screen with one channel (0 red, 2 blue) lifted: (x * keep + add) >> 8.
struct LiftTint {
    int channel, keep, add;
    void operator()(std::uint8_t* d, const std::uint8_t* s, int a) const
    {
        int rgb[3] = {s[2], s[1], s[0]};
        rgb[channel] = (rgb[channel] * keep + add) >> 8;
        for (int c = 0; c < 3; ++c)
            d[c] = Blend(d[c], rgb[c], a);
    }
};

} // namespace

void CCorvalaView::DrawDragPreview(CDC& dc, const CRect& r, int shadowClone, int clone, int moved)
{
    CComposition* comp = m_pDocument->GetComposition();
    const CDib32* rendered = comp->GetSelectedRendered();
    if (!rendered || !rendered->IsValid() || r.Width() <= 0 || r.Height() <= 0)
        return;
    if (m_scratch.GrabFromDC(dc, r.left, r.top + 1, r.right, r.bottom + 1) != CImageFile::kOk)
        return;
    // Screen bytes are R, G, B; source bytes B, G, R, A.
    if (m_pReblend->IsReblending()) {
        if (shadowClone) {
            SampleRendered(m_scratch, *rendered, ShadowTint{128});
        } else {
            // Blue is lifted for a clone, red for any other object.
            SampleRendered(m_scratch, *rendered, LiftTint{clone ? 2 : 0, 155, 25500});
        }
    } else if (!moved) {
        // Pressed, not moved yet: the opaque part of the object is marked in one channel.
        const int tinted = clone || shadowClone ? 2 : 0;
        SampleRendered(m_scratch, *rendered, [tinted](std::uint8_t* d, const std::uint8_t*, int a) {
            if (a > 90)
                d[tinted] = static_cast<std::uint8_t>((d[tinted] * 180 + 19125) >> 8);
        });
    } else if (shadowClone) {
        SampleRendered(m_scratch, *rendered, ShadowTint{255});
    } else {
        SampleRendered(m_scratch, *rendered, LiftTint{clone ? 2 : 0, 128, 32385});
    }
    m_scratch.Draw(dc, CPoint(r.left, r.top + 1));
}

void CCorvalaView::DrawAdjustPreview(CDC& dc, const CRect& r)
{
    CComposition* comp = m_pDocument->GetComposition();
    const CDib32* rendered = comp->GetSelectedRendered();
    if (!rendered || !rendered->IsValid())
        return;
    const CRect r2(r.left, r.top + 1, r.right, r.bottom + 1);
    CRect outer = r2;
    outer.InflateRect(5, 5);
    dc.FillSolidRect(outer, RGB(255, 255, 255));
    dc.FrameRect(outer, RGB(0, 0, 0));
    m_layout.frame = r2;
    if (r2.Width() <= 0 || r2.Height() <= 0)
        return;
    if (m_scratch.GrabFromDC(dc, r2.left, r2.top, r2.right, r2.bottom) != CImageFile::kOk)
        return;
    SampleRendered(m_scratch, *rendered, [](std::uint8_t* d, const std::uint8_t* s, int a) {
        d[0] = Blend(d[0], s[2], a);
        d[1] = Blend(d[1], s[1], a);
        d[2] = Blend(d[2], s[0], a);
    });
    m_scratch.Draw(dc, CPoint(r2.left, r2.top));
}

void CCorvalaView::DrawPointerArrow(CDC& dc, const CRect& frame, const CRect& area)
{
    int x = 0, y = 0;
    if (!m_pDocument->GetPointerArrow(x, y))
        return;
    const CPoint p = ScreenToClient(CPoint(x, y));
    const int my = (frame.top + frame.bottom) / 2;
    CArrowPainter arrow;
    if (p.x <= 0) {
        // A pane left of the view.
        if (frame.left - 5 > 50)
            arrow.DrawHorizontalArrow(dc, 0, p.y, frame.left - 5, my, kPointerArrow);
    } else if (area.right - frame.right + 5 > 50) {
        arrow.DrawHorizontalArrow(dc, area.right, p.y, frame.right + 5, my, kPointerArrow);
    }
    m_pDocument->ClearPointerArrow();
}
