/*
 * Renders the line into a temporary RGB picture with the kit's text drawing, then copies one
 * channel of it, flipped top to bottom, into the coverage plane.
 */
#include "masking/TextCoverage.h"

#include "imaging/kit/KitPicture.h"
#include "imaging/kit/KitState.h"
#include "imaging/kit/TextRender.h"
#include "platform/base/ColorRef.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace textcover {

bool Draw(const std::string& text, const Layout& layout, CGrayBuffer& coverage)
{
    const int W = layout.width, H = layout.height;
    if (W <= 0 || H <= 0)
        return false;
    if (!PictureFits(W, H))
        throw std::bad_alloc();
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(W) * H * 3, 0);
    std::uint32_t background = 0;
    const bool transparent = kit::GetTextTransparency(&background);
    // The setting is shared by the kit's text drawing, so the caller's values are put back before
    // the result is tested, on failure too.
    kit::SetTextTransparency(true);
    const int left = (W - layout.lineWidth) / 2, top = (H - layout.lineHeight) / 2;
    const int result = kit::DrawTextOnImage(rgb.data(), W, H, 3, static_cast<std::size_t>(W) * 3, text.c_str(),
                                            layout.font.c_str(), layout.size, left, top, W, H, RGB(255, 255, 255),
                                            true, kit::TextSize::Cell);
    kit::SetTextTransparency(transparent, background);
    if (result != kKitOk)
        return false;
    coverage.Create(W, H);
    if (!coverage.IsValid())
        return false;
    // The drawing is top-down; the coverage plane follows the source's bottom-up rows.
    for (int r = 0; r < H; ++r) {
        // White on black leaves the three bytes of a pixel equal, so the first one is the
        // coverage. With H = 3, plane row 0 reads picture row 2.
        const std::uint8_t* s = rgb.data() + static_cast<std::size_t>(H - 1 - r) * W * 3;
        std::uint8_t* d = coverage.GetBits() + static_cast<std::size_t>(r) * W;
        for (int x = 0; x < W; ++x)
            d[x] = s[static_cast<std::size_t>(x) * 3];
    }
    return true;
}

} // namespace textcover
