/*
 * Supplies the cursor and hover answers a tool gets unless it overrides them: Alt first, then the
 * frame handle, then the tool's own IdleCursor.
 */
#include "docview/tools/ViewTool.h"

#include "docview/tools/FrameLayout.h"
#include "docview/tools/ToolContext.h"

// The one context is bound to all three references and must outlive the tool.
CViewTool::CViewTool(IToolContext& context, ToolScope scope)
    : m_doc(context), m_canvas(context), m_pointer(context), m_scope(scope)
{
}

int CViewTool::HoverHandle(CPoint point, bool onBanner) const
{
    // CursorId knows this 200 again and shows no hand there.
    return onBanner ? 200 : m_canvas.Layout().HitTest(point);
}

int CViewTool::CursorId(const CCursorState& s) const
{
    // Alt drags the image whatever the tool.
    if (s.alt)
        return s.hoverHandle == 200 ? 0 : HandCursor;
    int id = 0;
    switch (s.hoverHandle) {
    case 0: id = MoveCursor; break;
    case 1: case 3: id = SizeNwSeCursor; break;
    case 2: case 4: id = SizeNeSwCursor; break;
    case 10: case 30: id = SizeNsCursor; break;
    case 20: case 40: id = SizeWeCursor; break;
    default: break;
    }
    return id != 0 ? id : IdleCursor(s);
}
