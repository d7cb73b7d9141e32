// Mouse, wheel and keys while the current source's mask is edited: the selection path's points
// first, then the current tool; and the view's public operations on the brushes, the drawing
// curve and the selection path, which the tools hold.
#include "docview/CorvalaView.h"

#include "docview/tools/CurveTool.h"
#include "docview/tools/MaskBrushTool.h"
#include "docview/tools/PushPullTool.h"
#include "docview/tools/ToolRegistry.h"
#include "docview/tools/TwoPointTool.h"
#include "docview/tools/ViewTool.h"
#include "masking/SourceWorkspace.h"

// ---------------------------------------------------------------- helpers

void CCorvalaView::ShowMaskAgain()
{
    // Does nothing while the mask is visible, so each press can call it without a needless display
    // update or message.
    if (!m_nMaskHidden)
        return;
    if (CSourceWorkspace* ws = m_pDocument->GetWorkspace())
        ws->UpdateWholeDisplay();
    m_nMaskHidden = 0;
    ShowTransientMessage("Mask ON");
    m_pDocument->MaskShownAgain();
}

// The current tool if it works in source editing, otherwise null; the input handlers then ignore
// the event.
CViewTool* CCorvalaView::SourceTool() const
{
    CViewTool& tool = Tool();
    return tool.WorksIn(true) ? &tool : nullptr;
}

// ---------------------------------------------------------------- buttons

void CCorvalaView::SourceLButtonDown(UINT flags, CPoint point)
{
    if (!m_pDocument->GetWorkspace())
        return;
    // Comes before the choice of action, so even a press that only starts a pan brings a hidden
    // mask back.
    ShowMaskAgain();
    // Panning with Alt outranks both the selection path and the tool, which don't see this press.
    if (m_pToolHost->AltHeld()) {
        m_pComposeInput->BeginPan(point);
        return;
    }
    if (m_pTools->Curves().PressSelection(ViewToImage(point)))
        return;
    if (CViewTool* tool = SourceTool())
        tool->OnPress(flags, point);
}

void CCorvalaView::SourceMouseMove(UINT flags, CPoint point)
{
    if (!m_pDocument->GetWorkspace())
        return;
    // A move taken by the selection path never reaches the tool. The cursor is refreshed here
    // because the path may want another one under the pointer.
    if (m_pTools->Curves().MoveSelection(flags, ViewToImage(point))) {
        OnSetCursor();
        return;
    }
    if (CViewTool* tool = SourceTool())
        tool->OnMove(flags, point);
}

void CCorvalaView::SourceLButtonUp(UINT flags, CPoint point)
{
    // The outline under the pointer shows again where the stroke ended: the next move erases it there.
    m_ptOutline = point;
    if (!m_pDocument->GetWorkspace())
        return;
    if (m_pTools->Curves().ReleaseSelection())
        return;
    // Without a source tool the release is still completed below: the held flag is cleared and the
    // mouse capture given up.
    if (CViewTool* tool = SourceTool())
        tool->OnRelease(flags, point);
    m_bButtonHeld = false;
    ReleaseCapture();
    Invalidate();
}

void CCorvalaView::SourceRButtonDown(UINT flags, CPoint point)
{
    if (!m_pDocument->GetWorkspace())
        return;
    if (CViewTool* tool = SourceTool())
        tool->OnRightPress(flags, point);
}

void CCorvalaView::SourceRButtonUp(UINT flags, CPoint point)
{
    m_ptOutline = point;
    if (CViewTool* tool = SourceTool())
        tool->OnRightRelease(flags, point);
}

// ---------------------------------------------------------------- wheel and keys

void CCorvalaView::SourceMouseWheel(UINT flags, int delta)
{
    if (delta == 0)
        return;
    if (CViewTool* tool = SourceTool())
        tool->OnWheel(flags, delta);
}

// Returns nonzero when the key was used. The order matters: Tab and the selection path come before
// the tool, and the tool comes before the defaults for Enter, Escape and Delete.
int CCorvalaView::SourceHandleKey(UINT key)
{
    if (!Workspace())
        return 0;
    // Tab toggles the curve's inside/outside mode; Delete switches an active selection path off.
    if (key == VK_TAB)
        return CurveCommand(CurveAction::ToggleOutside);
    // With no active selection, Delete falls through to the tool.
    if (key == VK_DELETE && HasActiveSelection()) {
        OnToggleSelectionDisabled();
        return 1;
    }
    CViewTool* tool = SourceTool();
    if (tool && tool->OnKey(key))
        return 1;
    // Enter that no tool takes ends source editing.
    if (key == VK_RETURN) {
        m_pDocument->SetEditMode(IViewDocument::EditComposition);
        return 1;
    }
    // Escape and Delete count as handled even if nothing used them; other keys are reported as
    // unused.
    return key == VK_ESCAPE || key == VK_DELETE ? 1 : 0;
}

// ---------------------------------------------------------------- the tool options into the tools

void CCorvalaView::ApplyToolOptions(const CDocumentChange::ToolOptions& change)
{
    // The change only names the part that changed; the values are read from the document's current
    // options.
    const CToolOptions& options = m_pDocument->GetToolOptions();
    switch (change.part) {
    case ToolOptionsPart::Brush: {
        // The preview flag is on while the change reports tracking and goes off with the first
        // change that doesn't.
        m_nBrushPreview = change.tracking ? 1 : 0;
        CBrushTip& tip = m_pTools->MaskBrush().Tip();
        tip.SetSize(options.brushSize);
        tip.SetOpacity(options.brushOpacity);
        tip.SetSoftness(options.brushSoftness);
        // Follows the three setters, so the tip is rebuilt once from the complete set of values.
        tip.Rebuild();
        break;
    }
    case ToolOptionsPart::PushPullSize:
        m_nBrushPreview = change.tracking ? 1 : 0;
        m_pTools->PushPull().SetSize(options.pushPullSize);
        break;
    case ToolOptionsPart::LiveCurvature: m_pTools->Curves().SetLiveCurvature(options.liveCurvature); break;
    case ToolOptionsPart::Panel: break;
    }
}

const CBrushTip& CCorvalaView::GetBrushTip() const { return m_pTools->MaskBrush().Tip(); }
const CMaskPushPull& CCorvalaView::GetPushPull() const { return m_pTools->PushPull().Brush(); }
int CCorvalaView::GetPinState() const { return m_pTools->TwoPoint().PinState(); }

// ---------------------------------------------------------------- live step, curve and selection

const CCurvePath& CCorvalaView::GetDrawingCurve() const { return m_pTools->Curves().Outline(); }
// The selection path is the source workspace's; without one, an empty path.
const CCurvePath& CCorvalaView::GetSelectionPath() const
{
    // Static because a reference is returned: it must outlive the call when there is no workspace.
    static const CCurvePath kNoPath;
    const CSourceWorkspace* ws = Workspace();
    return ws ? ws->GetSelectionPath() : kNoPath;
}
int CCorvalaView::GetCurveDragState() const { return m_pTools->Curves().DragState(); }
int CCorvalaView::HasActiveSelection() const
{
    const CSourceWorkspace* ws = Workspace();
    return ws ? ws->HasActiveSelection() : 0;
}
int CCorvalaView::HasClosedCurve() const { return m_pTools->Curves().HasClosedCurve(); }
void CCorvalaView::RefillClosedCurve() { m_pTools->Curves().RefillClosedCurve(); }
int CCorvalaView::CurveCommand(CurveAction action) { return m_pTools->Curves().CurveCommand(action); }
void CCorvalaView::OnCreateFromCurve() { m_pTools->Curves().CreateFromCurve(); }
void CCorvalaView::OnToggleSelectionDisabled() { m_pTools->Curves().ToggleSelectionDisabled(); }

// Drops the live effect. A second call finds none and returns before it can show the notice again.
void CCorvalaView::ResetLiveEffect()
{
    if (!m_pLiveEffect)
        return;
    m_pLiveEffect.reset();
    CSourceWorkspace* ws = Workspace();
    // The effect is gone by now in any case; only the notice depends on a valid live selection
    // mask and on a tool that wants to report the reset.
    if (ws && ws->GetLiveSelectionMask().IsValid() && Tool().NoticesEffectReset())
        ShowShortNotice("Effect Reset");
}
