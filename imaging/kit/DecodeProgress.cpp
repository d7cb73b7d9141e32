#include "imaging/kit/DecodeProgress.h"

#include <algorithm>
#include <utility>

namespace {

std::function<void(int, int)>& BandHook()
{
    static std::function<void(int, int)> hook;
    return hook;
}

} // namespace

void CDecodeProgress::SetRows(int done, int total)
{
    total = std::max(0, total);
    done = std::clamp(done, 0, total);
    m_total.store(total, std::memory_order_relaxed);
    if (done <= m_done.load(std::memory_order_relaxed))
        return;
    m_done.store(done, std::memory_order_relaxed);
    // Most rows only move the count; the waiter is woken once a band.
    const int band = done / kBandRows;
    if (band == m_band)
        return;
    m_band = band;
    {
        // Under the lock, so that a waiter between its check and its wait cannot miss the wake.
        std::lock_guard lock(m_mutex);
    }
    m_wake.notify_all();
    if (const auto& hook = BandHook())
        hook(done, total);
}

void CDecodeProgress::Finish()
{
    {
        std::lock_guard lock(m_mutex);
        m_finished.store(true);
    }
    m_wake.notify_all();
}

CDecodeProgress::State CDecodeProgress::WaitPast(int seen, std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_mutex);
    m_wake.wait_for(lock, limit, [&] {
        return m_finished.load() || m_done.load(std::memory_order_relaxed) / kBandRows > seen / kBandRows;
    });
    lock.unlock();
    return Get();
}

CDecodeProgress::State CDecodeProgress::Get() const
{
    State state;
    state.finished = m_finished.load();
    state.total = m_total.load(std::memory_order_relaxed);
    state.done = m_done.load(std::memory_order_relaxed);
    return state;
}

void CDecodeProgress::SetBandHook(std::function<void(int, int)> hook) { BandHook() = std::move(hook); }
