#pragma once

#include "docview/tools/FrameTool.h"

// Rotate: turns the selected object about its centre by the handle on its circle, or moves it by
// the middle half of its frame.
class CRotateTool : public CFrameTool {
public:
    using CFrameTool::CFrameTool;
    CToolChoice Choice(ToolMode) const override;
    void OnPress(UINT flags, CPoint point) override;
    void OnMove(UINT flags, CPoint point) override;
    void OnRelease(UINT flags, CPoint point) override;
    bool OnKey(UINT key) override { return ReturnToArrowKey(key); }
    bool DrawFrame(CDC& dc, const CRect& frame) override;
    unsigned ContextMenu() const override { return 162; }

protected:
    int IdleCursor(const CCursorState&) const override { return RotateCursor; }

private:
    double m_dRotationDelta = 0.0; // degrees turned by the drag so far
};
