/*
 * Turns a press, drag and release into a selection, a move or a resize of the selected object. The
 * press stores the hit handle and the frame in m_drag, moves derive a new drag rectangle from that
 * start frame, and the release compares the two rectangles and edits the composition. A resize
 * therefore changes the object once, at the release. Handle -1 means nothing was hit, 0 is the
 * body, 1 to 4 are corners and 10 to 40 are sides.
 */
#include "docview/tools/ArrowTool.h"

#include "composition/Composition.h"
#include "docview/IViewDocument.h"
#include "docview/tools/FrameLayout.h"
#include "docview/tools/ToolCanvas.h"
#include "docview/tools/ToolDocument.h"
#include "docview/tools/ToolPointer.h"

#include <algorithm>

CToolChoice CArrowTool::Choice(ToolMode) const
{
    CToolChoice c;
    c.leavesStageLights = true;
    c.autoMask = CToolChoice::AskAutoMask;
    return c;
}

void CArrowTool::OnPress(UINT, CPoint point)
{
    CComposition* comp = m_doc.Composition();
    m_press = point;
    m_doc.SetFullResolution(0);
    m_drag.handle = m_canvas.Layout().HitTest(point);
    // A miss selects whatever lies under the pointer, and if that gives a frame the same press
    // goes on as a body move. Otherwise the handle stays -1, and the move and the release do
    // nothing.
    if (m_drag.handle == -1) {
        m_doc.SelectAtViewPoint(point);
        m_pointer.Capture();
        m_canvas.LayOutFrame(); // lays out the new selection's frame
        const CRect& frame = m_canvas.Layout().frame;
        if (comp && !comp->GetSelectedRect().IsRectEmpty() && !frame.IsRectEmpty()) {
            m_drag.start = m_drag.drag = frame;
            m_drag.handle = 0;
            TakePressTime();
        }
        return;
    }
    TakePressTime(true);
    m_pointer.Capture();
    m_drag.start = m_drag.drag = m_canvas.Layout().frame;
}

void CArrowTool::OnMove(UINT, CPoint point)
{
    // Each move starts again from the frame at the press, not from the last drag rectangle, so
    // rounding does not add up.
    const CRect& s = m_drag.start;
    // Sizes are kept at one pixel at least, so a drag past the opposite side or a frame without
    // size never divides by zero or turns the object inside out.
    const double ratio = static_cast<double>(std::max(s.Height(), 1)) / std::max(s.Width(), 1);
    const int x = point.x, y = point.y;
    CRect r = s;
    // Corners follow the pointer's x alone and derive the height. A 200 by 100 frame has ratio
    // 0.5, so dragging corner 3 to a width of 300 gives a height of 150.
    auto height = [&](int width) { return std::max(static_cast<int>(ratio * width), 1); };
    switch (m_drag.handle) {
    case 0: MoveDragRect(point); return;
    case 1: r.left = std::min(x, s.right - 1); r.top = s.bottom - height(s.right - r.left); break;
    case 2: r.right = std::max(x, s.left + 1); r.top = s.bottom - height(r.right - s.left); break;
    case 3: r.right = std::max(x, s.left + 1); r.bottom = s.top + height(r.right - s.left); break;
    case 4: r.left = std::min(x, s.right - 1); r.bottom = s.top + height(s.right - r.left); break;
    case 10: r.top = std::min(y, s.bottom - 1); break;
    case 20: r.right = std::max(x, s.left + 1); break;
    case 30: r.bottom = std::max(y, s.top + 1); break;
    case 40: r.left = std::min(x, s.right - 1); break;
    default: return;
    }
    m_drag.drag = r;
}

void CArrowTool::OnRelease(UINT, CPoint)
{
    CComposition* comp = m_doc.Composition();
    const int handle = m_drag.handle;
    if (handle == 0) {
        if (CommitMove())
            m_doc.ReblendWithProgress(m_drag.drag, "");
    } else if (handle > 0 && comp->GetSelectedObject()) {
        // Scale factors relative to the press: 200 pixels dragged to 300 give 1.5.
        const double fx = static_cast<double>(m_drag.drag.Width()) / std::max(m_drag.start.Width(), 1);
        const double fy = static_cast<double>(m_drag.drag.Height()) / std::max(m_drag.start.Height(), 1);
        m_doc.Document()->Edit(EditUndo::Placement, [&] {
            // Dragging a left or top edge shifts the origin, so the move belongs to the same edit
            // as the scaling.
            m_doc.MoveSelectedToViewPoint(m_drag.drag.TopLeft());
            // Corners use fx for both axes, because the drag height was cut to whole pixels and fy
            // could distort the proportions slightly.
            if (handle <= 4)
                comp->ScaleSelected(fx, fx);
            else if (handle == 10 || handle == 30)
                comp->ScaleSelected(1.0, fy);
            else
                comp->ScaleSelected(fx, 1.0);
        });
        m_doc.ReblendWithProgress(m_drag.drag, "");
    }
}
