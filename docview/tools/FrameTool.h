#pragma once

#include "docview/tools/FrameGesture.h"
#include "docview/tools/ViewTool.h"

// The tools that drag the selected object's frame (arrow, rotate, perspective, rotate 3D): the
// gesture they share and the helpers around it.
class CFrameTool : public CViewTool {
public:
    explicit CFrameTool(IToolContext& context) : CViewTool(context, ToolScope::Composition) {}
    CFrameGesture* Gesture() override { return &m_drag; }
    void Forget() override { m_drag.Forget(); }
    const CFrameGesture& GetGesture() const { return m_drag; }

protected:
    // The drag rectangle moved with the pointer from the press point; true when it is away from
    // where it started.
    bool MoveDragRect(CPoint point);
    // Moves the selected object to the drag rectangle's corner when the drag moved it.
    bool CommitMove();
    // Starts a drag of the painted frame with the hover handle the cursor shows meanwhile.
    void StartFrameDrag(int hover);
    // Enter takes the Arrow tool again; Esc does too, once the view has left its modes.
    bool ReturnToArrowKey(UINT key);

    CFrameGesture m_drag;
    CPoint m_press; // the press point
};
