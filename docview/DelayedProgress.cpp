/*
 * Measures how long a calculation has run and opens a progress dialog only once the delay is over.
 * The calculation calls Step repeatedly, directly or through StepCallback, and should stop when it
 * returns false. Texts must be set before the dialog opens, since they are copied into it at that
 * moment only.
 */
#include "docview/DelayedProgress.h"

#include "dialogs/ProgressDlg.h"
#include "platform/qt/TimerClock.h"

#include <algorithm>
#include <limits>

CDelayedProgress::CDelayedProgress(std::string title, QWidget* owner, int delayMs)
    : m_title(std::move(title)), m_owner(owner), m_delayMs(delayMs), m_start(CTimerClock::Now())
{
}

CDelayedProgress::~CDelayedProgress()
{
    if (m_dialog)
        m_dialog->DestroyWindow();
}

void CDelayedProgress::SetTexts(const std::string& object, const std::string& size)
{
    m_object = object;
    m_size = size;
}

bool CDelayedProgress::Step(float fraction)
{
    // Cancel is remembered, so later steps return false without asking the dialog again.
    if (m_cancelled)
        return false;
    if (!m_dialog) {
        // With a delay of 500, a step at 499 ms just continues and one at 500 ms opens the dialog.
        if (CTimerClock::Now() - m_start < m_delayMs)
            return true;
        m_dialog = std::make_unique<CProgressDlg>(m_title);
        if (!m_dialog->Open(m_owner)) {
            // No dialog can be shown: the calculation runs on quietly rather than trying again.
            m_dialog.reset();
            // No elapsed time reaches this delay in practice, so Open is not called at each step.
            m_delayMs = std::numeric_limits<int>::max();
            return true;
        }
        m_dialog->SetRange(0, 100);
        m_dialog->SetObjectText(m_object);
        m_dialog->SetSizeText(m_size);
    }
    m_dialog->SetPos(static_cast<int>(std::clamp(fraction, 0.0f, 1.0f) * 100.0f));
    if (m_dialog->CheckCancel())
        m_cancelled = true;
    return !m_cancelled;
}

bool CDelayedProgress::StepCallback(void* context, float fraction)
{
    return static_cast<CDelayedProgress*>(context)->Step(fraction);
}
