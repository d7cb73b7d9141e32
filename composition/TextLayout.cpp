/*
 * Works out the font name, line size and picture size for a text without drawing anything. The
 * checks are layered: MeasureLine reports a result code, Measure turns its too-long case into
 * std::bad_alloc, and LayOut adds the pixel and memory limits. All write to the caller's Layout,
 * whose sizes change only when the line fits, while its font is already set before the measuring.
 */
#include "composition/TextLayout.h"

#include "composition/CompObject.h"

#include "imaging/kit/KitPicture.h"
#include "imaging/kit/MemoryBudget.h"
#include "imaging/kit/TextRender.h"

#include <algorithm>
#include <new>

namespace textcover {

std::string FontName(const std::string& face, bool bold, bool italic)
{
    std::string name;
    for (char c : face) {
        // These characters have a meaning in fontconfig names, so a family containing one is
        // escaped: A-B becomes A\-B.
        if (c == '\\' || c == '-' || c == ':' || c == ',')
            name += '\\';
        name += c;
    }
    if (bold)
        name += ":bold";
    if (italic)
        name += ":italic";
    return name;
}

bool PictureFits(std::int64_t width, std::int64_t height)
{
    return width > 0 && height > 0 && width <= CCompObject::kMaxSourceSide &&
           height <= CCompObject::kMaxTextSourceHeight;
}

LineFit MeasureLine(const std::string& text, const std::string& face, bool bold, bool italic, Layout& layout)
{
    if (text.empty())
        return LineFit::NoLayout;
    if (CCompObject::TextLength(text) > static_cast<std::size_t>(CCompObject::kMaxTextLength))
        return LineFit::TooLong;
    layout.font = FontName(face, bold, italic);
    int w = 0, h = 0;
    // The measure stops once the line is wider than any picture taken: a refused text costs the
    // advances up to there.
    if (!kit::GetTextLineSize(text.c_str(), layout.font.c_str(), kTextHeight, w, h, kit::TextSize::Cell,
                              CCompObject::kMaxSourceSide) ||
        h <= 0)
        return LineFit::NoLayout;
    w = std::max(w, 0);
    // Summed in 64 bits so that a width near the int limit cannot overflow before it is checked.
    if (!PictureFits(static_cast<std::int64_t>(w) + kMargin, static_cast<std::int64_t>(h) + kMargin))
        return LineFit::TooLong;
    layout.size = kTextHeight;
    layout.lineWidth = w;
    layout.lineHeight = h;
    layout.width = w + kMargin;
    layout.height = h + kMargin;
    return LineFit::Fits;
}

bool Measure(const std::string& text, const std::string& face, bool bold, bool italic, Layout& layout)
{
    switch (MeasureLine(text, face, bold, italic, layout)) {
    case LineFit::Fits: return true;
    case LineFit::NoLayout: return false;
    case LineFit::TooLong: break;
    }
    throw std::bad_alloc();
}

bool LayOut(const std::string& text, const std::string& face, bool bold, bool italic, Layout& layout)
{
    if (!Measure(text, face, bold, italic, layout))
        return false;
    // Measure has left both sides positive, so the casts keep their values. A 1000 by 310 picture
    // has 310000 pixels, which at 16 bytes each need 4960000 bytes.
    const std::uint64_t pixels = static_cast<std::uint64_t>(layout.width) * static_cast<std::uint64_t>(layout.height);
    if (pixels > kKitMaxPixels || !kit::FitsInMemory(pixels, kBytesPerPixel, kit::AvailableMemory()))
        throw std::bad_alloc();
    return true;
}

} // namespace textcover
