#pragma once

#include "platform/base/CmdTarget.h"

class IViewCommandHost;
enum class ResultMerge;

// The auto-masking modes of source editing: the interactive run (guides marked over the source,
// a result calculated from them) and the hair brush's run, both on the workspace's overlay. The
// mode enters and ends them, applies a pending result (replacing or adding to the mask) and keeps
// whether ending the run asks about an unapplied result; it holds the guide bar's Apply, Apply Add
// and Cancel commands.
class CViewAutoMasking : public CCmdTarget {
public:
    explicit CViewAutoMasking(IViewCommandHost& view);

    void OnInteractiveAutoMask();
    void OnHairBrush();
    // Ends an auto-masking run, asking to apply a pending result unless told not to.
    void CloseAutoMasking();
    // Apply (replace or add) a pending result, or drop it, and end the run without asking.
    void ApplyAutoMask();
    void ApplyAutoMaskAdd();
    void CancelAutoMask();
    // An interactive run or an overlay run (hair brush) is open.
    bool IsRunning() const;
    // 1 when ending the run does not ask about an unapplied result.
    int GetNoPrompt() const { return m_nNoPrompt; }

private:
    // Brush sliders, no live colour selection or live effect, no drawing curve: the start of an
    // auto-masking or hair run.
    void ClearForOverlayRun();
    // Puts a result computed from guides into the mask as one undo step; nothing when none waits.
    void ApplyPendingResult(ResultMerge merge);
    // During a run: the pending result applied, no question asked, the run ended.
    void ApplyAndClose(ResultMerge merge);

    IViewCommandHost& m_view;
    int m_nNoPrompt = 0;
};
