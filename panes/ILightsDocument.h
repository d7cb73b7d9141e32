#pragma once

#include "platform/base/DocumentChange.h"

#include <functional>
#include <string>

class CComposition;

// What the stage-lights pane asks of the document it is bound to (besides its change notices):
// the composition whose lights it changes through the document's edit, and the re-blend and view
// requests that follow an edit.
class ILightsDocument {
public:
    virtual ~ILightsDocument() = default;
    virtual CComposition* GetComposition() = 0;
    // Every change of the lights: the change applied, the project marked modified and Edited
    // published (the stage lights keep no undo). TryEdit's change says whether it changed
    // anything; only then is the project marked.
    virtual void Edit(EditUndo undo, const std::function<void()>& change)
    {
        (void)undo;
        if (change)
            change();
    }
    virtual bool TryEdit(const std::function<bool()>& change) { return change && change(); }
    // Re-blends the draft with a caption on the view's progress bar.
    virtual void Reblend(const std::string& caption) = 0;
    virtual void UpdateAllViews() = 0;
    // Has the view remove every stage light (and leave the stage-lights mode).
    virtual void RemoveAllLights() = 0;
    // One arrow from the pane to the selected light, drawn by the view (screen x; y 0 for panes
    // below the view).
    virtual void ShowPointerArrow(int screenX, int screenY) = 0;
};
