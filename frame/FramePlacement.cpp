#include "frame/FramePlacement.h"

#include "platform/qt/Profile.h"

#include <algorithm>

namespace placement {

namespace {
constexpr int kMissing = -10;
constexpr int kShowNormal = 1;
constexpr int kShowMaximized = 3;
} // namespace

CRect ClampToWorkArea(const CRect& r, const CRect& work)
{
    // Sizes in 64 bits: a rectangle from one end of the int range to the other has a width that
    // does not fit in an int.
    using Wide = long long;
    const Wide workW = std::max<Wide>(0, Wide(work.right) - work.left);
    const Wide workH = std::max<Wide>(0, Wide(work.bottom) - work.top);
    const Wide w = std::clamp<Wide>(Wide(r.right) - r.left, std::min<Wide>(kMinWidth, workW), workW);
    const Wide h = std::clamp<Wide>(Wide(r.bottom) - r.top, std::min<Wide>(kMinHeight, workH), workH);
    const int left = static_cast<int>(std::clamp<Wide>(r.left, work.left, work.right - w));
    const int top = static_cast<int>(std::clamp<Wide>(r.top, work.top, work.bottom - h));
    return CRect(left, top, left + static_cast<int>(w), top + static_cast<int>(h));
}

CRect DefaultNormalRect(const CRect& work)
{
    const int w = work.Width() * 3 / 4;
    const int h = work.Height() * 3 / 4;
    const int left = work.left + (work.Width() - w) / 2;
    const int top = work.top + (work.Height() - h) / 2;
    return CRect(left, top, left + w, top + h);
}

FramePlacement Read(const CRect& work)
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
    CRect r(left, top, right, bottom);
    r.OffsetRect(work.left, work.top);
    p.rect = ClampToWorkArea(r, work);
    return p;
}

void Write(bool maximized, const CRect& normalRect, const CRect& work)
{
    WriteProfileInt("Frame", "Status", maximized ? kShowMaximized : kShowNormal);
    CRect r = normalRect;
    r.OffsetRect(-work.left, -work.top);
    WriteProfileInt("Frame", "Top", r.top);
    WriteProfileInt("Frame", "Left", r.left);
    WriteProfileInt("Frame", "Bottom", r.bottom);
    WriteProfileInt("Frame", "Right", r.right);
}

} // namespace placement
