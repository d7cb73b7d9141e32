#pragma once

#include "docview/tools/ViewTool.h"
#include "masking/CurvePath.h"

// Quick auto-masking: a rectangle drawn around the object is handed to the document's automatic
// masking when the button goes up.
class CQuickMaskTool : public CViewTool {
public:
    explicit CQuickMaskTool(IToolContext& context) : CViewTool(context, ToolScope::Source) {}

    // Choosing it also takes the two-point pins away.
    CToolChoice Choice(ToolMode) const override
    {
        CToolChoice c = CToolChoice::MaskTool();
        c.resetsPins = true;
        return c;
    }
    // The rectangle being drawn goes with the live effect.
    void Halt() override;
    void OnPress(UINT flags, CPoint point) override;
    void OnMove(UINT flags, CPoint point) override;
    void OnRelease(UINT flags, CPoint point) override;
    bool OnKey(UINT key) override;
    void DrawOverlay(CDC& dc) override;
    void Forget() override { Drop(); }

protected:
    int IdleCursor(const CCursorState& state) const override
    {
        return state.source && state.shift ? EraseCursor : CrossCursor;
    }

private:
    void Drop();

    CCurvePath m_rect;   // the rectangle as an outline of four points
    int m_nDrawing = 0;  // 1 while the rectangle is drawn
    CPoint m_ptRubberEnd;
};
