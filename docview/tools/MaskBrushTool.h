#pragma once

#include "docview/tools/DiscPainter.h"
#include "docview/tools/ViewTool.h"
#include "masking/BrushTip.h"

#include <functional>

// Paint Mask, Erase Mask and the brushes of interactive auto-masking and hair: strokes of the brush
// tip into the current source's mask (Shift or the right button erase), the tip's size, softness
// and opacity on the wheel and the bracket keys, and its outline under the pointer. Interactive
// auto-masking and the hair brush are entered by their own modes (`enterAutoMask`, `enterHair`).
class CMaskBrushTool : public CViewTool {
public:
    CMaskBrushTool(IToolContext& context, std::function<void()> enterAutoMask, std::function<void()> enterHair);

    CToolChoice Choice(ToolMode) const override { return CToolChoice::MaskTool(); }
    bool EnterOwnMode(ToolMode mode) override;
    void OnEnter(ToolMode mode) override;
    bool ResumesSourceEditing(ToolMode mode) const override { return mode == EraseMask; }
    void OnPress(UINT flags, CPoint point) override;
    void OnMove(UINT flags, CPoint point) override;
    void OnRelease(UINT flags, CPoint point) override;
    void OnRightPress(UINT flags, CPoint point) override;
    void OnRightRelease(UINT flags, CPoint point) override;
    bool OnWheel(UINT flags, int delta) override;
    bool OnKey(UINT key) override;
    void DrawPointerOverlay(CDC& dc) override;
    bool DrawSizePreview(CDC& dc, CPoint centre) override;

    CBrushTip& Tip() { return m_tip; }
    const CBrushTip& Tip() const { return m_tip; }

protected:
    int IdleCursor(const CCursorState& state) const override;

private:
    bool IsErase() const;
    void BeginStroke(CPoint point, int paint);
    void PaintAt(CPoint point, int paint, int cont);
    // The tip follows its settings, and the source pane shows them.
    void AfterChange();
    void TintDisc(CDC& dc, CPoint centre, int radius, int hard, int level, int channel, int ring);

    std::function<void()> m_enterAutoMask;
    std::function<void()> m_enterHair;
    CBrushTip m_tip;
    CDiscPainter m_disc;
};
