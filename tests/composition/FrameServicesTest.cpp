#include "composition/FrameServices.h"
#include "composition/ObjectList.h"
#include "tests/support/FrameCallLog.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

void OnAnotherThread(const std::function<void()>& work) { std::thread(work).join(); }

} // namespace

// The services are the window's: what another thread asks of them waits, in the order asked, until
// the installing thread makes the calls, once; what that thread asks goes straight through.
TEST(FrameServices, CallsFromAnotherThreadAreMadeOnTheInstallingThreadInOrder)
{
    CObjectList objects;
    objects.AddNewObject();
    CFrameCallLog log;
    CFrameServices::Get().UpdateObjectParameters();
    OnAnotherThread([&] {
        CFrameServices& services = CFrameServices::Get();
        services.UpdateCompositionPreview();
        services.SelectSourceThumbnail(3);
        services.BeginWaitCursor();
        services.RebuildSourceThumbnails(objects);
        services.EndWaitCursor();
        services.UpdateObjectParameters();
        // Only the installing thread makes them.
        CFrameServices::RunDeferred();
    });
    EXPECT_EQ(log.calls, (std::vector<std::string>{"parameters"}));
    CFrameServices::RunDeferred();
    CFrameServices::RunDeferred();
    EXPECT_EQ(log.calls, (std::vector<std::string>{"parameters", "preview", "select 3", "begin", "rebuild 1", "end",
                                                   "parameters"}));
}

// Calls kept for services that were removed before they were made are not made on the next ones.
TEST(FrameServices, CallsKeptForServicesRemovedAreDropped)
{
    {
        CFrameCallLog gone;
        OnAnotherThread([] { CFrameServices::Get().UpdateCompositionPreview(); });
    }
    CFrameCallLog next;
    CFrameServices::RunDeferred();
    EXPECT_TRUE(next.calls.empty());
}
