#pragma once

#include "docview/tools/ViewTool.h"
#include "platform/base/EditCodes.h"
#include "masking/CurvePath.h"

// Curve, Poly and Freehand: the drawing curve, clicked or drawn point by point and closed into a
// live mask that follows its points, curvature and add/subtract and inside/outside modes; and the
// selection path made from a closed curve, which limits the mask operations and whose points can
// be dragged whatever the tool.
class CCurveTool : public CViewTool {
public:
    explicit CCurveTool(IToolContext& context);

    CToolChoice Choice(ToolMode) const override { return CToolChoice::MaskTool(); }
    void OnEnter(ToolMode mode) override;
    // A closed outline takes back the mask it filled; the outline goes.
    void Halt() override;
    void OnPress(UINT flags, CPoint point) override;
    void OnMove(UINT flags, CPoint point) override;
    void OnRelease(UINT flags, CPoint point) override;
    void OnRightPress(UINT flags, CPoint point) override;
    bool OnKey(UINT key) override;
    void DrawOverlay(CDC& dc) override;
    bool NoticesEffectReset() const override;
    void Forget() override;

    // ---- The drawing curve
    const CCurvePath& Outline() const { return m_curve; }
    int DragState() const { return m_nCurveDrag; }
    // The outline goes; whatever it put into the mask stays.
    void DropOutline();
    // No outline is being drawn, and the next one has straight chords.
    void ResetOutlineDrag();
    // The outline goes, and no outline is being drawn; whatever it put into the mask stays.
    void ResetOutline();
    // 1 when a curve tool is current and its outline is closed.
    int HasClosedCurve() const;
    // 1 when handled.
    int CurveCommand(CurveAction action);
    void CreateFromCurve();
    // The Live Curvature dial, 0..100 (50 is a curvature of 0).
    void SetLiveCurvature(int value);
    void RefillClosedCurve();

    // ---- The selection path (the workspace's; the tool draws it and edits it)
    void ToggleSelectionDisabled();
    // Drops the path and the workspace's selection limit.
    void RemoveSelection();
    // Drops a path whose limit went with another source.
    void DropSelectionWithoutLimit();
    // A press on one of the path's points grabs it; true when it did.
    bool PressSelection(CPoint image);
    // Drags a grabbed point (true), or follows the pointer over the points while no button is held.
    bool MoveSelection(UINT flags, CPoint image);
    // Lets a grabbed point go and fills the limit again; true when a point was held.
    bool ReleaseSelection();
    // The selection limit again after the path or its inversion changed, the closed outline's
    // live mask refilled within it, and the display image rebuilt once.
    void RefreshSelectionLimit();
    // True while the pointer is over or drags one of the path's points.
    bool IsOnSelectionPoint() const { return m_nHoverSelPoint >= 0 || m_nDragSelPoint >= 0; }
    void DrawSelection(CDC& dc);

    // How an outline is shown: the rubber band from its last point while it is drawn, the point
    // under the pointer, and the first point's marker.
    struct OutlineLook {
        int drawing = 0;
        CPoint rubberEnd;
        int hoverPoint = -1;
        int nearFirst = 0;
        bool freehand = false;
        bool quickMask = false; // a rectangle with the ellipse inside it while the button is held
        bool buttonHeld = false;
    };
    static void DrawOutline(CDC& dc, IToolDocument& doc, IToolCanvas& canvas, const CCurvePath& curve,
                            const OutlineLook& look);

protected:
    int IdleCursor(const CCursorState& state) const override;

private:
    bool IsCurrent() const;
    void CurvePress(UINT flags, CPoint image);
    void FreehandPress(CPoint image);
    void FreehandRelease(UINT flags);
    void RedrawLiveCurve(UINT flags);
    void DropCurve();
    void StartNewOutline();
    void FillCurveIntoMask();
    bool CloseIntoLiveMask(UINT flags, CPoint start);

    CCurvePath m_curve;
    int m_nCurveDrag = 0;        // 1 while an outline is being drawn
    int m_nDragCurvePoint = -1;
    int m_nHoverCurvePoint = -1;
    int m_nNearFirst = 0;        // the pointer is near the first point of an outline of three or more
    CPoint m_ptRubberEnd;        // the end of the rubber band

    int m_nHoverSelPoint = -1;
    int m_nDragSelPoint = -1;
};
