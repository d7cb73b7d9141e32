#pragma once

#include "docview/tools/ViewTool.h"

#include <functional>

// Stage lights: the light handles drawn over the composition are dragged to move the lights. The
// tool's command enters the stage-lights mode (given as `enterMode`).
class CStageLightsTool : public CViewTool {
public:
    CStageLightsTool(IToolContext& context, std::function<void()> enterMode)
        : CViewTool(context, ToolScope::Composition), m_enterMode(std::move(enterMode))
    {
    }
    bool EnterOwnMode(ToolMode) override;
    void OnPress(UINT flags, CPoint point) override;
    void OnMove(UINT flags, CPoint point) override;
    void OnRelease(UINT flags, CPoint point) override;
    bool OnDoubleClick(UINT, CPoint) override { return true; }
    void DrawOverlay(CDC& dc) override;
    bool ShowsSelection() const override { return false; }

private:
    std::function<void()> m_enterMode;
    int m_nLightDragged = 0;
    // The press took a light's handle: the drag moves it.
    bool m_bOnLight = false;
};
