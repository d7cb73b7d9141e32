// A worker whose body throws ends as a stopped one does; the program goes on.
#include "browser/WorkerThread.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

namespace {

class CThrowingWorker : public CWorkerThread {
public:
    explicit CThrowingWorker(bool memory) : m_memory(memory) {}
    // Stops the thread here, while m_memory and this Run override still exist; once the base
    // destructor runs, the derived part is already gone.
    ~CThrowingWorker() override { Stop(); }

protected:
    void Run() override
    {
        if (m_memory)
            throw std::bad_alloc();
        throw std::runtime_error("broken");
    }

private:
    bool m_memory;
};

} // namespace

TEST(WorkerThreadTest, AWorkerWhoseBodyThrowsEndsAndCanStartAgain)
{
    // Neither exception type derives from the other, so a handler for just one of them would fail
    // a pass.
    for (const bool memory : {true, false}) {
        SCOPED_TRACE(memory ? "bad_alloc" : "runtime_error");
        CThrowingWorker worker(memory);
        ASSERT_TRUE(worker.Start());
        EXPECT_TRUE(worker.Stop());
        EXPECT_FALSE(worker.IsRunning());
        // The same object starts again, so the throw must leave no running state behind.
        ASSERT_TRUE(worker.Start());
        EXPECT_TRUE(worker.Stop());
    }
}
