#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// Ends a test that would never end (a modal window that no one closes, a thread that never
// answers) long before the test runner's own timeout, and names what holds it. When a test has run
// for kDeadline, the watchdog prints the test and the waits in progress (testkit::CWaitDeadline)
// and asks `unstick` (if given) to end what holds the test: the Qt programs close the modal windows
// and pop-ups still open, failing the test with their names, so that it goes on to its end. A test
// still running kGrace later ends the program.
class CTestWatchdog : public ::testing::EmptyTestEventListener {
public:
    static constexpr std::chrono::seconds kDeadline{270};
    static constexpr std::chrono::seconds kGrace{20};

    // `unstick` runs on the watchdog's thread and returns what it did, for the report.
    explicit CTestWatchdog(std::function<std::string()> unstick = {});
    ~CTestWatchdog() override;

    void OnTestStart(const ::testing::TestInfo& test) override;
    void OnTestEnd(const ::testing::TestInfo& test) override;

private:
    void Watch();

    std::function<std::string()> m_unstick;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_test; // the test running, empty between tests
    std::chrono::steady_clock::time_point m_started;
    unsigned m_run = 0; // counts the tests started, so that a report names only the test it timed
    bool m_quit = false;
    std::thread m_thread;
};
