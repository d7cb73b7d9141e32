// The view's side of the document's operations: the tool the document hands it, the edit-mode
// switch, another current source, focus, and forgetting the ids of a replaced project.
#include "docview/CorvalaView.h"

#include "frame/MainFrame.h"
#include "masking/SourceWorkspace.h"

void CCorvalaView::SetToolFromDocument(int tool)
{
    m_nFullRes = 0;
    UpdateScrollBars();
    ZoomToFit();
    m_nTool = static_cast<ToolMode>(tool);
    if (IsMaskTool(m_nTool))
        m_nLastMaskTool = m_nTool;
    if (m_pFrame)
        m_pFrame->SetSourcePanelMode(0, 0);
    InvalidateErase();
}

void CCorvalaView::PrepareEditMode(int mode, int)
{
    UpdateScrollBars();
    ResetLiveEffect();
    m_pushPull.Release();
    CloseAutoMasking();
    if (mode == IViewDocument::EditComposition) {
        m_nTool = Arrow;
        m_nFullRes = 0;
        LeaveLiquify();
        RemoveSelection();
        ShowMaskIfHidden();
    } else {
        EnterSourceEditing();
        setFocus();
    }
}

void CCorvalaView::EnterSourceEditing()
{
    m_brushTip.SetOpacity(100);
    m_brushTip.BuildRoundTip();
    if (m_pFrame)
        m_pFrame->ShowBrushSettings(m_brushTip.GetSize(), m_brushTip.GetSoftness(), m_brushTip.GetOpacity());
    switch (m_nLastMaskTool) {
    case EraseMask: case PushPull: case MagicWand: case FromHue: SelectTool(m_nLastMaskTool); break;
    default: SelectTool(PaintMask); break;
    }
    // Push/pull needs a current source; without one the command does nothing: paint instead.
    if (!IsMaskTool(m_nTool))
        SelectTool(PaintMask);
}

void CCorvalaView::OnSourceChanged()
{
    DropSelectionWithoutLimit();
    LeaveLiquify();
    CloseAutoMasking();
    ShowMaskIfHidden();
}

void CCorvalaView::RemoveSelection()
{
    m_selection.RemoveAll();
    if (CSourceWorkspace* ws = Workspace())
        ws->ClearSelectionLimit();
    m_nSelInverted = 0;
    m_nSelDisabled = 0;
    m_nHoverSelPoint = m_nDragSelPoint = -1;
}

void CCorvalaView::DropSelectionWithoutLimit()
{
    CSourceWorkspace* ws = Workspace();
    if (m_selection.HasPoints() && (!ws || !ws->GetSelectionLimit().IsValid()))
        RemoveSelection();
}

void CCorvalaView::ShowMaskIfHidden()
{
    if (!m_nMaskHidden)
        return;
    m_nMaskHidden = 0;
    if (m_pFrame)
        m_pFrame->ResetHideMaskButton();
}

void CCorvalaView::FocusView() { setFocus(); }

// A new project reuses object ids: nothing held from the old one may point into it.
void CCorvalaView::ForgetObjectIds()
{
    ReleaseCapture();
    m_bButtonHeld = false;
    m_nDragHandle = m_nHoverHandle = -1;
    m_nDraggedCorner = -1;
    m_nMoveArrow = m_nMoved = 0;
    m_rcDrag.SetRectEmpty();
    m_rcDragStart.SetRectEmpty();
    m_nNudgeUndo = 0;
    m_pushPull.Release();
    ResetLiveEffect();
    m_curve.closed = 0;
    m_curve.RemoveAll();
    m_nCurveDrag = 0;
    m_pins = {};
    m_nPinState = -1;
    m_selection.RemoveAll();
    m_nSelInverted = m_nSelDisabled = 0;
    m_nHoverSelPoint = m_nDragSelPoint = m_nDragCurvePoint = m_nHoverCurvePoint = -1;
    InvalidateErase();
}
