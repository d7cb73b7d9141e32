#pragma once

#include "platform/base/DocumentChange.h"
#include "platform/base/EditCodes.h"

#include <functional>
#include <string>

class CComposition;
class CObjectList;
class CSourceWorkspace;

// What a docked pane needs of the document it works on: its change notices, the models the pane
// edits and the document operations a pane calls. Buttons that mean a view command send the
// command instead (CPaneDialog::SendFrameCommand). Every operation has a harmless default, so a
// test can give a pane a partial document. The stage-lights, stereo and guide panes ask a few
// more things of it through interfaces of their own, beside them.
class IPaneDocument {
public:
    virtual ~IPaneDocument() = default;
    virtual CDocumentNotifier& Changes() = 0;

    // ---- State the panes show
    // The models (null when the document has none).
    virtual CComposition* GetComposition() { return nullptr; }
    virtual CSourceWorkspace* GetWorkspace() { return nullptr; }
    virtual EditMode GetEditMode() const { return EditMode::Composition; }
    virtual bool IsEditingKnockOutMask() const { return false; }
    // The curve tools' modes: subtract (1) or add, fill the outside (1) or the inside.
    virtual int GetCurveSubtractMode() const { return 0; }
    virtual int GetCurveOutsideMode() const { return 0; }
    virtual int GetLiveTolerance() const { return 0; }
    // The objects the source thumbnails show, in list order (null when there are none).
    virtual CObjectList* GetPaneObjects() { return nullptr; }
    // The tool options the source pane's sliders show.
    virtual const CToolOptions& GetToolOptions() const
    {
        static const CToolOptions kDefaults;
        return kDefaults;
    }

    // ---- What the panes' buttons, sliders and thumbnails do
    virtual void SetEditMode(EditMode mode) { (void)mode; }
    // Every edit of the model from a pane: records the undo step, applies the change, marks the
    // project modified and publishes Edited.
    virtual void Edit(EditUndo undo, const std::function<void()>& change)
    {
        (void)undo;
        if (change)
            change();
    }
    // The keyboard focus back to the view.
    virtual void FocusView() {}
    // Leaves the view's full-resolution display before a pane changes the composition.
    virtual void BackToDraft() {}
    // Marks the project changed and re-renders the draft with the view's progress bar and caption.
    virtual void Reblend(const std::string& caption) { (void)caption; }
    virtual void UpdateAllViews() {}
    // Asks the view to draw once an arrow from the screen point to the selected object.
    virtual void ShowPointerArrow(int screenX, int screenY) { (void)screenX, (void)screenY; }
    // Hides or shows the current source's mask; the new state (1 hidden).
    virtual int ToggleMaskDisplay() { return 0; }
    virtual void SaveSourcePng32() {}
    virtual void DeleteSelected() {}
    virtual void ApplyMaskOperation(maskops::MaskOperation op) { (void)op; }
    virtual int CurveCommand(CurveAction action) { (void)action; return 0; }
    // The tool options (each publishes ToolOptions).
    virtual void SetBrushParameters(int size, double softness, int opacity, int tracking)
    {
        (void)size, (void)softness, (void)opacity, (void)tracking;
    }
    virtual void SetLiveCurvature(int value) { (void)value; }
    virtual void SetPushPullSize(int size, int tracking) { (void)size, (void)tracking; }
    // Stores the tolerance of the colour selection tools.
    virtual void SetLiveTolerance(int tolerance) { (void)tolerance; }
    // Re-runs the pending colour selection with the tolerance on the mask from before it, drops
    // the live effect and redraws the views.
    virtual void ApplyLiveTolerance(int tolerance) { (void)tolerance; }
    virtual void SelectSourceByIndex(int index) { (void)index; }
    virtual void SelectObjectByIndex(int index) { (void)index; }
    // Puts the current source's colours from before a tried colour adjustment back.
    virtual void RestoreTempOriginal() {}
};
