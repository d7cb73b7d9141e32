#include "docview/WorkBesideTheWindows.h"

#include "imaging/kit/WorkerPool.h"
#include "platform/qt/EventLoopWait.h"

#include <QCoreApplication>

#include <optional>
#include <system_error>

void CWorkBesideTheWindows::Run(const std::function<void()>& work)
{
    if (!QCoreApplication::instance()) {
        work();
        return;
    }
    const bool alone = CWorkerPool::Instance().GetThreadCountHere() == 1;
    bool started = false;
    try {
        CEventLoopWait::Run([&] {
            started = true;
            std::optional<CWorkerPool::ScopedInline> inlinePasses;
            if (alone)
                inlinePasses.emplace();
            work();
        });
    } catch (const std::system_error&) {
        if (started)
            throw;
        work();
    }
}
