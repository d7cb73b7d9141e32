#include "docview/WorkBesideTheWindows.h"

#include "composition/FrameServices.h"
#include "imaging/kit/WorkerPool.h"
#include "platform/qt/EventLoopWait.h"

#include <QCoreApplication>

#include <optional>
#include <system_error>

namespace {

void RunAside(const std::function<void()>& work)
{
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

} // namespace

void CWorkBesideTheWindows::Run(const std::function<void()>& work)
{
    if (!QCoreApplication::instance()) {
        work();
        return;
    }
    // What the work asked of the windows from its thread is done here once it has returned, also
    // when it failed.
    try {
        RunAside(work);
    } catch (...) {
        CFrameServices::RunDeferred();
        throw;
    }
    CFrameServices::RunDeferred();
}
