#include "frame/FramePlacement.h"

#include "platform/qt/Profile.h"

#include <algorithm>

namespace placement {

namespace {
constexpr int kMissing = -10;
} // namespace

CRect PlaceStoredRect(const CRect& stored, const CRect& work, const CSize& screen)
{
    // The stored size as it is; the corner moved into the work area's coordinates and capped so
    // that at least an icon's width and height of the window lie on the screen. Only the upper
    // bound: a window stored left of or above the screen's edge opens there again.
    const int left = std::min(stored.left + work.left, screen.cx - kIconSize);
    const int top = std::min(stored.top + work.top, screen.cy - kIconSize);
    return CRect(left, top, left + stored.Width(), top + stored.Height());
}

CRect DefaultNormalRect(const CRect& work)
{
    const int w = work.Width() * 3 / 4;
    const int h = work.Height() * 3 / 4;
    const int left = work.left + (work.Width() - w) / 2;
    const int top = work.top + (work.Height() - h) / 2;
    return CRect(left, top, left + w, top + h);
}

FramePlacement Read(const CRect& work, const CSize& screen)
{
    FramePlacement p;
    const int status = GetProfileInt("Frame", "Status", -1);
    if (status == -1)
        return p;
    const int top = GetProfileInt("Frame", "Top", kMissing);
    const int left = GetProfileInt("Frame", "Left", kMissing);
    const int bottom = GetProfileInt("Frame", "Bottom", kMissing);
    const int right = GetProfileInt("Frame", "Right", kMissing);
    if (top == kMissing || left == kMissing || bottom == kMissing || right == kMissing)
        return p;
    const auto inRange = [](int v) { return v >= -kMaxStoredCoordinate && v <= kMaxStoredCoordinate; };
    if (!inRange(top) || !inRange(left) || !inRange(bottom) || !inRange(right) || right <= left || bottom <= top)
        return p;
    if (!inRange(work.left) || !inRange(work.top))
        return p;
    p.maximized = status == kShowMaximized;
    p.minimized = status == kShowMinimized;
    p.rect = PlaceStoredRect(CRect(left, top, right, bottom), work, screen);
    return p;
}

void Write(int showCommand, const CRect& normalRect, const CRect& work)
{
    WriteProfileInt("Frame", "Status", showCommand);
    CRect r = normalRect;
    r.OffsetRect(-work.left, -work.top);
    WriteProfileInt("Frame", "Top", r.top);
    WriteProfileInt("Frame", "Left", r.left);
    WriteProfileInt("Frame", "Bottom", r.bottom);
    WriteProfileInt("Frame", "Right", r.right);
}

} // namespace placement
