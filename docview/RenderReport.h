#pragma once

#include "composition/RenderProgress.h"
#include "dialogs/ProgressDlg.h"

#include <string>

// The progress dialog as the full-resolution render sees it.
class CProgressDlgReport : public CRenderProgress {
public:
    explicit CProgressDlgReport(CProgressDlg& dialog) : m_dialog(dialog) {}
    void SetRange(int low, int high) override { m_dialog.SetRange(low, high); }
    void SetPos(int position) override { m_dialog.SetPos(position); }
    bool CheckCancel() override { return m_dialog.CheckCancel() != 0; }
    void SetFileText(const std::string& text) override { m_dialog.SetFileText(text); }
    void SetObjectText(const std::string& text) override { m_dialog.SetObjectText(text); }
    void SetSizeText(const std::string& text) override { m_dialog.SetSizeText(text); }

private:
    CProgressDlg& m_dialog;
};

// The message for a failed full-resolution render, chosen by the composition's result text.
std::string RenderFailureMessage(const std::string& result);
