/*
 * Routes mouse, wheel and key input over the source to the current tool and draws the overlays on
 * top of it. For left presses, moves and releases the curve tool's selection path is asked first,
 * and what it takes does not reach the current tool. Most handlers do nothing without a workspace.
 * The input side leaves the pointer position, the inside flag and the brush preview flag behind,
 * which hovering, outline redraws and the next paint rely on.
 */
#include "docview/ViewSourceInput.h"

#include "docview/IViewDocument.h"
#include "docview/ViewCommandHost.h"
#include "docview/tools/CurveTool.h"
#include "docview/tools/MaskBrushTool.h"
#include "docview/tools/PanTool.h"
#include "docview/tools/PushPullTool.h"
#include "docview/tools/ToolContext.h"
#include "docview/tools/ToolRegistry.h"
#include "docview/tools/TwoPointTool.h"
#include "docview/tools/ViewTool.h"
#include "masking/SourceWorkspace.h"

#include <string>

CViewSourceInput::CViewSourceInput(IToolContext& view, IViewCommandHost& host, CToolRegistry& tools)
    : m_view(view), m_host(host), m_tools(tools)
{
}

// ---------------------------------------------------------------- helpers

void CViewSourceInput::ShowMaskAgain()
{
    if (!m_host.IsMaskHidden())
        return;
    if (CSourceWorkspace* ws = m_view.Workspace())
        ws->UpdateWholeDisplay();
    m_host.ClearMaskHidden();
    m_view.ShowTransientMessage("Mask ON");
    m_view.Document()->MaskShownAgain();
}

// Clears the hidden state and tells the document, but unlike ShowMaskAgain neither updates the
// workspace's display nor shows a message.
void CViewSourceInput::ShowMaskIfHidden()
{
    if (!m_host.IsMaskHidden())
        return;
    m_host.ClearMaskHidden();
    m_view.Document()->MaskShownAgain();
}

// Null when the current tool does not work in the source, so each caller tests the result and the
// event is dropped for such a tool.
CViewTool* CViewSourceInput::Tool() const
{
    CViewTool& tool = m_view.CurrentToolObject();
    return tool.WorksIn(true) ? &tool : nullptr;
}

// ---------------------------------------------------------------- buttons

void CViewSourceInput::OnLButtonDown(UINT flags, CPoint point)
{
    if (!m_view.Workspace())
        return;
    // Comes before any dispatch, so a hidden mask is back even when the press goes on to start a
    // pan or take a selection point.
    ShowMaskAgain();
    // Alt wins over the selection path and the tool: a pan can start on top of a selection point
    // without moving it.
    if (m_view.AltHeld()) {
        m_tools.Pan().Begin(point);
        return;
    }
    // The selection path works in image coordinates, so the point is converted here; the tools
    // receive it in view coordinates.
    if (m_tools.Curves().PressSelection(m_view.Mapping().ViewToImage(point)))
        return;
    if (CViewTool* tool = Tool())
        tool->OnPress(flags, point);
}

void CViewSourceInput::OnMouseMove(UINT flags, CPoint point)
{
    if (!m_view.Workspace())
        return;
    if (m_tools.Curves().MoveSelection(flags, m_view.Mapping().ViewToImage(point))) {
        m_view.UpdateCursor();
        return;
    }
    if (CViewTool* tool = Tool())
        tool->OnMove(flags, point);
}

void CViewSourceInput::OnLButtonUp(UINT flags, CPoint point)
{
    // The outline under the pointer shows again where the stroke ended: the next move erases it there.
    m_ptOutline = point;
    if (!m_view.Workspace())
        return;
    if (m_tools.Curves().ReleaseSelection())
        return;
    if (CViewTool* tool = Tool())
        tool->OnRelease(flags, point);
    // Reached whether or not a tool works in the source, so the held state and the capture do not
    // depend on one. While the button counts as held, IsHovering stays false.
    m_view.SetButtonHeld(false);
    m_view.ReleaseCapture();
    m_view.Invalidate();
}

void CViewSourceInput::OnRButtonDown(UINT flags, CPoint point)
{
    if (!m_view.Workspace())
        return;
    if (CViewTool* tool = Tool())
        tool->OnRightPress(flags, point);
}

void CViewSourceInput::OnRButtonUp(UINT flags, CPoint point)
{
    m_ptOutline = point;
    if (CViewTool* tool = Tool())
        tool->OnRightRelease(flags, point);
}

// ---------------------------------------------------------------- wheel and keys

void CViewSourceInput::OnMouseWheel(UINT flags, int delta)
{
    if (delta == 0)
        return;
    if (CViewTool* tool = Tool())
        tool->OnWheel(flags, delta);
}

void CViewSourceInput::OnKeyDown(UINT key)
{
    // On a US keyboard these are the [ and ] keys; other keys do not reach the tool through this
    // handler.
    if (key == VK_OEM_4 || key == VK_OEM_6)
        if (CViewTool* tool = Tool())
            tool->OnKey(key);
}

// Returns nonzero when the key is used up and 0 when it is left to the caller. The order decides
// who gets a key: Tab and the Delete of an active selection come before the tool, Enter after it.
int CViewSourceInput::HandleKey(UINT key)
{
    CSourceWorkspace* ws = m_view.Workspace();
    if (!ws)
        return 0;
    // Tab toggles the curve's inside/outside mode; Delete switches an active selection path off.
    if (key == VK_TAB)
        return m_tools.Curves().CurveCommand(CurveAction::ToggleOutside);
    if (key == VK_DELETE && ws->HasActiveSelection()) {
        m_tools.Curves().ToggleSelectionDisabled();
        return 1;
    }
    CViewTool* tool = Tool();
    if (tool && tool->OnKey(key))
        return 1;
    // Enter that no tool takes ends source editing.
    if (key == VK_RETURN) {
        m_view.Document()->SetEditMode(IViewDocument::EditComposition);
        return 1;
    }
    // Escape and Delete count as handled even if the tool declined them. Delete without an active
    // selection, for example, goes to the tool first and still returns 1 here.
    return key == VK_ESCAPE || key == VK_DELETE ? 1 : 0;
}

// ---------------------------------------------------------------- the brush outline

bool CViewSourceInput::IsHovering() const
{
    return !m_view.IsButtonHeld() && m_nMouseInside && !m_tools.Curves().IsOnSelectionPoint();
}

// The outline under the pointer follows it: the squares at the old and the new place are redrawn.
void CViewSourceInput::TrackOutline(CPoint point, int size)
{
    // Both old values are saved before being overwritten, since the square at the previous place
    // has to be redrawn too.
    const CPoint previous = m_ptOutline;
    const bool wasInside = m_nMouseInside != 0;
    m_nMouseInside = 1;
    m_ptOutline = point;
    // Half the side of the redrawn square, with 5 view pixels of margin: a size that maps to 40
    // view pixels gives 40 / 2 + 5 = 25, a square 50 wide.
    const int half = m_view.Mapping().ToViewLength(size) / 2 + 5;
    // On the first move after the pointer enters there is no earlier outline to erase, so only the
    // new square is redrawn.
    if (wasInside)
        m_view.InvalidateRect(CRect(previous.x - half, previous.y - half, previous.x + half, previous.y + half));
    m_view.InvalidateRect(CRect(point.x - half, point.y - half, point.x + half, point.y + half));
}

void CViewSourceInput::OnMouseLeave()
{
    // A repeated leave costs no repaint. The first one redraws the whole view, and the cleared
    // flag ends hovering.
    if (!m_nMouseInside)
        return;
    m_nMouseInside = 0;
    m_view.Invalidate();
}

// ---------------------------------------------------------------- drawing over the source

void CViewSourceInput::DrawOverlays(CDC& dc)
{
    CViewTool* tool = Tool();
    // The brush preview while a brush slider moves, in the middle of the view, for one paint.
    if (m_nBrushPreview) {
        const CRect area = m_view.Mapping().DrawingArea();
        const CPoint centre((area.left + area.right) / 2, (area.top + area.bottom) / 2);
        // The current tool draws its own preview if it has one; with no tool, or one that returns
        // false, the mask brush draws it instead.
        if (!tool || !tool->DrawSizePreview(dc, centre))
            m_tools.MaskBrush().DrawSizePreview(dc, centre);
        m_nBrushPreview = 0;
    }
    // Drawn in this order, the pointer overlay lies beneath the selection path and the tool's own
    // overlay lies above both.
    if (tool)
        tool->DrawPointerOverlay(dc);
    m_tools.Curves().DrawSelection(dc);
    if (tool)
        tool->DrawOverlay(dc);
}

// ---------------------------------------------------------------- the tool options into the tools

void CViewSourceInput::ApplyToolOptions(const CDocumentChange::ToolOptions& change)
{
    // The values come from the document's options; the change itself says only which part to copy
    // and whether a slider is still being tracked.
    const CToolOptions& options = m_view.Document()->GetToolOptions();
    switch (change.part) {
    case ToolOptionsPart::Brush: {
        // A change without tracking also cancels a preview that has not been painted yet.
        m_nBrushPreview = change.tracking ? 1 : 0;
        CBrushTip& tip = m_tools.MaskBrush().Tip();
        tip.SetSize(options.brushSize);
        tip.SetOpacity(options.brushOpacity);
        tip.SetSoftness(options.brushSoftness);
        // Follows the three setters, so a single rebuild covers size, opacity and softness
        // together.
        tip.Rebuild();
        break;
    }
    case ToolOptionsPart::PushPullSize:
        m_nBrushPreview = change.tracking ? 1 : 0;
        m_tools.PushPull().SetSize(options.pushPullSize);
        break;
    case ToolOptionsPart::LiveCurvature: m_tools.Curves().SetLiveCurvature(options.liveCurvature); break;
    // Nothing to hand to the tools for this part.
    case ToolOptionsPart::Panel: break;
    }
}

// ---------------------------------------------------------------- what the tools hold

const CBrushTip& CViewSourceInput::GetBrushTip() const { return m_tools.MaskBrush().Tip(); }
const CMaskPushPull& CViewSourceInput::GetPushPull() const { return m_tools.PushPull().Brush(); }
int CViewSourceInput::GetPinState() const { return m_tools.TwoPoint().PinState(); }
const CCurvePath& CViewSourceInput::GetDrawingCurve() const { return m_tools.Curves().Outline(); }
const CCurvePath& CViewSourceInput::GetSelectionPath() const
{
    // Static, so the returned reference stays valid after the call when there is no workspace;
    // callers get this shared path instead of having to test for null.
    static const CCurvePath kNoPath;
    const CSourceWorkspace* ws = m_view.Workspace();
    return ws ? ws->GetSelectionPath() : kNoPath;
}
int CViewSourceInput::GetCurveDragState() const { return m_tools.Curves().DragState(); }
