#pragma once

#include "masking/BrushTip.h"
#include "masking/CurvePath.h"
#include "masking/MaskPushPull.h"
#include "platform/base/DocumentChange.h"
#include "platform/base/Point.h"
#include "platform/base/Rect.h"
#include "platform/base/WinDefs.h"

class CDC;
class CToolRegistry;
class CViewTool;
class IToolContext;
class IViewCommandHost;

// The input of source editing and what the view draws over the current source. The mouse, the
// wheel and the keys go to the selection path's points first, then to the current tool; the brush
// outline follows the resting pointer; the brush preview shows for one paint while a size slider
// moves. It brings the document's tool options into the tools and reads what the tools hold: the
// brushes, the drawing curve, the pins, and the workspace's selection path.
class CViewSourceInput {
public:
    CViewSourceInput(IToolContext& view, IViewCommandHost& host, CToolRegistry& tools);

    // ---- Input of source editing (the view's handlers call these in source editing)
    void OnLButtonDown(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnRButtonDown(UINT flags, CPoint point);
    void OnRButtonUp(UINT flags, CPoint point);
    void OnMouseLeave();
    void OnMouseWheel(UINT flags, int delta);
    // The bracket keys of the brush size go to the tool.
    void OnKeyDown(UINT key);
    // Tab, Enter, Esc and Delete; 1 when used.
    int HandleKey(UINT key);

    // ---- The brush outline and the pointer
    // The pointer rests in the view, no button held, off the selection path's points.
    bool IsHovering() const;
    // The brush outline of the size (image pixels) follows the resting pointer.
    void TrackOutline(CPoint point, int size);
    // A leave notification is pending: the pointer is in the view (the outline shows).
    bool IsMouseInside() const { return m_nMouseInside != 0; }

    // ---- Drawing over the current source
    // The brush preview, the pointer's overlay, the selection path and the tool's overlay.
    void DrawOverlays(CDC& dc);

    // ---- The mask tint
    // Clears the mask-hidden flag and releases the pane's "Hide Mask" button.
    void ShowMaskIfHidden();

    // ---- The tools' options and state
    // The document's tool options into the tools: the brush tip, the push/pull size (the next
    // paint previews the brush while a slider is dragged) and the curvature dial.
    void ApplyToolOptions(const CDocumentChange::ToolOptions& change);
    const CBrushTip& GetBrushTip() const;
    const CMaskPushPull& GetPushPull() const;
    const CCurvePath& GetDrawingCurve() const;
    // The workspace's selection path; an empty path without a workspace.
    const CCurvePath& GetSelectionPath() const;
    int GetPinState() const;
    int GetCurveDragState() const;

private:
    // The current tool when it works in source editing.
    CViewTool* Tool() const;
    // A press shows a hidden mask again.
    void ShowMaskAgain();

    IToolContext& m_view;
    IViewCommandHost& m_host;
    CToolRegistry& m_tools;
    CPoint m_ptOutline;     // where the brush outline was last drawn
    int m_nMouseInside = 0; // a leave notification is pending (brush outline)
    int m_nBrushPreview = 0; // the next paint previews the brush once
};
