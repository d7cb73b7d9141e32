#pragma once

#include "platform/base/EditCodes.h"
#include "platform/base/Rect.h"

#include <string>

class QWidget;

// What the document asks of its view and cannot only publish as a change: the view carries out
// these requests at once (some answer). The view implements it and attaches itself to the
// document; the document works through the first attached view, and without one these requests
// do nothing. Every call has a harmless default.
class IDocumentView {
public:
    virtual ~IDocumentView() = default;

    virtual void ResetLiveEffect() {}
    // A mask operation on the current source's mask, with mask undo.
    virtual void ApplyMaskOperation(maskops::MaskOperation op) { (void)op; }
    // A curve tools' action; 1 when handled.
    virtual int CurveCommand(CurveAction action) { (void)action; return 0; }
    // Hides or shows the mask tint of source editing; the new hidden flag.
    virtual int ToggleMaskDisplay() { return 0; }
    virtual void BackToDraft() {}
    // Re-renders the draft under the view's progress bar, shown over the image rectangle (image
    // pixels); an empty rectangle stands for the selected object's area, or the whole picture.
    virtual void ReblendOverImageArea(const CRect& imageArea, const std::string& caption)
    {
        (void)imageArea, (void)caption;
    }
    virtual void RemoveAllLights() {}
    virtual void FocusView() {}
    virtual void CloseImageBrowser() {}
    // Ends an interactive auto-masking run, asking about a pending result while the source it was
    // calculated on is still the current one.
    virtual void CloseAutoMasking() {}
    // The window that owns the document's dialogs (the progress dialog of the exports).
    virtual QWidget* GetDialogOwner() { return nullptr; }
};
