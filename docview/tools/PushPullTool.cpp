/*
 * Runs push/pull strokes over the current source object through m_pushPull, passing it one image
 * point per pointer event. The press records the undo step and the later edits of the stroke join
 * it. Attach prepares the brush on entry, and the press attaches it anew to the object that is
 * current then. The brush holds the live size; m_nSize takes it over when a stroke ends and gives
 * it back on entry.
 */
#include "docview/tools/PushPullTool.h"

#include "composition/CompObject.h"
#include "docview/IViewDocument.h"
#include "docview/tools/ToolCanvas.h"
#include "docview/tools/ToolDocument.h"
#include "docview/tools/ToolPointer.h"
#include "masking/BrushTip.h"
#include "masking/SourceWorkspace.h"

#include <algorithm>

bool CPushPullTool::CanEnter(ToolMode) const
{
    return m_doc.Document()->GetCurrentSourceObjectId() > 0;
}

void CPushPullTool::OnEnter(ToolMode)
{
    Attach();
    m_doc.Document()->SetToolPanel(SourcePanelMode::PushPullSize, m_nSize);
}

// Without a workspace or a current object the brush is left as it was. The strength set here lasts
// until a press picks its own.
void CPushPullTool::Attach()
{
    CSourceWorkspace* ws = m_doc.Workspace();
    CCompObject* object = ws ? ws->GetCurrentObject() : nullptr;
    if (!object)
        return;
    m_pushPull.Attach(&object->m_source, &ws->GetDisplayImage(), ws->IsEditingKnockOut());
    m_pushPull.SetSize(m_nSize);
    m_pushPull.SetStrength(0.07);
}

void CPushPullTool::OnPress(UINT flags, CPoint point)
{
    CSourceWorkspace* ws = m_doc.Workspace();
    CCompObject* object = ws ? ws->GetCurrentObject() : nullptr;
    if (!object)
        return;
    const CPoint img = m_canvas.Mapping().ViewToImage(point);
    // Chosen once per press, so changing keys during a stroke does not alter it. Shift is tested
    // first and wins when both keys are down.
    m_pushPull.SetStrength((flags & MK_SHIFT) ? 0.01 : (flags & MK_CONTROL) ? 0.1 : 0.06);
    m_pushPull.Attach(&object->m_source, &m_doc.Document()->GetViewImage(), ws->IsEditingKnockOut());
    // One undo step for the stroke, which goes on while the pointer moves.
    m_doc.Document()->Edit(EditUndo::Mask, [&] { m_pushPull.BeginStroke(img.x, img.y, &object->m_source, ws); });
    m_canvas.RedrawNow();
    m_pointer.Capture();
}

void CPushPullTool::OnMove(UINT flags, CPoint point)
{
    if (m_pointer.IsButtonHeld()) {
        // Alt pauses the stroke: its moves are skipped, and the return below still keeps the
        // outline tracking from running.
        if (!m_pointer.AltHeld()) {
            const CPoint img = m_canvas.Mapping().ViewToImage(point);
            // The stroke goes on: an edit of the step its press recorded.
            m_doc.Document()->Edit(EditUndo::None, [&] { m_pushPull.ContinueStroke(img.x, img.y); });
            m_canvas.RedrawNow();
        }
        return;
    }
    if (!(flags & (MK_LBUTTON | MK_RBUTTON)) && !m_pointer.AltHeld())
        m_pointer.TrackOutline(point, m_pushPull.GetSize());
}

void CPushPullTool::OnRelease(UINT, CPoint point)
{
    if (!m_pointer.IsButtonHeld())
        return;
    const CPoint img = m_canvas.Mapping().ViewToImage(point);
    m_doc.Document()->Edit(EditUndo::None, [&] { m_pushPull.EndStroke(img.x, img.y); });
    m_canvas.RedrawNow();
    // Sizes set by wheel or key live in the brush alone until a stroke ends; Attach puts back
    // m_nSize.
    m_nSize = m_pushPull.GetSize();
    m_pushPull.ResetField();
    m_doc.Document()->MarkCurrentSourceChanged();
}

bool CPushPullTool::OnWheel(UINT, int delta)
{
    // Steps of 5 stop at the limits: 98 goes up to 100 and 4 down to 2.
    m_pushPull.SetSize(std::clamp(m_pushPull.GetSize() + (delta > 0 ? 5 : -5), 2, 100));
    AfterChange();
    return true;
}

bool CPushPullTool::OnKey(UINT key)
{
    if (key != VK_OEM_4 && key != VK_OEM_6)
        return false;
    // The wheel's limits with a finer step: 60 becomes 62 or 58.
    m_pushPull.SetSize(std::clamp(m_pushPull.GetSize() + (key == VK_OEM_6 ? 2 : -2), 2, 100));
    AfterChange();
    return true;
}

// The source pane's slider shows the new size.
void CPushPullTool::AfterChange()
{
    m_canvas.Invalidate();
    m_doc.Document()->SetPushPullSize(m_pushPull.GetSize(), 0);
}

bool CPushPullTool::DrawSizePreview(CDC& dc, CPoint centre)
{
    CDiscPainter::Disc disc;
    // The brush size is a diameter, so its view length is halved.
    disc.radius = disc.hard = m_canvas.Mapping().ToViewLength(m_pushPull.GetSize()) / 2;
    disc.level = 160;
    disc.opacity = m_tip.GetOpacity();
    disc.channel = 0; // red
    disc.pushPull = 1;
    disc.ring = 1;
    m_disc.Tint(dc, m_canvas.Mapping().ClientRect(), centre, disc);
    return true;
}

// The push/pull circle under the pointer.
void CPushPullTool::DrawPointerOverlay(CDC& dc)
{
    if (!m_pointer.IsHovering())
        return;
    CDiscPainter::Disc disc;
    disc.radius = m_canvas.Mapping().ToViewLength(m_pushPull.GetSize()) / 2;
    disc.opacity = m_tip.GetOpacity();
    m_disc.Tint(dc, m_canvas.Mapping().ClientRect(), m_pointer.MousePoint(), disc);
}
