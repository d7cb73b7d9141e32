#pragma once

#include "platform/base/CmdTarget.h"
#include "platform/base/Rect.h"

class CComposition;
class IViewCommandHost;

// The view's edit commands: Undo and Redo on the edit mode's own list (the current source's mask
// list in source editing, the composition's placement list in composition editing) with Ctrl+Z,
// and the selected object's Text, Info and Remove, with their update rules.
class CViewEditCommands : public CCmdTarget {
public:
    explicit CViewEditCommands(IViewCommandHost& view);

    void OnEditUndo();
    void OnEditRedo();
    // Ctrl+Z: the undo when there is a step to undo; 1 when the key was used.
    int OnUndoKey();
    // Lists the selected object (the current source's in source editing) in the information dialog.
    void OnObjectInfo();
    // Removes the selected object (the current source in source editing) after a confirmation.
    void OnRemoveObject();
    // Adds a text object, or edits the selected one, through the Quick Text dialog.
    void OnText();

private:
    void RegisterCommands();
    // Deletes the object, forgets the placement undo steps that name it by id and re-blends the
    // view rectangle it covered.
    void DeleteObjectAndReblend(CComposition& comp, int id, CRect viewArea);

    IViewCommandHost& m_view;
};
