/*
 * Turns or moves the selected object, with m_drag.handle telling the gestures apart: 100 turns, 0
 * moves. DrawFrame stores the middle half of the frame in the layout; the press hit-tests it and
 * rebuilds the full rectangle from it, so the two calculations must stay inverse. During a turn
 * the drag changes m_dRotationDelta alone, which DrawFrame adds to the object's angle, and the
 * object itself is rotated on release.
 */
#include "docview/tools/RotateTool.h"

#include "composition/Composition.h"
#include "docview/IViewDocument.h"
#include "docview/tools/FrameLayout.h"
#include "docview/tools/ToolCanvas.h"
#include "docview/tools/ToolDocument.h"
#include "docview/tools/ToolPointer.h"
#include "platform/base/DC.h"

#include <cmath>

namespace {

constexpr double kDegreesPerRadian = 57.29577951326093;
constexpr COLORREF kFrameRed = RGB(255, 0, 0);
constexpr COLORREF kRotateGuide = RGB(255, 175, 0);

} // namespace

CToolChoice CRotateTool::Choice(ToolMode) const
{
    return CToolChoice::Transform();
}

void CRotateTool::OnPress(UINT, CPoint point)
{
    m_press = point;
    m_drag.handle = -1;
    CComposition* comp = m_doc.Composition();
    const CRect frame = m_canvas.Layout().frame;
    // Without a selection the press selects; a selected object that is locked or hidden (no
    // frame drawn) keeps its selection.
    if (!comp || !comp->GetSelectedObject()) {
        m_doc.SelectAtViewPoint(point);
        m_canvas.LayOutFrame();
        return;
    }
    // The laid-out frame is the middle half, so adding half its size on each side gives back the
    // whole: 100 wide grows by 50 on both sides to 200. The turn's centre comes from this
    // rectangle.
    CRect whole = frame; // the middle half of the object
    whole.InflateRect(frame.Width() / 2, frame.Height() / 2);
    m_drag.start = whole;
    m_dRotationDelta = 0.0;
    if (frame.PtInRect(point)) {
        m_drag.drag = whole;
        m_drag.handle = 0;
        TakePressTime();
    } else {
        // A press anywhere outside the middle starts a turn; it need not hit the drawn handle.
        m_drag.handle = 100;
    }
    m_pointer.Capture();
}

void CRotateTool::OnMove(UINT, CPoint point)
{
    if (m_drag.handle == 100) {
        const int cx = (m_drag.start.left + m_drag.start.right) / 2;
        const int cy = (m_drag.start.top + m_drag.start.bottom) / 2;
        // Measured from the press, so each move replaces the last value. View y grows downwards,
        // which makes counter-clockwise positive: around (100, 100), going from (150, 100) to
        // (100, 50) gives 0 - (-90) = 90.
        m_dRotationDelta = std::atan2(m_press.y - cy, m_press.x - cx) * kDegreesPerRadian -
                           std::atan2(point.y - cy, point.x - cx) * kDegreesPerRadian;
    } else if (m_drag.handle == 0) {
        MoveDragRect(point);
    }
}

void CRotateTool::OnRelease(UINT, CPoint)
{
    CComposition* comp = m_doc.Composition();
    if (m_drag.handle == 0) {
        if (CommitMove())
            m_doc.ReblendWithProgress(m_drag.drag, "");
        return;
    }
    if (m_drag.handle != 100 || !comp->GetSelectedObject())
        return;
    CRect after;
    m_doc.Document()->Edit(EditUndo::Placement, [&] {
        // Read before the turn, because re-rendering can change the size and the centre has to be
        // kept. With left 100 and width 200 the centre is at 200; a new width of 260 puts the left
        // edge at 70.
        const CRect before = m_canvas.Mapping().ImageRectToView(comp->GetSelectedRect());
        comp->RotateSelected(m_dRotationDelta);
        comp->RerenderSelected();
        after = m_canvas.Mapping().ImageRectToView(comp->GetSelectedRect());
        // The object turns about its centre.
        const CPoint corner(before.left + before.Width() / 2 - after.Width() / 2,
                            before.top + before.Height() / 2 - after.Height() / 2);
        m_doc.MoveSelectedToViewPoint(corner);
        after.OffsetRect(corner.x - after.left, corner.y - after.top);
    });
    // Cleared before the re-blend, or DrawFrame would add the drag's turn on top of the rotated
    // object's angle.
    m_dRotationDelta = 0.0;
    m_doc.ReblendWithProgress(after, "Rotating");
}

bool CRotateTool::DrawFrame(CDC& dc, const CRect& selected)
{
    CComposition* comp = m_doc.Composition();
    const int cx = (selected.left + selected.right) / 2;
    const int cy = (selected.top + selected.bottom) / 2;
    CRect frame = selected;
    if (m_drag.handle == 0 && !m_drag.drag.IsRectEmpty())
        frame = m_drag.drag;
    double angle = comp->GetSelectedAngle() + m_dRotationDelta;
    // A single flip mirrors the angle, so 30 becomes 330; two flips together keep 30.
    if ((comp->GetSelectedFlipH() != 0) != (comp->GetSelectedFlipV() != 0))
        angle = 360.0 - comp->GetSelectedAngle() + m_dRotationDelta;
    const int w = frame.Width(), h = frame.Height();
    // Half the diagonal, so the circle passes through the frame's corners: 300 by 400 gives 250.
    const int r = static_cast<int>(std::sqrt(static_cast<double>(w) * w + static_cast<double>(h) * h)) / 2;
    const double a = angle * 0.017453292519943295;
    const CPoint p(static_cast<int>(cx + r * std::cos(a)), static_cast<int>(cy - r * std::sin(a)));
    CRect& laidOut = m_canvas.Layout().frame;
    laidOut = CRect(frame.left + w / 4, frame.top + h / 4, frame.right - w / 4, frame.bottom - h / 4);

    const int saved = dc.SaveDC();
    dc.SelectPen(PS_SOLID, 1, kFrameRed);
    dc.SelectSolidBrush(RGB(255, 255, 255));
    dc.MoveTo(cx, cy);
    dc.LineTo(p.x, p.y);
    dc.Ellipse(cx - 3, cy - 3, cx + 3, cy + 3);
    dc.Ellipse(p.x - 3, p.y - 3, p.x + 3, p.y + 3);
    // The white brush of the two dots would fill the circle over the object.
    dc.SelectHollowBrush();
    dc.Ellipse(cx - r, cy - r, cx + r, cy + r);
    if (!m_canvas.IsReblending()) {
        const CRect client = m_canvas.Mapping().ClientRect();
        dc.SelectPen(PS_DOT, 1, kRotateGuide);
        dc.SetBkMode(TRANSPARENT);
        if (p.x != cx) {
            // The guide extends the line through centre and handle to both window edges; equal x
            // values are kept out because the slope would divide by zero. Centre (100, 100) and
            // handle (150, 50) give slope -1, so y is 200 at x 0.
            const double s = static_cast<double>(p.y - cy) / (p.x - cx);
            dc.MoveTo(p.x, p.y);
            dc.LineTo(client.right, static_cast<int>(p.y + (client.right - p.x) * s));
            dc.MoveTo(cx, cy);
            dc.LineTo(client.left, static_cast<int>(p.y - (p.x - client.left) * s));
        } else {
            // The handle straight above or below the centre: the guide is the vertical through both.
            dc.MoveTo(cx, client.top);
            dc.LineTo(cx, client.bottom);
        }
    }
    dc.RestoreDC(saved);
    m_canvas.DrawShortNotice(dc, laidOut);
    return true;
}
