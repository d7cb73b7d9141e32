#pragma once

#include "docview/tools/ViewTool.h"

// Hand: drags the image with the pointer. Alt and the middle button start the same drag whatever
// the tool.
class CPanTool : public CViewTool {
public:
    explicit CPanTool(IToolContext& context) : CViewTool(context, ToolScope::Both) {}
    CToolChoice Choice(ToolMode) const override;
    void OnPress(UINT, CPoint point) override { Begin(point); }
    void OnMove(UINT, CPoint point) override;
    int CursorId(const CCursorState& state) const override { return state.hoverHandle == 200 ? 0 : HandCursor; }

    void Begin(CPoint point);
    void End() { m_bPanning = false; }
    bool IsPanning() const { return m_bPanning; }

private:
    bool m_bPanning = false;
    CPoint m_last; // the last processed pointer position
};
