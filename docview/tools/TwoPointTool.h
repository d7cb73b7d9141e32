#pragma once

#include "docview/tools/ViewTool.h"

#include <array>

// Two-point auto-masking: a green pin outside the object, then a blue pin inside it; the second
// release hands both to the document's automatic masking.
class CTwoPointTool : public CViewTool {
public:
    explicit CTwoPointTool(IToolContext& context) : CViewTool(context, ToolScope::Source) {}

    CToolChoice Choice(ToolMode) const override
    {
        CToolChoice c = CToolChoice::MaskTool();
        c.resetsPins = true;
        return c;
    }
    void OnEnter(ToolMode) override { Reset(); }
    // The pins placed go with the live effect.
    void Halt() override;
    void OnPress(UINT flags, CPoint point) override;
    void OnMove(UINT flags, CPoint point) override;
    void OnRelease(UINT flags, CPoint point) override;
    bool OnKey(UINT key) override;
    void DrawOverlay(CDC& dc) override;
    void Forget() override { Reset(); }

    // -1 no pin yet, 1 the green pin placed, 2 both placed.
    int PinState() const { return m_nPinState; }
    // No pin placed.
    void Reset();

protected:
    int IdleCursor(const CCursorState& state) const override
    {
        return state.source && state.shift ? EraseCursor : CrossCursor;
    }

private:
    std::array<int, 4> m_pins{}; // green x, y, blue x, y in image pixels
    int m_nPinState = -1;
};
