#include "docview/tools/PanTool.h"

#include "docview/tools/ToolContext.h"

CToolChoice CPanTool::Choice(ToolMode) const
{
    CToolChoice c;
    c.autoMask = CToolChoice::AskAutoMask;
    c.commitsWork = true;
    return c;
}

void CPanTool::Begin(CPoint point)
{
    m_ctx.Capture();
    m_bPanning = true;
    m_last = point;
}

void CPanTool::OnMove(UINT, CPoint point)
{
    if (!m_bPanning || !m_ctx.IsButtonHeld())
        return;
    // The image follows the pointer.
    m_ctx.ScrollTo(m_last.x + m_ctx.ScrollX() - point.x, m_last.y + m_ctx.ScrollY() - point.y, 1);
    m_last = point;
}
