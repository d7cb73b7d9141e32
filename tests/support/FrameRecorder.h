/*
 * Counts the calls that reach the frame services while a recorder lives, and keeps the figures in
 * public fields for a test to read. The constructor installs the recorder and keeps the services
 * it displaced, which the destructor installs again, so nested recorders must end in reverse
 * order.
 */
#pragma once

#include "composition/FrameServices.h"
#include "composition/ObjectList.h"

#include <vector>

// Records what the engines ask of the main window. Installed for its lifetime; the services
// installed before it come back afterwards.
class CFrameRecorder : public CFrameServices {
public:
    CFrameRecorder() : m_previous(Install(this)) {}
    ~CFrameRecorder() override { Install(m_previous); }
    CFrameRecorder(const CFrameRecorder&) = delete;
    CFrameRecorder& operator=(const CFrameRecorder&) = delete;

    void UpdateObjectParameters() override { ++parameterUpdates; }
    void UpdateCompositionPreview() override { ++previewUpdates; }
    void RebuildSourceThumbnails(const CObjectList& objects) override
    {
        ++rebuilds;
        lastThumbnailCount = objects.GetCount();
    }
    void SelectSourceThumbnail(int index) override { selected.push_back(index); }
    void DoNothing() override { ++hooks; }
    void BeginWaitCursor() override { ++waitDepth; }
    void EndWaitCursor() override { --waitDepth; }

    int parameterUpdates = 0;
    int previewUpdates = 0;
    int rebuilds = 0;
    // -1 means no rebuild yet, as distinct from a rebuild with an empty list, which gives 0.
    int lastThumbnailCount = -1;
    std::vector<int> selected;
    int hooks = 0;
    // 0 when begins and ends balance; negative when more ends than begins came.
    int waitDepth = 0;

private:
    CFrameServices* m_previous;
};
