#pragma once

#include <string>

class QWidget;

// What the document asks of its views. The view implements it and registers with the document;
// the document always works through the first registered view. Every call has a harmless default
// so the document works the same with a partial view.
class IDocumentView {
public:
    virtual ~IDocumentView() = default;

    // The document changed: repaint.
    virtual void OnDocumentUpdate() {}
    // The long (2000 ms) or short notice drawn in the view.
    virtual void ShowTransientMessage(const std::string& text, int milliseconds) { (void)text, (void)milliseconds; }
    // Leaves the full-resolution display, updates the scroll bars, zooms to fit and takes the tool.
    virtual void SetToolFromDocument(int tool) { (void)tool; }
    // The view's part of an edit-mode switch: leaving source editing (mode 0) or entering it (1).
    virtual void PrepareEditMode(int mode, int clone) { (void)mode, (void)clone; }
    // Another source became current: drop a selection path without a limit, leave liquify keeping
    // its changes, close interactive masking, show the mask again.
    virtual void OnSourceChanged() {}
    virtual void SetBrushParameters(int size, double softness, int opacity, int tracking)
    {
        (void)size, (void)softness, (void)opacity, (void)tracking;
    }
    virtual void SetPushPullSize(int size, int tracking) { (void)size, (void)tracking; }
    virtual void SetLiveCurvature(int value) { (void)value; }
    virtual void ResetLiveEffect() {}
    // A MaskOperation code on the current source's mask, with mask undo.
    virtual void ApplyMaskOperation(int op) { (void)op; }
    // 0 toggles add/subtract, 1 inside/outside, 2 makes a selection from the curve; 1 when handled.
    virtual int CurveCommand(int type) { (void)type; return 0; }
    virtual int ToggleMaskDisplay() { return 0; }
    virtual void BackToDraft() {}
    virtual void ReblendWithProgress(const std::string& caption) { (void)caption; }
    virtual void FocusView() {}
    virtual void RemoveAllLights() {}
    virtual void CloseImageBrowser() {}
    // Another project replaces the objects: forget every object and light id kept (the copied
    // object, knock-out and light selections, pending interactions).
    virtual void ForgetObjectIds() {}
    // The window that owns the document's dialogs (the progress dialog of the exports).
    virtual QWidget* GetDialogOwner() { return nullptr; }
};
