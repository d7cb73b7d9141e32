#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <source_location>
#include <string>
#include <thread>
#include <vector>

// The deadline of the tests' waits that might never end (for a pop-up, another thread, the file
// system). It lies far above what the slowest machine needs under the sanitizers with many tests
// beside it, so that it decides nothing on a working program; a wait that would never end fails
// there instead, saying what it waited for and where, and the test goes on to its end.
namespace testkit {

inline constexpr std::chrono::seconds kWaitDeadline{120};

// One wait in progress: it fails the test once when its deadline has passed. While it lasts, it is
// listed among the waits in progress, which a test stuck past its own deadline names.
class CWaitDeadline {
public:
    explicit CWaitDeadline(std::string what, std::source_location where = std::source_location::current())
        : m_what(std::move(what)), m_where(where), m_end(std::chrono::steady_clock::now() + kWaitDeadline)
    {
        const std::lock_guard lock(Registry().mutex);
        Registry().waits.push_back(this);
    }
    ~CWaitDeadline()
    {
        const std::lock_guard lock(Registry().mutex);
        auto& waits = Registry().waits;
        std::erase(waits, this);
    }
    CWaitDeadline(const CWaitDeadline&) = delete;
    CWaitDeadline& operator=(const CWaitDeadline&) = delete;

    // Whether the wait has lasted its deadline; the first time it has, the test fails.
    bool Passed()
    {
        if (m_failed)
            return true;
        if (std::chrono::steady_clock::now() < m_end)
            return false;
        m_failed = true;
        ADD_FAILURE_AT(m_where.file_name(), static_cast<int>(m_where.line()))
            << "waited " << kWaitDeadline.count() << " s for " << m_what << " in vain";
        return true;
    }

    std::chrono::steady_clock::time_point End() const { return m_end; }

    // "what (file:line)" for each wait in progress on any thread, oldest first.
    static std::vector<std::string> InProgress()
    {
        const std::lock_guard lock(Registry().mutex);
        std::vector<std::string> out;
        for (const CWaitDeadline* wait : Registry().waits)
            out.push_back(wait->m_what + " (" + wait->m_where.file_name() + ":" + std::to_string(wait->m_where.line()) +
                          ")");
        return out;
    }

private:
    struct Waits {
        std::mutex mutex;
        std::vector<const CWaitDeadline*> waits;
    };
    static Waits& Registry()
    {
        static Waits waits;
        return waits;
    }

    std::string m_what;
    std::source_location m_where;
    std::chrono::steady_clock::time_point m_end;
    bool m_failed = false;
};

// Waits on `changed` (with `lock` held) until `ready` holds; false, with the test failed, when the
// deadline passed first.
template <class Ready>
bool WaitOn(std::condition_variable& changed, std::unique_lock<std::mutex>& lock, Ready ready, std::string what,
            std::source_location where = std::source_location::current())
{
    CWaitDeadline deadline(std::move(what), where);
    if (changed.wait_until(lock, deadline.End(), ready))
        return true;
    deadline.Passed();
    return false;
}

// Lets the thread yield until `done` holds (another thread sets it); false, with the test failed,
// when the deadline passed first.
template <class Condition>
bool SpinUntil(Condition done, std::string what, std::source_location where = std::source_location::current())
{
    CWaitDeadline deadline(std::move(what), where);
    while (!done()) {
        if (deadline.Passed())
            return false;
        std::this_thread::yield();
    }
    return true;
}

} // namespace testkit
