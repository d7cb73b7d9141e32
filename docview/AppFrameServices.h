#pragma once

#include "composition/FrameServices.h"

class CCorvalaDoc;

// The program's answer to what the engines ask of the main window: the pane refreshes are the
// document's to publish (each pane observes them itself), the wait cursor is the application's
// override cursor.
class CAppFrameServices : public CFrameServices {
public:
    explicit CAppFrameServices(CCorvalaDoc& document) : m_document(document) {}

    void UpdateObjectParameters() override;
    void UpdateCompositionPreview() override;
    void RebuildSourceThumbnails(const CObjectList& objects) override;
    void SelectSourceThumbnail(int index) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;

private:
    CCorvalaDoc& m_document;
};
