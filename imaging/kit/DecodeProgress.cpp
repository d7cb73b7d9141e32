/*
 * Carries progress from a decoding thread to a waiting one through atomics, with a mutex and
 * condition variable used only for waking. Starting a step sets its span and resets the counts;
 * counting then maps rows or blocks into that span. Publishing raises a wake counter, which the
 * waiter compares with the one in the state it last saw.
 */
#include "imaging/kit/DecodeProgress.h"

#include "imaging/kit/KitState.h"

#include <algorithm>
#include <utility>

namespace {

std::function<void(int, int)>& BandHook()
{
    static std::function<void(int, int)> hook;
    return hook;
}

std::function<void(const CDecodeProgress::State&)>& StepHook()
{
    static std::function<void(const CDecodeProgress::State&)> hook;
    return hook;
}

} // namespace

void CDecodeProgress::BeginStep(Step step, double from, double to)
{
    m_from = std::clamp(from, 0.0, 1.0);
    m_to = std::clamp(to, m_from, 1.0);
    // Without this reset, a new step reaching the band number where the last one ended would not
    // be published.
    m_band = 0;
    m_step.store(step, std::memory_order_relaxed);
    m_done.store(0, std::memory_order_relaxed);
    m_total.store(0, std::memory_order_relaxed);
    // Starting a step never lowers the share: after 0.9, a step from 0.5 still shows 0.9 until its
    // first count.
    m_share.store(std::max(m_share.load(std::memory_order_relaxed), m_from), std::memory_order_relaxed);
    Publish();
}

void CDecodeProgress::BeginStepHere(Step step, double from, double to)
{
    if (CDecodeProgress* progress = kit::GetDecodeProgress())
        progress->BeginStep(step, from, to);
}

bool CDecodeProgress::Count(int done, int total)
{
    total = std::max(0, total);
    done = std::clamp(done, 0, total);
    m_total.store(total, std::memory_order_relaxed);
    // This also guards the division below: a total of 0 clamps `done` to 0, which never exceeds
    // the stored count. With a span of 0.2 to 0.9, 256 of 1024 rows give 0.375.
    if (done <= m_done.load(std::memory_order_relaxed))
        return false;
    m_done.store(done, std::memory_order_relaxed);
    m_share.store(m_from + (m_to - m_from) * done / total, std::memory_order_relaxed);
    return true;
}

void CDecodeProgress::SetBlocks(int done, int total)
{
    if (Count(done, total))
        Publish();
}

void CDecodeProgress::SetRows(int done, int total)
{
    if (!Count(done, total))
        return;
    // Most rows only move the count; the waiter is woken once a band.
    const int band = done / kBandRows;
    // A jump over several bands wakes once, and rows after the last full band wait for the next
    // step or Finish.
    if (band == m_band)
        return;
    m_band = band;
    Publish();
    if (const auto& hook = BandHook())
        hook(done, total);
}

void CDecodeProgress::Publish()
{
    {
        // Under the lock, so that a waiter between its check and its wait cannot miss the wake.
        std::lock_guard lock(m_mutex);
        m_wakes.fetch_add(1, std::memory_order_relaxed);
    }
    m_wake.notify_all();
    if (const auto& hook = StepHook())
        hook(Get());
}

void CDecodeProgress::Finish()
{
    {
        std::lock_guard lock(m_mutex);
        m_finished.store(true);
    }
    m_wake.notify_all();
}

CDecodeProgress::State CDecodeProgress::WaitPast(const State& seen, std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_mutex);
    // Comparing counters means a wake that came after `seen` was taken, but before this call,
    // returns at once.
    m_wake.wait_for(lock, limit, [&] { return m_finished.load() || m_wakes.load(std::memory_order_relaxed) > seen.wakes; });
    lock.unlock();
    return Get();
}

CDecodeProgress::State CDecodeProgress::Get() const
{
    State state;
    // Read first: once it is true, the loads below see everything the decoder stored before
    // Finish.
    state.finished = m_finished.load();
    state.wakes = m_wakes.load(std::memory_order_relaxed);
    state.step = m_step.load(std::memory_order_relaxed);
    state.total = m_total.load(std::memory_order_relaxed);
    state.done = m_done.load(std::memory_order_relaxed);
    state.share = m_share.load(std::memory_order_relaxed);
    return state;
}

void CDecodeProgress::SetBandHook(std::function<void(int, int)> hook) { BandHook() = std::move(hook); }

void CDecodeProgress::SetStepHook(std::function<void(const State&)> hook) { StepHook() = std::move(hook); }
