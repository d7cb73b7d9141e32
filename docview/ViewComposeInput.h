#pragma once

#include "platform/base/Point.h"
#include "platform/base/WinDefs.h"

#include <functional>

class CToolRegistry;
class IToolContext;
class IViewCommandHost;
class QMenu;

// The pointer and the keys of composition editing: the press, drag and release handed to the
// current tool (Alt pans whatever the tool), the double click, hover and the frame handle under the
// pointer, the arrow keys' nudging, Enter, Esc and Delete, the context menu, and the unblended
// display that the next press ends. It also keeps the pan of Alt and the middle button and chooses
// the cursor, in both edit modes.
class CViewComposeInput {
public:
    CViewComposeInput(IToolContext& tools, IViewCommandHost& view, const CToolRegistry& registry);

    // ---- The left button
    // A press first ends the unblended display (and does nothing else then: false) and the run of
    // nudges, and starts the tool's gesture afresh.
    bool StartPress();
    void OnPress(UINT flags, CPoint point);
    void OnMove(UINT flags, CPoint point);
    void OnRelease(UINT flags, CPoint point);
    // The object under the pointer becomes the source to edit, or a text object opens its dialog,
    // unless the tool takes the double click.
    void OnDoubleClick(UINT flags, CPoint point);
    // The button went up: the pointer released, the pan and the tool's drag ended.
    void EndDrag();

    // ---- The pan: the Hand tool, Alt, or the middle button in every mode and with every tool
    void BeginPan(CPoint point);
    bool IsPanning() const;
    void OnMiddleButtonDown(CPoint point);
    void OnMiddleButtonUp();

    // ---- Selection by a view point
    void SelectAtViewPoint(CPoint point);
    void ReselectAtViewPoint(CPoint point);
    void MoveSelectedToViewPoint(CPoint point);

    // ---- Keys
    // Enter, Esc and Delete; 1 when used.
    int HandleKey(UINT key);
    // The arrow keys nudge the selected object by a pixel.
    void OnKeyDown(UINT key);

    // ---- The context menu
    // Makes the main window's pop-up menu of a resource (its items route their commands).
    void SetPopupMenuMaker(std::function<QMenu*(unsigned menuId)> make) { m_makePopupMenu = std::move(make); }
    // The selected object's menu (the tool's own, the knock-out one, or the plain one).
    void OnContextMenu(CPoint screen);
    // Shows a context menu resource's first pop-up (x = y = -1: beside the view's top-left corner).
    int ShowContextMenu(unsigned menuId, int x, int y);
    unsigned GetLastContextMenu() const { return m_nLastContextMenu; }

    // ---- Hover, drag and cursor
    int GetHoverHandle() const { return m_nHoverHandle; }
    void SetHoverHandle(int handle) { m_nHoverHandle = handle; }
    int GetDragHandle() const;
    // The cursor for the pointer's state (mouseInside: a leave notification is pending); over a
    // point of the selection path the path's cursor whatever the tool.
    int ChooseCursor(int mouseInside);
    // The resource id of the cursor chosen last; 0 for the default cursor.
    int GetCursorId() const { return m_nCursorId; }

    // ---- The unblended display
    // Shows the composite without the multi-scale blend until the next press.
    void BlendingOff();
    bool IsBlendingOff() const { return m_nBlendingOff != 0; }
    void SetBlendingOff(int on) { m_nBlendingOff = on; }

    // A new project reuses object ids: the hover and the run of nudges are forgotten.
    void Forget();

private:
    void Hover(CPoint point);
    int Escape();
    void NudgeSelected(UINT key);

    IToolContext& m_tools;
    IViewCommandHost& m_view;
    const CToolRegistry& m_registry;
    std::function<QMenu*(unsigned menuId)> m_makePopupMenu;
    int m_nHoverHandle = -1;
    int m_nNudgeUndo = 0;
    int m_nBlendingOff = 0;
    int m_nCursorId = 0;
    unsigned m_nLastContextMenu = 0;
};
