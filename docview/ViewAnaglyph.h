#pragma once

#include "platform/base/CmdTarget.h"

class IViewCommandHost;

// The anaglyph 3D mode of composition editing: "Export 3D..." switches it on or off with the
// stereo pane, and a moment later the zoom is fitted and the new mode's draft re-blended.
class CViewAnaglyph : public CCmdTarget {
public:
    explicit CViewAnaglyph(IViewCommandHost& view);

    void OnAnaglyph3D();
    // Leaves the mode without a notice (a new backdrop ends it); nothing when it is off.
    void EndStereoMode();
    // The mode's draft after the switch: the zoom fitted, the composite re-blended whole.
    void ShowNewDraft();

private:
    IViewCommandHost& m_view;
};
