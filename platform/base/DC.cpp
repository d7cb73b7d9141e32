/*
 * Builds a one-pixel outline from four filled strips.
 */
#include "platform/base/DC.h"

void CDC::FrameRect(const CRect& r, COLORREF colour)
{
    if (r.IsRectEmpty())
        return;
    FillSolidRect(CRect(r.left, r.top, r.right, r.top + 1), colour);
    // Bottom is exclusive: with bottom 10 this fills row 9.
    FillSolidRect(CRect(r.left, r.bottom - 1, r.right, r.bottom), colour);
    FillSolidRect(CRect(r.left, r.top, r.left + 1, r.bottom), colour);
    FillSolidRect(CRect(r.right - 1, r.top, r.right, r.bottom), colour);
}
