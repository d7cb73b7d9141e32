#pragma once

#include "docview/tools/ViewTool.h"

// Lens flare: a press places the flare's centre, the drag sets its size; Delete removes it.
class CLensFlareTool : public CViewTool {
public:
    explicit CLensFlareTool(IToolContext& context) : CViewTool(context, ToolScope::Composition) {}
    CToolChoice Choice(ToolMode) const override;
    void OnPress(UINT flags, CPoint point) override;
    void OnMove(UINT flags, CPoint point) override;
    void OnRelease(UINT flags, CPoint point) override;
    bool OnKey(UINT key) override;
    void DrawOverlay(CDC& dc) override;
    bool ShowsSelection() const override { return false; }

protected:
    int IdleCursor(const CCursorState& state) const override
    {
        return state.source && state.shift ? EraseCursor : CrossCursor;
    }

private:
    void RemoveLensFlare();
    double m_dPressX = 0.0; // the press point in image pixels
    double m_dPressY = 0.0;
};
