/*
 * Gives the caller a service object chosen by thread: the installed one on the thread that
 * installed it, a recorder on other threads, and a do-nothing object while none is installed. The
 * recorder stores calls as closures in a mutex-guarded list, which RunDeferred takes and replays
 * on the installing thread. Install empties that list, so recorded calls survive only if
 * RunDeferred comes first.
 */
#include "composition/FrameServices.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

// The calls made on other threads than the installing one, kept until RunDeferred.
class CDeferredCalls : public CFrameServices {
public:
    void UpdateObjectParameters() override { Keep([](CFrameServices& s) { s.UpdateObjectParameters(); }); }
    void UpdateCompositionPreview() override { Keep([](CFrameServices& s) { s.UpdateCompositionPreview(); }); }
    void RebuildSourceThumbnails(const CObjectList& objects) override
    {
        // The list is captured by reference, so it must still exist when RunDeferred makes the
        // call; the index below is copied.
        Keep([&objects](CFrameServices& s) { s.RebuildSourceThumbnails(objects); });
    }
    void SelectSourceThumbnail(int index) override
    {
        Keep([index](CFrameServices& s) { s.SelectSourceThumbnail(index); });
    }
    void DoNothing() override {}
    void BeginWaitCursor() override { Keep([](CFrameServices& s) { s.BeginWaitCursor(); }); }
    void EndWaitCursor() override { Keep([](CFrameServices& s) { s.EndWaitCursor(); }); }

    std::vector<std::function<void(CFrameServices&)>> Take()
    {
        const std::lock_guard lock(m_mutex);
        // Swapping the list out keeps the lock short: threads that record meanwhile don't wait for
        // the replayed calls.
        return std::exchange(m_calls, {});
    }

private:
    std::mutex m_mutex;
    std::vector<std::function<void(CFrameServices&)>> m_calls;

    void Keep(std::function<void(CFrameServices&)> call)
    {
        const std::lock_guard lock(m_mutex);
        m_calls.push_back(std::move(call));
    }
};

CFrameServices g_none;
CDeferredCalls g_deferred;
std::atomic<CFrameServices*> g_installed{nullptr};
std::atomic<std::thread::id> g_windowThread{};

} // namespace

CFrameServices& CFrameServices::Get()
{
    CFrameServices* installed = g_installed.load();
    if (!installed)
        return g_none;
    return std::this_thread::get_id() == g_windowThread.load() ? *installed : g_deferred;
}

CFrameServices* CFrameServices::Install(CFrameServices* services)
{
    g_deferred.Take();
    // Stored before the pointer, so a thread that sees the new services also sees their thread.
    g_windowThread = std::this_thread::get_id();
    return g_installed.exchange(services);
}

void CFrameServices::RunDeferred()
{
    if (std::this_thread::get_id() != g_windowThread.load())
        return;
    // A call made meanwhile on another thread waits for the next time.
    for (const auto& call : g_deferred.Take())
        if (CFrameServices* installed = g_installed.load())
            call(*installed);
}
