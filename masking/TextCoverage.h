#pragma once

#include "imaging/GrayBuffer.h"

#include <cstddef>
#include <string>

// The letter coverage of a text object: one line of text drawn anti-aliased, white on black,
// centred in a picture 10 pixels wider and higher than the line.
namespace textcover {

// The line's cell height (ascent plus descent) in pixels when the picture fits the width cap.
constexpr int kTextHeight = 300;
// Widest picture made: a longer line is drawn smaller so that it fits, down to kMinTextHeight.
constexpr int kMaxPictureWidth = 8192;
constexpr int kMinTextHeight = 8;
// Longest text measured, in bytes: far more than fits the widest picture at the smallest height.
constexpr std::size_t kMaxTextBytes = 65536;
// Margin added to the measured line on each axis (split between both sides).
constexpr int kMargin = 10;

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
// whose picture cannot be made (longer than kMaxTextBytes, or not within the width cap even at the
// smallest height) throws std::bad_alloc, as a picture too large for memory does.
bool LayOut(const std::string& text, const std::string& face, bool bold, bool italic, Layout& layout);

// The coverage plane (0..255) of the laid-out line, rows bottom-up as a source image's.
bool Draw(const std::string& text, const Layout& layout, CGrayBuffer& coverage);

} // namespace textcover
