/*
 * Runs a thread beside the tests that looks at the current one every few seconds, reports it once
 * if it runs too long and closes a window that blocks it too long. The start and end handlers only
 * change shared state under the mutex and notify; Watch does the rest, one outer pass per watched
 * test.
 */
#include "tests/support/TestWatchdog.h"

#include "tests/support/WaitDeadline.h"

#include <cstdio>

// m_thread is declared last, so Watch starts with the mutex and state already built.
CTestWatchdog::CTestWatchdog(Windows windows) : m_windows(std::move(windows)), m_thread([this] { Watch(); }) {}

CTestWatchdog::~CTestWatchdog()
{
    {
        const std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void CTestWatchdog::OnTestStart(const ::testing::TestInfo& test)
{
    {
        const std::lock_guard lock(m_mutex);
        m_test = std::string(test.test_suite_name()) + "." + test.name();
        m_started = std::chrono::steady_clock::now();
        // Tells tests apart when one ends and the next starts before the watcher wakes and finds
        // m_test filled again.
        ++m_run;
    }
    m_changed.notify_all();
}

void CTestWatchdog::OnTestEnd(const ::testing::TestInfo&)
{
    {
        const std::lock_guard lock(m_mutex);
        m_test.clear();
    }
    m_changed.notify_all();
}

void CTestWatchdog::Watch()
{
    using Clock = std::chrono::steady_clock;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_quit || !m_test.empty(); });
        if (m_quit)
            return;
        const unsigned run = m_run;
        const std::string test = m_test;
        const Clock::time_point started = m_started;
        const auto over = [&] { return m_quit || m_run != run || m_test.empty(); };
        std::string holder;         // the window holding the window's thread at the last look
        Clock::time_point heldSince; // since when it has
        bool reported = false;
        while (!m_changed.wait_until(lock, Clock::now() + kLookEvery, over)) {
            const Clock::time_point now = Clock::now();
            if (!reported && now - started >= kReport) {
                reported = true;
                std::string report = "\n" + test + " has run for " + std::to_string(kReport.count()) +
                                     " s and goes on.\nWaits in progress:";
                const std::vector<std::string> waits = testkit::CWaitDeadline::InProgress();
                for (const std::string& wait : waits)
                    report += "\n  " + wait;
                if (waits.empty())
                    report += " none";
                std::fprintf(stderr, "%s\n", report.c_str());
                std::fflush(stderr);
            }
            if (!m_windows.look)
                continue;
            // Unlocked so that a slow look does not hold up the handlers; the test may change
            // meanwhile, hence the check after relocking.
            lock.unlock();
            const std::string seen = m_windows.look();
            lock.lock();
            if (over())
                break;
            if (seen.empty() || seen != holder) {
                holder = seen;
                heldSince = Clock::now();
                continue;
            }
            // Counted from the first look that saw this name: seen at 10 s, closed at the first
            // look from 190 s on.
            if (Clock::now() - heldSince < kWindowDeadline)
                continue;
            lock.unlock();
            m_windows.close();
            lock.lock();
            // Gives the same window a full new period instead of another close at the next look.
            holder.clear();
        }
    }
}
