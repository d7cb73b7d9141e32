#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// Names what holds a test that would never end, before the test runner's own timeout ends it
// without a word. While a test runs, the watchdog asks `look` every few seconds for the window
// that holds the window's thread (the Qt programs: the modal window or pop-up on top; empty: none,
// or the thread did not answer because it is working). When the same window has held it for
// kWindowDeadline (far longer than any test keeps a dialog open), `close` ends it: the test fails
// naming the window and goes on to its end. A test still running at kReport is reported with the
// waits in progress (testkit::CWaitDeadline), so that a hang the runner then ends names itself.
class CTestWatchdog : public ::testing::EmptyTestEventListener {
public:
    static constexpr std::chrono::seconds kLookEvery{5};
    static constexpr std::chrono::seconds kWindowDeadline{180};
    static constexpr std::chrono::seconds kReport{280};

    struct Windows {
        // On the watchdog's thread: a name of the window holding the window's thread now (the same
        // name for the same window), or empty.
        std::function<std::string()> look;
        // On the watchdog's thread: fails the test naming the window that holds it and closes it.
        std::function<void()> close;
    };

    explicit CTestWatchdog(Windows windows = {});
    ~CTestWatchdog() override;

    void OnTestStart(const ::testing::TestInfo& test) override;
    void OnTestEnd(const ::testing::TestInfo& test) override;

private:
    void Watch();

    Windows m_windows;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_test; // the test running, empty between tests
    std::chrono::steady_clock::time_point m_started;
    unsigned m_run = 0; // counts the tests started, so that each check concerns the test it began with
    bool m_quit = false;
    std::thread m_thread;
};
