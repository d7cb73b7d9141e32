#pragma once

#include "platform/base/DocumentChange.h"

#include <functional>
#include <string>

class CComposition;
class CSourceWorkspace;

// What a docked pane needs of the document it works on: its change notices, the models the pane
// edits and the few document operations a pane calls. Buttons that mean a view command send the
// command instead (CPaneDialog::SendFrameCommand). Every operation has a harmless default, so a
// test can give a pane a partial document.
class IPaneDocument {
public:
    virtual ~IPaneDocument() = default;
    virtual CDocumentNotifier& Changes() = 0;

    // The models (null when the document has none).
    virtual CComposition* GetComposition() { return nullptr; }
    virtual CSourceWorkspace* GetWorkspace() { return nullptr; }
    // 0 composition editing, 1 source editing.
    virtual int GetEditMode() const { return 0; }
    virtual void SetEditMode(int mode) { (void)mode; }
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
};
