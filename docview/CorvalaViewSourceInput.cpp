// Mouse, wheel and keys while the current source's mask is edited, and the view's helpers around
// the drawing curve and the selection path.
#include "docview/CorvalaView.h"

#include "composition/CompObject.h"
#include "frame/MainFrame.h"
#include "masking/ColourSelectionTools.h"
#include "masking/SourceWorkspace.h"

#include <QApplication>

#include <algorithm>

namespace {


bool IsCurveTool(ToolMode t) { return t == Curve || t == Poly || t == FreehandCurve; }
bool IsColourTool(ToolMode t) { return t == FromHue || t == FloodFill || t == MagicWand; }
bool IsMaskBrush(ToolMode t) { return t == PaintMask || t == EraseMask || t == InteractiveAutoMask || t == HairBrush; }

const char* CurveHelpPage(ToolMode t)
{
    return t == Curve ? "curve" : t == Poly ? "poly" : "pencil";
}

constexpr const char* kCurveClosedPrompt =
    "Change Curvature with Live Curvature dial; Click on points to move them,  (ESC) - Cancel;  (ENTER) - Apply";
constexpr const char* kColourPrompt =
    "(SHIFT) click to Subtract Mask; Use the Live Tolerance dial to adjust the tolerance;  (ESC) - Cancel";

} // namespace

// ---------------------------------------------------------------- helpers

void CCorvalaView::ShowMaskAgain()
{
    if (!m_nMaskHidden)
        return;
    if (CSourceWorkspace* ws = m_pDocument->GetWorkspace())
        ws->UpdateDisplayImage(0, 0, 0, 0);
    m_nMaskHidden = 0;
    ShowTransientMessage("Mask ON");
    if (m_pFrame)
        m_pFrame->ResetHideMaskButton();
}

// The outline leaves the view; whatever it put into the mask stays.
void CCorvalaView::DropCurve()
{
    m_nCurveDrag = 0;
    m_curve.closed = 0;
    m_curve.RemoveAll();
    m_nDragCurvePoint = -1;
    m_nHoverCurvePoint = -1;
    m_nNearFirst = 0;
    ResetLiveEffect();
}

// An empty outline in add and inside mode, its live effect dropped.
void CCorvalaView::StartNewOutline()
{
    m_curve.RemoveAll();
    m_curve.closed = 0;
    ResetLiveEffect();
    if (CSourceWorkspace* ws = m_pDocument->GetWorkspace()) {
        ws->SetSubtractMode(0);
        ws->SetOutsideMode(0);
    }
    if (m_pFrame)
        m_pFrame->UpdateCurveModeButtons();
}

// Puts back the alpha saved when the pending live step began.
void CCorvalaView::RestoreLiveMask()
{
    CSourceWorkspace* ws = Workspace();
    CDib32* source = ws ? ws->GetCurrentSourceImage() : nullptr;
    if (!source || !source->IsValid())
        return;
    const CGrayBuffer& saved = ws->GetLiveSelectionMask();
    if (saved.IsValid() && saved.GetWidth() == source->GetWidth() && saved.GetHeight() == source->GetHeight())
        saved.ToAlpha(source->GetBits(), source->GetWidth(), source->GetHeight());
}

// Fills the closed drawing curve into the current source's alpha with the workspace's modes.
void CCorvalaView::FillCurveIntoMask()
{
    CSourceWorkspace* ws = Workspace();
    CDib32* source = ws ? ws->GetCurrentSourceImage() : nullptr;
    if (!source || !source->IsValid())
        return;
    m_curve.FillIntoAlpha(source->GetBits(), source->GetWidth(), source->GetHeight(), 0.0, ws->GetSubtractMode(),
                          ws->GetOutsideMode(), 0);
}

void CCorvalaView::PaintMaskAtViewPoint(int x, int y, int paint, int cont, int extra)
{
    if (!IsSource())
        return;
    CSourceWorkspace* ws = m_pDocument->GetWorkspace();
    if (!ws)
        return;
    if (!m_brushTip.GetTip())
        m_brushTip.Rebuild();
    const CPoint p = ViewToImage({x, y});
    ws->PaintMaskStroke(p.x, p.y, paint, cont, m_brushTip.GetTip(), m_brushTip.GetSide(), m_brushTip.GetOpacity(),
                        extra);
}

// ---------------------------------------------------------------- left button

void CCorvalaView::SourceLButtonDown(UINT flags, CPoint point)
{
    CSourceWorkspace* ws = m_pDocument->GetWorkspace();
    if (!ws)
        return;
    ShowMaskAgain();
    if (m_nTool == Hand || AltHeld()) {
        BeginPan(point);
        return;
    }
    const CPoint img = ViewToImage(point);
    if (HasActiveSelection()) {
        const int hit = m_selection.HitTestPoint(img.x, img.y, m_dZoom);
        if (hit >= 0) {
            m_bButtonHeld = true;
            SetCapture();
            m_nDragSelPoint = hit;
            Invalidate();
            return;
        }
    }
    switch (m_nTool) {
    case Curve:
    case Poly:
        m_ptRubberEnd = point;
        CurvePress(flags, img);
        break;
    case FreehandCurve:
        FreehandPress(flags, img);
        m_ptPrevDrag = m_ptRubberEnd = point;
        break;
    case FromHue:
    case FloodFill:
    case MagicWand:
        ColourToolPress(flags, img);
        break;
    case PaintMask:
    case EraseMask:
    case InteractiveAutoMask:
    case HairBrush:
        BrushPress(flags, point);
        break;
    case PushPull:
        if (ws->GetCurrentObject()) {
            PushPullPress(flags, img);
            m_ptRubberEnd = point;
        }
        break;
    case QuickAutoMask:
        m_bButtonHeld = true;
        SetCapture();
        m_curve.RemoveAll();
        m_curve.closed = 0;
        ResetLiveEffect();
        SetStatusPrompt("Hold mouse down and Draw Rectangle around Object. Release to Finish;");
        ws->SetSubtractMode(0);
        ws->SetOutsideMode(0);
        m_nCurveDrag = 1;
        m_curve.AddPoint(img.x, img.y);
        m_ptPrevDrag = m_ptRubberEnd = point;
        break;
    case TwoPointAutoMask:
        SetCapture();
        m_bButtonHeld = true;
        if (m_nPinState < 1) {
            m_pins[0] = img.x;
            m_pins[1] = img.y;
            SetStatusPrompt("Now Place Blue Pin INSIDE the object");
            m_nCurveDrag = 1;
            m_nPinState = 1;
        } else {
            m_pins[2] = img.x;
            m_pins[3] = img.y;
            m_nPinState = 2;
        }
        m_ptPrevDrag = m_ptRubberEnd = point;
        break;
    default:
        break;
    }
}

void CCorvalaView::CurvePress(UINT flags, CPoint img)
{
    CSourceWorkspace* ws = m_pDocument->GetWorkspace();
    m_bButtonHeld = true;
    // A click on the first point closes an outline of at least three points into a live mask.
    if (!m_curve.closed && m_nCurveDrag && m_curve.GetPointCount() >= 3 &&
        m_curve.IsNearFirstPoint(img.x, img.y, m_dZoom)) {
        m_curve.Close();
        m_nCurveDrag = 0;
        m_nNearFirst = 0;
        ResetLiveEffect();
        ws->PushMaskUndo();
        if (ws->ValidateCurrentObject()) {
            if (flags & MK_SHIFT)
                ws->SetSubtractMode(1);
            ws->BeginLiveSelection(4, img.x, img.y, ws->GetSubtractMode(), ws->GetOutsideMode());
            FillCurveIntoMask();
            if (m_pFrame)
                m_pFrame->UpdateCurveModeButtons();
            ws->UpdateDisplayImage(0, 0, 0, 0);
            ShowHelpTopic("livemask");
        }
        m_bButtonHeld = false;
        SetStatusPrompt(kCurveClosedPrompt);
        Invalidate();
        return;
    }
    if (m_curve.closed && !m_nCurveDrag) {
        m_nDragCurvePoint = m_curve.HitTestPoint(img.x, img.y, m_dZoom);
        return;
    }
    if (!m_nCurveDrag) {
        ShowHelpTopic(CurveHelpPage(m_nTool));
        StartNewOutline();
    }
    SetStatusPrompt("(ESC) - cancel curve, (DEL) or (Right Click) - remove last point; Close curve by clicking on "
                    "the first point.");
    m_nCurveDrag = 1;
    m_curve.AddPoint(img.x, img.y);
    Invalidate();
}

void CCorvalaView::FreehandPress(UINT, CPoint img)
{
    m_bButtonHeld = true;
    if (m_curve.closed && !m_nCurveDrag) {
        const int hit = m_curve.HitTestPoint(img.x, img.y, m_dZoom);
        if (hit >= 0) {
            m_nDragCurvePoint = hit;
            return;
        }
    }
    StartNewOutline();
    SetStatusPrompt("Hold mouse down and Draw. Release to Finish; (ESC) - cancel curve, (DEL) - remove last point;");
    if (!m_nCurveDrag)
        ShowHelpTopic("pencil");
    m_nCurveDrag = 1;
    m_curve.AddPoint(img.x, img.y);
}

void CCorvalaView::ColourToolPress(UINT flags, CPoint img)
{
    CColourSelectionTools* tools = m_pDocument->GetColourTools();
    if (!tools)
        return;
    const int subtract = (flags & MK_SHIFT) ? 1 : 0;
    switch (m_nTool) {
    case FromHue:
        tools->EndLiveSelection();
        ResetLiveEffect();
        tools->BeginLiveSelection(CColourSelectionTools::kHuePick, img.x, img.y, subtract, 0);
        if (tools->GetTolerance() == 0)
            tools->SetLiveTolerance(2);
        tools->MaskFromHue(img.x, img.y, subtract, 1, 0);
        break;
    case FloodFill:
        tools->BeginLiveSelection(CColourSelectionTools::kFillHoles, img.x, img.y, subtract, 0);
        ResetLiveEffect();
        tools->FloodFillHoles(img.x, img.y, subtract, 1, 0);
        break;
    default:
        tools->EndLiveSelection();
        ResetLiveEffect();
        tools->BeginLiveSelection(CColourSelectionTools::kMagicWand, img.x, img.y, subtract, 0);
        tools->MagicWand(img.x, img.y, subtract, 1, 0);
        break;
    }
    SetStatusPrompt(kColourPrompt);
    Invalidate();
}

void CCorvalaView::BrushPress(UINT flags, CPoint point)
{
    SetStatusPrompt(m_nTool == PaintMask ? "Paint Mask; Hold (SHIFT or Right Mouse) to Erase Mask; Brush Size: (Scroll "
                                           "Wheel) (+Shift -Softness, +Ctrl -Opacity)"
                                         : "Use Scroll Wheel for Brush Size, +Shift - Softness, +Ctrl - Opacity");
    m_ptRubberEnd = point;
    SetCapture();
    m_bButtonHeld = true;
    const int paint = (m_nTool == EraseMask || (flags & MK_SHIFT)) ? 0 : 1;
    m_pDocument->GetWorkspace()->PushMaskUndo();
    PaintMaskAtViewPoint(point.x, point.y, paint, 0, -1);
    RedrawWindow();
}

void CCorvalaView::PushPullPress(UINT flags, CPoint img)
{
    CSourceWorkspace* ws = m_pDocument->GetWorkspace();
    CCompObject* object = ws->GetCurrentObject();
    ws->PushMaskUndo();
    m_pushPull.SetStrength((flags & MK_SHIFT) ? 0.01 : (flags & MK_CONTROL) ? 0.1 : 0.06);
    m_pushPull.Attach(&object->m_source, m_pDocument->GetViewImage(), ws->IsEditingKnockOut());
    m_pushPull.BeginStroke(img.x, img.y, &object->m_source, ws);
    RedrawWindow();
    SetCapture();
    m_bButtonHeld = true;
}

// ---------------------------------------------------------------- moves

void CCorvalaView::SourceMouseMove(UINT flags, CPoint point)
{
    CSourceWorkspace* ws = m_pDocument->GetWorkspace();
    if (!ws)
        return;
    const CPoint img = ViewToImage(point);
    const bool down = (flags & MK_LBUTTON) != 0;
    if (m_nDragSelPoint >= 0 && down) {
        m_selection.MovePoint(m_nDragSelPoint, img.x, img.y);
        Invalidate();
        OnSetCursor();
        return;
    }
    if (!down) {
        const int hover = HasActiveSelection() ? m_selection.HitTestPoint(img.x, img.y, m_dZoom) : -1;
        if (hover != m_nHoverSelPoint) {
            m_nHoverSelPoint = hover;
            Invalidate();
        }
    }
    switch (m_nTool) {
    case Curve:
    case Poly:
        m_ptRubberEnd = point;
        if (m_nDragCurvePoint >= 0 && down) {
            m_curve.MovePoint(m_nDragCurvePoint, img.x, img.y);
        } else {
            m_nNearFirst = !m_curve.closed && m_curve.GetPointCount() >= 3 &&
                                   m_curve.IsNearFirstPoint(img.x, img.y, m_dZoom)
                               ? 1
                               : 0;
            if (m_curve.closed)
                m_nHoverCurvePoint = m_curve.HitTestPoint(img.x, img.y, m_dZoom);
        }
        Invalidate();
        OnSetCursor();
        return;
    case FreehandCurve:
        if (m_nDragCurvePoint >= 0 && down) {
            m_curve.MovePoint(m_nDragCurvePoint, img.x, img.y);
        } else {
            if (m_curve.closed)
                m_nHoverCurvePoint = m_curve.HitTestPoint(img.x, img.y, m_dZoom);
            if (down && m_bButtonHeld && m_nCurveDrag) {
                m_curve.AddPoint(img.x, img.y);
                m_ptPrevDrag = m_ptRubberEnd = point;
            }
        }
        Invalidate();
        OnSetCursor();
        return;
    case FromHue:
    case FloodFill:
    case MagicWand:
        return;
    case QuickAutoMask:
        if (down && m_bButtonHeld) {
            m_curve.SetRectangleTo(img.x, img.y);
            m_ptRubberEnd = point;
            Invalidate();
            OnSetCursor();
        }
        return;
    case TwoPointAutoMask:
        if (m_nPinState < 1) {
            m_pins[0] = img.x;
            m_pins[1] = img.y;
        } else if (m_nPinState == 1) {
            m_pins[2] = img.x;
            m_pins[3] = img.y;
        }
        m_ptRubberEnd = point;
        Invalidate();
        return;
    default:
        break;
    }
    if (m_bButtonHeld && IsMaskBrush(m_nTool)) {
        const int paint = (m_nTool == EraseMask || (flags & MK_SHIFT) || m_nRightHeld) ? 0 : 1;
        PaintMaskAtViewPoint(point.x, point.y, paint, 1, -1);
        m_ptRubberEnd = point;
        RedrawWindow();
        return;
    }
    if (m_bButtonHeld && m_nTool == PushPull) {
        if (!AltHeld()) {
            m_pushPull.ContinueStroke(img.x, img.y);
            RedrawWindow();
        }
        return;
    }
    if (!m_bButtonHeld && !(flags & (MK_LBUTTON | MK_RBUTTON)) && !AltHeld())
        TrackBrushOutline(point);
}

// The outline under the pointer follows it: the squares at the old and the new place are redrawn.
void CCorvalaView::TrackBrushOutline(CPoint point)
{
    const CPoint previous = m_ptOutline;
    const bool wasInside = m_nMouseInside != 0;
    m_nMouseInside = 1;
    m_ptOutline = point;
    const int size = m_nTool == PushPull ? m_pushPull.GetSize() : m_brushTip.GetSize();
    const int half = ToViewLength(size) / 2 + 5;
    if (wasInside)
        InvalidateRect(CRect(previous.x - half, previous.y - half, previous.x + half, previous.y + half));
    InvalidateRect(CRect(point.x - half, point.y - half, point.x + half, point.y + half));
}

void CCorvalaView::SourceMouseLeave()
{
    if (!m_nMouseInside)
        return;
    m_nMouseInside = 0;
    Invalidate();
}

// ---------------------------------------------------------------- releases

void CCorvalaView::SourceLButtonUp(UINT flags, CPoint point)
{
    CSourceWorkspace* ws = m_pDocument->GetWorkspace();
    if (!ws)
        return;
    const CPoint img = ViewToImage(point);
    if (m_nDragSelPoint >= 0) {
        m_nDragSelPoint = -1;
        if (HasClosedCurve()) {
            RefillSelectionLimit();
            RefillClosedCurve();
        } else {
            BuildSelectionLimit();
            ws->UpdateDisplayImage(0, 0, 0, 0);
        }
        m_bButtonHeld = false;
        ReleaseCapture();
        Invalidate();
        return;
    }
    const bool held = m_bButtonHeld;
    switch (m_nTool) {
    case Curve:
    case Poly:
        if (m_nDragCurvePoint >= 0 && m_curve.closed && !m_nCurveDrag && ws->ValidateCurrentObject())
            RedrawLiveCurve(flags);
        m_nDragCurvePoint = -1;
        break;
    case FreehandCurve:
        FreehandRelease(flags);
        break;
    case PaintMask:
    case EraseMask:
    case InteractiveAutoMask:
    case HairBrush:
        if (held) {
            if (m_nTool == HairBrush)
                if (CColourSelectionTools* tools = m_pDocument->GetColourTools())
                    tools->ProcessHairStrokes();
            m_pDocument->MarkCurrentSourceChanged();
            m_pDocument->SetModifiedFlag(true);
        }
        break;
    case PushPull:
        if (held) {
            m_pushPull.EndStroke(img.x, img.y);
            RedrawWindow();
            m_nPushPullSize = m_pushPull.GetSize();
            m_pushPull.ResetField();
            m_pDocument->MarkCurrentSourceChanged();
            m_pDocument->SetModifiedFlag(true);
        }
        break;
    case QuickAutoMask:
        if (held)
            QuickMaskRelease();
        break;
    case TwoPointAutoMask:
        if (m_nPinState == 2)
            TwoPointRelease();
        Invalidate();
        break;
    default:
        break;
    }
    m_bButtonHeld = false;
    ReleaseCapture();
    Invalidate();
}

// The closed outline's live mask is drawn again after a point moved; Shift flips add/subtract for it.
void CCorvalaView::RedrawLiveCurve(UINT flags)
{
    CSourceWorkspace* ws = m_pDocument->GetWorkspace();
    CDib32* source = ws->GetCurrentSourceImage();
    if (!source || !source->IsValid())
        return;
    const int subtract = ws->GetSubtractMode() ^ ((flags & MK_SHIFT) ? 1 : 0);
    ResetLiveEffect();
    RestoreLiveMask();
    m_curve.FillIntoAlpha(source->GetBits(), source->GetWidth(), source->GetHeight(), 0.0, subtract,
                          ws->GetOutsideMode(), 0);
    ws->UpdateDisplayImage(0, 0, 0, 0);
}

void CCorvalaView::FreehandRelease(UINT flags)
{
    CSourceWorkspace* ws = m_pDocument->GetWorkspace();
    if (m_nDragCurvePoint >= 0) {
        if (m_curve.closed && !m_nCurveDrag && ws->ValidateCurrentObject())
            RedrawLiveCurve(flags);
        ResetLiveEffect();
        m_nDragCurvePoint = -1;
        return;
    }
    if (!m_nCurveDrag)
        return;
    ResetLiveEffect();
    if (m_curve.GetPointCount() < 3) {
        DropCurve();
        return;
    }
    m_curve.RemoveNearPoints(10.0);
    m_curve.Close();
    m_nCurveDrag = 0;
    ws->PushMaskUndo();
    if (ws->ValidateCurrentObject()) {
        if (flags & MK_SHIFT)
            ws->SetSubtractMode(1);
        const CCurvePath::Point& first = m_curve.GetPoint(0);
        ws->BeginLiveSelection(4, static_cast<int>(first.x), static_cast<int>(first.y), ws->GetSubtractMode(),
                               ws->GetOutsideMode());
        FillCurveIntoMask();
        if (m_pFrame)
            m_pFrame->UpdateCurveModeButtons();
        ShowHelpTopic("livemask");
        ws->UpdateDisplayImage(0, 0, 0, 0);
    }
    SetStatusPrompt("Move Points; Change Curvature; (ESC) - Cancel;  (ENTER) - Apply");
}

void CCorvalaView::QuickMaskRelease()
{
    CSourceWorkspace* ws = m_pDocument->GetWorkspace();
    ResetLiveEffect();
    ws->PushMaskUndo();
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (ws->ValidateCurrentObject())
        m_curve.GetRectCorners(x0, y0, x1, y1);
    m_curve.closed = 0;
    m_curve.RemoveAll();
    m_nCurveDrag = 0;
    m_pDocument->QuickRectangleMask(x0, y0, x1, y1);
}

void CCorvalaView::TwoPointRelease()
{
    m_pDocument->GetWorkspace()->PushMaskUndo();
    SetStatusPrompt("Calculating");
    m_pDocument->TwoPointMask(m_pins[0], m_pins[1], m_pins[2], m_pins[3]);
    m_nCurveDrag = 0;
    m_pins = {};
    m_nPinState = -1;
    SetStatusPrompt("Place the Green Pin OUTSIDE the object");
}

// ---------------------------------------------------------------- right button

void CCorvalaView::SourceRButtonDown(UINT, CPoint point)
{
    CSourceWorkspace* ws = m_pDocument->GetWorkspace();
    if (!ws)
        return;
    if (IsCurveTool(m_nTool)) {
        if (m_curve.closed && !m_nCurveDrag) {
            DropCurve();
            Invalidate();
            ShowHelpTopic(CurveHelpPage(m_nTool));
            return;
        }
        if (m_curve.RemoveLastPoint() <= 0)
            m_nCurveDrag = 0;
        Invalidate();
        return;
    }
    if (m_nTool == PaintMask || m_nTool == InteractiveAutoMask || m_nTool == HairBrush) {
        m_ptRubberEnd = point;
        SetCapture();
        m_bButtonHeld = true;
        ws->PushMaskUndo();
        OnSetCursor();
        PaintMaskAtViewPoint(point.x, point.y, 0, 0, -1);
        RedrawWindow();
    }
}

// The end of a right-button erase stroke: the composite shows the new mask like after a left stroke.
void CCorvalaView::SourceRButtonUp(UINT, CPoint)
{
    if (m_bButtonHeld && IsMaskBrush(m_nTool) && m_pDocument) {
        m_pDocument->MarkCurrentSourceChanged();
        m_pDocument->SetModifiedFlag(true);
    }
}

// ---------------------------------------------------------------- wheel and keys

void CCorvalaView::SourceMouseWheel(UINT flags, int delta)
{
    if (delta == 0)
        return;
    const bool up = delta > 0;
    if (m_nTool == PushPull) {
        m_pushPull.SetSize(std::clamp(m_pushPull.GetSize() + (up ? 5 : -5), 2, 100));
    } else if (IsMaskBrush(m_nTool)) {
        if (flags & MK_CONTROL)
            m_brushTip.SetOpacity(std::clamp(m_brushTip.GetOpacity() + (up ? 5 : -5), 0, 100));
        else if (flags & MK_SHIFT)
            m_brushTip.SetSoftness(std::clamp(m_brushTip.GetSoftness() + (up ? 5.0 : -5.0), 0.0, 50.0));
        else
            m_brushTip.SetSize(std::clamp(m_brushTip.GetSize() + (up ? 10 : -10), 5, 200));
    } else {
        return;
    }
    AfterBrushChange();
}

void CCorvalaView::SourceBracketKey(UINT key)
{
    const bool grow = key == VK_OEM_6;
    if (key != VK_OEM_4 && key != VK_OEM_6)
        return;
    if (m_nTool == PushPull)
        m_pushPull.SetSize(std::clamp(m_pushPull.GetSize() + (grow ? 2 : -2), 2, 100));
    else if (IsMaskBrush(m_nTool))
        m_brushTip.SetSize(std::clamp(m_brushTip.GetSize() + (grow ? 5 : -5), 5, 200));
    else
        return;
    AfterBrushChange();
}

// The tip follows its settings, and the source pane shows them.
void CCorvalaView::AfterBrushChange()
{
    if (m_nTool != PushPull)
        m_brushTip.Rebuild();
    Invalidate();
    if (!m_pFrame)
        return;
    if (m_nTool == PushPull)
        m_pFrame->SetLiveSliderPos(m_pushPull.GetSize());
    else
        m_pFrame->ShowBrushSettings(m_brushTip.GetSize(), m_brushTip.GetSoftness(), m_brushTip.GetOpacity());
}

int CCorvalaView::SourceHandleKey(UINT key)
{
    CSourceWorkspace* ws = Workspace();
    if (!ws)
        return 0;
    const bool curveTool = IsCurveTool(m_nTool);
    const bool colourTool = IsColourTool(m_nTool);
    switch (key) {
    case VK_TAB:
        return CurveCommand(1);
    case VK_RETURN:
        if (curveTool && m_curve.closed && !m_nCurveDrag) {
            DropCurve();
            ShowHelpTopic(CurveHelpPage(m_nTool));
            Invalidate();
        } else if (colourTool) {
            ws->EndLiveSelection();
            Invalidate();
        } else {
            m_pDocument->SetEditMode(IViewDocument::EditComposition);
        }
        return 1;
    case VK_ESCAPE:
        if (m_nTool == TwoPointAutoMask) {
            m_curve.curvature = 1.0;
            DropCurve();
            m_pins = {};
            m_nPinState = -1;
            Invalidate();
        } else if (curveTool || m_nTool == QuickAutoMask) {
            if (m_curve.closed && !m_nCurveDrag) {
                RestoreLiveMask();
                ws->UpdateDisplayImage(0, 0, 0, 0);
                SetStatusPrompt("Curve had been removed.");
            }
            DropCurve();
            Invalidate();
        } else if (colourTool) {
            TakeBackColourSelection();
        }
        return 1;
    case VK_DELETE:
        if (HasActiveSelection()) {
            OnToggleSelectionDisabled();
        } else if (curveTool) {
            if (m_curve.closed && !m_nCurveDrag) {
                CurveCommand(0);
            } else if (m_curve.RemoveLastPoint() <= 0) {
                m_nCurveDrag = 0;
            }
            Invalidate();
        } else if (colourTool && ws->GetLiveSelectionMask().IsValid()) {
            TakeBackColourSelection();
        }
        return 1;
    default:
        return 0;
    }
}

// The pending colour selection is undone: the mask from before it comes back.
void CCorvalaView::TakeBackColourSelection()
{
    CSourceWorkspace* ws = m_pDocument->GetWorkspace();
    RestoreLiveMask();
    ws->EndLiveSelection();
    ws->UpdateDisplayImage(0, 0, 0, 0);
    ResetLiveEffect();
    Invalidate();
}

// ---------------------------------------------------------------- brush settings from the document

void CCorvalaView::SetBrushParameters(int size, double softness, int opacity, int tracking)
{
    m_nBrushPreview = tracking;
    m_brushTip.SetSize(size);
    m_brushTip.SetOpacity(opacity);
    m_brushTip.SetSoftness(softness);
    m_brushTip.Rebuild();
}

void CCorvalaView::SetPushPullSize(int size, int tracking)
{
    m_nBrushPreview = tracking;
    m_pushPull.SetSize(size);
}

// ---------------------------------------------------------------- live step, curve and selection

int CCorvalaView::HasActiveSelection() const { return m_selection.HasPoints() && !m_nSelDisabled ? 1 : 0; }

int CCorvalaView::HasClosedCurve() const { return m_curve.closed == 1 && IsCurveTool(m_nTool) ? 1 : 0; }

void CCorvalaView::ResetLiveEffect()
{
    if (!m_pLiveEffect)
        return;
    m_pLiveEffect.reset();
    CSourceWorkspace* ws = Workspace();
    const bool saved = ws && ws->GetLiveSelectionMask().IsValid();
    if ((m_curve.closed && !m_nCurveDrag && saved && IsCurveTool(m_nTool)) ||
        (saved && (m_nTool == FromHue || m_nTool == MagicWand)))
        ShowShortNotice("Effect Reset");
}

void CCorvalaView::BuildSelectionLimit()
{
    CSourceWorkspace* ws = Workspace();
    if (!ws || !m_selection.HasPoints())
        return;
    ws->SaveMaskForSelectionLimit();
    RefillSelectionLimit();
}

void CCorvalaView::RefillSelectionLimit()
{
    CSourceWorkspace* ws = Workspace();
    CDib32* source = ws ? ws->GetCurrentSourceImage() : nullptr;
    if (!source || !source->IsValid() || !m_selection.HasPoints())
        return;
    CGrayBuffer& limit = ws->GetSelectionLimit();
    limit.Create(source->GetWidth(), source->GetHeight());
    limit.Clear();
    m_selection.FillIntoGray(limit.GetBits(), source->GetWidth(), source->GetHeight(), 0.0, 0, m_nSelInverted, 0);
}

void CCorvalaView::RefillClosedCurve()
{
    if (!HasClosedCurve())
        return;
    ResetLiveEffect();
    RestoreLiveMask();
    FillCurveIntoMask();
    if (CSourceWorkspace* ws = m_pDocument->GetWorkspace())
        ws->UpdateDisplayImage(0, 0, 0, 0);
}

int CCorvalaView::CurveCommand(int type)
{
    CSourceWorkspace* ws = Workspace();
    if (!IsSource() || !ws || !IsCurveTool(m_nTool))
        return 0;
    if (m_curve.closed && !m_nCurveDrag) {
        ResetLiveEffect();
        if (type == 1) {
            ws->SetOutsideMode(!ws->GetOutsideMode());
            ShowHelpTopic(ws->GetOutsideMode() ? "invertcurve" : "normcurve");
        } else if (type == 0) {
            ws->SetSubtractMode(!ws->GetSubtractMode());
            ShowHelpTopic(ws->GetSubtractMode() ? "subtractcurve" : "addcurve");
        } else if (type == 2) {
            OnCreateFromCurve();
        }
        if (m_pFrame)
            m_pFrame->UpdateCurveModeButtons();
        // Create from Curve has taken the outline over as the selection: nothing left to refill.
        if (m_curve.closed) {
            RestoreLiveMask();
            FillCurveIntoMask();
        }
        ws->UpdateDisplayImage(0, 0, 0, 0);
        Invalidate();
        return 1;
    }
    if (m_selection.HasPoints()) {
        if (type == 1) {
            m_nSelInverted = m_nSelInverted ? 0 : 1;
            ws->SetOutsideMode(m_nSelInverted);
            BuildSelectionLimit();
            ws->UpdateDisplayImage(0, 0, 0, 0);
            if (m_pFrame)
                m_pFrame->UpdateCurveModeButtons();
            ShowShortNotice("Invert Selection");
        } else if (type == 2) {
            ShowShortNotice("Already Selection");
        } else {
            QApplication::beep();
            ShowShortNotice("No Function");
        }
        Invalidate();
        return 1;
    }
    if (type == 1)
        ws->SetOutsideMode(!ws->GetOutsideMode());
    else if (type == 0)
        ws->SetSubtractMode(!ws->GetSubtractMode());
    if (m_pFrame)
        m_pFrame->UpdateCurveModeButtons();
    return 1;
}

void CCorvalaView::OnCreateFromCurve()
{
    CSourceWorkspace* ws = Workspace();
    if (!IsSource() || !ws || !HasClosedCurve())
        return;
    RestoreLiveMask();
    m_selection.CopyFrom(m_curve);
    m_nSelInverted = 0;
    m_nSelDisabled = 0;
    BuildSelectionLimit();
    m_nCurveDrag = 0;
    m_curve.closed = 0;
    m_curve.RemoveAll();
    ws->EndLiveSelection();
    ShowShortNotice("Selection");
    ws->UpdateDisplayImage(0, 0, 0, 0);
    Invalidate();
}

void CCorvalaView::OnToggleSelectionDisabled()
{
    CSourceWorkspace* ws = Workspace();
    if (!ws)
        return;
    m_nSelDisabled = m_nSelDisabled ? 0 : 1;
    if (m_nSelDisabled) {
        ws->ClearSelectionLimit();
    } else {
        if (HasClosedCurve())
            RestoreLiveMask();
        BuildSelectionLimit();
    }
    RefillClosedCurve();
    ws->UpdateDisplayImage(0, 0, 0, 0);
    Invalidate();
}

void CCorvalaView::SetLiveCurvature(int value)
{
    CSourceWorkspace* ws = Workspace();
    if (!ws || !IsCurveTool(m_nTool))
        return;
    const double c = (value * 0.01) - (1.0 - value * 0.01);
    if (m_curve.HasPoints() || !HasActiveSelection()) {
        m_curve.curvature = c;
        if (m_curve.closed && !m_nCurveDrag && m_curve.HasPoints() && ws->ValidateCurrentObject()) {
            ResetLiveEffect();
            RestoreLiveMask();
            FillCurveIntoMask();
            ws->UpdateDisplayImage(0, 0, 0, 0);
        }
    } else {
        m_selection.curvature = c;
        BuildSelectionLimit();
        ws->UpdateDisplayImage(0, 0, 0, 0);
    }
    Invalidate();
}
