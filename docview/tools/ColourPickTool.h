#pragma once

#include "docview/tools/ViewTool.h"

// Pick Colour Range, Flood Fill Holes and Magic Wand: a click starts a live colour selection on
// the current source (Shift subtracts) that the Live Tolerance dial then adjusts; Enter keeps it,
// Esc and Delete take it back.
class CColourPickTool : public CViewTool {
public:
    explicit CColourPickTool(IToolContext& context) : CViewTool(context, ToolScope::Source) {}

    // The drawing curve waits: the colour tools leave it as it is.
    CToolChoice Choice(ToolMode) const override
    {
        CToolChoice c = CToolChoice::MaskTool();
        c.resetsOutline = false;
        return c;
    }
    // Outside source editing the colour tools' commands do nothing.
    bool TakesCommandIn(bool source) const override { return source; }
    void OnEnter(ToolMode mode) override;
    bool ResumesSourceEditing(ToolMode mode) const override { return mode != FloodFill; }
    // The pending colour selection is undone: the mask from before it comes back.
    void Halt() override;
    // The live colour selection ends, its mask kept, and the pending live step's own mask goes.
    void Commit() override;
    void OnPress(UINT flags, CPoint point) override;
    bool OnKey(UINT key) override;
    void DrawOverlay(CDC& dc) override;
    bool NoticesEffectReset() const override;

protected:
    int IdleCursor(const CCursorState& state) const override;
};
