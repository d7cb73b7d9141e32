#pragma once

#include "docview/tools/FrameTool.h"

// Arrow: selects the object under the pointer, moves it by its body and resizes it by its handles.
class CArrowTool : public CFrameTool {
public:
    using CFrameTool::CFrameTool;
    CToolChoice Choice(ToolMode) const override;
    void OnPress(UINT flags, CPoint point) override;
    void OnMove(UINT flags, CPoint point) override;
    void OnRelease(UINT flags, CPoint point) override;
};
