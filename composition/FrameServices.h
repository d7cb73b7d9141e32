#pragma once

class CObjectList;

// What the engines (composition and source workspace) ask of the main window: pane refreshes and
// the wait cursor. The application installs its implementation at start; without one every call
// does nothing. Tests install a recorder.
class CFrameServices {
public:
    virtual ~CFrameServices() = default;

    // Loads the selected object's parameters into the composition pane and updates the stereo bar.
    virtual void UpdateObjectParameters() {}
    // Refreshes the composition pane's preview from the composition's main buffer.
    virtual void UpdateCompositionPreview() {}
    // Rebuilds the source pane's thumbnail strip, one thumbnail per object in list order.
    virtual void RebuildSourceThumbnails(const CObjectList& /*objects*/) {}
    // Selects the source pane's thumbnail at a list index and redraws it.
    virtual void SelectSourceThumbnail(int /*index*/) {}
    // Called where a step has nothing to ask of the frame; does nothing.
    virtual void DoNothing() {}
    virtual void BeginWaitCursor() {}
    virtual void EndWaitCursor() {}

    // The installed services (not owned), or a do-nothing instance when none is installed.
    static CFrameServices& Get();
    // Installs the services; null removes them. Returns the previous ones (null when none).
    static CFrameServices* Install(CFrameServices* services);
};
