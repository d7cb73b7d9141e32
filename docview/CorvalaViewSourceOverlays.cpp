// What the view paints over the current source in source editing: the brush preview while a size
// slider moves, what follows the pointer, the selection path, then the current tool's overlay.
#include "docview/CorvalaView.h"

#include "docview/tools/CurveTool.h"
#include "docview/tools/MaskBrushTool.h"
#include "docview/tools/ToolRegistry.h"
#include "docview/tools/ViewTool.h"

void CCorvalaView::DrawSourceOverlays(CDC& dc)
{
    CViewTool* tool = SourceTool();
    // The brush preview while a brush slider moves, in the middle of the view, for one paint.
    if (m_nBrushPreview) {
        const CRect area = DrawingArea();
        const CPoint centre((area.left + area.right) / 2, (area.top + area.bottom) / 2);
        if (!tool || !tool->DrawSizePreview(dc, centre))
            m_pTools->MaskBrush().DrawSizePreview(dc, centre);
        m_nBrushPreview = 0;
    }
    if (tool)
        tool->DrawPointerOverlay(dc);
    m_pTools->Curves().DrawSelection(dc);
    if (tool)
        tool->DrawOverlay(dc);
}

bool CCorvalaView::IsHovering() const
{
    return !m_bButtonHeld && m_nMouseInside && !m_pTools->Curves().IsOnSelectionPoint();
}

// The outline under the pointer follows it: the squares at the old and the new place are redrawn.
void CCorvalaView::TrackOutline(CPoint point, int size)
{
    const CPoint previous = m_ptOutline;
    const bool wasInside = m_nMouseInside != 0;
    m_nMouseInside = 1;
    m_ptOutline = point;
    const int half = ToViewLength(size) / 2 + 5;
    if (wasInside)
        InvalidateRect(CRect(previous.x - half, previous.y - half, previous.x + half, previous.y + half));
    InvalidateRect(CRect(point.x - half, point.y - half, point.x + half, point.y + half));
}

void CCorvalaView::SourceMouseLeave()
{
    if (!m_nMouseInside)
        return;
    m_nMouseInside = 0;
    Invalidate();
}

// The short notice stays for the following paints until its time is up; then it is emptied.
void CCorvalaView::DrawKeptNotice(CDC& dc, const CRect& rect)
{
    m_pPainter->DrawKeptNotice(dc, rect);
}
