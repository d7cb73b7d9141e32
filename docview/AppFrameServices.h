#pragma once

#include "composition/FrameServices.h"

class CMainFrame;

// The program's answer to what the engines ask of the main window: pane refreshes go to the main
// frame (nothing without one), the wait cursor is the application's override cursor.
class CAppFrameServices : public CFrameServices {
public:
    explicit CAppFrameServices(CMainFrame* frame) : m_frame(frame) {}

    void UpdateObjectParameters() override;
    void UpdateCompositionPreview() override;
    void RebuildSourceThumbnails(const CObjectList& objects) override;
    void SelectSourceThumbnail(int index) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;

private:
    CMainFrame* m_frame;
};
