#pragma once

#include "platform/base/DocumentChange.h"
#include "platform/base/EditCodes.h"

#include <functional>
#include <optional>
#include <string>

class CComposition;

// What the stereo pane asks of the document it is bound to (besides its change notices): the
// composition whose stereo values it sets through the document's edit, the re-blend and view
// requests that follow, and the 3D exports with their save dialog.
class IStereoDocument {
public:
    virtual ~IStereoDocument() = default;
    virtual CComposition* GetComposition() = 0;
    virtual EditMode GetEditMode() const = 0;
    // Every change of the stereo values: the change applied, the project marked modified and
    // Edited published (the stereo values keep no undo).
    virtual void Edit(EditUndo undo, const std::function<void()>& change)
    {
        (void)undo;
        if (change)
            change();
    }
    // Leaves the full-resolution display for the draft.
    virtual void BackToDraft() = 0;
    virtual void Reblend(const std::string& caption) = 0;
    virtual void UpdateAllViews() = 0;
    virtual void FocusView() = 0;
    virtual std::string GetProjectPath() const = 0;

    // The save dialog of the 3D exports, proposing the name; the chosen path or nothing.
    virtual std::optional<std::string> AskStereoExportPath(bool sideBySide, const std::string& proposedName) = 0;
    // The stereo composite rendered again at full resolution (with progress), or the current
    // draft: the anaglyph in the format of the extension, the side-by-side pair as JPEG. Each
    // says itself when the file could not be written; true when it was.
    virtual bool ExportAnaglyphFull(const std::string& path) = 0;
    virtual bool ExportSideBySideFull(const std::string& path) = 0;
    virtual bool ExportAnaglyphDraft(const std::string& path) = 0;
    virtual bool ExportSideBySideDraft(const std::string& path) = 0;
};
