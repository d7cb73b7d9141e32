#pragma once

#include <QPointer>

#include <memory>
#include <string>

class CProgressDlg;
class QWidget;

// The progress of a calculation that is usually quick: nothing beyond the wait cursor at first,
// the progress dialog with its Cancel button once the calculation has run for `delayMs`.
class CDelayedProgress {
public:
    static constexpr int kDefaultDelayMs = 500;

    CDelayedProgress(std::string title, QWidget* owner, int delayMs = kDefaultDelayMs);
    ~CDelayedProgress();
    CDelayedProgress(const CDelayedProgress&) = delete;
    CDelayedProgress& operator=(const CDelayedProgress&) = delete;

    // What the dialog names under "Object:" and "Size:" once it shows.
    void SetTexts(const std::string& object, const std::string& size);
    // The calculation advanced to `fraction` (0..1); false once Cancel was pressed.
    bool Step(float fraction);
    bool WasCancelled() const { return m_cancelled; }
    // The dialog while it shows (null before).
    CProgressDlg* Dialog() const { return m_dialog.get(); }

    // The callback form of Step for the engines' progress hooks (`context` is the CDelayedProgress).
    static bool StepCallback(void* context, float fraction);

private:
    std::string m_title;
    QPointer<QWidget> m_owner;
    int m_delayMs;
    std::string m_object;
    std::string m_size;
    long long m_start; // on the program's clock (CTimerClock)
    std::unique_ptr<CProgressDlg> m_dialog;
    bool m_cancelled = false;
};
