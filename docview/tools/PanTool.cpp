/*
 * Scrolls the view by the pointer's travel since the last processed move.
 */
#include "docview/tools/PanTool.h"

#include "docview/tools/ToolCanvas.h"
#include "docview/tools/ToolPointer.h"

CToolChoice CPanTool::Choice(ToolMode) const
{
    CToolChoice c;
    c.autoMask = CToolChoice::AskAutoMask;
    c.commitsWork = true;
    return c;
}

void CPanTool::Begin(CPoint point)
{
    m_pointer.Capture();
    m_bPanning = true;
    m_last = point;
}

void CPanTool::OnMove(UINT, CPoint point)
{
    if (!m_bPanning || !m_pointer.IsButtonHeld())
        return;
    // The image follows the pointer.
    const CViewMapping mapping = m_canvas.Mapping();
    // With the scroll at 40, a pointer going from 100 to 90 scrolls to 50, so the image moves 10
    // to the left.
    m_canvas.ScrollTo(m_last.x + mapping.ScrollX() - point.x, m_last.y + mapping.ScrollY() - point.y, 1);
    m_last = point;
}
