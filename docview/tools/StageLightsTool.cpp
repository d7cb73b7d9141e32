#include "docview/tools/StageLightsTool.h"

#include "composition/Composition.h"
#include "composition/StageLights.h"
#include "controls/ArrowPainter.h"
#include "docview/IViewDocument.h"
#include "docview/tools/ToolCanvas.h"
#include "docview/tools/ToolDocument.h"
#include "docview/tools/ToolPointer.h"

namespace {

constexpr COLORREF kPointerArrow = RGB(190, 190, 0);

} // namespace

bool CStageLightsTool::EnterOwnMode(ToolMode)
{
    m_enterMode();
    return true;
}

void CStageLightsTool::OnPress(UINT, CPoint point)
{
    CComposition* comp = m_doc.Composition();
    m_pointer.SetHoverHandle(-1);
    m_nLightDragged = 0;
    m_bOnLight = false;
    if (!comp || !comp->HasStageLights())
        return;
    const int light = comp->m_pStageLights->HitTestGizmo(point.x, point.y);
    if (light < 0)
        return;
    m_bOnLight = true;
    m_doc.Document()->SelectLight(light);
    m_pointer.Capture();
}

void CStageLightsTool::OnMove(UINT, CPoint point)
{
    CComposition* comp = m_doc.Composition();
    if (!comp->HasStageLights())
        return;
    const CPoint p = m_canvas.Mapping().ViewToImage(point);
    // Each step of a handle's drag is an edit; the stage lights keep no undo.
    if (m_bOnLight)
        m_doc.Document()->Edit(EditUndo::None, [&] { comp->m_pStageLights->DragGizmo(p.x, p.y); });
    m_nLightDragged = 1;
    m_doc.Document()->LightMoved();
}

void CStageLightsTool::OnRelease(UINT, CPoint)
{
    // The light followed the pointer: the backdrop is lit anew.
    if (m_doc.Composition()->HasStageLights() && m_nLightDragged)
        m_doc.RenderStageLights();
    m_nLightDragged = 0;
}

// The light handles, and the arrow from the lights pane to the selected light once per request.
void CStageLightsTool::DrawOverlay(CDC& dc)
{
    CComposition* comp = m_doc.Composition();
    if (!comp || !comp->m_pStageLights)
        return;
    const CViewMapping mapping = m_canvas.Mapping();
    const CPoint origin = mapping.ImageOrigin();
    comp->m_pStageLights->DrawGizmos(dc, origin.x, origin.y, mapping.Zoom());
    IViewDocument* document = m_doc.Document();
    int x = 0, y = 0;
    // The lights pane asks with a screen y of 0.
    if (!document->GetPointerArrow(x, y) || y != 0)
        return;
    const CPoint light = comp->m_pStageLights->GetSelectedLightScreenPos(origin.x, origin.y, mapping.Zoom());
    const CPoint p = m_pointer.ScreenToClient(CPoint(x, y));
    CArrowPainter().DrawVerticalArrow(dc, p.x, mapping.DrawingArea().bottom, light.x, light.y, kPointerArrow);
    document->ClearPointerArrow();
}
