#pragma once

#include "masking/CurveAction.h"
#include "masking/MaskOperations.h"

class CObjectList;

// What the source pane reads and does on the document it is bound to. The document implements it
// beside IPaneDocument; the pane finds it on the document it was given and does nothing without.
class ISourcePaneDocument {
public:
    virtual ~ISourcePaneDocument() = default;

    // ---- State the pane shows
    // 0 composition editing, 1 source editing.
    virtual int GetPaneEditMode() const = 0;
    virtual bool IsEditingKnockOutMask() const = 0;
    // The curve tools' modes: subtract (1) or add, fill the outside (1) or the inside.
    virtual int GetCurveSubtractMode() const = 0;
    virtual int GetCurveOutsideMode() const = 0;
    virtual int GetLiveTolerance() const = 0;
    // The objects the thumbnails show, in list order.
    virtual CObjectList* GetPaneObjects() = 0;

    // ---- What its buttons, sliders and thumbnails do
    virtual void SetEditMode(int mode) = 0;
    virtual int ToggleMaskDisplay() = 0;
    virtual void SaveSourcePng32() = 0;
    virtual void DeleteSelected() = 0;
    virtual void FocusView() = 0;
    virtual void ApplyMaskOperation(maskops::MaskOperation op) = 0;
    virtual int CurveCommand(CurveAction action) = 0;
    virtual void SetBrushParameters(int size, double softness, int opacity, int tracking) = 0;
    virtual void SetLiveCurvature(int value) = 0;
    virtual void SetPushPullSize(int size, int tracking) = 0;
    // Stores the tolerance of the colour selection tools.
    virtual void SetLiveTolerance(int tolerance) = 0;
    // Re-runs the pending colour selection with the tolerance on the mask from before it, drops
    // the live effect and redraws the views.
    virtual void ApplyLiveTolerance(int tolerance) = 0;
    virtual void SelectSourceByIndex(int index) = 0;
    virtual void SelectObjectByIndex(int index) = 0;
    virtual void ShowPointerArrow(int x, int y) = 0;
    // Puts the current source's colours from before a tried colour adjustment back.
    virtual void RestoreTempOriginal() = 0;
    virtual void UpdateAllViews() = 0;
};
