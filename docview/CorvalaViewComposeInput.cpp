// Composition editing: the press, drag and release go to the current tool (Alt pans whatever the
// tool); the view keeps the selection helpers, the keys, nudging, deleting and the display modes.
#include "docview/CorvalaView.h"

#include "platform/qt/KeyMap.h"

#include "composition/CompObject.h"
#include "composition/Composition.h"
#include "composition/StageLights.h"
#include "composition/WaitCursor.h"
#include "docview/CorvalaDoc.h"
#include "liquify/LiquifyDlg.h"
#include "masking/SourceWorkspace.h"
#include "platform/base/CommandIds.h"
#include "platform/qt/QtDC.h"
#include "docview/tools/FrameGesture.h"
#include "docview/tools/PanTool.h"
#include "docview/tools/ToolRegistry.h"
#include "docview/tools/ViewTool.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>


// ---------------------------------------------------------------- selection helpers

int CCorvalaView::HitTestFrame(CPoint point) const
{
    return m_pPainter->Layout().HitTest(point);
}

void CCorvalaView::SelectAtViewPoint(CPoint point)
{
    CComposition* comp = Composition();
    if (!IsComposition() || !comp)
        return;
    const CPoint p = ViewToImage(point);
    comp->SelectAt(p.x, p.y, 1, GetKeyState(VK_SHIFT) < 0);
    m_pDocument->SelectThumbnail(comp->GetSelectedIndex());
    m_pDocument->SelectionChanged();
}

void CCorvalaView::ReselectAtViewPoint(CPoint point)
{
    CComposition* comp = Composition();
    if (!IsComposition() || !comp)
        return;
    const int before = comp->m_nSelectedId;
    const CPoint p = ViewToImage(point);
    comp->SelectAt(p.x, p.y, 2, GetKeyState(VK_SHIFT) < 0);
    if (comp->m_nSelectedId != before) {
        m_pDocument->SelectThumbnail(comp->GetSelectedIndex());
        m_pDocument->SelectionChanged();
    }
}

void CCorvalaView::MoveSelectedToViewPoint(CPoint point)
{
    CComposition* comp = Composition();
    if (!IsComposition() || !comp)
        return;
    const CPoint p = ViewToImage(point);
    comp->MoveSelectedTo(p.x, p.y);
}

void CCorvalaView::RepaintNow()
{
    if (isVisible()) {
        repaint();
        return;
    }
    // A hidden view gets no paint event: draw into a scratch picture so that the frame, its
    // handles and the quad are laid out all the same.
    QImage scratch(std::max(width(), 1), std::max(height(), 1), QImage::Format_RGB32);
    QPainter painter(&scratch);
    CQtDC dc(painter);
    OnDraw(dc);
}

// ---------------------------------------------------------------- left button

void CCorvalaView::ComposeLButtonDown(UINT flags, CPoint point)
{
    if (m_nFullRes && m_pPainter->IsOnEscBox(point)) {
        BackToDraft();
        return;
    }
    if (AltHeld()) {
        BeginPan(point);
        return;
    }
    CViewTool& tool = Tool();
    if (tool.WorksIn(false))
        tool.OnPress(flags, point);
    InvalidateErase();
}

// ---------------------------------------------------------------- mouse move

void CCorvalaView::ComposeMouseMove(UINT flags, CPoint point)
{
    if (!m_bButtonHeld) {
        ComposeHover(point);
        return;
    }
    CComposition* comp = Composition();
    if (!comp)
        return;
    CViewTool& tool = Tool();
    if (CFrameGesture* gesture = tool.Gesture())
        gesture->moved = 1;
    if (tool.WorksIn(false))
        tool.OnMove(flags, point);
    InvalidateErase();
}

void CCorvalaView::ComposeHover(CPoint point)
{
    m_nHoverHandle = Tool().HoverHandle(point, m_nFullRes && m_pPainter->IsOnEscBox(point));
}

// ---------------------------------------------------------------- release

void CCorvalaView::ComposeLButtonUp(UINT flags, CPoint point)
{
    CViewTool& tool = Tool();
    if (Composition() && tool.WorksIn(false))
        tool.OnRelease(flags, point);
    EndDrag();
}

// ---------------------------------------------------------------- keys

int CCorvalaView::HandleKey(UINT key, UINT, UINT)
{
    if (!m_pDocument || IsBrowserShown())
        return 0;
    // Enter keeps the warp and Esc drops it; unlike the dialog's Apply, Enter stores no brush settings.
    if (m_pLiquifyMode->IsOpen() && (key == VK_RETURN || key == VK_ESCAPE)) {
        if (key == VK_RETURN)
            ApplyLiquify();
        else
            CancelLiquify();
        return 1;
    }
    const bool source = IsSource();
    switch (key) {
    case VK_TAB:
    case VK_RETURN:
    case VK_ESCAPE:
    case VK_DELETE:
        if (source) {
            const int used = SourceHandleKey(key);
            return key == VK_ESCAPE || key == VK_DELETE ? 1 : used;
        }
        break;
    default:
        break;
    }
    CComposition* comp = Composition();
    CViewTool& tool = Tool();
    const bool toolKeys = tool.WorksIn(false);
    switch (key) {
    case VK_RETURN:
        return toolKeys && tool.OnKey(key) ? 1 : 0;
    case VK_ESCAPE:
        return CompositionEscape();
    case VK_DELETE:
        if (!toolKeys || !tool.OnKey(key)) {
            m_pDocument->DeleteSelected();
            InvalidateErase();
        }
        return 1;
    case 'Z': {
        if (GetKeyState(VK_CONTROL) >= 0)
            return 0;
        const bool can = source ? m_pDocument->CanUndoMask() : comp && comp->CanUndo();
        if (!can)
            return 0;
        OnCmdMsg(ID_EDIT_UNDO);
        return 1;
    }
    default:
        return 0;
    }
}

int CCorvalaView::CompositionEscape()
{
    if (m_nBlendingOff) {
        CWaitCursor wait;
        ReblendWithProgress("");
        m_nBlendingOff = 0;
    }
    BackToDraft();
    // The transform tools give way to the Arrow tool.
    CViewTool& tool = Tool();
    if (tool.WorksIn(false))
        tool.OnKey(VK_ESCAPE);
    return 1;
}

void CCorvalaView::NudgeSelected(UINT key)
{
    CComposition* comp = Composition();
    if (!comp || comp->m_nSelectedId < 1 || !comp->GetSelectedObject() || comp->IsSelectedLocked())
        return;
    const char* caption = "";
    double dx = 0.0, dy = 0.0;
    switch (key) {
    case VK_LEFT: dx = -1.0; caption = " Nudge LEFT "; break;
    case VK_RIGHT: dx = 1.0; caption = " Nudge RIGHT "; break;
    case VK_UP: dy = -1.0; caption = " Nudge UP "; break;
    case VK_DOWN: dy = 1.0; caption = "Nudge DOWN"; break;
    default: return;
    }
    // One undo step for a run of nudges between two clicks.
    Edit(m_nNudgeUndo ? EditUndo::None : EditUndo::Placement, [&] {
        if (dx != 0.0)
            comp->SetSelectedX(comp->GetSelectedX() + dx);
        else
            comp->SetSelectedY(comp->GetSelectedY() + dy);
    });
    m_nNudgeUndo = 1;
    ReblendWithProgress(ImageRectToView(comp->GetSelectedRect()), caption);
    InvalidateErase();
}

void CCorvalaView::DeleteObjectAndReblend(CComposition& comp, int id, CRect viewArea)
{
    Edit(EditUndo::None, [&] {
        if (CSourceWorkspace* workspace = m_pDocument->GetWorkspace())
            workspace->DeleteObject(id);
        comp.m_nSelectedId = 0;
        // Undo steps name the deleted objects by id, which a later object may take again.
        comp.ClearPlacementUndo();
        comp.InvalidateCache();
    });
    ReblendWithProgress(viewArea, "Deleting");
}

// ---------------------------------------------------------------- display modes

void CCorvalaView::BackToDraft()
{
    if (!m_nFullRes)
        return;
    CWaitCursor wait;
    m_pPainter->DropEscBox();
    if (CComposition* comp = Composition())
        comp->InvalidateCache();
    ReblendWithProgress("Blending Draft");
    m_nFullRes = 0;
    ZoomToFit();
    InvalidateErase();
    m_nTool = Arrow;
    SetStatusPrompt("Back to Draft Quality");
    ShowHelpTopic("editingmain");
}
