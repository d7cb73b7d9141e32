#pragma once

#include "platform/base/Point.h"
#include "platform/base/Rect.h"

#include <cstdint>
#include <vector>

class CDC;

// Tints a brush disc over what the view has painted: the square under it is read from the
// surface, changed in integer arithmetic and drawn back. Only the part inside the client area is
// read, so big brushes at high zoom cost no more than the window.
class CDiscPainter {
public:
    struct Disc {
        int radius = 0;   // view pixels
        int hard = 0;     // radius of the hard core
        int level = 0;    // tint level, 0 for an outline only
        int opacity = 100; // the brush opacity, 0..100, scales the tint
        int channel = -1; // 0 red, 1 green, 2 blue, -1 none
        int pushPull = 0;
        int ring = 0;
    };
    void Tint(CDC& dc, const CRect& client, CPoint centre, const Disc& disc);

private:
    std::vector<std::uint8_t> m_rgb; // the scratch square under a disc
    std::vector<std::uint8_t> m_dib;
};
