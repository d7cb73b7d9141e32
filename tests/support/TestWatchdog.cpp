#include "tests/support/TestWatchdog.h"

#include "tests/support/WaitDeadline.h"

#include <cstdio>
#include <cstdlib>

CTestWatchdog::CTestWatchdog(std::function<std::string()> unstick)
    : m_unstick(std::move(unstick)), m_thread([this] { Watch(); })
{
}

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
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_quit || !m_test.empty(); });
        if (m_quit)
            return;
        const unsigned run = m_run;
        const auto timed = [&] { return m_quit || m_run != run || m_test.empty(); };
        if (m_changed.wait_until(lock, m_started + kDeadline, timed))
            continue;

        const std::string test = m_test;
        std::string report = "\n" + test + " has run for " + std::to_string(kDeadline.count()) +
                             " s: it is stuck.\nWaits in progress:";
        const std::vector<std::string> waits = testkit::CWaitDeadline::InProgress();
        for (const std::string& wait : waits)
            report += "\n  " + wait;
        if (waits.empty())
            report += " none";
        std::fprintf(stderr, "%s\n", report.c_str());
        std::fflush(stderr);
        if (m_unstick) {
            lock.unlock();
            const std::string done = m_unstick();
            lock.lock();
            if (!done.empty()) {
                std::fprintf(stderr, "%s\n", done.c_str());
                std::fflush(stderr);
            }
        }
        if (m_changed.wait_until(lock, m_started + kDeadline + kGrace, timed))
            continue;
        std::fprintf(stderr, "%s still runs %d s later: the test program ends here.\n", test.c_str(),
                     static_cast<int>(kGrace.count()));
        std::fflush(stderr);
        std::_Exit(1);
    }
}
