#pragma once

#include "liquify/LiquifyHost.h"
#include "platform/base/CmdTarget.h"

class CCompObject;
class CLiquifyDlg;
class IViewCommandHost;

// The liquify mode: the liquify dialog laid over the whole view warps the current source through
// the object's displacement map. The mode opens it, and ends it by Apply (keep), Cancel (discard
// this session), Remove (drop the warp) or by leaving it for another command (keep, and remember
// the brush). It holds the dialog and the id of the object it edits, and the Remove Liquify command.
class CViewLiquify : public CCmdTarget, public CLiquifyHost {
public:
    explicit CViewLiquify(IViewCommandHost& view);
    ~CViewLiquify() override;

    // Opens the dialog over the view, or cancels it while it is open.
    void OnLiquify();
    // The dialog while liquify is open, else null.
    CLiquifyDlg* GetDialog() const { return m_pDialog; }
    bool IsOpen() const { return m_pDialog != nullptr; }
    // CLiquifyHost: keep the warp, discard this session's edits, or drop the warp; each closes
    // liquify and takes the Paint Mask tool.
    void ApplyLiquify() override;
    void CancelLiquify() override;
    void RemoveLiquify() override;
    // Leaves liquify keeping its changes and storing the brush settings (nothing while liquify is
    // not open).
    void LeaveLiquify();
    // Remove Liquify: drops the current source's warp (through the dialog while it is open).
    void OnRemoveLiquify();
    // A new project reuses object ids: liquify closes without touching the object it edited.
    void ForgetObject();
    // Deletes an open dialog at once (the view's end).
    void DeleteDialog();

private:
    // Liquify's end: closes the dialog, shows the scroll bars and the source again.
    void CloseLiquify();
    // Apply, Cancel and Remove end the same way: the dialog closed, Paint Mask, the view redrawn.
    void EndLiquify();
    // The object's warp changed: its clones re-render and the project is modified.
    void MarkLiquifyChanged(CCompObject& object);
    // The object liquify edits, null when it went.
    CCompObject* LiquifiedObject() const;

    IViewCommandHost& m_view;
    // The dialog (closed from the event loop once dropped) and the id of the object it edits: the
    // object is looked up again at the end, as the session may outlive it.
    CLiquifyDlg* m_pDialog = nullptr;
    int m_nObjectId = 0;
};
