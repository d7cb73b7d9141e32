/*
 * Runs the three click-to-select mask tools (hue range, hole fill and magic wand) through one
 * class that branches on the current tool. A press begins a live selection at the clicked image
 * point and then runs the matching selection as a mask edit. The selection stays live until Enter
 * or Commit ends it with the mask kept, or Halt restores the mask first.
 */
#include "docview/tools/ColourPickTool.h"

#include "docview/IViewDocument.h"
#include "docview/tools/LiveMask.h"
#include "docview/tools/ToolCanvas.h"
#include "docview/tools/ToolDocument.h"
#include "imaging/GrayBuffer.h"
#include "masking/ColourSelectionTools.h"
#include "masking/SourceWorkspace.h"

namespace {

constexpr const char* kColourPrompt =
    "(SHIFT) click to Subtract Mask; Use the Live Tolerance dial to adjust the tolerance;  (ESC) - Cancel";

} // namespace

void CColourPickTool::OnEnter(ToolMode)
{
    m_doc.Document()->SetToolPanel(SourcePanelMode::LiveTolerance, 10);
}

void CColourPickTool::OnPress(UINT flags, CPoint point)
{
    CColourSelectionTools* tools = m_doc.Document()->GetColourTools();
    // Without colour tools the press is ignored, before any live selection is touched.
    if (!tools)
        return;
    const CPoint img = m_canvas.Mapping().ViewToImage(point);
    const int subtract = (flags & MK_SHIFT) ? 1 : 0;
    const ToolMode mode = m_doc.CurrentTool();
    // The selection is one mask edit: its undo step first (a clone takes none).
    auto select = [&](void (CColourSelectionTools::*run)(int, int, int, int)) {
        // On a mask that is not editable the selection step is skipped, though the live selection
        // has already begun and the prompt still changes.
        if (tools->IsEditable())
            m_doc.Document()->Edit(EditUndo::Mask, [&] { (tools->*run)(img.x, img.y, subtract, 0); });
    };
    if (mode == FromHue) {
        tools->EndLiveSelection();
        m_doc.ResetLiveEffect();
        tools->BeginLiveSelection(CColourSelectionTools::kHuePick, img.x, img.y, subtract, 0);
        // Hue picking does not start at tolerance 0: it is raised to 2 before MaskFromHue runs,
        // and other values are kept.
        if (tools->GetTolerance() == 0)
            tools->SetLiveTolerance(2);
        select(&CColourSelectionTools::MaskFromHue);
    } else if (mode == FloodFill) {
        tools->BeginLiveSelection(CColourSelectionTools::kFillHoles, img.x, img.y, subtract, 0);
        m_doc.ResetLiveEffect();
        select(&CColourSelectionTools::FloodFillHoles);
    } else {
        tools->EndLiveSelection();
        m_doc.ResetLiveEffect();
        tools->BeginLiveSelection(CColourSelectionTools::kMagicWand, img.x, img.y, subtract, 0);
        select(&CColourSelectionTools::MagicWand);
    }
    m_canvas.SetStatusPrompt(kColourPrompt);
    m_canvas.Invalidate();
}

bool CColourPickTool::OnKey(UINT key)
{
    CSourceWorkspace* ws = m_doc.Workspace();
    switch (key) {
    case VK_RETURN:
        ws->EndLiveSelection();
        m_canvas.Invalidate();
        return true;
    case VK_ESCAPE:
        Halt();
        return true;
    case VK_DELETE:
        // Delete is reported as used even with nothing pending; Esc goes through Halt either way.
        if (ws->GetLiveSelectionMask().IsValid())
            Halt();
        return true;
    default:
        return false;
    }
}

// Keeps the mask as selected, unlike Halt, which restores it. The live effect is reset even
// without a workspace.
void CColourPickTool::Commit()
{
    if (CSourceWorkspace* ws = m_doc.Workspace())
        ws->EndLiveSelection();
    m_doc.ResetLiveEffect();
}

void CColourPickTool::Halt()
{
    CSourceWorkspace* ws = m_doc.Workspace();
    // Taking a pending selection back is an edit of the mask.
    m_doc.Document()->TryEdit([&] {
        // Read before the restore and the end of the selection, so the returned value tells
        // TryEdit whether there was anything to take back.
        const bool pending = ws->GetLiveSelectionMask().IsValid();
        CLiveMask::Restore(ws);
        ws->EndLiveSelection();
        return pending;
    });
    // Refreshes the display after the edit, once the mask has been restored.
    ws->UpdateWholeDisplay();
    m_doc.ResetLiveEffect();
    m_canvas.Invalidate();
}

// Undoing a colour range or magic wand selection says so; a hole fill goes quietly.
bool CColourPickTool::NoticesEffectReset() const
{
    return m_doc.CurrentTool() != FloodFill;
}

int CColourPickTool::IdleCursor(const CCursorState& s) const
{
    // Shift shows the eraser for all three tools, matching the subtract flag that OnPress takes
    // from MK_SHIFT.
    if (s.source && s.shift)
        return EraseCursor;
    const ToolMode mode = m_doc.CurrentTool();
    return mode == FromHue ? HuePickCursor : mode == FloodFill ? FillCursor : MagicWandCursor;
}

// The notice of a reset effect stays while the colour selection shows.
void CColourPickTool::DrawOverlay(CDC& dc)
{
    // Hole filling is left out here as in NoticesEffectReset.
    if (m_doc.CurrentTool() != FloodFill && !m_doc.HasActiveSelection())
        m_canvas.DrawKeptNotice(dc, m_canvas.Mapping().ClientRect());
}
