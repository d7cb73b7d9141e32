#pragma once

#include "composition/TextLayout.h"
#include "imaging/GrayBuffer.h"

#include <string>

// The letter coverage of a text object: one line of text drawn anti-aliased, white on black,
// centred in a picture 10 pixels wider and higher than the line (laid out by textcover::LayOut).
namespace textcover {

// The coverage plane (0..255) of the laid-out line, rows bottom-up as a source image's. A layout
// whose picture the program does not make (textcover::PictureFits) throws std::bad_alloc before
// anything is drawn.
bool Draw(const std::string& text, const Layout& layout, CGrayBuffer& coverage);

} // namespace textcover
