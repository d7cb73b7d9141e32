#pragma once

#include "docview/tools/FrameTool.h"

// Perspective: drags the corners of the selected object's quad, or moves the object by the middle
// of its quad.
class CPerspectiveTool : public CFrameTool {
public:
    using CFrameTool::CFrameTool;
    CToolChoice Choice(ToolMode) const override;
    void OnEnter(ToolMode) override { m_nDraggedCorner = -1; }
    void OnPress(UINT flags, CPoint point) override;
    void OnMove(UINT flags, CPoint point) override;
    void OnRelease(UINT flags, CPoint point) override;
    bool OnKey(UINT key) override { return ReturnToArrowKey(key); }
    int HoverHandle(CPoint point, bool onBanner) const override;
    int CursorId(const CCursorState& state) const override;
    bool DrawFrame(CDC& dc, const CRect& frame) override;
    unsigned ContextMenu() const override { return 163; }
    void Forget() override;

private:
    int m_nDraggedCorner = -1; // the object corner number being dragged
    // The dragged corner has moved: its first move recorded the gesture's undo step.
};
