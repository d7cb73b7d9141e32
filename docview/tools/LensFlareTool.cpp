/*
 * Places a lens flare by dragging and keeps its centre and size in the composition as fractions of
 * the image, so they hold at any zoom. The press stores the centre, moves only update the size
 * that DrawOverlay shows, and the release renders the flare or clears it. The press point is kept
 * in image pixels, because both later steps measure the drag from it.
 */
#include "docview/tools/LensFlareTool.h"

#include "composition/Composition.h"
#include "composition/WaitCursor.h"
#include "docview/IViewDocument.h"
#include "docview/tools/ToolCanvas.h"
#include "docview/tools/ToolDocument.h"
#include "docview/tools/ToolPointer.h"
#include "platform/base/DC.h"

#include <algorithm>
#include <cmath>

CToolChoice CLensFlareTool::Choice(ToolMode) const
{
    return CToolChoice::Transform();
}

void CLensFlareTool::OnPress(UINT, CPoint point)
{
    CComposition* comp = m_doc.Composition();
    m_pointer.SetHoverHandle(-1);
    // Without a render buffer there is nothing to place the flare on.
    if (!comp || !comp->m_main.IsValid() || comp->m_main.GetWidth() <= 0 || comp->m_main.GetHeight() <= 0)
        return;
    const double w = comp->m_main.GetWidth(), h = comp->m_main.GetHeight();
    const CPoint p = m_canvas.Mapping().ViewToImage(point);
    m_dPressX = p.x;
    m_dPressY = p.y;
    // In an image 400 high, a press at p.y = 100 stores 0.75, as the flare's y runs upwards. The
    // double sizes keep the division from being cut to an integer.
    comp->m_dFlareX = p.x / w;
    comp->m_dFlareY = (h - p.y) / h;
    // DrawOverlay shows nothing at size zero, so an earlier flare's circle does not appear at the
    // new centre.
    comp->m_dFlareSize = 0.0;
    m_pointer.Capture();
}

void CLensFlareTool::OnMove(UINT, CPoint point)
{
    CComposition* comp = m_doc.Composition();
    const CPoint p = m_canvas.Mapping().ViewToImage(point);
    const double dx = p.x - m_dPressX, dy = p.y - m_dPressY;
    // The distance is cut to whole image pixels: dx 30 and dy 40 give 50, which is a size of 0.1
    // in an image 500 wide.
    const int d = static_cast<int>(std::sqrt(dx * dx + dy * dy));
    comp->m_dFlareSize = static_cast<double>(d) / std::max(comp->m_main.GetWidth(), 1);
}

void CLensFlareTool::OnRelease(UINT, CPoint point)
{
    CComposition* comp = m_doc.Composition();
    if (!comp->m_main.IsValid() || comp->m_main.GetWidth() <= 0)
        return;
    CWaitCursor wait;
    const CPoint p = m_canvas.Mapping().ViewToImage(point);
    const double dx = p.x - m_dPressX, dy = p.y - m_dPressY;
    const int d = static_cast<int>(std::sqrt(dx * dx + dy * dy));
    m_doc.Document()->Edit(EditUndo::None, [&] {
        // A drag shorter than 4 image pixels counts as a click and clears the flare. The limit is
        // not in view pixels, so the pointer travel it takes depends on the zoom.
        if (d >= 4) {
            comp->m_dFlareSize = static_cast<double>(d) / comp->m_main.GetWidth();
            comp->RenderLensFlare(1);
        } else {
            comp->ClearLensFlare();
        }
    });
    comp->RenderDraft(nullptr);
}

bool CLensFlareTool::OnKey(UINT key)
{
    if (key != VK_DELETE)
        return false;
    RemoveLensFlare();
    return true;
}

void CLensFlareTool::RemoveLensFlare()
{
    CComposition* comp = m_doc.Composition();
    if (!comp)
        return;
    CWaitCursor wait;
    const int w = comp->m_main.GetWidth(), h = comp->m_main.GetHeight();
    // The centre and size are read before ClearLensFlare, which may reset them; the area to
    // reblend is built from these values.
    const CViewMapping mapping = m_canvas.Mapping();
    const CPoint centre = mapping.ImageToView(CPoint(static_cast<int>(w * comp->m_dFlareX),
                                                     static_cast<int>(h - h * comp->m_dFlareY)));
    // Half the side of that area in view pixels: width 1000, size 0.1 and zoom 0.5 give 50.
    const int half = static_cast<int>(static_cast<int>(w * comp->m_dFlareSize) * mapping.Zoom());
    if (comp->m_dFlareSize > 0.0)
        m_doc.Document()->Edit(EditUndo::None, [&] { comp->ClearLensFlare(); });
    else
        comp->ClearLensFlare();
    m_doc.ReblendWithProgress(CRect(centre.x - half, centre.y - half, centre.x + half, centre.y + half),
                              "Removing Flare");
    m_canvas.Invalidate();
}

// The flare's centre and its circle; while dragged, the line to the pointer.
void CLensFlareTool::DrawOverlay(CDC& dc)
{
    CComposition* comp = m_doc.Composition();
    const CDib32* image = &m_doc.Document()->GetViewImage();
    if (!comp || !image || !(comp->m_dFlareSize > 0.0))
        return;
    // The fractions are applied to the view image's own size, which need not equal that of m_main.
    const int w = image->GetWidth(), h = image->GetHeight();
    // The flare's relative y counts from the bottom.
    const CPoint centre(static_cast<int>(w * comp->m_dFlareX), static_cast<int>(h - h * comp->m_dFlareY));
    const CViewMapping mapping = m_canvas.Mapping();
    const int radius = static_cast<int>(static_cast<int>(w * comp->m_dFlareSize) * mapping.Zoom());
    const CPoint c = mapping.ImageToView(centre);
    const bool held = m_pointer.IsButtonHeld();
    const CPoint end = m_pointer.MousePoint();
    const int saved = dc.SaveDC();
    dc.SelectPen(PS_SOLID, 1, RGB(255, 0, 0));
    dc.SelectSolidBrush(RGB(255, 255, 255));
    dc.SetBkColor(RGB(0, 0, 0));
    dc.SetTextColor(RGB(0, 0, 0));
    dc.SetBkMode(TRANSPARENT);
    dc.MoveTo(c.x, c.y);
    if (held)
        dc.LineTo(end.x, end.y);
    dc.Ellipse(c.x - 5, c.y - 5, c.x + 5, c.y + 5);
    // Hollow, so the picture stays visible inside the size circle; the white brush is then
    // selected again for the dot at the pointer.
    dc.SelectHollowBrush();
    dc.Ellipse(c.x - radius, c.y - radius, c.x + radius, c.y + radius);
    dc.SelectSolidBrush(RGB(255, 255, 255));
    if (held)
        dc.Ellipse(end.x - 5, end.y - 5, end.x + 5, end.y + 5);
    dc.RestoreDC(saved);
}
