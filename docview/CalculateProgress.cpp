#include "docview/CalculateProgress.h"

#include "composition/FrameServices.h"
#include "dialogs/ProgressDlg.h"
#include "platform/qt/EventLoopWait.h"

#include <exception>
#include <thread>
#include <utility>

namespace {

constexpr std::chrono::milliseconds kDialogDelay{1000};
// How often the dialog moves and is polled for Cancel while the work runs.
constexpr std::chrono::milliseconds kPollPeriod{40};

std::chrono::milliseconds g_testDelay{-1};
std::function<void(const std::function<void()>&)> g_wrapper;
std::function<void(float)> g_reportHook;

} // namespace

CCalculateProgress::CCalculateProgress(QWidget* owner, std::string what, std::string file, std::string size)
    : m_owner(owner), m_what(std::move(what)), m_file(std::move(file)), m_size(std::move(size))
{
}

void CCalculateProgress::SetDialogDelayForTesting(std::chrono::milliseconds delay) { g_testDelay = delay; }

void CCalculateProgress::SetWorkWrapperForTesting(std::function<void(const std::function<void()>&)> wrapper)
{
    g_wrapper = std::move(wrapper);
}

void CCalculateProgress::SetReportHookForTesting(std::function<void(float)> hook) { g_reportHook = std::move(hook); }

bool CCalculateProgress::Report(void* context, float fraction)
{
    auto* self = static_cast<CCalculateProgress*>(context);
    self->m_fraction.store(fraction);
    if (g_reportHook)
        g_reportHook(fraction);
    return !self->m_cancel.load() && !self->m_abandoned.load();
}

bool CCalculateProgress::Finished()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_done;
}

void CCalculateProgress::Run(const std::function<void()>& work)
{
    std::exception_ptr error;
    const auto wrapper = g_wrapper;
    std::thread worker([&] {
        try {
            if (wrapper)
                wrapper(work);
            else
                work();
        } catch (...) {
            error = std::current_exception();
        }
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_done = true;
        m_finished.notify_all();
    });
    // However this side ends (a wait that cannot start its own thread throws), the work is
    // stopped and waited for before its inputs go.
    struct Join {
        CCalculateProgress& self;
        std::thread& worker;
        ~Join()
        {
            if (!worker.joinable())
                return;
            self.m_abandoned = true;
            worker.join();
        }
    } join{*this, worker};

    // First the windows paint under the wait cursor: a short calculation shows no dialog.
    const std::chrono::milliseconds delay = g_testDelay.count() >= 0 ? g_testDelay : kDialogDelay;
    CEventLoopWait::Run([&] {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_finished.wait_for(lock, delay, [this] { return m_done; });
    });
    if (!Finished())
        ShowDialog();
    worker.join();
    // What the work asked of the windows from its thread is done here, now that it has ended.
    CFrameServices::RunDeferred();
    if (error)
        std::rethrow_exception(error);
}

void CCalculateProgress::ShowDialog()
{
    m_dialogShown = true;
    CProgressDlg dialog("Calculating...");
    dialog.Open(m_owner);
    dialog.SetRange(0, 100);
    dialog.SetObjectText(m_what);
    dialog.SetFileText(m_file);
    dialog.SetSizeText(m_size);
    for (;;) {
        dialog.SetPos(static_cast<int>(m_fraction.load() * 100.0f));
        if (dialog.CheckCancel())
            m_cancel = true;
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_finished.wait_for(lock, kPollPeriod, [this] { return m_done; }))
            break;
    }
    dialog.DestroyWindow();
}
