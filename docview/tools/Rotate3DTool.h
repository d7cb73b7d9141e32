#pragma once

#include "docview/tools/FrameTool.h"

// Rotate 3D: turns the selected object about its three axes while the pointer drags inside its
// quad; Shift, Ctrl and both pick one axis.
class CRotate3DTool : public CFrameTool {
public:
    using CFrameTool::CFrameTool;
    CToolChoice Choice(ToolMode) const override;
    void OnPress(UINT flags, CPoint point) override;
    void OnMove(UINT flags, CPoint point) override;
    void OnRelease(UINT flags, CPoint point) override;
    bool OnKey(UINT key) override { return ReturnToArrowKey(key); }
    int HoverHandle(CPoint point, bool onBanner) const override;
    int CursorId(const CCursorState& state) const override { return state.hoverHandle == 1 ? RotateCursor : 0; }
    bool DrawFrame(CDC& dc, const CRect& frame) override;
    unsigned ContextMenu() const override { return 163; }

private:
    CPoint m_last; // the last processed pointer position
    // The drag has turned the object: its first turn recorded the gesture's undo step.
};
