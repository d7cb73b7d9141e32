#pragma once

#include "composition/FrameServices.h"
#include "platform/base/DocumentChange.h"

// The program's answer to what the engines ask of the main window: the pane refreshes are
// published as the document's changes (each pane observes them itself), the wait cursor is the
// application's override cursor.
class CAppFrameServices : public CFrameServices {
public:
    explicit CAppFrameServices(CDocumentNotifier& changes) : m_changes(changes) {}

    void UpdateObjectParameters() override;
    void UpdateCompositionPreview() override;
    void RebuildSourceThumbnails(const CObjectList& objects) override;
    void SelectSourceThumbnail(int index) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;

private:
    CDocumentNotifier& m_changes;
};
