#include "docview/tools/QuickMaskTool.h"

#include "docview/IViewDocument.h"
#include "docview/tools/CurveTool.h"
#include "docview/tools/ToolContext.h"
#include "masking/SourceWorkspace.h"

void CQuickMaskTool::Halt()
{
    Drop();
    m_ctx.ResetLiveEffect();
}

void CQuickMaskTool::Drop()
{
    m_rect.closed = 0;
    m_rect.RemoveAll();
    m_nDrawing = 0;
}

void CQuickMaskTool::OnPress(UINT, CPoint point)
{
    CSourceWorkspace* ws = m_ctx.Workspace();
    const CPoint img = m_ctx.ViewToImage(point);
    m_ctx.Capture();
    m_rect.RemoveAll();
    m_rect.closed = 0;
    m_ctx.ResetLiveEffect();
    m_ctx.SetStatusPrompt("Hold mouse down and Draw Rectangle around Object. Release to Finish;");
    ws->SetSubtractMode(0);
    ws->SetOutsideMode(0);
    m_nDrawing = 1;
    m_rect.AddPoint(img.x, img.y);
    m_ptRubberEnd = point;
}

void CQuickMaskTool::OnMove(UINT flags, CPoint point)
{
    if (!(flags & MK_LBUTTON) || !m_ctx.IsButtonHeld())
        return;
    const CPoint img = m_ctx.ViewToImage(point);
    m_rect.SetRectangleTo(img.x, img.y);
    m_ptRubberEnd = point;
    m_ctx.Invalidate();
    m_ctx.UpdateCursor();
}

void CQuickMaskTool::OnRelease(UINT, CPoint)
{
    if (!m_ctx.IsButtonHeld())
        return;
    CSourceWorkspace* ws = m_ctx.Workspace();
    m_ctx.ResetLiveEffect();
    // The document records the mask undo step once the calculation has finished.
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (ws->ValidateCurrentObject())
        m_rect.GetRectCorners(x0, y0, x1, y1);
    Drop();
    m_ctx.Document()->QuickRectangleMask(x0, y0, x1, y1);
}

bool CQuickMaskTool::OnKey(UINT key)
{
    if (key != VK_ESCAPE)
        return false;
    Halt();
    m_ctx.Invalidate();
    return true;
}

void CQuickMaskTool::DrawOverlay(CDC& dc)
{
    CCurveTool::OutlineLook look;
    look.drawing = m_nDrawing;
    look.rubberEnd = m_ptRubberEnd;
    look.quickMask = true;
    CCurveTool::DrawOutline(dc, m_ctx, m_rect, look);
}
