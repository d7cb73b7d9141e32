/*
 * Runs the drawing curve from first click to live mask, and edits and draws the selection path
 * that can be made from it. Presses and moves gather points in image coordinates; closing the
 * outline records one undoable mask step, and later changes take the old fill back and fill again
 * inside that same step. An outline counts as live when it is closed and no drawing is under way,
 * and most handlers branch on that pair. Add/subtract and inside/outside modes live in the
 * workspace, so they must be set before a fill reads them. Drawing maps image points to view
 * pixels by zoom and origin.
 */
#include "docview/tools/CurveTool.h"

#include "docview/IViewDocument.h"
#include "docview/tools/LiveMask.h"
#include "docview/tools/ToolCanvas.h"
#include "docview/tools/ToolDocument.h"
#include "docview/tools/ToolPointer.h"
#include "imaging/Dib32.h"
#include "imaging/GrayBuffer.h"
#include "masking/SourceWorkspace.h"
#include "platform/base/DC.h"

#include <QApplication>

#include <algorithm>
#include <cmath>

namespace {

constexpr COLORREF kSelectionPen = RGB(85, 152, 233);
constexpr COLORREF kSelectionInvertedPen = RGB(85, 233, 152);
constexpr COLORREF kSelectionDisabledPen = RGB(89, 87, 85);
constexpr COLORREF kCurvePen = RGB(128, 0, 0);
constexpr COLORREF kQuickMaskPen = RGB(0, 0, 128);
constexpr COLORREF kMarkerCross = RGB(255, 160, 0);
constexpr COLORREF kMarkerCircle = RGB(255, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr int kBorderArrowSize = 35;

constexpr const char* kCurveClosedPrompt =
    "Change Curvature with Live Curvature dial; Click on points to move them,  (ESC) - Cancel;  (ENTER) - Apply";

// Cuts toward zero: 7.9 gives 7 and -7.9 gives -7, so coordinates left of or above the origin move
// toward it.
int Trunc(double v) { return static_cast<int>(v); }

const char* CurveHelpPage(ToolMode t)
{
    return t == Curve ? "curve" : t == Poly ? "poly" : "pencil";
}

// One short arrow across the segment (x1, y1)-(x2, y2), standing at (mx, my) perpendicular to it,
// on the side the flag chooses.
void DrawDirectionArrow(CDC& dc, int x1, int y1, int x2, int y2, int mx, int my, int side, int size)
{
    const double halfPi = 1.57079632679;
    // The angle runs from the second end to the first and is then turned a quarter circle. For a
    // top edge going left to right it is pi; side 1 makes it pi/2, which points down because y
    // grows downward on screen.
    const double a = std::atan2(double(y1 - y2), double(x1 - x2)) + (side ? -halfPi : halfPi);
    const double ux = std::cos(a), uy = std::sin(a);
    const int tx = Trunc(mx + size * ux), ty = Trunc(my + size * uy);
    // The shaft starts 10 pixels off the segment and ends `size` pixels from it, so a border arrow
    // of size 35 has a shaft of 25.
    dc.MoveTo(Trunc(mx + 10 * ux), Trunc(my + 10 * uy));
    dc.LineTo(tx, ty);
    dc.MoveTo(tx, ty);
    // The two barbs go 6 pixels back along the shaft and 3 to either side of it.
    dc.LineTo(Trunc(tx - 6 * ux + 3 * uy + 0.5), Trunc(ty - 6 * uy - 3 * ux + 0.5));
    dc.MoveTo(tx, ty);
    dc.LineTo(Trunc(tx - 6 * ux - 3 * uy + 0.5), Trunc(ty - 6 * uy + 3 * ux + 0.5));
}

// The arrow step and whether arrows show for a path whose points span `box` (view pixels).
struct ArrowPlan {
    int step = 30;
    bool show = false;
};

// The box sides are scaled by the zoom before they are compared. An inside path of 50 x 80 at zoom
// 2 measures 100 x 160: one side is under 120, so the step drops to 20, and with 15 or more points
// the arrows are left out. An outside path skips both size tests, and its arrows depend on
// `vectors` alone.
ArrowPlan PlanArrows(const CRect& box, double zoom, int outside, int count, int vectors, int minSide)
{
    ArrowPlan plan;
    const int bw = Trunc(box.Width() * zoom), bh = Trunc(box.Height() * zoom);
    bool suppressed = false;
    if (!outside && (bw < 120 || bh < 120)) {
        plan.step = 20;
        suppressed = count >= 15;
    }
    plan.show = vectors && !suppressed && (outside || (bw >= minSide && bh >= minSide));
    return plan;
}

// The view's drawing area shrunk by one pixel is outlined with the current pen (the outside of a
// path reaches the view's edges), with four arrows along its edges when asked.
void DrawBorderOutline(CDC& dc, const CRect& area, int showArrows)
{
    CRect a = area;
    a.DeflateRect(1, 1);
    dc.MoveTo(a.left, a.top);
    dc.LineTo(a.right, a.top);
    dc.LineTo(a.right, a.bottom);
    dc.LineTo(a.left, a.bottom);
    dc.LineTo(a.left, a.top);
    if (!showArrows)
        return;
    const int mx = (a.left + a.right) / 2, my = (a.top + a.bottom) / 2;
    // The side flags differ from edge to edge because each edge's direction differs; with these
    // values the four arrows point into the area.
    DrawDirectionArrow(dc, a.left, a.top, a.right, a.top, mx, a.top, 1, kBorderArrowSize);
    DrawDirectionArrow(dc, a.left, a.bottom, a.right, a.bottom, mx, a.bottom, 0, kBorderArrowSize);
    DrawDirectionArrow(dc, a.left, a.top, a.left, a.bottom, a.left, my, 0, kBorderArrowSize);
    DrawDirectionArrow(dc, a.right, a.top, a.right, a.bottom, a.right, my, 1, kBorderArrowSize);
}

} // namespace

CCurveTool::CCurveTool(IToolContext& context) : CViewTool(context, ToolScope::Source)
{
    // Curvature 1.0 means straight chords, the same value the dial gives at 100.
    m_curve.curvature = 1.0;
}

// Compares the object and not the mode, so the answer is the same for whichever mode this tool is
// running. The selection path methods can be called while another tool is current, which is why
// the curve commands ask first.
bool CCurveTool::IsCurrent() const
{
    return &m_doc.CurrentToolObject() == this;
}

// ---------------------------------------------------------------- choosing

void CCurveTool::OnEnter(ToolMode mode)
{
    // The curvature and the dial position must agree with the formula in SetLiveCurvature: 50
    // gives 0.0 and 100 gives 1.0.
    m_curve.curvature = mode == Curve ? 0.0 : 1.0;
    m_doc.Document()->SetToolPanel(SourcePanelMode::LiveCurvature, mode == Curve ? 50 : 100);
    // A new choice starts adding inside the outline; the pane's mode buttons show it at once.
    if (CSourceWorkspace* ws = m_doc.Workspace()) {
        ws->SetSubtractMode(0);
        ws->SetOutsideMode(0);
    }
    m_doc.Document()->CurveModesChanged();
}

// Clears the outline and the selection path together without restoring any mask. The point indexes
// go too, since they would otherwise refer to points of a path that is gone.
void CCurveTool::Forget()
{
    m_curve.closed = 0;
    m_curve.RemoveAll();
    m_nCurveDrag = 0;
    if (CSourceWorkspace* ws = m_doc.Workspace())
        ws->ForgetSelectionPath();
    m_nHoverSelPoint = m_nDragSelPoint = m_nDragCurvePoint = m_nHoverCurvePoint = -1;
}

// ---------------------------------------------------------------- outline helpers

void CCurveTool::DropOutline()
{
    // The drawing flag is left alone here; ResetOutline clears both.
    m_curve.closed = 0;
    m_curve.RemoveAll();
}

void CCurveTool::ResetOutlineDrag()
{
    // The points stay; just the drawing state and the curvature change.
    m_nCurveDrag = 0;
    m_curve.curvature = 1.0;
}

// The restore has to come before DropCurve, which clears the closed flag tested here and ends the
// live effect. An outline still being drawn has put nothing into the mask, so it is simply
// dropped.
void CCurveTool::Halt()
{
    CSourceWorkspace* ws = m_doc.Workspace();
    if (ws && m_curve.closed && !m_nCurveDrag) {
        // No new undo step: this takes back the fill belonging to the step that the close
        // recorded.
        m_doc.Document()->Edit(EditUndo::None, [&] { CLiveMask::Restore(ws); });
        ws->UpdateWholeDisplay();
        m_canvas.SetStatusPrompt("Curve had been removed.");
    }
    DropCurve();
}

void CCurveTool::ResetOutline()
{
    DropOutline();
    ResetOutlineDrag();
}

// The outline leaves the view; whatever it put into the mask stays.
void CCurveTool::DropCurve()
{
    // No restore happens here, which is what makes this the way to keep the mask: Enter and a
    // right click on a closed outline both end up here.
    m_nCurveDrag = 0;
    m_curve.closed = 0;
    m_curve.RemoveAll();
    m_nDragCurvePoint = -1;
    m_nHoverCurvePoint = -1;
    m_nNearFirst = 0;
    m_doc.ResetLiveEffect();
}

// An empty outline in add and inside mode, its live effect dropped.
void CCurveTool::StartNewOutline()
{
    // The drawing flag is not set here; both callers set it to 1 before they add the first point.
    m_curve.RemoveAll();
    m_curve.closed = 0;
    m_doc.ResetLiveEffect();
    if (CSourceWorkspace* ws = m_doc.Workspace()) {
        // Modes left by the previous outline must not carry over to the new one. A mode chosen
        // after the first click survives until the close.
        ws->SetSubtractMode(0);
        ws->SetOutsideMode(0);
    }
    m_doc.Document()->CurveModesChanged();
}

// Fills the closed drawing curve into the current source's alpha with the workspace's modes.
void CCurveTool::FillCurveIntoMask()
{
    CSourceWorkspace* ws = m_doc.Workspace();
    CDib32* source = ws ? ws->GetCurrentSourceImage() : nullptr;
    // Without a valid source image there is no alpha to fill, and the mask stays as it is.
    if (!source || !source->IsValid())
        return;
    // Both modes are read at this moment, so callers change them in the workspace first.
    m_curve.FillIntoAlpha(source->GetBits(), source->GetWidth(), source->GetHeight(), 0.0, ws->GetSubtractMode(),
                          ws->GetOutsideMode(), 0);
}

// The closed outline becomes the pending live step, starting at `start`; Shift makes it subtract.
// False when the current source has gone.
bool CCurveTool::CloseIntoLiveMask(UINT flags, CPoint start)
{
    CSourceWorkspace* ws = m_doc.Workspace();
    if (!ws || !ws->ValidateCurrentObject())
        return false;
    // This is the edit that records the mask for undo; the later refills of the same outline use
    // EditUndo::None, so one undo covers the close and its adjustments.
    m_doc.Document()->Edit(EditUndo::Mask, [&] {
        if (flags & MK_SHIFT)
            ws->SetSubtractMode(1);
        // Subtract mode has to be settled by now: the live selection is handed the modes here, and
        // the fill after it reads them from the workspace.
        ws->BeginLiveSelection(CColourSelectionTools::kCurve, start.x, start.y, ws->GetSubtractMode(),
                               ws->GetOutsideMode());
        FillCurveIntoMask();
    });
    m_doc.Document()->CurveModesChanged();
    return true;
}

// A closed outline does not count while another tool is current, so RefillClosedCurve and
// CreateFromCurve do nothing then.
int CCurveTool::HasClosedCurve() const
{
    return m_curve.closed == 1 && IsCurrent() ? 1 : 0;
}

bool CCurveTool::NoticesEffectReset() const
{
    return m_curve.closed && !m_nCurveDrag;
}

// ---------------------------------------------------------------- input

void CCurveTool::OnPress(UINT flags, CPoint point)
{
    // Outline points are kept in image coordinates, but the rubber band's end stays in view
    // pixels, because DrawOutline uses it unscaled.
    const CPoint img = m_canvas.Mapping().ViewToImage(point);
    if (m_doc.CurrentTool() == FreehandCurve) {
        FreehandPress(img);
        m_ptRubberEnd = point;
    } else {
        m_ptRubberEnd = point;
        CurvePress(flags, img);
    }
}

// Handles a press in three cases, tested in this order: closing on the first point, grabbing a
// point of a closed outline, and adding a point. Drawing goes on between clicks, so the drawing
// flag stays 1 after the button is released.
void CCurveTool::CurvePress(UINT flags, CPoint img)
{
    CSourceWorkspace* ws = m_doc.Workspace();
    const double zoom = m_canvas.Mapping().Zoom();
    m_pointer.SetButtonHeld(true);
    // A click on the first point closes the outline into a live mask.
    if (!m_curve.closed && m_nCurveDrag && m_curve.IsNearFirstPoint(img.x, img.y, zoom)) {
        m_curve.Close();
        // Clearing the flag along with the close makes the outline live for the other handlers.
        m_nCurveDrag = 0;
        m_nNearFirst = 0;
        m_doc.ResetLiveEffect();
        // A true result also means the workspace exists, so `ws` can be used inside without
        // another test.
        if (CloseIntoLiveMask(flags, img)) {
            ws->UpdateWholeDisplay();
            m_canvas.ShowHelpTopic("livemask");
        }
        m_pointer.SetButtonHeld(false);
        m_canvas.SetStatusPrompt(kCurveClosedPrompt);
        m_canvas.Invalidate();
        return;
    }
    if (m_curve.closed && !m_nCurveDrag) {
        // A miss stores a negative index and adds nothing: a closed outline has to be applied or
        // dropped before clicks start a new one.
        m_nDragCurvePoint = m_curve.HitTestPoint(img.x, img.y, zoom);
        return;
    }
    if (!m_nCurveDrag) {
        m_canvas.ShowHelpTopic(CurveHelpPage(m_doc.CurrentTool()));
        // Runs on the first click of an outline; doing it on later clicks would erase the points
        // already placed.
        StartNewOutline();
    }
    m_canvas.SetStatusPrompt(
        "(ESC) - cancel curve, (DEL) or (Right Click) - remove last point; Close curve by clicking "
        "on the first point.");
    m_nCurveDrag = 1;
    m_curve.AddPoint(img.x, img.y);
    m_canvas.Invalidate();
}

// Unlike CurvePress, a press that misses the points of a closed outline starts a new stroke at
// once. Nothing is restored on the way, so the mask of the earlier outline stays.
void CCurveTool::FreehandPress(CPoint img)
{
    m_pointer.SetButtonHeld(true);
    if (m_curve.closed && !m_nCurveDrag) {
        const int hit = m_curve.HitTestPoint(img.x, img.y, m_canvas.Mapping().Zoom());
        if (hit >= 0) {
            // The drawing flag stays 0 here, and that tells the release that a point was moved and
            // no stroke was drawn.
            m_nDragCurvePoint = hit;
            return;
        }
    }
    StartNewOutline();
    m_canvas.SetStatusPrompt(
        "Hold mouse down and Draw. Release to Finish; (ESC) - cancel curve, (DEL) - remove last point;");
    if (!m_nCurveDrag)
        m_canvas.ShowHelpTopic("pencil");
    m_nCurveDrag = 1;
    m_curve.AddPoint(img.x, img.y);
}

void CCurveTool::OnMove(UINT flags, CPoint point)
{
    const CViewMapping mapping = m_canvas.Mapping();
    const CPoint img = mapping.ViewToImage(point);
    const double zoom = mapping.Zoom();
    const bool down = (flags & MK_LBUTTON) != 0;
    if (m_doc.CurrentTool() == FreehandCurve) {
        if (m_nDragCurvePoint >= 0 && down) {
            // Just the outline follows the pointer; the mask is filled again on release.
            m_curve.MovePoint(m_nDragCurvePoint, img.x, img.y);
        } else {
            if (m_curve.closed)
                m_nHoverCurvePoint = m_curve.HitTestPoint(img.x, img.y, zoom);
            // Each move with the button held adds a point, so a stroke can gather a great many;
            // FreehandRelease thins them.
            if (down && m_pointer.IsButtonHeld() && m_nCurveDrag) {
                m_curve.AddPoint(img.x, img.y);
                m_ptRubberEnd = point;
            }
        }
    } else {
        m_ptRubberEnd = point;
        if (m_nDragCurvePoint >= 0 && down) {
            m_curve.MovePoint(m_nDragCurvePoint, img.x, img.y);
        } else {
            // This flag picks the closing cursor and enlarges the first point's marker. It is 0
            // for a closed outline, which cannot be closed again.
            m_nNearFirst = !m_curve.closed && m_curve.IsNearFirstPoint(img.x, img.y, zoom) ? 1 : 0;
            if (m_curve.closed)
                m_nHoverCurvePoint = m_curve.HitTestPoint(img.x, img.y, zoom);
        }
    }
    m_canvas.Invalidate();
    m_pointer.UpdateCursor();
}

void CCurveTool::OnRelease(UINT flags, CPoint)
{
    CSourceWorkspace* ws = m_doc.Workspace();
    if (m_doc.CurrentTool() == FreehandCurve) {
        FreehandRelease(flags);
        return;
    }
    // For Curve and Poly a release ends a point drag but not the outline, which waits for the next
    // click.
    if (m_nDragCurvePoint >= 0 && m_curve.closed && !m_nCurveDrag && ws->ValidateCurrentObject())
        RedrawLiveCurve(flags);
    // The point is let go even when no redraw took place, or the next move with the button down
    // would drag it again.
    m_nDragCurvePoint = -1;
}

// The closed outline's live mask is drawn again after a point moved; Shift flips add/subtract for it.
void CCurveTool::RedrawLiveCurve(UINT flags)
{
    CSourceWorkspace* ws = m_doc.Workspace();
    CDib32* source = ws->GetCurrentSourceImage();
    if (!source || !source->IsValid())
        return;
    // The flip relies on the mode being 0 or 1: adding with Shift gives 0 ^ 1 = 1, subtracting
    // with Shift gives 1 ^ 1 = 0. The workspace's mode is not changed, so the next refill goes
    // back to it.
    const int subtract = ws->GetSubtractMode() ^ ((flags & MK_SHIFT) ? 1 : 0);
    m_doc.ResetLiveEffect();
    // The pending step's mask drawn again is an edit of the step the close recorded.
    m_doc.Document()->Edit(EditUndo::None, [&] {
        // The old fill comes out first; otherwise the area the outline has left would stay in the
        // mask. The fill is called directly because FillCurveIntoMask would use the stored mode
        // and lose the Shift flip.
        CLiveMask::Restore(ws);
        m_curve.FillIntoAlpha(source->GetBits(), source->GetWidth(), source->GetHeight(), 0.0, subtract,
                              ws->GetOutsideMode(), 0);
    });
    ws->UpdateWholeDisplay();
}

// Ends either a point drag or a stroke. A drag redraws the mask of the existing outline, while a
// stroke is thinned, closed and turned into a new live mask.
void CCurveTool::FreehandRelease(UINT flags)
{
    CSourceWorkspace* ws = m_doc.Workspace();
    if (m_nDragCurvePoint >= 0) {
        if (m_curve.closed && !m_nCurveDrag && ws->ValidateCurrentObject())
            RedrawLiveCurve(flags);
        m_doc.ResetLiveEffect();
        m_nDragCurvePoint = -1;
        return;
    }
    if (!m_nCurveDrag)
        return;
    m_doc.ResetLiveEffect();
    // Fewer than three points enclose no area, so a plain click leaves no outline behind.
    if (m_curve.GetPointCount() < 3) {
        DropCurve();
        return;
    }
    // Thinning comes before the close and the fill, so the mask and the draggable points come from
    // the same reduced outline.
    m_curve.RemoveNearPoints(10.0);
    m_curve.Close();
    m_nCurveDrag = 0;
    // The live selection starts at the stroke's first point, cut to whole pixels; a clicked
    // outline starts at the closing click instead.
    const CCurvePath::Point& first = m_curve.GetPoint(0);
    if (CloseIntoLiveMask(flags, CPoint(static_cast<int>(first.x), static_cast<int>(first.y)))) {
        m_canvas.ShowHelpTopic("livemask");
        ws->UpdateWholeDisplay();
    }
    m_canvas.SetStatusPrompt("Move Points; Change Curvature; (ESC) - Cancel;  (ENTER) - Apply");
}

void CCurveTool::OnRightPress(UINT, CPoint)
{
    if (m_curve.closed && !m_nCurveDrag) {
        // The mask keeps what the outline filled, whereas Esc takes it back.
        DropCurve();
        m_canvas.Invalidate();
        m_canvas.ShowHelpTopic(CurveHelpPage(m_doc.CurrentTool()));
        return;
    }
    // When no point is left the drawing ends, so the next click starts afresh with its modes
    // reset.
    if (m_curve.RemoveLastPoint() <= 0)
        m_nCurveDrag = 0;
    m_canvas.Invalidate();
}

// Enter applies by dropping the outline and leaving the mask; Esc goes through Halt, which
// restores the mask. Delete depends on the state: it switches add and subtract on a closed
// outline, and removes the last point of an open one.
bool CCurveTool::OnKey(UINT key)
{
    const bool closed = m_curve.closed && !m_nCurveDrag;
    switch (key) {
    case VK_RETURN:
        // With nothing to apply, the key is reported as not handled.
        if (!closed)
            return false;
        DropCurve();
        m_canvas.ShowHelpTopic(CurveHelpPage(m_doc.CurrentTool()));
        m_canvas.Invalidate();
        return true;
    case VK_ESCAPE:
        Halt();
        m_canvas.Invalidate();
        return true;
    case VK_DELETE:
        if (closed)
            CurveCommand(CurveAction::ToggleSubtract);
        else if (m_curve.RemoveLastPoint() <= 0)
            m_nCurveDrag = 0;
        m_canvas.Invalidate();
        return true;
    default:
        return false;
    }
}

int CCurveTool::IdleCursor(const CCursorState& s) const
{
    // Shift is tested first, so the erase cursor wins over the point and closing cursors.
    if (s.source && s.shift)
        return EraseCursor;
    // While a point of a closed outline is being dragged this test fails, and the cross cursor
    // below is used.
    if (m_curve.closed && m_nDragCurvePoint < 0)
        return m_nHoverCurvePoint >= 0 ? CrossCursor : 0;
    return m_nNearFirst ? CloseCurveCursor : CrossCursor;
}

// ---------------------------------------------------------------- curve commands

void CCurveTool::RefillClosedCurve()
{
    if (!HasClosedCurve())
        return;
    m_doc.ResetLiveEffect();
    m_doc.Document()->Edit(EditUndo::None, [&] {
        // Restore before fill makes the new shape replace the old one; filling alone would pile
        // one on the other.
        CLiveMask::Restore(m_doc.Workspace());
        FillCurveIntoMask();
    });
    if (CSourceWorkspace* ws = m_doc.Workspace())
        ws->UpdateWholeDisplay();
}

// Acts on the first of three targets that exists: a live outline, then the selection path, then
// the bare modes. While an outline is still open and a selection path exists, the command
// therefore goes to the selection.
int CCurveTool::CurveCommand(CurveAction action)
{
    CSourceWorkspace* ws = m_doc.Workspace();
    if (!m_doc.IsSource() || !ws || !IsCurrent())
        return 0;
    if (m_curve.closed && !m_nCurveDrag) {
        m_doc.ResetLiveEffect();
        if (action == CurveAction::ToggleOutside) {
            ws->SetOutsideMode(!ws->GetOutsideMode());
            m_canvas.ShowHelpTopic(ws->GetOutsideMode() ? "invertcurve" : "normcurve");
        } else if (action == CurveAction::ToggleSubtract) {
            ws->SetSubtractMode(!ws->GetSubtractMode());
            m_canvas.ShowHelpTopic(ws->GetSubtractMode() ? "subtractcurve" : "addcurve");
        } else if (action == CurveAction::SelectionFromCurve) {
            CreateFromCurve();
        }
        // Announced after the switch, so listeners find the new modes in the workspace.
        m_doc.Document()->CurveModesChanged();
        // Create from Curve has taken the outline over as the selection: nothing left to refill.
        if (m_curve.closed) {
            CLiveMask::Restore(ws);
            FillCurveIntoMask();
        }
        ws->UpdateWholeDisplay();
        m_canvas.Invalidate();
        return 1;
    }
    if (ws->GetSelectionPath().HasPoints()) {
        if (action == CurveAction::ToggleOutside) {
            ws->SetSelectionInverted(!ws->IsSelectionInverted());
            // The outside mode is made to follow the selection's inversion, so the two agree when
            // the change is announced below.
            ws->SetOutsideMode(ws->IsSelectionInverted());
            ws->BuildSelectionLimit();
            ws->UpdateWholeDisplay();
            m_doc.Document()->CurveModesChanged();
            m_canvas.ShowShortNotice("Invert Selection");
        } else if (action == CurveAction::SelectionFromCurve) {
            m_canvas.ShowShortNotice("Already Selection");
        } else {
            QApplication::beep();
            m_canvas.ShowShortNotice("No Function");
        }
        m_canvas.Invalidate();
        return 1;
    }
    // Nothing is filled yet, so just the stored mode changes. It takes effect when an open outline
    // is closed; a new outline resets it to 0.
    if (action == CurveAction::ToggleOutside)
        ws->SetOutsideMode(!ws->GetOutsideMode());
    else if (action == CurveAction::ToggleSubtract)
        ws->SetSubtractMode(!ws->GetSubtractMode());
    m_doc.Document()->CurveModesChanged();
    return 1;
}

void CCurveTool::CreateFromCurve()
{
    CSourceWorkspace* ws = m_doc.Workspace();
    if (!m_doc.IsSource() || !ws || !HasClosedCurve())
        return;
    // The curve's own fill is taken out first, because the shape is to limit the mask and not to
    // be part of it.
    CLiveMask::Restore(ws);
    // The path must be made before the points are removed below, since it is built from them.
    ws->MakeSelectionPath(m_curve);
    m_nCurveDrag = 0;
    // CurveCommand tests this flag after the call and skips its refill once it is 0.
    m_curve.closed = 0;
    m_curve.RemoveAll();
    ws->EndLiveSelection();
    m_canvas.ShowShortNotice("Selection");
    ws->UpdateWholeDisplay();
    m_canvas.Invalidate();
}

void CCurveTool::SetLiveCurvature(int value)
{
    CSourceWorkspace* ws = m_doc.Workspace();
    if (!ws || !IsCurrent())
        return;
    // Equals value / 50 - 1: 0 gives -1, 50 gives 0, 75 gives 0.5 and 100 gives 1.
    const double c = (value * 0.01) - (1.0 - value * 0.01);
    // An outline with points takes the dial before the selection does. With neither present the
    // value is kept for the drawing curve.
    if (m_curve.HasPoints() || !ws->HasActiveSelection()) {
        m_curve.curvature = c;
        // An outline still being drawn just stores the curvature; there is no fill to renew until
        // it is closed.
        if (m_curve.closed && !m_nCurveDrag && m_curve.HasPoints() && ws->ValidateCurrentObject()) {
            m_doc.ResetLiveEffect();
            m_doc.Document()->Edit(EditUndo::None, [&] {
                CLiveMask::Restore(ws);
                FillCurveIntoMask();
            });
            ws->UpdateWholeDisplay();
        }
    } else {
        ws->SetSelectionCurvature(c);
        ws->BuildSelectionLimit();
        ws->UpdateWholeDisplay();
    }
    m_canvas.Invalidate();
}

// ---------------------------------------------------------------- selection path

void CCurveTool::ToggleSelectionDisabled()
{
    CSourceWorkspace* ws = m_doc.Workspace();
    if (!ws)
        return;
    ws->SetSelectionDisabled(!ws->IsSelectionDisabled());
    if (ws->IsSelectionDisabled()) {
        ws->ClearSelectionLimit();
    } else {
        // The live fill is taken out before the limit is built, and RefillClosedCurve puts it back
        // afterwards.
        if (HasClosedCurve())
            CLiveMask::Restore(ws);
        ws->BuildSelectionLimit();
    }
    RefillClosedCurve();
    // Needed as well as the refill, which returns without touching the display when there is no
    // closed outline.
    ws->UpdateWholeDisplay();
    m_canvas.Invalidate();
}

void CCurveTool::RemoveSelection()
{
    if (CSourceWorkspace* ws = m_doc.Workspace())
        ws->RemoveSelection();
    // The indexes belong to the removed path; a stale one would keep IsOnSelectionPoint true.
    m_nHoverSelPoint = m_nDragSelPoint = -1;
}

void CCurveTool::DropSelectionWithoutLimit()
{
    CSourceWorkspace* ws = m_doc.Workspace();
    if (ws && ws->GetSelectionPath().HasPoints() && !ws->GetSelectionLimit().IsValid())
        RemoveSelection();
}

bool CCurveTool::PressSelection(CPoint img)
{
    const CSourceWorkspace* ws = m_doc.Workspace();
    if (!ws || !ws->HasActiveSelection())
        return false;
    const int hit = ws->GetSelectionPath().HitTestPoint(img.x, img.y, m_canvas.Mapping().Zoom());
    if (hit < 0)
        return false;
    // The capture begun here is given back in ReleaseSelection, which acts when a point is held.
    m_pointer.Capture();
    m_nDragSelPoint = hit;
    m_canvas.Invalidate();
    return true;
}

bool CCurveTool::MoveSelection(UINT flags, CPoint img)
{
    CSourceWorkspace* ws = m_doc.Workspace();
    if (!ws)
        return false;
    const bool down = (flags & MK_LBUTTON) != 0;
    if (m_nDragSelPoint >= 0 && down) {
        // The path moves with the pointer, but the limit is filled again in ReleaseSelection.
        ws->MoveSelectionPoint(m_nDragSelPoint, img.x, img.y);
        m_canvas.Invalidate();
        return true;
    }
    if (!down) {
        const double zoom = m_canvas.Mapping().Zoom();
        const int hover = ws->HasActiveSelection() ? ws->GetSelectionPath().HitTestPoint(img.x, img.y, zoom) : -1;
        // Repaints when the hovered point changes and not on each move. With the button down and
        // no point grabbed, the hover is left as it was.
        if (hover != m_nHoverSelPoint) {
            m_nHoverSelPoint = hover;
            m_canvas.Invalidate();
        }
    }
    return false;
}

void CCurveTool::RefreshSelectionLimit()
{
    CSourceWorkspace* ws = m_doc.Workspace();
    if (!ws)
        return;
    if (HasClosedCurve()) {
        ws->RefillSelectionLimit();
        RefillClosedCurve(); // rebuilds the display image
    } else {
        ws->BuildSelectionLimit();
        ws->UpdateWholeDisplay();
    }
}

bool CCurveTool::ReleaseSelection()
{
    if (m_nDragSelPoint < 0)
        return false;
    // The held index doubles as the sign of a drag, so it is cleared here and a second release
    // returns false.
    m_nDragSelPoint = -1;
    RefreshSelectionLimit();
    m_pointer.SetButtonHeld(false);
    m_pointer.ReleaseCapture();
    m_canvas.Invalidate();
    return true;
}

// ---------------------------------------------------------------- drawing

void CCurveTool::DrawSelection(CDC& dc)
{
    const CSourceWorkspace* ws = m_doc.Workspace();
    if (!ws || !ws->GetSelectionPath().HasPoints())
        return;
    const CCurvePath& path = ws->GetSelectionPath();
    const int inverted = ws->IsSelectionInverted(), disabled = ws->IsSelectionDisabled();
    const CViewMapping mapping = m_canvas.Mapping();
    const CPoint o = mapping.ImageOrigin();
    const double zoom = mapping.Zoom();
    const int showNormals = m_canvas.ShowNormals(true) ? 1 : 0;
    const int saved = dc.SaveDC();
    // Disabled outranks inverted. The separate inverted colour is used when the normals are off;
    // with them on, the arrows show the side.
    if (disabled)
        dc.SelectPen(PS_DOT, 1, kSelectionDisabledPen);
    else if (inverted && !showNormals)
        dc.SelectPen(PS_SOLID, 2, kSelectionInvertedPen);
    else
        dc.SelectPen(PS_SOLID, 2, kSelectionPen);
    dc.SelectHollowBrush();
    dc.SetBkMode(TRANSPARENT);
    if (inverted && !disabled)
        DrawBorderOutline(dc, mapping.DrawingArea(), showNormals);
    path.Draw(dc, o.x, o.y, zoom, zoom, 0, 0);
    dc.RestoreDC(saved);

    // The points are hidden while the button is held for another tool's work, unless one of them
    // is being dragged.
    const bool showPoints = !m_pointer.IsButtonHeld() || m_nDragSelPoint >= 0 || IsCurrent();
    if (!showPoints || disabled) {
        // The box that places the notice is filled by DrawPoints, which is skipped here, so the
        // notice can expire but is not drawn.
        m_canvas.DropExpiredNotice();
        return;
    }
    CRect box;
    // Must come before PlanArrows and DrawKeptNotice, which both use the box it fills.
    path.DrawPoints(dc, o.x, o.y, zoom, m_nHoverSelPoint, box);
    const ArrowPlan plan = PlanArrows(box, zoom, inverted, path.GetPointCount(), showNormals, 60);
    if (plan.show)
        path.DrawDirectionArrows(dc, o.x, o.y, zoom, 1, inverted ? 0 : 1, plan.step, 0);
    m_canvas.DrawKeptNotice(dc, box);
}

// Leaves quickMask and buttonHeld false, so the rectangle and ellipse parts of DrawOutline do not
// run for this tool.
void CCurveTool::DrawOverlay(CDC& dc)
{
    OutlineLook look;
    look.drawing = m_nCurveDrag;
    look.rubberEnd = m_ptRubberEnd;
    look.hoverPoint = m_nHoverCurvePoint;
    look.nearFirst = m_nNearFirst;
    look.freehand = m_doc.CurrentTool() == FreehandCurve;
    DrawOutline(dc, m_doc, m_canvas, m_curve, look);
}

void CCurveTool::DrawOutline(CDC& dc, IToolDocument& doc, IToolCanvas& canvas, const CCurvePath& curve,
                             const OutlineLook& look)
{
    CSourceWorkspace* ws = doc.Workspace();
    const int outside = ws ? ws->GetOutsideMode() : 0;
    const int showNormals = canvas.ShowNormals(false) ? 1 : 0;
    const CViewMapping mapping = canvas.Mapping();
    const CPoint o = mapping.ImageOrigin();
    const double z = mapping.Zoom();
    int saved = dc.SaveDC();
    dc.SelectPen(PS_SOLID, 2, kCurvePen);
    dc.SetBkMode(TRANSPARENT);
    // A quick mask gets no border, even in outside mode.
    if (outside && curve.HasPoints() && !look.quickMask) {
        dc.SelectHollowBrush();
        DrawBorderOutline(dc, mapping.DrawingArea(), showNormals);
    }
    curve.Draw(dc, o.x, o.y, z, z, 0, 0);
    if (look.quickMask && !curve.closed && curve.GetPointCount() == 4) {
        // The rectangle's path is open while it is dragged: its fourth edge closes it.
        const CCurvePath::Point& last = curve.GetPoint(3);
        const CCurvePath::Point& first = curve.GetPoint(0);
        dc.MoveTo(Trunc(last.x * z + o.x), Trunc(last.y * z + o.y));
        dc.LineTo(Trunc(first.x * z + o.x), Trunc(first.y * z + o.y));
    }
    if (look.drawing && curve.HasPoints()) {
        const CCurvePath::Point& last = curve.GetPoint(curve.GetPointCount() - 1);
        // Image to view is x * zoom + origin: x 100 at zoom 2 with origin 10 lands on 210. The
        // band's other end is already in view pixels.
        dc.MoveTo(Trunc(last.x * z + o.x), Trunc(last.y * z + o.y));
        dc.LineTo(look.rubberEnd.x, look.rubberEnd.y);
    }
    if (look.quickMask && look.buttonHeld && curve.GetPointCount() >= 3) {
        int cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
        curve.GetRectCorners(cx0, cy0, cx1, cy1);
        // The corners come in an order that may depend on the drag, so they are sorted before the
        // width and height are taken.
        const int X1 = Trunc(std::min(cx0, cx1) * z + o.x), Y1 = Trunc(std::min(cy0, cy1) * z + o.y);
        const int X2 = Trunc(std::max(cx0, cx1) * z + o.x), Y2 = Trunc(std::max(cy0, cy1) * z + o.y);
        const int dx = X2 - X1, dy = Y2 - Y1;
        dc.SelectHollowBrush();
        dc.SelectPen(PS_SOLID, 3, kQuickMaskPen);
        // The ellipse is half as wide and high as the rectangle and centred in it: from 100 to
        // 300, dx is 200, the centre 199, and the ellipse runs from 149 to 249.
        dc.Ellipse(X1 + (dx - 1) / 2 - dx / 4, Y1 + (dy - 1) / 2 - dy / 4, X1 + (dx - 1) / 2 + dx / 4,
                   Y1 + (dy - 1) / 2 + dy / 4);
    }
    dc.RestoreDC(saved);

    // A freehand stroke in progress shows no points or arrows, as it has a point for each mouse
    // move.
    if (!look.freehand || curve.closed) {
        CRect box;
        // An open outline passes -1, so no point of it is marked as hovered.
        curve.DrawPoints(dc, o.x, o.y, z, curve.closed ? look.hoverPoint : -1, box);
        const ArrowPlan plan = PlanArrows(box, z, outside, curve.GetPointCount(), showNormals, 50);
        if (plan.show)
            curve.DrawDirectionArrows(dc, o.x, o.y, z, 0, outside ? 0 : 1, plan.step, look.freehand ? 1 : 0);
        // With an active selection the notice is left to DrawSelection, which places it by the
        // selection's own box.
        if (!doc.HasActiveSelection())
            canvas.DrawKeptNotice(dc, box);
    }

    int fx = 0, fy = 0;
    // The marker shows where to click to close, so a closed outline has none. Its 40-pixel arms do
    // not scale with the zoom.
    if (!curve.closed && curve.GetFirstPointScreen(fx, fy, o.x, o.y, z)) {
        saved = dc.SaveDC();
        dc.SetBkMode(TRANSPARENT);
        dc.SelectPen(PS_DOT, 1, kMarkerCross);
        dc.MoveTo(fx - 40, fy);
        dc.LineTo(fx + 40, fy);
        dc.MoveTo(fx, fy - 40);
        dc.LineTo(fx, fy + 40);
        dc.SelectPen(PS_SOLID, 1, kMarkerCircle);
        dc.SelectSolidBrush(kWhite);
        // The circle grows from radius 4 to 5 when a click would close the outline.
        const int r = look.nearFirst ? 5 : 4;
        dc.Ellipse(fx - r, fy - r, fx + r, fy + r);
        dc.RestoreDC(saved);
    }
}
