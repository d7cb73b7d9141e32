#include "docview/CorvalaView.h"

#include <QContextMenuEvent>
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

UINT VirtualKeyOf(const QKeyEvent& event)
{
    const int key = event.key();
    switch (key) {
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Tab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_BracketLeft: return 0xDB;  // VK_OEM_4
    case Qt::Key_BracketRight: return 0xDD; // VK_OEM_6
    default: break;
    }
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return static_cast<UINT>(key);
    return 0;
}

} // namespace

// ---------------------------------------------------------------- Qt events

void CCorvalaView::mousePressEvent(QMouseEvent* event)
{
    const UINT flags = MouseFlags(event->buttons(), event->modifiers());
    if (event->button() == Qt::LeftButton)
        OnLButtonDown(flags, PointOf(event->position()));
    else if (event->button() == Qt::RightButton)
        OnRButtonDown(flags, PointOf(event->position()));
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
    if (const UINT vk = VirtualKeyOf(*event))
        OnKeyDown(vk, event->isAutoRepeat() ? 1 : 0, 0);
    else
        CWnd::keyPressEvent(event);
}

void CCorvalaView::leaveEvent(QEvent*) { OnMouseLeave(); }

void CCorvalaView::contextMenuEvent(QContextMenuEvent* event)
{
    OnContextMenu(CPoint(event->globalPos().x(), event->globalPos().y()));
}

// ---------------------------------------------------------------- dispatch

void CCorvalaView::OnLButtonDown(UINT flags, CPoint point)
{
    m_ptPrevDrag = point;
    if (IsSource())
        SourceLButtonDown(flags, point);
}

void CCorvalaView::OnMouseMove(UINT flags, CPoint point)
{
    m_ptMouse = point;
    if (IsSource())
        SourceMouseMove(flags, point);
}

void CCorvalaView::OnLButtonUp(UINT flags, CPoint point)
{
    if (IsSource())
        SourceLButtonUp(flags, point);
}

void CCorvalaView::OnLButtonDblClk(UINT, CPoint) {}

void CCorvalaView::OnRButtonDown(UINT flags, CPoint point)
{
    m_nRightHeld = 1;
    if (IsSource())
        SourceRButtonDown(flags, point);
}

void CCorvalaView::OnRButtonUp(UINT flags, CPoint point)
{
    if (IsSource())
        SourceRButtonUp(flags, point);
    m_nRightHeld = 0;
    ReleaseCapture();
    m_bButtonHeld = false;
    InvalidateErase();
}

void CCorvalaView::OnMouseLeave()
{
    if (IsSource())
        SourceMouseLeave();
}

void CCorvalaView::OnMouseWheel(UINT flags, int delta, CPoint)
{
    if (IsSource())
        SourceMouseWheel(flags, delta);
}

void CCorvalaView::OnKeyDown(UINT key, UINT, UINT)
{
    if (IsSource() && (key == 0xDB || key == 0xDD))
        SourceBracketKey(key);
}

void CCorvalaView::OnContextMenu(CPoint) {}

bool CCorvalaView::OnSetCursor() { return false; }
