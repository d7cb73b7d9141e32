#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

class QWidget;

// A mask calculation (Calculate, the quick and the two-point masks) with the windows live. The work
// runs on a thread of its own; for about a second the windows go on painting under the wait cursor
// (a CEventLoopWait), and work that runs longer opens the progress dialog "Calculating..." over the
// owner, which shows how far the work has got and takes Cancel. The work reports through Report
// (the segmenter's progress callback), which answers a Cancel pressed in the dialog.
class CCalculateProgress {
public:
    // The dialog's object line names the work (`what`); its file and size lines the source's.
    CCalculateProgress(QWidget* owner, std::string what, std::string file, std::string size);
    CCalculateProgress(const CCalculateProgress&) = delete;
    CCalculateProgress& operator=(const CCalculateProgress&) = delete;

    // The segmenter's progress callback, `context` this object: keeps the fraction done for the
    // dialog; false once Cancel was pressed. Called on the work's thread.
    static bool Report(void* context, float fraction);
    // Runs `work` as above and returns when it has ended; an exception it threw is thrown again
    // here. std::system_error when no thread can be started for it.
    void Run(const std::function<void()>& work);
    // Whether Cancel was pressed while the work ran.
    bool Cancelled() const { return m_cancel.load(); }
    // Whether the work ran long enough for the dialog.
    bool ShowedDialog() const { return m_dialogShown; }

    // Tests: the wait before the dialog opens (below zero: about a second, the program's own).
    static void SetDialogDelayForTesting(std::chrono::milliseconds delay);
    // Tests: the work runs through `wrapper` on its thread (null: none), so that a test can hold
    // it until the dialog has done something.
    static void SetWorkWrapperForTesting(std::function<void(const std::function<void()>&)> wrapper);
    // Tests: `hook` hears every report on the work's thread before Cancel is read (null: none), so
    // that a test can press Cancel at a chosen report.
    static void SetReportHookForTesting(std::function<void(float fraction)> hook);

private:
    bool Finished();
    void ShowDialog();

    QWidget* m_owner;
    std::string m_what, m_file, m_size;
    std::atomic<float> m_fraction{0.0f};
    std::atomic<bool> m_cancel{false};
    // Set when the wait ends before the work (the caller's side failed): the work stops too.
    std::atomic<bool> m_abandoned{false};
    std::mutex m_mutex;
    std::condition_variable m_finished;
    bool m_done = false;
    bool m_dialogShown = false;
};
