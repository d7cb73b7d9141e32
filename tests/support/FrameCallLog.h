#pragma once

#include "composition/FrameServices.h"
#include "composition/ObjectList.h"

#include <string>
#include <thread>
#include <vector>

// Notes each call the main window's services hear, by name, in order, marking any call heard on
// another thread than the one that installed it. Installed for its lifetime; the services installed
// before it come back afterwards.
class CFrameCallLog : public CFrameServices {
public:
    CFrameCallLog() : m_previous(Install(this)) {}
    ~CFrameCallLog() override { Install(m_previous); }
    CFrameCallLog(const CFrameCallLog&) = delete;
    CFrameCallLog& operator=(const CFrameCallLog&) = delete;

    void UpdateObjectParameters() override { Note("parameters"); }
    void UpdateCompositionPreview() override { Note("preview"); }
    void RebuildSourceThumbnails(const CObjectList& objects) override
    {
        Note("rebuild " + std::to_string(objects.GetCount()));
    }
    void SelectSourceThumbnail(int index) override { Note("select " + std::to_string(index)); }
    void BeginWaitCursor() override { Note("begin"); }
    void EndWaitCursor() override { Note("end"); }

    std::vector<std::string> calls;

private:
    CFrameServices* m_previous;
    const std::thread::id m_thread = std::this_thread::get_id();

    void Note(const std::string& call)
    {
        calls.push_back(std::this_thread::get_id() == m_thread ? call : call + " off the window's thread");
    }
};
