// The Qt events in the program's own terms and their dispatch by edit mode: composition editing
// and the pan to CViewComposeInput, source editing to the current tool; the cursor it chooses.
#include "docview/CorvalaView.h"
#include "platform/base/CommandIds.h"

#include "platform/qt/GuardedApplication.h"
#include "platform/qt/KeyMap.h"

#include "browser/ImageBrowserDlg.h"
#include "composition/Composition.h"
#include "docview/tools/CurveTool.h"
#include "docview/tools/PanTool.h"
#include "docview/tools/ToolRegistry.h"
#include "docview/tools/ViewTool.h"
#include "masking/SourceWorkspace.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace {

// Folds the held buttons and modifiers into one MK_ word: the left button held with Shift gives
// MK_LBUTTON | MK_SHIFT. Alt and the extra mouse buttons have no bit here, so a handler that needs
// them can't learn of them from the flags.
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

// The casts cut toward zero instead of rounding: (10.7, 3.2) becomes (10, 3).
CPoint PointOf(const QPointF& p) { return CPoint(static_cast<int>(p.x()), static_cast<int>(p.y())); }

} // namespace

// ---------------------------------------------------------------- Qt events

// Qt calls these from its own code, which is built without exceptions: a failure in the program's
// handling is reported here, as a failing command is, and the next event is handled as usual.

void CCorvalaView::mousePressEvent(QMouseEvent* event)
{
    CGuardedApplication::Reporting([&] {
        // At a press Qt's buttons() already includes the button going down, so a left press
        // carries MK_LBUTTON. Which button caused the event comes from button(), not from the
        // flags.
        const UINT flags = MouseFlags(event->buttons(), event->modifiers());
        if (event->button() == Qt::LeftButton)
            OnLButtonDown(flags, PointOf(event->position()));
        else if (event->button() == Qt::RightButton)
            OnRButtonDown(flags, PointOf(event->position()));
        else if (event->button() == Qt::MiddleButton && !m_pViewBrowser->IsBrowserShown())
            m_pComposeInput->OnMiddleButtonDown(PointOf(event->position()));
    });
}

void CCorvalaView::mouseMoveEvent(QMouseEvent* event)
{
    CGuardedApplication::Reporting(
        [&] { OnMouseMove(MouseFlags(event->buttons(), event->modifiers()), PointOf(event->position())); });
}

void CCorvalaView::mouseReleaseEvent(QMouseEvent* event)
{
    CGuardedApplication::Reporting([&] {
        // At a release buttons() no longer includes the button that came up, so a left release
        // arrives without MK_LBUTTON. The middle release is passed on even while the image browser
        // is shown, unlike the middle press, so that a pan begun earlier can still end.
        const UINT flags = MouseFlags(event->buttons(), event->modifiers());
        if (event->button() == Qt::LeftButton)
            OnLButtonUp(flags, PointOf(event->position()));
        else if (event->button() == Qt::RightButton)
            OnRButtonUp(flags, PointOf(event->position()));
        else if (event->button() == Qt::MiddleButton)
            m_pComposeInput->OnMiddleButtonUp();
    });
}

// Qt sends this in place of the second press of a quick pair, and the base handler is not called,
// so that press does not go through OnLButtonDown. The release after it still comes as an ordinary
// one.
void CCorvalaView::mouseDoubleClickEvent(QMouseEvent* event)
{
    CGuardedApplication::Reporting([&] {
        if (event->button() == Qt::LeftButton && !m_pViewBrowser->IsBrowserShown())
            m_pComposeInput->OnDoubleClick(MouseFlags(event->buttons(), event->modifiers()),
                                           PointOf(event->position()));
    });
}

void CCorvalaView::wheelEvent(QWheelEvent* event)
{
    // Accepted before the handling, so the wheel does not pass on to the parent widget even when
    // the handler returns early or fails.
    event->accept();
    CGuardedApplication::Reporting([&] {
        // Shift+wheel can arrive as a horizontal delta: take whichever axis moved.
        const QPoint d = event->angleDelta();
        // The vertical axis wins when both moved; (120, 0) gives 120, and (0, 0) gives 0, which
        // does not zoom the composition.
        const int delta = d.y() != 0 ? d.y() : d.x();
        OnMouseWheel(MouseFlags(event->buttons(), event->modifiers()), delta, PointOf(event->position()));
    });
}

void CCorvalaView::keyPressEvent(QKeyEvent* event)
{
    // Zero means that the key has no virtual key code: it goes to the base class instead of
    // OnKeyDown. The cursor check below still looks at the Qt key, so it works whether or not Alt
    // and Shift have a code.
    const UINT vk = VirtualKeyFromQt(event->key());
    if (!vk)
        CWnd::keyPressEvent(event);
    CGuardedApplication::Reporting([&] {
        if (vk)
            OnKeyDown(vk, event->isAutoRepeat() ? 1 : 0, 0);
        // Alt and Shift change the cursor while the pointer rests.
        if (event->key() == Qt::Key_Alt || event->key() == Qt::Key_Shift)
            UpdateCursor();
    });
}

// Returning true tells Qt that the focus move is dealt with, so Tab leaves the focus on the view
// while the view itself has it.
bool CCorvalaView::focusNextPrevChild(bool next)
{
    // The windows the view holds (the image browser, liquify) keep their own walk.
    if (QApplication::focusWidget() == this)
        return true;
    return CWnd::focusNextPrevChild(next);
}

void CCorvalaView::keyReleaseEvent(QKeyEvent* event)
{
    CWnd::keyReleaseEvent(event);
    CGuardedApplication::Reporting([&] {
        if (event->key() == Qt::Key_Alt || event->key() == Qt::Key_Shift)
            UpdateCursor();
    });
}

void CCorvalaView::leaveEvent(QEvent*)
{
    CGuardedApplication::Reporting([&] { OnMouseLeave(); });
}

void CCorvalaView::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu position is in screen coordinates, unlike the points of the mouse handlers, which
    // are relative to the view.
    CGuardedApplication::Reporting(
        [&] { OnContextMenu(CPoint(event->globalPos().x(), event->globalPos().y())); });
}

// ---------------------------------------------------------------- dispatch

CComposition* CCorvalaView::Composition() const { return m_pDocument ? m_pDocument->GetComposition() : nullptr; }
CSourceWorkspace* CCorvalaView::Workspace() const { return m_pDocument ? m_pDocument->GetWorkspace() : nullptr; }

void CCorvalaView::OnLButtonDown(UINT flags, CPoint point)
{
    if (!m_pDocument || m_pViewBrowser->IsBrowserShown())
        return;
    // StartPress may refuse the press. It is asked before the edit mode is looked at, so a refused
    // press reaches neither input object and leaves m_nRightHeld as it was.
    if (!m_pComposeInput->StartPress())
        return;
    m_nRightHeld = 0;
    if (IsSource())
        m_pSourceInput->OnLButtonDown(flags, point);
    else
        m_pComposeInput->OnPress(flags, point);
    UpdateCursor();
}

void CCorvalaView::OnMouseMove(UINT flags, CPoint point)
{
    // Stored before the early return, so the last pointer position stays current even while the
    // image browser is shown.
    m_ptMouse = point;
    if (!m_pDocument || m_pViewBrowser->IsBrowserShown())
        return;
    // A pan comes before the edit mode: while it lasts, moves go to the pan tool alone, and
    // neither source tools nor composition handles react to them.
    if (m_pComposeInput->IsPanning()) {
        m_pTools->Pan().OnMove(flags, point);
    } else if (IsSource()) {
        m_pComposeInput->SetHoverHandle(-1);
        m_pSourceInput->OnMouseMove(flags, point);
    } else {
        m_pComposeInput->OnMove(flags, point);
    }
    UpdateCursor();
}

// Unlike the press, this does not test for the image browser. In composition editing the release
// counts only while m_bButtonHeld is set; a right release clears it, so the left release that
// follows is then passed over.
void CCorvalaView::OnLButtonUp(UINT flags, CPoint point)
{
    if (!m_pDocument)
        return;
    if (m_pComposeInput->IsPanning())
        m_pComposeInput->EndDrag(); // a pan only ends
    else if (IsSource())
        m_pSourceInput->OnLButtonUp(flags, point);
    else if (m_bButtonHeld)
        m_pComposeInput->OnRelease(flags, point);
    UpdateCursor();
}

void CCorvalaView::OnRButtonDown(UINT flags, CPoint point)
{
    // Set before the source input sees the press and cleared after it has seen the release, so
    // m_nRightHeld is 1 during both calls.
    m_nRightHeld = 1;
    if (IsSource())
        m_pSourceInput->OnRButtonDown(flags, point);
    UpdateCursor();
}

void CCorvalaView::OnRButtonUp(UINT flags, CPoint point)
{
    if (IsSource())
        m_pSourceInput->OnRButtonUp(flags, point);
    m_nRightHeld = 0;
    if (m_pComposeInput->IsPanning())
        return; // the right button does not end a pan of the left or middle button
    // Reached only when no pan is running; otherwise the pan would lose the mouse capture while
    // its own button is still down.
    ReleaseCapture();
    m_bButtonHeld = false;
    InvalidateErase();
    UpdateCursor();
}

void CCorvalaView::OnMouseLeave()
{
    if (IsSource())
        m_pSourceInput->OnMouseLeave();
}

void CCorvalaView::OnMouseWheel(UINT flags, int delta, CPoint point)
{
    if (m_pViewBrowser->IsBrowserShown()) {
        // The browser gets the point in screen coordinates, since a point relative to the view
        // means nothing to another window.
        m_pViewBrowser->GetImageBrowser()->ForwardMouseWheel(flags, delta, ClientToScreen(point));
        return;
    }
    if (IsSource()) {
        m_pSourceInput->OnMouseWheel(flags, delta);
        return;
    }
    // The draft is not zoomed by the wheel: only the full-resolution render is.
    if (!IsComposition() || !m_pReblend->IsFullResolution() || delta == 0)
        return;
    // Only the sign of delta counts, so 240 zooms one step just as 120 does. The second factor is
    // 1/1.1: a step up and a step down take 1.0 to 1.1 and back. The limit is compared before the
    // step, so the last step may land slightly past it.
    if (delta > 0 && m_dZoom < kMaxZoom)
        m_dZoom *= 1.1;
    else if (delta < 0 && m_dZoom > kMinZoom)
        m_dZoom *= 0.9090909090909091;
    UpdateScrollBars();
    InvalidateErase();
}

void CCorvalaView::OnKeyDown(UINT key, UINT, UINT)
{
    // The image browser comes first, then the edit mode, as for the wheel: a key goes to exactly
    // one of the three.
    if (m_pViewBrowser->IsBrowserShown()) {
        m_pViewBrowser->GetImageBrowser()->HandleNavigationKey(key);
        return;
    }
    if (IsSource()) {
        m_pSourceInput->OnKeyDown(key);
        return;
    }
    m_pComposeInput->OnKeyDown(key);
}

void CCorvalaView::OnContextMenu(CPoint screen)
{
    if (!m_pViewBrowser->IsBrowserShown())
        m_pComposeInput->OnContextMenu(screen);
}

// ---------------------------------------------------------------- cursor

void CCorvalaView::UpdateCursor()
{
    if (m_pDocument)
        OnSetCursor();
}

bool CCorvalaView::OnSetCursor()
{
    const int id = m_pComposeInput->ChooseCursor(m_pSourceInput->IsMouseInside() ? 1 : 0);
    // The cursors in member order by resource id.
    static constexpr int kIds[15] = {HandCursor,    PaintCursor,     EraseCursor,  MoveCursor,      SizeNeSwCursor,
                                     SizeNsCursor,  SizeNwSeCursor,  SizeWeCursor, CrossCursor,     CloseCurveCursor,
                                     HuePickCursor, FillCursor,      MagicWandCursor, RotateCursor, CornerCursor};
    // The position in kIds is also the index given to GetCursor, so the table must keep the
    // painter's order: EraseCursor stands third and asks for cursor 2. A new cursor needs its
    // entry here, the array size and the loop bound.
    for (int i = 0; i < 15; ++i)
        if (kIds[i] == id) {
            setCursor(m_pPainter->GetCursor(static_cast<std::size_t>(i)));
            return true;
        }
    // An id outside the table gives up the view's own cursor, so Qt shows the one inherited from
    // the parent; false reports that.
    unsetCursor();
    return false;
}
