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
    // Moves the selected object to the drag rectangle's corner when the drag moved it and the
    // button was held long enough: a quick press and release is a click, however the pointer
    // shook meanwhile.
    bool CommitMove();
    // The time of the press that started a move drag, on the program's clock. `whenUnset`: keep
    // a time already taken (a press on the frame of an object selected before).
    void TakePressTime(bool whenUnset = false);
    // Starts a drag of the painted frame with the hover handle the cursor shows meanwhile.
    void StartFrameDrag(int hover);
    // Enter takes the Arrow tool again; Esc does too, once the view has left its modes.
    bool ReturnToArrowKey(UINT key);

    CFrameGesture m_drag;
    CPoint m_press; // the press point
    long long m_pressTime = 0;

public:
    // A move released this soon after its press (milliseconds) or sooner changes nothing.
    static constexpr long long kClickMs = 250;
};
