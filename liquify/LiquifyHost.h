#pragma once

// What the liquify dialog asks of the window that opened it (the document view). Each call ends
// the liquify session; the host closes the dialog with CLiquifyDlg::CloseLater, never deletes it
// itself, because these calls come from inside the dialog's own button handlers.
class CLiquifyHost {
public:
    virtual ~CLiquifyHost() = default;
    // Keep the warp.
    virtual void ApplyLiquify() = 0;
    // Discard the edits of this session.
    virtual void CancelLiquify() = 0;
    // Drop the warp altogether.
    virtual void RemoveLiquify() = 0;
};
