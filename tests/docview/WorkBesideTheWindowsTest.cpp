#include "docview/WorkBesideTheWindows.h"

#include "docview/CalculateProgress.h"

#include "composition/FrameServices.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Notes each call it hears in order, and whether it came on the thread that installed it.
class CCallLog : public CFrameServices {
public:
    CCallLog() : m_previous(Install(this)) {}
    ~CCallLog() override { Install(m_previous); }
    CCallLog(const CCallLog&) = delete;
    CCallLog& operator=(const CCallLog&) = delete;

    void UpdateCompositionPreview() override { Note("preview"); }
    void SelectSourceThumbnail(int index) override { Note("select " + std::to_string(index)); }

    std::vector<std::string> calls;

private:
    CFrameServices* m_previous;
    const std::thread::id m_thread = std::this_thread::get_id();

    void Note(const std::string& call)
    {
        calls.push_back(std::this_thread::get_id() == m_thread ? call : call + " off the window's thread");
    }
};

} // namespace

// What the work asks of the frame from its own thread is done on the window's thread once the
// work has returned, in order, and also when the work failed (a picture that could not be written):
// for the waits of the reads and writes and for a mask calculation's.
TEST(WorkBesideTheWindows, WhatTheWorkAskedOfTheFrameIsDoneHereAfterItAlsoWhenItFailed)
{
    const std::pair<const char*, std::function<void(const std::function<void()>&)>> runners[] = {
        {"a wait", [](const std::function<void()>& work) { CWorkBesideTheWindows::Run(work); }},
        {"a calculation",
         [](const std::function<void()>& work) {
             CCalculateProgress progress(nullptr, "Calculate", "", "");
             progress.Run(work);
         }},
    };
    for (const auto& [name, run] : runners) {
        for (const bool fails : {false, true}) {
            SCOPED_TRACE(std::string(name) + (fails ? ", failed" : ", returned"));
            CCallLog log;
            std::thread::id workThread;
            bool thrown = false;
            try {
                run([&] {
                    workThread = std::this_thread::get_id();
                    CFrameServices::Get().UpdateCompositionPreview();
                    CFrameServices::Get().SelectSourceThumbnail(2);
                    if (fails)
                        throw std::runtime_error("not written");
                });
            } catch (const std::runtime_error&) {
                thrown = true;
            }
            EXPECT_EQ(thrown, fails);
            EXPECT_NE(workThread, std::this_thread::get_id()) << "the work ran beside the windows";
            EXPECT_EQ(log.calls, (std::vector<std::string>{"preview", "select 2"}));
        }
    }
}
