#pragma once

#include <cstdint>
#include <string>

// The layout of a text object's line: the font it is drawn in and the size of its picture, found
// from the glyph advances alone, before anything is drawn. Every place that takes a text (the
// Quick Text box, the text command, the drawing) asks here, so one text is refused alike in all.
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

// Whether a text object's picture of this size is one the program makes and reads back: no wider
// than the longest side a project takes for a picture, one line high.
bool PictureFits(std::int64_t width, std::int64_t height);

// How a line measures: laid out; not at all (an empty text, or no font loads); or too long for one
// text object (more characters than CCompObject::kMaxTextLength, or laid out wider or higher than
// PictureFits takes).
enum class LineFit { Fits, NoLayout, TooLong };

// Measures the line and, when it fits, sizes the picture. Never throws.
LineFit MeasureLine(const std::string& text, const std::string& face, bool bold, bool italic, Layout& layout);

// Measures the line and sizes the picture. False for an empty text or when no font loads. A text
// whose picture the program does not make (MeasureLine's TooLong) throws std::bad_alloc.
bool Measure(const std::string& text, const std::string& face, bool bold, bool italic, Layout& layout);

// Measure, and throws std::bad_alloc too when the picture does not fit in the memory free.
bool LayOut(const std::string& text, const std::string& face, bool bold, bool italic, Layout& layout);

} // namespace textcover
