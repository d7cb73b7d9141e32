#include "platform/qt/ToolkitWorkers.h"

#include <QSemaphore>
#include <QThreadPool>

#include <memory>

void StartToolkitWorkers()
{
    QThreadPool* pool = QThreadPool::globalInstance();
    if (!pool)
        return;
    pool->setExpiryTimeout(-1);
    // One task per thread the pool may have, each held until all have started: every one of
    // them gets a thread of its own. A thread that cannot be created never runs its task, so the
    // wait for them is bounded; the tasks then all go free and the threads there are stay.
    constexpr int kStartWaitMs = 10000;
    const int count = pool->maxThreadCount();
    const auto started = std::make_shared<QSemaphore>();
    const auto release = std::make_shared<QSemaphore>();
    for (int i = 0; i < count; ++i)
        pool->start([started, release] {
            started->release();
            release->acquire();
        });
    started->tryAcquire(count, kStartWaitMs);
    release->release(count);
}
