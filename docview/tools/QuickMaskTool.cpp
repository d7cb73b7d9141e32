/*
 * Collects a rectangle by dragging and hands its corners to the document on release. The path is
 * kept in image pixels, the rubber end in view pixels. Each press starts afresh, and Drop clears
 * the path and the drawing flag at release, on Escape and when the tool is forgotten.
 */
#include "docview/tools/QuickMaskTool.h"

#include "docview/IViewDocument.h"
#include "docview/tools/CurveTool.h"
#include "docview/tools/ToolCanvas.h"
#include "docview/tools/ToolDocument.h"
#include "docview/tools/ToolPointer.h"
#include "masking/SourceWorkspace.h"

// Unlike Drop alone, this also resets the live effect.
void CQuickMaskTool::Halt()
{
    Drop();
    m_doc.ResetLiveEffect();
}

void CQuickMaskTool::Drop()
{
    m_rect.closed = 0;
    m_rect.RemoveAll();
    m_nDrawing = 0;
}

void CQuickMaskTool::OnPress(UINT, CPoint point)
{
    CSourceWorkspace* ws = m_doc.Workspace();
    const CPoint img = m_canvas.Mapping().ViewToImage(point);
    m_pointer.Capture();
    m_rect.RemoveAll();
    m_rect.closed = 0;
    m_doc.ResetLiveEffect();
    m_canvas.SetStatusPrompt("Hold mouse down and Draw Rectangle around Object. Release to Finish;");
    ws->SetSubtractMode(0);
    ws->SetOutsideMode(0);
    m_nDrawing = 1;
    // The press point is the fixed corner; moves then pass the opposite one to SetRectangleTo.
    m_rect.AddPoint(img.x, img.y);
    m_ptRubberEnd = point;
}

void CQuickMaskTool::OnMove(UINT flags, CPoint point)
{
    if (!(flags & MK_LBUTTON) || !m_pointer.IsButtonHeld())
        return;
    const CPoint img = m_canvas.Mapping().ViewToImage(point);
    m_rect.SetRectangleTo(img.x, img.y);
    m_ptRubberEnd = point;
    m_canvas.Invalidate();
    m_pointer.UpdateCursor();
}

void CQuickMaskTool::OnRelease(UINT, CPoint)
{
    if (!m_pointer.IsButtonHeld())
        return;
    CSourceWorkspace* ws = m_doc.Workspace();
    m_doc.ResetLiveEffect();
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // The corners must be read before Drop empties the path. If the object does not validate they
    // stay 0, and the document still gets the call with four zeros.
    if (ws->ValidateCurrentObject())
        m_rect.GetRectCorners(x0, y0, x1, y1);
    Drop();
    // The mask undo step is the document's: a run refused for memory leaves none.
    m_doc.Document()->QuickRectangleMask(x0, y0, x1, y1);
}

bool CQuickMaskTool::OnKey(UINT key)
{
    if (key != VK_ESCAPE)
        return false;
    Halt();
    m_canvas.Invalidate();
    return true;
}

void CQuickMaskTool::DrawOverlay(CDC& dc)
{
    CCurveTool::OutlineLook look;
    look.drawing = m_nDrawing;
    look.rubberEnd = m_ptRubberEnd;
    look.quickMask = true;
    look.buttonHeld = m_pointer.IsButtonHeld();
    CCurveTool::DrawOutline(dc, m_doc, m_canvas, m_rect, look);
}
