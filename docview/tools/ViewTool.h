#pragma once

#include "docview/ViewTools.h"
#include "platform/base/Point.h"
#include "platform/base/Rect.h"
#include "platform/base/WinDefs.h"

class CDC;
class IToolCanvas;
class IToolContext;
class IToolDocument;
class IToolPointer;
struct CFrameGesture;

// How choosing a tool's command treats what is open around it: the view's modes it leaves, and
// whether the work the tools hold in progress is committed or waits.
struct CToolChoice {
    enum AutoMask { KeepAutoMask, AskAutoMask, ApplyAutoMask };
    // Every tool commits the work it holds in progress (see CViewTool::Commit). Without it the work
    // waits: the composition tools leave the source's work as it is.
    bool commitsWork = false;
    // The drawing curve's outline goes and the next one starts with straight chords.
    bool resetsOutline = false;
    // The two-point pins go.
    bool resetsPins = false;
    bool leavesStageLights = false;
    // A pending interactive auto-mask result: kept, asked about, or applied silently.
    AutoMask autoMask = KeepAutoMask;

    // A tool that works on the mask: the tools' work is committed, a pending auto-mask result
    // applied and the drawing curve reset.
    static CToolChoice MaskTool()
    {
        CToolChoice c;
        c.commitsWork = true;
        c.resetsOutline = true;
        c.autoMask = ApplyAutoMask;
        return c;
    }
    // A tool that transforms the selected object or places the flare.
    static CToolChoice Transform()
    {
        CToolChoice c;
        c.leavesStageLights = true;
        return c;
    }
};

// What the pointer rests on, for the cursor.
struct CCursorState {
    bool source = false;
    bool shift = false;
    bool alt = false;
    int hoverHandle = -1;
    int rightHeld = 0;
    int mouseInside = 0;
};

// One tool of the view (or one family of tools sharing their state): the view hands it the input
// of the current edit mode and asks it for its cursor and overlay. Points are client coordinates,
// flags MK_* bits, keys virtual-key codes. Every handler has a default that does nothing.
class CViewTool {
public:
    CViewTool(IToolContext& context, ToolScope scope);
    virtual ~CViewTool() = default;
    CViewTool(const CViewTool&) = delete;
    CViewTool& operator=(const CViewTool&) = delete;

    // The tool takes the input, draws and answers keys only in the edit modes of its scope.
    bool WorksIn(bool source) const
    {
        return m_scope == ToolScope::Both || m_scope == (source ? ToolScope::Source : ToolScope::Composition);
    }

    // ---- Choosing the tool
    virtual CToolChoice Choice(ToolMode) const { return {}; }
    // False when the tool's command does nothing at all in the edit mode (nothing is left or closed).
    virtual bool TakesCommandIn(bool /*source*/) const { return true; }
    // A tool with a mode of its own enters it here and returns true: nothing else is done.
    virtual bool EnterOwnMode(ToolMode) { return false; }
    // False when the command must stop before the tool is taken.
    virtual bool CanEnter(ToolMode) const { return true; }
    // The tool has been taken (mode is the one of its family chosen).
    virtual void OnEnter(ToolMode) {}
    // True when source editing starts again with this tool when it was the last mask tool taken;
    // otherwise Paint Mask is taken.
    virtual bool ResumesSourceEditing(ToolMode) const { return false; }

    // ---- The work in progress (a live colour selection, an outline), whether or not the tool is
    // current: work a switch to the composition tools left waiting is still its tool's.
    // Drops it: what it put into the mask and has not finished goes (what Esc does).
    virtual void Halt() {}
    // Keeps it: what it put into the mask stays, and the tool holds nothing live any more (what a
    // switch to another tool of the source does).
    virtual void Commit() {}

    // ---- Input
    virtual void OnPress(UINT, CPoint) {}
    virtual void OnMove(UINT, CPoint) {}
    virtual void OnRelease(UINT, CPoint) {}
    virtual void OnRightPress(UINT, CPoint) {}
    virtual void OnRightRelease(UINT, CPoint) {}
    // True when the double click is the tool's (nothing else happens).
    virtual bool OnDoubleClick(UINT, CPoint) { return false; }
    // True when the wheel was the tool's.
    virtual bool OnWheel(UINT, int) { return false; }
    // True when the key was the tool's; false leaves it to the view.
    virtual bool OnKey(UINT) { return false; }
    virtual void OnPointerLeave() {}
    // The hover handle of a resting pointer (composition editing); 200 over the banner of the
    // full-resolution display.
    virtual int HoverHandle(CPoint point, bool onBanner) const;

    // ---- Cursor and drawing
    virtual int CursorId(const CCursorState& state) const;
    // What is drawn under the selection path (source editing) or over the image (composition).
    virtual void DrawPointerOverlay(CDC&) {}
    // What is drawn over everything else of the mode.
    virtual void DrawOverlay(CDC&) {}
    // Draws the selected object's frame the tool's own way; false leaves it to the view.
    virtual bool DrawFrame(CDC&, const CRect&) { return false; }
    // The brush disc shown in the middle while a size slider moves; false when it has none.
    virtual bool DrawSizePreview(CDC&, CPoint) { return false; }
    // The drag of the selected object's frame, for the view's drag preview; null for none.
    virtual CFrameGesture* Gesture() { return nullptr; }
    // False when the selected object's frame and knock-out overlay are not shown.
    virtual bool ShowsSelection() const { return true; }
    // The context menu shown over a selected object; 0 for the view's own.
    virtual unsigned ContextMenu() const { return 0; }
    // True when dropping the pending live effect now deserves the "Effect Reset" notice.
    virtual bool NoticesEffectReset() const { return false; }
    // A new project reuses object ids: everything held of the old one goes.
    virtual void Forget() {}

protected:
    // The cursor while the pointer rests on nothing of the frame; 0 for the default. Shift in
    // source editing shows the eraser.
    virtual int IdleCursor(const CCursorState& state) const { return state.source && state.shift ? EraseCursor : 0; }
    // The view by concern: what the tool reads and edits, the surface it maps, paints and writes
    // on, and the pointer.
    IToolDocument& m_doc;
    IToolCanvas& m_canvas;
    IToolPointer& m_pointer;

private:
    ToolScope m_scope;
};
