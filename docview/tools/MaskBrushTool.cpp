/*
 * Turns pointer input into brush strokes on the current source's mask. A press records the undo
 * step with the first dab, moves add dabs to that step, and the release marks the source as
 * changed. Both buttons run through BeginStroke and PaintAt, with paint 1 to add and 0 to erase.
 * The wheel and the keys change the same tip that the strokes and the tinted previews use, so each
 * change ends in AfterChange.
 */
#include "docview/tools/MaskBrushTool.h"

#include "docview/IViewDocument.h"
#include "docview/tools/ToolCanvas.h"
#include "docview/tools/ToolDocument.h"
#include "docview/tools/ToolPointer.h"
#include "masking/ColourSelectionTools.h"
#include "masking/SourceWorkspace.h"

#include <algorithm>

namespace {

// Channel positions of the tint (red, green, blue).
constexpr int kRed = 0;
constexpr int kGreen = 1;
constexpr int kBlue = 2;

} // namespace

CMaskBrushTool::CMaskBrushTool(IToolContext& context, std::function<void()> enterAutoMask,
                               std::function<void()> enterHair)
    : CViewTool(context, ToolScope::Source), m_enterAutoMask(std::move(enterAutoMask)),
      m_enterHair(std::move(enterHair))
{
    m_tip.BuildRoundTip();
}

bool CMaskBrushTool::IsErase() const
{
    return m_doc.CurrentTool() == EraseMask;
}

bool CMaskBrushTool::EnterOwnMode(ToolMode mode)
{
    // The two modes with a callback of their own return true; other modes return false and are
    // left to the caller.
    if (mode == InteractiveAutoMask) {
        m_enterAutoMask();
        return true;
    }
    if (mode == HairBrush) {
        m_enterHair();
        return true;
    }
    return false;
}

void CMaskBrushTool::OnEnter(ToolMode)
{
    m_doc.Document()->SetToolPanel(SourcePanelMode::Brush);
}

void CMaskBrushTool::PaintAt(CPoint point, int paint, int cont)
{
    if (!m_doc.IsSource())
        return;
    CSourceWorkspace* ws = m_doc.Workspace();
    if (!ws)
        return;
    if (!m_tip.GetTip())
        m_tip.Rebuild();
    const CPoint p = m_canvas.Mapping().ViewToImage(point);
    // cont is 0 for the first dab of a stroke and 1 for those that follow. The point is already in
    // image pixels here, so the stroke does not depend on scroll or zoom.
    ws->PaintMaskStroke(p.x, p.y, paint, cont, m_tip.GetTip(), m_tip.GetSide(), m_tip.GetOpacity(), -1);
}

// One undo step for the stroke, whose first dab is at the point; nothing without a source to paint.
void CMaskBrushTool::BeginStroke(CPoint point, int paint)
{
    if (m_doc.IsSource() && m_doc.Workspace())
        m_doc.Document()->Edit(EditUndo::Mask, [&] { PaintAt(point, paint, 0); });
}

void CMaskBrushTool::OnPress(UINT flags, CPoint point)
{
    m_canvas.SetStatusPrompt(m_doc.CurrentTool() == PaintMask
                              ? "Paint Mask; Hold (SHIFT or Right Mouse) to Erase Mask; Brush Size: (Scroll Wheel) "
                                "(+Shift -Softness, +Ctrl -Opacity)"
                              : "Use Scroll Wheel for Brush Size, +Shift - Softness, +Ctrl - Opacity");
    m_pointer.Capture();
    const int paint = (IsErase() || (flags & MK_SHIFT)) ? 0 : 1;
    BeginStroke(point, paint);
    m_canvas.RedrawNow();
}

void CMaskBrushTool::OnMove(UINT flags, CPoint point)
{
    if (m_pointer.IsButtonHeld()) {
        // Decided again on each move, so pressing or letting go of Shift changes the stroke
        // midway. The right button has to be asked for here, as its strokes continue through this
        // method too.
        const int paint = (IsErase() || (flags & MK_SHIFT) || m_pointer.IsRightHeld()) ? 0 : 1;
        // The stroke goes on: an edit of the step its first dab recorded.
        m_doc.Document()->Edit(EditUndo::None, [&] { PaintAt(point, paint, 1); });
        m_canvas.RedrawNow();
        return;
    }
    if (!(flags & (MK_LBUTTON | MK_RBUTTON)) && !m_pointer.AltHeld())
        m_pointer.TrackOutline(point, m_tip.GetSize());
}

void CMaskBrushTool::OnRelease(UINT, CPoint)
{
    // The button must still count as held when this runs; otherwise the stroke would end without
    // marking the source as changed.
    if (!m_pointer.IsButtonHeld())
        return;
    IViewDocument* document = m_doc.Document();
    // Hair strokes are processed once, at the end of the stroke, and before the source is marked
    // as changed.
    if (m_doc.CurrentTool() == HairBrush)
        if (CColourSelectionTools* tools = document->GetColourTools())
            document->Edit(EditUndo::None, [&] { tools->ProcessHairStrokes(); });
    document->MarkCurrentSourceChanged();
}

// The right button erases with the painting brushes.
void CMaskBrushTool::OnRightPress(UINT, CPoint point)
{
    if (IsErase())
        return;
    m_pointer.Capture();
    // IdleCursor shows the eraser while the right button is held, so the cursor is refreshed at
    // the press.
    m_pointer.UpdateCursor();
    BeginStroke(point, 0);
    m_canvas.RedrawNow();
}

// The end of a right-button erase stroke: the composite shows the new mask like after a left stroke.
void CMaskBrushTool::OnRightRelease(UINT, CPoint)
{
    if (!m_pointer.IsButtonHeld())
        return;
    m_doc.Document()->MarkCurrentSourceChanged();
}

bool CMaskBrushTool::OnWheel(UINT flags, int delta)
{
    // Just the direction of the wheel counts, not how far it turned. Ctrl wins when Shift is held
    // as well. Clamping makes a size of 195 stop at 200 instead of 205.
    const bool up = delta > 0;
    if (flags & MK_CONTROL)
        m_tip.SetOpacity(std::clamp(m_tip.GetOpacity() + (up ? 5 : -5), 0, 100));
    else if (flags & MK_SHIFT)
        m_tip.SetSoftness(std::clamp(m_tip.GetSoftness() + (up ? 5.0 : -5.0), 0.0, 50.0));
    else
        m_tip.SetSize(std::clamp(m_tip.GetSize() + (up ? 10 : -10), 5, 200));
    AfterChange();
    return true;
}

bool CMaskBrushTool::OnKey(UINT key)
{
    if (key != VK_OEM_4 && key != VK_OEM_6)
        return false;
    // The bracket keys change the size in steps of 5, half the wheel's step, within the same
    // limits.
    m_tip.SetSize(std::clamp(m_tip.GetSize() + (key == VK_OEM_6 ? 5 : -5), 5, 200));
    AfterChange();
    return true;
}

void CMaskBrushTool::AfterChange()
{
    // The tip is rebuilt from its settings here, so code that changes size, softness or opacity
    // should end with this call.
    m_tip.Rebuild();
    m_canvas.Invalidate();
    m_doc.Document()->SetBrushParameters(m_tip.GetSize(), m_tip.GetSoftness(), m_tip.GetOpacity(), 0);
}

int CMaskBrushTool::IdleCursor(const CCursorState& s) const
{
    if (IsErase())
        return s.source ? EraseCursor : 0;
    // Shift needs a source to show the eraser, while the right button is enough alone.
    if ((s.source && s.shift) || s.rightHeld)
        return EraseCursor;
    return s.mouseInside ? PaintCursor : 0;
}

void CMaskBrushTool::TintDisc(CDC& dc, CPoint centre, int radius, int hard, int level, int channel, int ring)
{
    CDiscPainter::Disc disc;
    disc.radius = radius;
    disc.hard = hard;
    disc.level = level;
    // The preview fades with the brush: level 160 at opacity 50 is tinted with strength 80.
    disc.opacity = m_tip.GetOpacity();
    disc.channel = channel;
    disc.ring = ring;
    m_disc.Tint(dc, m_canvas.Mapping().ClientRect(), centre, disc);
}

// The brush preview in the middle of the view while a brush slider moves.
bool CMaskBrushTool::DrawSizePreview(CDC& dc, CPoint centre)
{
    const bool erase = IsErase();
    const CViewMapping mapping = m_canvas.Mapping();
    // The diameter is converted to view length before it is halved; halving a size of 5 first
    // would leave 2 and lose the rest before zooming.
    TintDisc(dc, centre, mapping.ToViewLength(m_tip.GetSize()) / 2, mapping.ToViewLength(m_tip.GetHardDiameter()) / 2,
             erase ? 210 : 160, erase ? kBlue : kRed, 1);
    return true;
}

// The brush outline under the pointer; while an auto-masking overlay runs, only its guide colour.
void CMaskBrushTool::DrawPointerOverlay(CDC& dc)
{
    if (!m_pointer.IsHovering())
        return;
    const bool erase = IsErase();
    const int level = erase ? 210 : 160;
    const CViewMapping mapping = m_canvas.Mapping();
    const int r = mapping.ToViewLength(m_tip.GetSize()) / 2;
    const int hard = mapping.ToViewLength(m_tip.GetHardDiameter()) / 2;
    const CPoint at = m_pointer.MousePoint();
    CSourceWorkspace* ws = m_doc.Workspace();
    // In overlay mode the colour tells the kind of guide, green for background and blue otherwise,
    // even for the erase tool, whose level still applies.
    if (ws && ws->IsOverlayMode())
        TintDisc(dc, at, r, hard, level, ws->GetOverlayKind() == GuideKind::Background ? kGreen : kBlue, 0);
    else
        TintDisc(dc, at, r, hard, level, erase ? kBlue : kRed, 1);
}
