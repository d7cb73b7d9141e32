#include "docview/tools/ViewTool.h"

#include "docview/tools/FrameLayout.h"
#include "docview/tools/ToolContext.h"

int CViewTool::HoverHandle(CPoint point, bool onBanner) const
{
    return onBanner ? 200 : m_ctx.Layout().HitTest(point);
}

int CViewTool::CursorId(const CCursorState& s) const
{
    // Alt drags the image whatever the tool.
    if (s.alt)
        return s.hoverHandle == 200 ? 0 : 21809;
    int id = 0;
    switch (s.hoverHandle) {
    case 0: id = 442; break;
    case 1: case 3: id = 444; break;
    case 2: case 4: id = 443; break;
    case 10: case 30: id = 439; break;
    case 20: case 40: id = 440; break;
    default: break;
    }
    return id != 0 ? id : IdleCursor(s);
}
