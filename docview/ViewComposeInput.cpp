/*
 * Handles pointer and key input for composition editing by passing it to the current tool and
 * doing the shared work around it. A press goes through StartPress, which may use it up, then
 * OnPress, OnMove and OnRelease; EndDrag finishes both tool drags and pans. The tool's frame
 * gesture carries the drag state between these calls, while this class keeps the hover handle, the
 * nudge run and the unblended flag. Keys, the context menu and the cursor also ask the current
 * tool before falling back to a default.
 */
#include "docview/ViewComposeInput.h"

#include "docview/ViewCommandHost.h"
#include "docview/tools/CurveTool.h"
#include "docview/tools/FrameGesture.h"
#include "docview/tools/PanTool.h"
#include "docview/tools/ToolContext.h"
#include "docview/tools/ToolRegistry.h"
#include "docview/tools/ViewTool.h"

#include "composition/CompObject.h"
#include "composition/Composition.h"
#include "composition/WaitCursor.h"
#include "masking/SourceWorkspace.h"
#include "platform/base/CommandIds.h"
#include "platform/qt/KeyMap.h"
#include "platform/qt/TransientMenu.h"

#include <QMenu>
#include <QWidget>

#include <utility>

// All three references are kept for the object's lifetime, so what they refer to must outlive it.
CViewComposeInput::CViewComposeInput(IToolContext& tools, IViewCommandHost& view, const CToolRegistry& registry)
    : m_tools(tools), m_view(view), m_registry(registry)
{
}

// ---------------------------------------------------------------- selection helpers

void CViewComposeInput::SelectAtViewPoint(CPoint point)
{
    CComposition* comp = m_view.Composition();
    if (!m_view.IsComposition() || !comp)
        return;
    const CPoint p = m_tools.Mapping().ViewToImage(point);
    comp->SelectAt(p.x, p.y, 1, m_tools.ShiftHeld());
    // Thumbnail and document are told after each call, even when the same object stays selected;
    // ReselectAtViewPoint does so only on a change.
    m_view.Document()->SelectThumbnail(comp->GetSelectedIndex());
    m_view.Document()->SelectionChanged();
}

void CViewComposeInput::ReselectAtViewPoint(CPoint point)
{
    CComposition* comp = m_view.Composition();
    if (!m_view.IsComposition() || !comp)
        return;
    // The id is remembered so that a click that leaves the selection alone causes no thumbnail or
    // selection update.
    const int before = comp->m_nSelectedId;
    const CPoint p = m_tools.Mapping().ViewToImage(point);
    comp->SelectAt(p.x, p.y, 2, m_tools.ShiftHeld());
    if (comp->m_nSelectedId != before) {
        m_view.Document()->SelectThumbnail(comp->GetSelectedIndex());
        m_view.Document()->SelectionChanged();
    }
}

void CViewComposeInput::MoveSelectedToViewPoint(CPoint point)
{
    CComposition* comp = m_view.Composition();
    if (!m_view.IsComposition() || !comp)
        return;
    // View points include zoom and scrolling, while the composition works in image coordinates, so
    // the point is converted first.
    const CPoint p = m_tools.Mapping().ViewToImage(point);
    comp->MoveSelectedTo(p.x, p.y);
}

// ---------------------------------------------------------------- left button

bool CViewComposeInput::StartPress()
{
    // The unblended display ends with the next click, which does nothing else.
    if (m_nBlendingOff) {
        CWaitCursor wait;
        m_view.ReblendWithProgress("");
        m_nBlendingOff = 0;
        m_view.Invalidate();
        return false;
    }
    // Closes the run of nudges: the next arrow key opens a new undo step.
    m_nNudgeUndo = 0;
    // Tools without a frame gesture return null. For the others, moved and handle are cleared so
    // that nothing of the last drag reaches this one; -1 means no handle is held.
    if (CFrameGesture* gesture = m_tools.CurrentToolObject().Gesture()) {
        gesture->moved = 0;
        gesture->handle = -1;
    }
    return true;
}

void CViewComposeInput::OnPress(UINT flags, CPoint point)
{
    // The banner is tested before Alt and the tool, so a click on it neither pans nor edits.
    if (m_view.IsOnFullResolutionBanner(point)) {
        m_view.BackToDraft();
        return;
    }
    // The tool gets no press while Alt is down.
    if (m_tools.AltHeld()) {
        BeginPan(point);
        return;
    }
    CViewTool& tool = m_tools.CurrentToolObject();
    if (tool.WorksIn(false))
        tool.OnPress(flags, point);
    m_view.Invalidate();
}

void CViewComposeInput::OnMove(UINT flags, CPoint point)
{
    // With no button held the move only updates the hover handle, and no repaint is requested.
    if (!m_tools.IsButtonHeld()) {
        Hover(point);
        return;
    }
    if (!m_view.Composition())
        return;
    CViewTool& tool = m_tools.CurrentToolObject();
    // Set before the tool's own OnMove, so the tool already sees the press as a drag. There is no
    // threshold: the first move with the button held counts.
    if (CFrameGesture* gesture = tool.Gesture())
        gesture->moved = 1;
    if (tool.WorksIn(false))
        tool.OnMove(flags, point);
    m_view.Invalidate();
}

void CViewComposeInput::Hover(CPoint point)
{
    m_nHoverHandle = m_tools.CurrentToolObject().HoverHandle(point, m_view.IsOnFullResolutionBanner(point));
}

void CViewComposeInput::OnRelease(UINT flags, CPoint point)
{
    CViewTool& tool = m_tools.CurrentToolObject();
    // The tool handles the release first, because EndDrag then ends the gesture whose moved and
    // handle it may still need. EndDrag runs even when there is no composition, so the capture is
    // given up in either case.
    if (m_view.Composition() && tool.WorksIn(false))
        tool.OnRelease(flags, point);
    EndDrag();
    m_view.Invalidate();
}

void CViewComposeInput::EndDrag()
{
    m_tools.ReleaseCapture();
    m_tools.SetButtonHeld(false);
    m_registry.Pan().End();
    if (CFrameGesture* gesture = m_tools.CurrentToolObject().Gesture())
        gesture->End();
}

int CViewComposeInput::GetDragHandle() const
{
    // Gives -1 both for a tool without a gesture and for a gesture that holds no handle.
    const CFrameGesture* gesture = m_tools.CurrentToolObject().Gesture();
    return gesture ? gesture->handle : -1;
}

void CViewComposeInput::OnDoubleClick(UINT flags, CPoint point)
{
    if (!m_view.IsComposition())
        return;
    CViewTool& tool = m_tools.CurrentToolObject();
    // A tool that returns true has used the double click, and neither selection nor edit mode
    // changes here.
    if (tool.WorksIn(false) && tool.OnDoubleClick(flags, point))
        return;
    CComposition* comp = m_view.Composition();
    if (!comp)
        return;
    SelectAtViewPoint(point);
    const CCompObject* object = comp->GetSelectedObject();
    if (!object)
        return;
    // An object with text, such as "Title", opens the text command; one with an empty string goes
    // on to source editing.
    if (!object->m_strText.empty()) {
        m_tools.RunCommand(ID_TEXT);
        return;
    }
    // The workspace is pointed at the object's source before the switch, so source editing opens
    // on the object that was clicked.
    if (CSourceWorkspace* workspace = m_view.Workspace())
        workspace->SelectSourceObject(object->m_nId);
    m_view.Document()->SetEditMode(IViewDocument::EditSource);
}

// ---------------------------------------------------------------- pan

void CViewComposeInput::BeginPan(CPoint point)
{
    m_registry.Pan().Begin(point);
}

bool CViewComposeInput::IsPanning() const
{
    return m_registry.Pan().IsPanning();
}

// Ignored while a button is held, so a drag in progress doesn't turn into a pan.
void CViewComposeInput::OnMiddleButtonDown(CPoint point)
{
    // For desktops that keep Alt+drag.
    if (m_view.Document() && !m_tools.IsButtonHeld())
        BeginPan(point);
}

void CViewComposeInput::OnMiddleButtonUp()
{
    // Without this test, a middle button released during a tool's drag would end that drag.
    if (IsPanning())
        EndDrag();
}

// ---------------------------------------------------------------- keys

int CViewComposeInput::HandleKey(UINT key)
{
    IViewDocument* doc = m_view.Document();
    if (!doc)
        return 0;
    CViewTool& tool = m_tools.CurrentToolObject();
    const bool toolKeys = tool.WorksIn(false);
    switch (key) {
    case VK_RETURN:
        // Enter counts as used only when the tool takes it; otherwise 0 leaves it to the caller.
        return toolKeys && tool.OnKey(key) ? 1 : 0;
    case VK_ESCAPE:
        return Escape();
    case VK_DELETE:
        // The tool may take Delete for itself; only if it declines is the selected object deleted.
        // The key counts as used either way.
        if (!toolKeys || !tool.OnKey(key)) {
            doc->DeleteSelected();
            m_view.Invalidate();
        }
        return 1;
    default:
        return 0;
    }
}

int CViewComposeInput::Escape()
{
    // The blended picture is restored here as StartPress does it, but Esc then goes on to the
    // draft and the tool.
    if (m_nBlendingOff) {
        CWaitCursor wait;
        m_view.ReblendWithProgress("");
        m_nBlendingOff = 0;
    }
    m_view.BackToDraft();
    // The transform tools give way to the Arrow tool.
    CViewTool& tool = m_tools.CurrentToolObject();
    if (tool.WorksIn(false))
        tool.OnKey(VK_ESCAPE);
    return 1;
}

void CViewComposeInput::OnKeyDown(UINT key)
{
    if (m_view.IsComposition() && (key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN))
        NudgeSelected(key);
}

void CViewComposeInput::NudgeSelected(UINT key)
{
    CComposition* comp = m_view.Composition();
    // Ids below 1 mean no selection. A locked object is left where it is, and no undo step is
    // opened for it.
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
    m_view.Edit(m_nNudgeUndo ? EditUndo::None : EditUndo::Placement, [&] {
        // Only one axis changes per key: Left with x at 120 sets 119 and leaves y alone.
        if (dx != 0.0)
            comp->SetSelectedX(comp->GetSelectedX() + dx);
        else
            comp->SetSelectedY(comp->GetSelectedY() + dy);
    });
    // Later nudges now pass EditUndo::None. Three Left presses from x = 120 end at 117 with a
    // single Placement step, until StartPress or Forget clears the flag.
    m_nNudgeUndo = 1;
    // The rectangle is read after the move, so it is the object's new place that is passed on.
    m_view.ReblendWithProgress(m_view.ImageRectToView(comp->GetSelectedRect()), caption);
    m_view.Invalidate();
}

// ---------------------------------------------------------------- context menu

void CViewComposeInput::OnContextMenu(CPoint screen)
{
    if (!m_view.IsComposition())
        return;
    CComposition* comp = m_view.Composition();
    unsigned menu = 137;
    if (comp && comp->m_nSelectedId > 0) {
        // A nonzero menu from the tool wins. Otherwise a selected object gets 136 when it has a
        // knock-out mask and 135 when not; 137 stays for no selection.
        const unsigned own = m_tools.CurrentToolObject().ContextMenu();
        menu = own ? own : comp->SelectedHasKnockOutMask() ? 136 : 135;
    }
    ShowContextMenu(menu, screen.x, screen.y);
}

int CViewComposeInput::ShowContextMenu(unsigned menuId, int x, int y)
{
    // Recorded before the menu is made, so it holds the requested id even when 0 is returned.
    m_nLastContextMenu = menuId;
    // Both values must be -1, since a single -1 can be a real screen position. With the view's
    // corner at (200, 100) on screen, the menu opens at (205, 105).
    if (x == -1 && y == -1) {
        const QPoint p = m_view.Window()->mapToGlobal(QPoint(5, 5));
        x = p.x();
        y = p.y();
    }
    QMenu* menu = m_makePopupMenu ? m_makePopupMenu(menuId) : nullptr;
    if (!menu)
        return 0;
    // Its items route their commands through the frame; the menu deletes itself once closed.
    CTransientMenu::PopUpOnce(menu, QPoint(x, y));
    return 1;
}

// ---------------------------------------------------------------- cursor

int CViewComposeInput::ChooseCursor(int mouseInside)
{
    const bool source = m_tools.IsSource();
    CCursorState state;
    state.source = source;
    state.shift = m_tools.ShiftHeld();
    state.alt = m_tools.AltHeld();
    state.hoverHandle = m_nHoverHandle;
    state.rightHeld = m_tools.IsRightHeld() ? 1 : 0;
    state.mouseInside = mouseInside;
    // Over a point of the selection path the cursor is the path's whatever the tool.
    if (source && m_registry.Curves().IsOnSelectionPoint())
        m_nCursorId = CrossCursor;
    else
        m_nCursorId = m_tools.CurrentToolObject().CursorId(state);
    return m_nCursorId;
}

// ---------------------------------------------------------------- display modes

void CViewComposeInput::BlendingOff()
{
    CComposition* comp = m_view.Composition();
    if (!comp || !m_view.IsComposition())
        return;
    // The flag makes the next StartPress or Esc re-blend the picture.
    m_nBlendingOff = 1;
    comp->RenderUnblended();
    // With the selection cleared, arrow keys do nothing and the context menu is 137 until an
    // object is selected again.
    comp->m_nSelectedId = 0;
    comp->InvalidateCache();
    m_view.ShowTransientMessage("Blending OFF");
    m_view.Invalidate();
}

void CViewComposeInput::Forget()
{
    // A handle or an open nudge run kept from the old project could otherwise be applied to a new
    // object with the same id.
    m_nHoverHandle = -1;
    m_nNudgeUndo = 0;
}
