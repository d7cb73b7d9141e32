#pragma once

#include "platform/base/DocumentChange.h"
#include "platform/base/EditCodes.h"
#include "platform/base/WinDefs.h"

#include <functional>
#include <string>
#include <vector>

class CColourSelectionTools;
class CComposition;
class CDib32;
class CSourceWorkspace;
class IDocumentView;

// What a file taken from the image browser becomes.
enum class BrowseTarget : int { None = 0, Backdrop = 1, Source = 2 };

// What the view needs of its document: the edit mode, the image to show, the composition, the
// source workspace's state that command enabling reads, and the document's changes, which the
// view observes. The document implements it; tests use a fake. The view attaches itself with
// AddView so that the document can make the requests of IDocumentView.
class IViewDocument {
public:
    // The edit modes by the names the document and the view use.
    static constexpr EditMode EditComposition = EditMode::Composition;
    static constexpr EditMode EditSource = EditMode::Source;

    virtual ~IViewDocument() = default;
    virtual CDocumentNotifier& Changes() = 0;
    virtual void AddView(IDocumentView* view) { (void)view; }
    virtual void RemoveView(IDocumentView* view) { (void)view; }

    virtual EditMode GetEditMode() const = 0;
    virtual void SetEditMode(EditMode mode) = 0;
    // The composition's draft render in composition editing, the current source in source editing.
    virtual CDib32& GetViewImage() = 0;
    // While the composition renders on another thread (the view image is a copy kept meanwhile):
    // nothing but the view image may be read of it.
    virtual bool IsCompositionRenderingAside() const { return false; }
    virtual CComposition* GetComposition() = 0;
    // Reads a project into the current document without changing its path or the recent files.
    virtual BOOL OpenProject(const std::string& path) = 0;
    // Shows "help/<page>.htm" in the quick-help pane.
    virtual void ShowHelpPage(const std::string& page) = 0;

    // The source workspace, which source editing input edits directly.
    virtual CSourceWorkspace* GetWorkspace() { return nullptr; }
    // Every edit of the model from the view and its tools: records the undo step, applies the
    // change, marks the project modified and publishes Edited. A gesture that changes the model
    // while the pointer moves makes each change an edit; its first one records the step.
    virtual void Edit(EditUndo undo, const std::function<void()>& change)
    {
        (void)undo;
        if (change)
            change();
    }
    // An edit that records no undo step and may find nothing to change (an object already at the
    // end of the order, a clone that could not be made): the change says whether it changed the
    // model, and only then is the project marked and Edited published. Returns what it said.
    virtual bool TryEdit(const std::function<bool()>& change) { return change && change(); }
    // Deletes the selected object (composition editing) or the current source (source editing)
    // after asking; the one delete of the view's Delete key and of "Remove".
    virtual void DeleteSelected() {}
    // The current source's pixels or mask changed: its composite object is rebuilt.
    virtual void MarkCurrentSourceChanged() {}
    // The colour selection tools of source editing (null when the document has none).
    virtual CColourSelectionTools* GetColourTools() { return nullptr; }
    // The automatic object masks from a rectangle or from two pins (source pixels, y from the top).
    virtual void QuickRectangleMask(int x1, int y1, int x2, int y2) { (void)x1, (void)y1, (void)x2, (void)y2; }
    virtual void TwoPointMask(int bx, int by, int ox, int oy) { (void)bx, (void)by, (void)ox, (void)oy; }

    // The image browser: what a file taken from it becomes, and the imports it hands the file to
    // (1 / TRUE when the picture was read).
    virtual BrowseTarget GetBrowseTarget() const { return BrowseTarget::None; }
    virtual void SetBrowseTarget(BrowseTarget target) { (void)target; }
    virtual int AddSource(const std::string& path) { (void)path; return 0; }
    // Dropped files, each as a new source in order.
    virtual void AddSourceFiles(const std::vector<std::string>& files)
    {
        for (const std::string& file : files)
            AddSource(file);
    }
    virtual BOOL SetBackdrop(const std::string& path) { (void)path; return FALSE; }

    // Source workspace and clipboard state read by the update handlers.
    virtual bool CanUndoMask() const { return false; }
    virtual bool CanRedoMask() const { return false; }
    virtual bool HasCopiedMask() const { return false; }
    virtual bool IsEditingKnockOut() const { return false; }
    virtual bool IsCurrentObjectLiquified() const { return false; }
    virtual int GetCurrentSourceObjectId() const { return 0; }

    // A pane's request for one arrow to the selected object or light: true with its screen point
    // while one is pending. The view clears it once it has painted it.
    virtual bool GetPointerArrow(int& screenX, int& screenY) const
    {
        (void)screenX, (void)screenY;
        return false;
    }
    virtual void ClearPointerArrow() {}

    // ---- The tool options the tools read, and their setters (which publish ToolOptions)
    virtual const CToolOptions& GetToolOptions() const
    {
        static const CToolOptions kDefaults;
        return kDefaults;
    }
    virtual void SetBrushParameters(int size, double softness, int opacity, int tracking)
    {
        (void)size, (void)softness, (void)opacity, (void)tracking;
    }
    virtual void SetPushPullSize(int size, int tracking) { (void)size, (void)tracking; }
    virtual void SetToolPanel(SourcePanelMode mode, int value = 0) { (void)mode, (void)value; }

    // ---- The view modes with a pane of their own (the frame shows the pane while one is on)
    virtual bool IsModeOn(ViewMode mode) const { (void)mode; return false; }
    virtual void BeginMode(ViewMode mode) { (void)mode; }
    virtual void EndMode(ViewMode mode) { (void)mode; }

    // ---- What the view and its tools changed, for the document to publish
    virtual void SetEditStatus(const std::string& text) { (void)text; }
    virtual void SourcesChanged() {}
    virtual void SourceThumbnailsChanged(bool onlyCurrent) { (void)onlyCurrent; }
    virtual void SelectThumbnail(int index) { (void)index; }
    virtual void SelectionChanged() {}
    virtual void ObjectParametersChanged() {}
    virtual void CurveModesChanged() {}
    virtual void LightsChanged() {}
    virtual void SelectLight(int index) { (void)index; }
    virtual void LightMoved() {}
    virtual void StereoChanged() {}
    virtual void MaskShownAgain() {}
};
