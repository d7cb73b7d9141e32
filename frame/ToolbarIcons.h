#pragma once

#include <QIcon>
#include <QImage>

#include <vector>

// The tool-bar button images: 16 x 16 glyphs of our own, drawn in the 16 standard colours into a
// strip with a 16-entry colour table (one glyph per button, separators left out). The colour
// table can then be changed to the program's colours, as the "Standard" tool bar shows them.
namespace toolbar_icons {

constexpr int kSize = 16;
// Pixels of this colour are transparent.
constexpr QRgb kTransparent = 0xFFFF00FF;

// The strip for the buttons' command ids (0 = separator, skipped).
QImage DrawStrip(const std::vector<unsigned>& commandIds);

// A copy of an indexed strip whose colour-table entries equal to one of the ten standard colours
// are replaced by the program's partners; an entry equal to the transparent colour is kept.
QImage LoadRemappedToolbarBitmap(const QImage& strip, QRgb transparent = kTransparent);

// The glyph at index, the transparent colour cleared.
QIcon IconAt(const QImage& strip, int index, QRgb transparent = kTransparent);

} // namespace toolbar_icons
