#pragma once

#include "imaging/GrayBuffer.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The letter coverage of a text object: one line of text drawn anti-aliased, white on black,
// centred in a picture 10 pixels wider and higher than the line.
namespace textcover {

// The line's cell height (ascent plus descent) in pixels: every line is drawn at this size.
constexpr int kTextHeight = 300;
// Margin added to the measured line on each axis (split between both sides).
constexpr int kMargin = 10;
// Memory a text picture takes per pixel while it is made and first shown: the drawing (3 bytes)
// and its coverage (1), the source picture (4), the source display (4) and the draft render's
// copy (4).
constexpr std::uint64_t kBytesPerPixel = 16;

struct Layout {
    std::string font; // the fontconfig name: family with weight and slant
    int size = 0;     // the text's cell height in pixels
    int lineWidth = 0;
    int lineHeight = 0;
    int width = 0; // the picture
    int height = 0;
};

// The fontconfig name of a face: the family (its special characters escaped) with ":bold" and
// ":italic" when asked for.
std::string FontName(const std::string& face, bool bold, bool italic);

// Measures the line and sizes the picture. False for an empty text or when no font loads. A line
// whose picture cannot be made throws std::bad_alloc, as a picture too large for memory does:
// a text longer than CCompObject::kMaxTextLength, a picture beyond the pixel limit or the source
// heights the program takes, or one that does not fit in the memory free.
bool LayOut(const std::string& text, const std::string& face, bool bold, bool italic, Layout& layout);

// The coverage plane (0..255) of the laid-out line, rows bottom-up as a source image's.
bool Draw(const std::string& text, const Layout& layout, CGrayBuffer& coverage);

} // namespace textcover
