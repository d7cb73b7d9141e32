#pragma once

#include "docview/tools/DiscPainter.h"
#include "docview/tools/ViewTool.h"
#include "masking/MaskPushPull.h"

class CBrushTip;

// Push/Pull: strokes that push the current source's mask edge in or out (Shift extra slow, Ctrl
// extra fast); its size on the wheel and the bracket keys and its circle under the pointer. The
// brush tip given lends its opacity to the size preview.
class CPushPullTool : public CViewTool {
public:
    CPushPullTool(IToolContext& context, const CBrushTip& tip) : CViewTool(context, ToolScope::Source), m_tip(tip) {}

    CToolChoice Choice(ToolMode) const override { return CToolChoice::MaskTool(); }
    bool ResumesSourceEditing(ToolMode) const override { return true; }
    // Push/pull works on the current source object: without one the command stops.
    bool CanEnter(ToolMode mode) const override;
    void OnEnter(ToolMode mode) override;
    void OnPress(UINT flags, CPoint point) override;
    void OnMove(UINT flags, CPoint point) override;
    void OnRelease(UINT flags, CPoint point) override;
    bool OnWheel(UINT flags, int delta) override;
    bool OnKey(UINT key) override;
    int CursorId(const CCursorState&) const override { return CrossCursor; }
    void DrawPointerOverlay(CDC& dc) override;
    bool DrawSizePreview(CDC& dc, CPoint centre) override;
    void Forget() override { m_pushPull.Release(); }

    const CMaskPushPull& Brush() const { return m_pushPull; }
    void SetSize(int size) { m_pushPull.SetSize(size); }
    // Lets go of the source the brush works on.
    void Release() { m_pushPull.Release(); }

private:
    // Hands the brush the current object's source and the display image.
    void Attach();
    void AfterChange();

    const CBrushTip& m_tip;
    CMaskPushPull m_pushPull;
    int m_nSize = 60; // the size the last stroke ended with
    CDiscPainter m_disc;
};
