// The Qt events in the program's own terms and their dispatch by edit mode to the current tool;
// the pan of Alt and the middle button, the context menu and the cursor the tool chooses.
#include "docview/CorvalaView.h"
#include "platform/base/CommandIds.h"

#include "platform/qt/KeyMap.h"

#include "browser/ImageBrowserDlg.h"
#include "composition/CompObject.h"
#include "composition/Composition.h"
#include "composition/WaitCursor.h"
#include "docview/tools/CurveTool.h"
#include "docview/tools/FrameGesture.h"
#include "docview/tools/PanTool.h"
#include "docview/tools/ToolRegistry.h"
#include "docview/tools/ViewTool.h"
#include "masking/SourceWorkspace.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace {

UINT MouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    UINT flags = 0;
    if (buttons & Qt::LeftButton)
        flags |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        flags |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        flags |= MK_MBUTTON;
    if (modifiers & Qt::ShiftModifier)
        flags |= MK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        flags |= MK_CONTROL;
    return flags;
}

CPoint PointOf(const QPointF& p) { return CPoint(static_cast<int>(p.x()), static_cast<int>(p.y())); }

} // namespace

// ---------------------------------------------------------------- Qt events

void CCorvalaView::mousePressEvent(QMouseEvent* event)
{
    const UINT flags = MouseFlags(event->buttons(), event->modifiers());
    if (event->button() == Qt::LeftButton)
        OnLButtonDown(flags, PointOf(event->position()));
    else if (event->button() == Qt::RightButton)
        OnRButtonDown(flags, PointOf(event->position()));
    else if (event->button() == Qt::MiddleButton)
        OnMiddleButtonDown(flags, PointOf(event->position()));
}

void CCorvalaView::mouseMoveEvent(QMouseEvent* event)
{
    OnMouseMove(MouseFlags(event->buttons(), event->modifiers()), PointOf(event->position()));
}

void CCorvalaView::mouseReleaseEvent(QMouseEvent* event)
{
    const UINT flags = MouseFlags(event->buttons(), event->modifiers());
    if (event->button() == Qt::LeftButton)
        OnLButtonUp(flags, PointOf(event->position()));
    else if (event->button() == Qt::RightButton)
        OnRButtonUp(flags, PointOf(event->position()));
    else if (event->button() == Qt::MiddleButton)
        OnMiddleButtonUp(flags, PointOf(event->position()));
}

void CCorvalaView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        OnLButtonDblClk(MouseFlags(event->buttons(), event->modifiers()), PointOf(event->position()));
}

void CCorvalaView::wheelEvent(QWheelEvent* event)
{
    // Shift+wheel can arrive as a horizontal delta: take whichever axis moved.
    const QPoint d = event->angleDelta();
    const int delta = d.y() != 0 ? d.y() : d.x();
    OnMouseWheel(MouseFlags(event->buttons(), event->modifiers()), delta, PointOf(event->position()));
    event->accept();
}

void CCorvalaView::keyPressEvent(QKeyEvent* event)
{
    if (const UINT vk = VirtualKeyFromQt(event->key()))
        OnKeyDown(vk, event->isAutoRepeat() ? 1 : 0, 0);
    else
        CWnd::keyPressEvent(event);
    // Alt and Shift change the cursor while the pointer rests.
    if (event->key() == Qt::Key_Alt || event->key() == Qt::Key_Shift)
        UpdateCursor();
}

void CCorvalaView::keyReleaseEvent(QKeyEvent* event)
{
    CWnd::keyReleaseEvent(event);
    if (event->key() == Qt::Key_Alt || event->key() == Qt::Key_Shift)
        UpdateCursor();
}

void CCorvalaView::leaveEvent(QEvent*) { OnMouseLeave(); }

void CCorvalaView::contextMenuEvent(QContextMenuEvent* event)
{
    OnContextMenu(CPoint(event->globalPos().x(), event->globalPos().y()));
}

// ---------------------------------------------------------------- dispatch

CComposition* CCorvalaView::Composition() const { return m_pDocument ? m_pDocument->GetComposition() : nullptr; }
CSourceWorkspace* CCorvalaView::Workspace() const { return m_pDocument ? m_pDocument->GetWorkspace() : nullptr; }

bool CCorvalaView::AltHeld() const { return GetKeyState(VK_MENU) < 0; }

void CCorvalaView::OnLButtonDown(UINT flags, CPoint point)
{
    if (!m_pDocument || IsBrowserShown())
        return;
    // The unblended display ends with the next click, which does nothing else.
    if (m_nBlendingOff) {
        CWaitCursor wait;
        ReblendWithProgress("");
        m_nBlendingOff = 0;
        InvalidateErase();
        return;
    }
    m_nNudgeUndo = 0;
    m_nRightHeld = 0;
    if (CFrameGesture* gesture = Tool().Gesture()) {
        gesture->moved = 0;
        gesture->handle = -1;
    }
    if (IsSource())
        SourceLButtonDown(flags, point);
    else
        ComposeLButtonDown(flags, point);
    UpdateCursor();
}

void CCorvalaView::OnMouseMove(UINT flags, CPoint point)
{
    m_ptMouse = point;
    if (!m_pDocument || IsBrowserShown())
        return;
    if (IsPanning()) {
        m_pTools->Pan().OnMove(flags, point);
    } else if (IsSource()) {
        m_nHoverHandle = -1;
        SourceMouseMove(flags, point);
    } else {
        ComposeMouseMove(flags, point);
    }
    UpdateCursor();
}

void CCorvalaView::OnLButtonUp(UINT flags, CPoint point)
{
    if (!m_pDocument)
        return;
    if (IsPanning())
        EndDrag(); // a pan only ends
    else if (IsSource())
        SourceLButtonUp(flags, point);
    else if (m_bButtonHeld)
        ComposeLButtonUp(flags, point);
    UpdateCursor();
}

void CCorvalaView::OnMiddleButtonDown(UINT, CPoint point)
{
    // The middle button pans in every mode and with every tool, for desktops that keep Alt+drag.
    if (m_pDocument && !IsBrowserShown() && !m_bButtonHeld)
        BeginPan(point);
}

void CCorvalaView::OnMiddleButtonUp(UINT, CPoint)
{
    if (IsPanning())
        EndDrag();
}

void CCorvalaView::BeginPan(CPoint point)
{
    m_pTools->Pan().Begin(point);
}

bool CCorvalaView::IsPanning() const
{
    return m_pTools->Pan().IsPanning();
}

int CCorvalaView::GetDragHandle() const
{
    const CFrameGesture* gesture = Tool().Gesture();
    return gesture ? gesture->handle : -1;
}

void CCorvalaView::EndDrag()
{
    ReleaseCapture();
    m_bButtonHeld = false;
    m_pTools->Pan().End();
    if (CFrameGesture* gesture = Tool().Gesture())
        gesture->End();
    InvalidateErase();
}

void CCorvalaView::OnLButtonDblClk(UINT flags, CPoint point)
{
    // Composition editing: the object under the pointer becomes the source to edit, or a text
    // object opens its dialog, unless the tool takes the double click.
    if (!IsComposition() || IsBrowserShown())
        return;
    CViewTool& tool = Tool();
    if (tool.WorksIn(false) && tool.OnDoubleClick(flags, point))
        return;
    CComposition* comp = Composition();
    if (!comp)
        return;
    SelectAtViewPoint(point);
    const CCompObject* object = comp->GetSelectedObject();
    if (!object)
        return;
    if (!object->m_strText.empty()) {
        OnCmdMsg(ID_TEXT);
        return;
    }
    if (CSourceWorkspace* workspace = m_pDocument->GetWorkspace())
        workspace->SelectSourceObject(object->m_nId);
    m_pDocument->SetEditMode(IViewDocument::EditSource);
}

void CCorvalaView::OnRButtonDown(UINT flags, CPoint point)
{
    m_nRightHeld = 1;
    if (IsSource())
        SourceRButtonDown(flags, point);
    UpdateCursor();
}

void CCorvalaView::OnRButtonUp(UINT flags, CPoint point)
{
    if (IsSource())
        SourceRButtonUp(flags, point);
    m_nRightHeld = 0;
    if (IsPanning())
        return; // the right button does not end a pan of the left or middle button
    ReleaseCapture();
    m_bButtonHeld = false;
    InvalidateErase();
    UpdateCursor();
}

void CCorvalaView::OnMouseLeave()
{
    if (IsSource())
        SourceMouseLeave();
}

void CCorvalaView::OnMouseWheel(UINT flags, int delta, CPoint point)
{
    if (IsBrowserShown()) {
        m_pBrowser->ForwardMouseWheel(flags, delta, ClientToScreen(point));
        return;
    }
    if (IsSource()) {
        SourceMouseWheel(flags, delta);
        return;
    }
    // The draft is not zoomed by the wheel: only the full-resolution render is.
    if (!IsComposition() || !m_nFullRes || delta == 0)
        return;
    if (delta > 0 && m_dZoom < kMaxZoom)
        m_dZoom *= 1.1;
    else if (delta < 0 && m_dZoom > kMinZoom)
        m_dZoom *= 0.9090909090909091;
    UpdateScrollBars();
    InvalidateErase();
}

void CCorvalaView::OnKeyDown(UINT key, UINT, UINT)
{
    if (IsBrowserShown()) {
        m_pBrowser->HandleNavigationKey(key);
        return;
    }
    if (IsSource()) {
        if (key == VK_OEM_4 || key == VK_OEM_6)
            if (CViewTool* tool = SourceTool())
                tool->OnKey(key);
        return;
    }
    if (IsComposition() && (key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN))
        NudgeSelected(key);
}

void CCorvalaView::OnContextMenu(CPoint screen)
{
    if (IsBrowserShown() || !IsComposition())
        return;
    CComposition* comp = Composition();
    unsigned menu = 137;
    if (comp && comp->m_nSelectedId > 0) {
        const unsigned own = Tool().ContextMenu();
        menu = own ? own : comp->SelectedHasKnockOutMask() ? 136 : 135;
    }
    ShowContextMenu(menu, screen.x, screen.y, this, 0);
}

int CCorvalaView::ShowContextMenu(unsigned menuId, int x, int y, CWnd*, int)
{
    m_nLastContextMenu = menuId;
    if (x == -1 && y == -1) {
        const CPoint p = ClientToScreen(CPoint(5, 5));
        x = p.x;
        y = p.y;
    }
    QMenu* menu = m_makePopupMenu ? m_makePopupMenu(menuId) : nullptr;
    if (!menu)
        return 0;
    // Its items route their commands through the frame; the menu deletes itself once closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(QPoint(x, y));
    return 1;
}

// ---------------------------------------------------------------- cursor

void CCorvalaView::UpdateCursor()
{
    if (m_pDocument)
        OnSetCursor();
}

bool CCorvalaView::OnSetCursor()
{
    const bool source = IsSource();
    CCursorState state;
    state.source = source;
    state.shift = GetKeyState(VK_SHIFT) < 0;
    state.alt = AltHeld();
    state.hoverHandle = m_nHoverHandle;
    state.rightHeld = m_nRightHeld;
    state.mouseInside = m_nMouseInside;
    int id = 0;
    // Over a point of the selection path the cursor is the path's whatever the tool.
    if (source && m_pTools->Curves().IsOnSelectionPoint())
        id = CrossCursor;
    else
        id = Tool().CursorId(state);
    m_nCursorId = id;
    // The cursors in member order by resource id.
    static constexpr int kIds[15] = {HandCursor,    PaintCursor,     EraseCursor,  MoveCursor,      SizeNeSwCursor,
                                     SizeNsCursor,  SizeNwSeCursor,  SizeWeCursor, CrossCursor,     CloseCurveCursor,
                                     HuePickCursor, FillCursor,      MagicWandCursor, RotateCursor, CornerCursor};
    for (int i = 0; i < 15; ++i)
        if (kIds[i] == id) {
            setCursor(m_pPainter->GetCursor(static_cast<std::size_t>(i)));
            return true;
        }
    unsetCursor();
    return false;
}
