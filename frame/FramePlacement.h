#pragma once

#include "platform/base/Rect.h"

// The main window's placement as the settings keep it under "Frame": the show command
// ("Status": 1 normal, 2 minimised, 3 maximised) and the normal rectangle ("Top", "Left",
// "Bottom", "Right") in work-area coordinates.
namespace placement {

// The system's icon size: a restored window keeps at least this much of its corner on screen.
constexpr int kIconSize = 32;
// The farthest a stored edge may lie from the work area's corner; anything beyond (or an empty or
// inverted rectangle) is a damaged setting and the window opens in its default placement.
constexpr int kMaxStoredCoordinate = 1 << 20;

// The show commands "Status" keeps.
constexpr int kShowNormal = 1;
constexpr int kShowMinimized = 2;
constexpr int kShowMaximized = 3;

struct FramePlacement {
    bool maximized = true;
    bool minimized = false;
    CRect rect;       // screen coordinates; meaningful when not maximized
};

// Reads the stored placement: maximised when nothing (or not all four edges, or edges out of range)
// is stored; otherwise as "Status" says (minimised, maximised, else normal). The rectangle is
// placed by PlaceStoredRect on a screen of the given size.
FramePlacement Read(const CRect& workArea, const CSize& screen);

// Writes the placement at close: the show command (1 normal, 2 minimised, 3 maximised) and the
// normal rectangle (screen coordinates).
void Write(int showCommand, const CRect& normalRect, const CRect& workArea);

// The normal rectangle of a window that has none stored: three quarters of the work area, centred.
CRect DefaultNormalRect(const CRect& workArea);

// The screen rectangle of a stored one (work-area coordinates): its size kept, its corner moved by
// the work area's corner and capped at the screen's size less an icon's, on the right and bottom only.
CRect PlaceStoredRect(const CRect& stored, const CRect& workArea, const CSize& screen);

} // namespace placement
