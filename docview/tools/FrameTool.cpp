/*
 * Holds the steps that the frame-dragging tools share. A drag starts from the painted frame in
 * StartFrameDrag, MoveDragRect shifts the rectangle with the pointer, and CommitMove turns the
 * result into an edit of the document. The press point and press time must be set before the last
 * two are used.
 */
#include "docview/tools/FrameTool.h"

#include "composition/Composition.h"
#include "docview/IViewDocument.h"
#include "docview/tools/FrameLayout.h"
#include "docview/tools/ToolCanvas.h"
#include "docview/tools/ToolDocument.h"
#include "docview/tools/ToolPointer.h"
#include "platform/qt/TimerClock.h"

bool CFrameTool::MoveDragRect(CPoint point)
{
    // Starts again from the press position each time, so repeated moves do not add up.
    m_drag.drag = m_drag.start;
    m_drag.drag.OffsetRect(point.x - m_press.x, point.y - m_press.y);
    m_drag.moveArrow = 1;
    return m_drag.drag.TopLeft() != m_drag.start.TopLeft();
}

// A release after exactly 250 ms is still a click.
bool CFrameTool::CommitMove()
{
    // A press and release without movement, or a quick one, is a click: nothing moves and no undo
    // step is kept.
    if (m_drag.drag.TopLeft() == m_drag.start.TopLeft() || CTimerClock::Now() - m_pressTime <= kClickMs)
        return false;
    m_doc.Document()->Edit(EditUndo::Placement, [&] { m_doc.MoveSelectedToViewPoint(m_drag.drag.TopLeft()); });
    return true;
}

void CFrameTool::TakePressTime(bool whenUnset)
{
    // Zero counts as unset.
    if (!whenUnset || m_pressTime == 0)
        m_pressTime = CTimerClock::Now();
}

void CFrameTool::StartFrameDrag(int hover)
{
    m_pointer.SetHoverHandle(hover);
    m_drag.start = m_drag.drag = m_canvas.Layout().frame;
    m_pointer.Capture();
}

bool CFrameTool::ReturnToArrowKey(UINT key)
{
    if (key != VK_RETURN && key != VK_ESCAPE)
        return false;
    m_doc.RunCommand(FindTool(Arrow)->commandId);
    if (key == VK_ESCAPE)
        m_pointer.UpdateCursor();
    return true;
}
