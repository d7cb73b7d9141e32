#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

// A worker thread owned by an object: Start runs the virtual Run on a new thread; Stop sets the
// stop flag, wakes the worker and joins it. The worker is never killed: Run must look at
// IsStopRequested between steps and return soon after it is set.
class CWorkerThread {
public:
    CWorkerThread() = default;
    virtual ~CWorkerThread();
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // Stops a running thread first, clears the stop flag and starts a new one. False when the
    // thread cannot be created.
    virtual bool Start();
    // Asks the worker to stop and waits up to timeoutMs for it to end. True when it ended in time;
    // when it did not, the wait goes on until it ends (a step of the worker is never cut off, so
    // nothing it uses is freed under it) and the result is false.
    virtual bool Stop(unsigned timeoutMs = 3000);
    bool IsRunning() const { return m_thread.joinable(); }

protected:
    // The worker's body; returns when IsStopRequested() holds.
    virtual void Run() = 0;
    bool IsStopRequested() const { return m_stop.load(std::memory_order_acquire); }
    void RequestStop();
    // Wakes the worker from WaitForWork. A wake given while the worker is busy is kept, so the
    // next wait returns at once.
    void Wake();
    // Sleeps until Wake or a stop request.
    void WaitForWork();
    // Waits up to timeoutMs for the worker to end; true when it has (the thread is then joined).
    bool WaitForEnd(unsigned timeoutMs);

private:
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_wakeMutex;
    std::condition_variable m_wakeCondition;
    bool m_wakePending = false;
    std::mutex m_endMutex;
    std::condition_variable m_endCondition;
    bool m_ended = true;

    void ThreadProc();
};
