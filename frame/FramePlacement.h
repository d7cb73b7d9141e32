#pragma once

#include "platform/base/Rect.h"

// The main window's placement as the settings keep it under "Frame": the show command
// ("Status": 1 normal, 2 minimised, 3 maximised) and the normal rectangle ("Top", "Left",
// "Bottom", "Right") in work-area coordinates.
namespace placement {

constexpr int kMinWidth = 400;
constexpr int kMinHeight = 300;
// The farthest a stored edge may lie from the work area's corner; anything beyond (or an empty or
// inverted rectangle) is a damaged setting and the window opens in its default placement.
constexpr int kMaxStoredCoordinate = 1 << 20;

struct FramePlacement {
    bool maximized = true;
    CRect rect;       // screen coordinates; meaningful when not maximized
};

// Reads the stored placement: maximised when nothing (or not all four edges, or edges out of range)
// is stored; a window stored minimised opens normal. The rectangle is clamped into the work area.
FramePlacement Read(const CRect& workArea);

// Writes the placement at close: maximised or normal, never minimised (a minimised window is
// stored as the state it returns to), and its normal rectangle (screen coordinates).
void Write(bool maximized, const CRect& normalRect, const CRect& workArea);

// The normal rectangle of a window that has none stored: three quarters of the work area, centred.
CRect DefaultNormalRect(const CRect& workArea);

// Moves and sizes a stored rectangle (screen coordinates) so that it lies inside the work area,
// at least the minimum size (or the whole work area when that is smaller).
CRect ClampToWorkArea(const CRect& rect, const CRect& workArea);

} // namespace placement
