/*
 * Turns the selected object by adding pointer steps to its three angle fields. A press in the
 * quad's bounding box records the undo step and starts the drag; elsewhere it selects. Moves
 * change the angles without further undo steps, and the release has them turned into corners. The
 * quad tested is the one DrawFrame stored in the layout at the last paint.
 */
#include "docview/tools/Rotate3DTool.h"

#include "composition/CompObject.h"
#include "composition/Composition.h"
#include "docview/IViewDocument.h"
#include "docview/tools/FrameLayout.h"
#include "docview/tools/FramePainter.h"
#include "docview/tools/QuadHitTest.h"
#include "docview/tools/ToolCanvas.h"
#include "docview/tools/ToolDocument.h"
#include "docview/tools/ToolPointer.h"

namespace {

// Angle added per view pixel: 100 pixels of a plain drag add 0.5.
constexpr double k3DStep = 0.005;

} // namespace

CToolChoice CRotate3DTool::Choice(ToolMode) const
{
    return CToolChoice::Transform();
}

void CRotate3DTool::OnPress(UINT, CPoint point)
{
    m_press = m_last = point;
    CComposition* comp = m_doc.Composition();
    m_pointer.SetHoverHandle(-1);
    if (!comp || !comp->GetSelectedObject()) {
        m_doc.SelectAtViewPoint(point);
        m_canvas.LayOutFrame();
        return;
    }
    const CFrameLayout& layout = m_canvas.Layout();
    if (!layout.frame.IsRectEmpty() && QuadBounds(layout.quad).PtInRect(point)) {
        // The turn's undo step is recorded at the press; nothing has changed yet.
        comp->PushPlacementUndo();
        StartFrameDrag(1);
        return;
    }
    m_doc.ReselectAtViewPoint(point);
    m_canvas.LayOutFrame();
}

void CRotate3DTool::OnMove(UINT flags, CPoint point)
{
    CComposition* comp = m_doc.Composition();
    CCompObject* object = comp ? comp->GetSelectedObject() : nullptr;
    if (!object)
        return;
    // Steps run from the previous pointer position, as the angles accumulate. Going 20 right and
    // 10 down gives dx -0.1 and dy 0.05: a plain drag adds 0.05 to X and -0.1 to Z, while Shift
    // adds the mean, -0.025, to Y.
    const double dx = (m_last.x - point.x) * k3DStep;
    const double dy = (point.y - m_last.y) * k3DStep;
    m_last = point;
    const bool ctrl = (flags & MK_CONTROL) != 0, shift = (flags & MK_SHIFT) != 0;
    // The turn follows the pointer, within the undo step of the press.
    m_doc.Document()->Edit(EditUndo::None, [&] {
        // Both keys must be tested first, or the Shift case would take them.
        if (ctrl && shift)
            object->m_dRot3DZ += (dx + dy) / 2;
        else if (shift)
            object->m_dRot3DY += (dx + dy) / 2;
        else if (ctrl)
            object->m_dRot3DX += (dx + dy) / 2;
        else {
            object->m_dRot3DX += dy;
            object->m_dRot3DZ += dx;
        }
    });
}

void CRotate3DTool::OnRelease(UINT, CPoint)
{
    if (!m_doc.Composition()->GetSelectedObject())
        return;
    // The angles the drag turned become the object's corners.
    m_doc.Document()->Edit(EditUndo::None, [&] { m_doc.Apply3DRotation(); });
}

// Uses the press's bounding box, so the turn cursor also shows in the corners that a turned quad
// leaves empty.
int CRotate3DTool::HoverHandle(CPoint point, bool) const
{
    const CFrameLayout& layout = m_canvas.Layout();
    return !layout.frame.IsRectEmpty() && QuadBounds(layout.quad).PtInRect(point) ? 1 : -1;
}

bool CRotate3DTool::DrawFrame(CDC& dc, const CRect& frame)
{
    CFrameLayout& layout = m_canvas.Layout();
    layout.frame = frame;
    const CRect quad = m_drag.handle == 0 && !m_drag.drag.IsRectEmpty() ? m_drag.drag : frame;
    if (const CCompObject* object = m_doc.Composition()->GetSelectedObject())
        layout.quad = CFramePainter::DrawRotate3D(dc, *object, quad, 1);
    m_canvas.DrawShortNotice(dc, layout.frame);
    return true;
}
