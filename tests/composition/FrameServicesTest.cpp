#include "composition/FrameServices.h"
#include "composition/ObjectList.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Notes each call it hears, by name, in order.
class CCallLog : public CFrameServices {
public:
    CCallLog() : m_previous(Install(this)) {}
    ~CCallLog() override { Install(m_previous); }
    CCallLog(const CCallLog&) = delete;
    CCallLog& operator=(const CCallLog&) = delete;

    void UpdateObjectParameters() override { calls.push_back("parameters"); }
    void UpdateCompositionPreview() override { calls.push_back("preview"); }
    void RebuildSourceThumbnails(const CObjectList& objects) override
    {
        calls.push_back("rebuild " + std::to_string(objects.GetCount()));
    }
    void SelectSourceThumbnail(int index) override { calls.push_back("select " + std::to_string(index)); }
    void BeginWaitCursor() override { calls.push_back("begin"); }
    void EndWaitCursor() override { calls.push_back("end"); }

    std::vector<std::string> calls;

private:
    CFrameServices* m_previous;
};

void OnAnotherThread(const std::function<void()>& work) { std::thread(work).join(); }

} // namespace

// The services are the window's: what another thread asks of them waits, in the order asked, until
// the installing thread makes the calls, once; what that thread asks goes straight through.
TEST(FrameServices, CallsFromAnotherThreadAreMadeOnTheInstallingThreadInOrder)
{
    CObjectList objects;
    objects.AddNewObject();
    CCallLog log;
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
        CCallLog gone;
        OnAnotherThread([] { CFrameServices::Get().UpdateCompositionPreview(); });
    }
    CCallLog next;
    CFrameServices::RunDeferred();
    EXPECT_TRUE(next.calls.empty());
}
