#include "docview/WorkBesideTheWindows.h"

#include "composition/FrameServices.h"
#include "docview/CalculateProgress.h"
#include "tests/support/FrameCallLog.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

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
            CFrameCallLog log;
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
