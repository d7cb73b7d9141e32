#pragma once

#include <string>

class CComposition;

// What the stage-lights pane asks of the document it is bound to (besides its change notices):
// the composition whose lights it edits, and the re-blend and view requests that follow an edit.
class ILightsDocument {
public:
    virtual ~ILightsDocument() = default;
    virtual CComposition* GetComposition() = 0;
    // Re-blends the draft with a caption on the view's progress bar.
    virtual void Reblend(const std::string& caption) = 0;
    virtual void UpdateAllViews() = 0;
    // Has the view remove every stage light (and leave the stage-lights mode).
    virtual void RemoveAllLights() = 0;
    // One arrow from the pane to the selected light, drawn by the view (screen x; y 0 for panes
    // below the view).
    virtual void ShowPointerArrow(int screenX, int screenY) = 0;
};
