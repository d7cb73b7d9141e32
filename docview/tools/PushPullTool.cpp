#include "docview/tools/PushPullTool.h"

#include "composition/CompObject.h"
#include "docview/IViewDocument.h"
#include "docview/tools/ToolContext.h"
#include "masking/BrushTip.h"
#include "masking/SourceWorkspace.h"

#include <algorithm>

bool CPushPullTool::CanEnter(ToolMode) const
{
    return m_ctx.Document()->GetCurrentSourceObjectId() > 0;
}

void CPushPullTool::OnEnter(ToolMode)
{
    Attach();
    m_ctx.Document()->SetToolPanel(SourcePanelMode::PushPullSize, m_nSize);
}

void CPushPullTool::Attach()
{
    CSourceWorkspace* ws = m_ctx.Workspace();
    CCompObject* object = ws ? ws->GetCurrentObject() : nullptr;
    if (!object)
        return;
    m_pushPull.Attach(&object->m_source, &ws->GetDisplayImage(), ws->IsEditingKnockOut());
    m_pushPull.SetSize(m_nSize);
    m_pushPull.SetStrength(0.07);
}

void CPushPullTool::OnPress(UINT flags, CPoint point)
{
    CSourceWorkspace* ws = m_ctx.Workspace();
    CCompObject* object = ws ? ws->GetCurrentObject() : nullptr;
    if (!object)
        return;
    const CPoint img = m_ctx.ViewToImage(point);
    m_pushPull.SetStrength((flags & MK_SHIFT) ? 0.01 : (flags & MK_CONTROL) ? 0.1 : 0.06);
    m_pushPull.Attach(&object->m_source, &m_ctx.Document()->GetViewImage(), ws->IsEditingKnockOut());
    // One undo step for the stroke, which goes on while the pointer moves.
    m_ctx.Document()->Edit(EditUndo::Mask, [&] { m_pushPull.BeginStroke(img.x, img.y, &object->m_source, ws); });
    m_ctx.RedrawNow();
    m_ctx.Capture();
}

void CPushPullTool::OnMove(UINT flags, CPoint point)
{
    if (m_ctx.IsButtonHeld()) {
        if (!m_ctx.AltHeld()) {
            const CPoint img = m_ctx.ViewToImage(point);
            // The stroke goes on: an edit of the step its press recorded.
            m_ctx.Document()->Edit(EditUndo::None, [&] { m_pushPull.ContinueStroke(img.x, img.y); });
            m_ctx.RedrawNow();
        }
        return;
    }
    if (!(flags & (MK_LBUTTON | MK_RBUTTON)) && !m_ctx.AltHeld())
        m_ctx.TrackOutline(point, m_pushPull.GetSize());
}

void CPushPullTool::OnRelease(UINT, CPoint point)
{
    if (!m_ctx.IsButtonHeld())
        return;
    const CPoint img = m_ctx.ViewToImage(point);
    m_ctx.Document()->Edit(EditUndo::None, [&] { m_pushPull.EndStroke(img.x, img.y); });
    m_ctx.RedrawNow();
    m_nSize = m_pushPull.GetSize();
    m_pushPull.ResetField();
    m_ctx.Document()->MarkCurrentSourceChanged();
}

bool CPushPullTool::OnWheel(UINT, int delta)
{
    m_pushPull.SetSize(std::clamp(m_pushPull.GetSize() + (delta > 0 ? 5 : -5), 2, 100));
    AfterChange();
    return true;
}

bool CPushPullTool::OnKey(UINT key)
{
    if (key != VK_OEM_4 && key != VK_OEM_6)
        return false;
    m_pushPull.SetSize(std::clamp(m_pushPull.GetSize() + (key == VK_OEM_6 ? 2 : -2), 2, 100));
    AfterChange();
    return true;
}

// The source pane's slider shows the new size.
void CPushPullTool::AfterChange()
{
    m_ctx.Invalidate();
    m_ctx.Document()->SetPushPullSize(m_pushPull.GetSize(), 0);
}

bool CPushPullTool::DrawSizePreview(CDC& dc, CPoint centre)
{
    CDiscPainter::Disc disc;
    disc.radius = disc.hard = m_ctx.ToViewLength(m_pushPull.GetSize()) / 2;
    disc.level = 160;
    disc.opacity = m_tip.GetOpacity();
    disc.channel = 0; // red
    disc.pushPull = 1;
    disc.ring = 1;
    m_disc.Tint(dc, m_ctx.ClientRect(), centre, disc);
    return true;
}

// The push/pull circle under the pointer.
void CPushPullTool::DrawPointerOverlay(CDC& dc)
{
    if (!m_ctx.IsHovering())
        return;
    CDiscPainter::Disc disc;
    disc.radius = m_ctx.ToViewLength(m_pushPull.GetSize()) / 2;
    disc.opacity = m_tip.GetOpacity();
    m_disc.Tint(dc, m_ctx.ClientRect(), m_ctx.MousePoint(), disc);
}
