#pragma once

#include <string>

// A font as a font list reports it: face name (UTF-8), height (negative: character height in
// pixels; in a point-size request, tenths of a point), width (0: natural), weight and italics.
struct LOGFONT {
    int lfHeight = 0;
    int lfWidth = 0;
    int lfWeight = 400;
    bool lfItalic = false;
    std::string lfFaceName;
};
