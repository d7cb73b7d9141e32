/*
 * Reshapes the selected object by its quad corners, or moves it. DrawFrame stores the frame and
 * quad in the canvas layout, and the press and the hover test read them back, so hits are judged
 * against what was last drawn. The press picks the gesture: m_nDraggedCorner marks a corner drag,
 * m_drag.handle 0 a move. Moves then edit the corner or shift the drag rectangle, and the release
 * commits and re-blends.
 */
#include "docview/tools/PerspectiveTool.h"

#include "composition/CompObject.h"
#include "composition/Composition.h"
#include "composition/PlacementRange.h"
#include "docview/IViewDocument.h"
#include "docview/tools/FrameLayout.h"
#include "docview/tools/FramePainter.h"
#include "docview/tools/QuadHitTest.h"
#include "docview/tools/ToolCanvas.h"
#include "docview/tools/ToolDocument.h"
#include "docview/tools/ToolPointer.h"

#include <algorithm>

CToolChoice CPerspectiveTool::Choice(ToolMode) const
{
    return CToolChoice::Transform();
}

void CPerspectiveTool::Forget()
{
    CFrameTool::Forget();
    m_nDraggedCorner = -1;
}

void CPerspectiveTool::OnPress(UINT, CPoint point)
{
    m_press = point;
    CComposition* comp = m_doc.Composition();
    const CFrameLayout& layout = m_canvas.Layout();
    m_nDraggedCorner = -1;
    const bool framed = comp && comp->GetSelectedObject() && !layout.frame.IsRectEmpty();
    if (framed) {
        // Corners go before the move area because the two can overlap on a small quad: one 8
        // pixels wide has its move area from 2 to 6, within reach of the corners. The result is
        // the object's corner number and indexes m_corners directly; the quad's third point,
        // bottom-right, gives 3.
        m_nDraggedCorner = QuadCornerAt(layout.quad, point);
        if (m_nDraggedCorner >= 0) {
            // The corner drag's undo step is recorded at the press; nothing has changed yet.
            comp->PushPlacementUndo();
            StartFrameDrag(1);
            return;
        }
        if (QuadMoveArea(layout.quad).PtInRect(point)) {
            m_drag.handle = 0;
            TakePressTime();
            StartFrameDrag(0);
            return;
        }
    }
    m_doc.SelectAtViewPoint(point);
    m_canvas.LayOutFrame();
}

void CPerspectiveTool::OnMove(UINT, CPoint point)
{
    if (m_nDraggedCorner >= 0) {
        if (CCompObject* object = m_doc.Composition()->GetSelectedObject()) {
            // Corners are fractions of the rectangle the drag started with: with left 100 and
            // width 200, a pointer at x 150 gives 0.25 before placement::Corner. The minimum of 1
            // prevents a division by zero.
            const double w = std::max(m_drag.start.Width(), 1), h = std::max(m_drag.start.Height(), 1);
            // The corner follows the pointer, within the undo step of the press.
            m_doc.Document()->Edit(EditUndo::None, [&] {
                object->m_corners[m_nDraggedCorner].x = placement::Corner((point.x - m_drag.start.left) / w);
                object->m_corners[m_nDraggedCorner].y = placement::Corner((point.y - m_drag.start.top) / h);
            });
        }
    } else if (m_drag.handle == 0) {
        MoveDragRect(point);
    }
}

void CPerspectiveTool::OnRelease(UINT, CPoint)
{
    CComposition* comp = m_doc.Composition();
    std::string caption = "Transforming";
    if (m_drag.handle == 0 && CommitMove())
        caption.clear();
    if (m_nDraggedCorner >= 0)
        comp->MarkSelectedChanged();
    // DrawFrame draws at m_drag.drag while the handle is 0, so it goes back to -1 before the
    // re-blend.
    m_drag.handle = -1;
    m_pointer.SetButtonHeld(false);
    m_doc.ReblendWithProgress(m_drag.drag, caption);
}

// Tests in the press's order, so a point on both a corner and the move area shows the corner
// cursor.
int CPerspectiveTool::HoverHandle(CPoint point, bool) const
{
    const CFrameLayout& layout = m_canvas.Layout();
    const bool framed = !layout.frame.IsRectEmpty();
    if (framed && QuadCornerAt(layout.quad, point) >= 0)
        return 1;
    return framed && QuadMoveArea(layout.quad).PtInRect(point) ? 0 : -1;
}

int CPerspectiveTool::CursorId(const CCursorState& s) const
{
    return s.hoverHandle == 1 ? CornerCursor : s.hoverHandle == 0 ? MoveCursor : 0;
}

bool CPerspectiveTool::DrawFrame(CDC& dc, const CRect& frame)
{
    CFrameLayout& layout = m_canvas.Layout();
    layout.frame = frame;
    const CRect quad = m_drag.handle == 0 && !m_drag.drag.IsRectEmpty() ? m_drag.drag : frame;
    if (const CCompObject* object = m_doc.Composition()->GetSelectedObject())
        layout.quad = CFramePainter::DrawPerspective(dc, *object, quad, 1, m_canvas.IsReblending(), true,
                                                     m_nDraggedCorner, m_canvas.Mapping().ClientRect());
    m_canvas.DrawShortNotice(dc, layout.frame);
    return true;
}
