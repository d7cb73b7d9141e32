#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Text on images with FreeType; font names ("Arial", "Tahoma"...) resolve through fontconfig's
// substitutes. Fonts and the FreeType library are kept per thread.
namespace kit {

// Makes the fonts of a folder known to fontconfig for this process (the program's own faces).
bool RegisterFontFolder(const std::string& folder);

// How a text size is taken: the em height (the font's nominal size), or the cell height, ascent
// plus descent, as a positive LOGFONT height asks for.
enum class TextSize { Em, Cell };

// Width and height in pixels of one line of UTF-8 text at `size` pixels, from the glyph advances
// (nothing is drawn). False when no font can be loaded. The height is the font's line spacing for
// an em size, the cell height for a cell size. With `stopBeyond` above 0 the measure ends once the
// width passes it: the width given is then above `stopBeyond` but not the line's.
// Characters the font lacks are measured and drawn in the font system's fallback face for them.
bool GetTextLineSize(const char* text, const char* fontName, int size, int& width, int& height,
                     TextSize sizeKind = TextSize::Em, int stopBeyond = 0);

// Draws one line of UTF-8 text with its top-left corner at (left, top), clipped to the rectangle
// [left, right) x [top, bottom) and the image. bytesPerPixel 3 or 4: `value` is a COLORREF and the
// glyphs are blended by their coverage when `smooth`, else set where the coverage reaches half.
// bytesPerPixel 1: `value` is the index written where the coverage reaches half. When this
// thread's text transparency is off, the text's line box is filled first (for 1 byte a pixel with
// index 0). Returns a KitError.
int DrawTextOnImage(std::uint8_t* block, int width, int height, int bytesPerPixel, std::size_t row,
                    const char* text, const char* fontName, int size, int left, int top, int right, int bottom,
                    std::uint32_t value, bool smooth, TextSize sizeKind = TextSize::Em);

// 1-bit images: bit `bit` (0 or 1) written where the coverage reaches half.
int DrawTextOn1Bit(std::uint8_t* block, int width, int height, std::size_t row, const char* text,
                   const char* fontName, int size, int left, int top, int right, int bottom, int bit);

} // namespace kit
