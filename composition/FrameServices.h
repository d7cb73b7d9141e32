#pragma once

class CObjectList;

// What the engines (composition and source workspace) ask of the main window: pane refreshes and
// the wait cursor. The application installs its implementation at start; without one every call
// does nothing. Tests install a recorder.
//
// The services are the window's: they are called only on the thread that installed them. A call
// made on another thread (work run beside the windows) is kept instead, in the order made, and
// made on the installing thread by RunDeferred, which each wait calls once its work has returned.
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

    // The installed services (not owned), or a do-nothing instance when none is installed; on a
    // thread other than the installing one, an instance that keeps the calls for RunDeferred.
    static CFrameServices& Get();
    // Installs the services, on the window's thread; null removes them. Returns the previous ones
    // (null when none). Calls kept for RunDeferred and not made yet are dropped.
    static CFrameServices* Install(CFrameServices* services);
    // On the installing thread: makes the calls kept from other threads, in the order made. The
    // source thumbnails are rebuilt from the object list as it is then. Elsewhere does nothing.
    static void RunDeferred();
};
