#include "platform/qt/EventLoopWait.h"

#include "platform/qt/BusyGate.h"

#include <QEventLoop>
#include <QMetaObject>

#include <exception>
#include <thread>
#include <utility>

namespace {

std::function<void(const std::function<void()>&)> g_wrapper;

} // namespace

void CEventLoopWait::SetJobWrapperForTesting(std::function<void(const std::function<void()>&)> wrapper)
{
    g_wrapper = std::move(wrapper);
}

void CEventLoopWait::Run(const std::function<void()>& job)
{
    QEventLoop loop;
    std::exception_ptr error;
    const auto wrapper = g_wrapper;
    // Nothing but the wait's own end reaches the document meanwhile.
    CBusyGate::Scope busy;
    std::thread worker([&] {
        try {
            if (wrapper)
                wrapper(job);
            else
                job();
        } catch (...) {
            error = std::current_exception();
        }
        // Queued: delivered by the loop below, even when the job ends before the loop starts.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // Input is taken as it comes, so that the gate holds it in order with the drops (which the
    // window system hands over at once): left in the window system's queue it would come after them.
    loop.exec();
    worker.join();
    if (error)
        std::rethrow_exception(error);
}
