#pragma once

class CObjectList;

// What the source workspace asks of the main frame: the source pane's thumbnail strip and the
// hook called after the current object changes. The application installs its implementation at
// start; without one (no main frame) every call does nothing. Tests install a recorder.
class CWorkspaceFrame {
public:
    virtual ~CWorkspaceFrame() = default;

    // Rebuilds the source pane's thumbnails from the list, one per object in list order.
    virtual void RebuildSourceThumbnails(const CObjectList& objects) { (void)objects; }
    // Selects the thumbnail at that list index.
    virtual void SelectSourceThumbnail(int index) { (void)index; }
    // Called after every change of the current object; does nothing in the program.
    virtual void DoNothing() {}

    // The installed frame (not owned), or a do-nothing instance when none is installed.
    static CWorkspaceFrame& Get();
    // Installs the frame; null removes it. Returns the previous one (null when none).
    static CWorkspaceFrame* Install(CWorkspaceFrame* frame);
};
