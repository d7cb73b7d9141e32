#include "browser/WorkerThread.h"

#include <chrono>
#include <system_error>

CWorkerThread::~CWorkerThread()
{
    // The derived object is gone already; its Stop ran there. This only guards a forgotten one.
    if (m_thread.joinable()) {
        RequestStop();
        m_thread.join();
    }
}

bool CWorkerThread::Start()
{
    if (m_thread.joinable())
        Stop();
    m_stop.store(false, std::memory_order_release);
    {
        std::lock_guard<std::mutex> lock(m_endMutex);
        m_ended = false;
    }
    try {
        m_thread = std::thread(&CWorkerThread::ThreadProc, this);
    } catch (const std::system_error&) {
        std::lock_guard<std::mutex> lock(m_endMutex);
        m_ended = true;
        return false;
    }
    return true;
}

void CWorkerThread::ThreadProc()
{
    // An exception that left the thread's function would end the program: the work stops and the
    // thread ends as when it is stopped (running out of memory while it copies a path or posts
    // its repaint, say); what it had not done yet is done another time.
    try {
        Run();
    } catch (...) {
    }
    std::lock_guard<std::mutex> lock(m_endMutex);
    m_ended = true;
    m_endCondition.notify_all();
}

void CWorkerThread::RequestStop()
{
    m_stop.store(true, std::memory_order_release);
    Wake();
}

void CWorkerThread::Wake()
{
    {
        std::lock_guard<std::mutex> lock(m_wakeMutex);
        m_wakePending = true;
    }
    m_wakeCondition.notify_one();
}

void CWorkerThread::WaitForWork()
{
    std::unique_lock<std::mutex> lock(m_wakeMutex);
    m_wakeCondition.wait(lock, [this] { return m_wakePending || IsStopRequested(); });
    m_wakePending = false;
}

bool CWorkerThread::WaitForEnd(unsigned timeoutMs)
{
    if (!m_thread.joinable())
        return true;
    bool ended;
    {
        std::unique_lock<std::mutex> lock(m_endMutex);
        ended = m_endCondition.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_ended; });
    }
    if (ended)
        m_thread.join();
    return ended;
}

bool CWorkerThread::Stop(unsigned timeoutMs)
{
    if (!m_thread.joinable())
        return true;
    RequestStop();
    const bool inTime = WaitForEnd(timeoutMs);
    if (!inTime)
        m_thread.join();
    return inTime;
}
