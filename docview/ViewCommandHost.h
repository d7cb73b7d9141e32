#pragma once

#include "docview/IViewDocument.h"
#include "docview/ViewAdjustments.h"
#include "docview/ViewTools.h"
#include "platform/base/DocumentChange.h"
#include "platform/base/Point.h"
#include "platform/base/Rect.h"

#include <functional>
#include <string>

class CComposition;
class CDC;
class CDib32;
class CSourceWorkspace;
class QWidget;

// What a command set or a mode beside the view (object commands, liquify, stage lights, anaglyph,
// auto-masking) may use of the view: the document's parts, the tool, re-blends and repaints, the
// view's deferred fits and its texts. The view implements it; the sets hold nothing else of it.
class IViewCommandHost {
public:
    virtual ~IViewCommandHost() = default;

    // ---- The document (null when there is none)
    virtual IViewDocument* Document() const = 0;
    virtual CComposition* Composition() const = 0;
    virtual CSourceWorkspace* Workspace() const = 0;
    virtual bool IsComposition() const = 0;
    virtual bool IsSource() const = 0;
    // The document's edit (undo step, change, modified flag, published); nothing without a document.
    void Edit(EditUndo undo, const std::function<void()>& change)
    {
        if (IViewDocument* doc = Document())
            doc->Edit(undo, change);
    }
    // The document's edit of a change that may find nothing to do; false without a document.
    bool TryEdit(const std::function<bool()>& change)
    {
        IViewDocument* doc = Document();
        return doc && doc->TryEdit(change);
    }

    // ---- The tool
    virtual ToolMode CurrentTool() const = 0;
    // Takes the tool as it stands, without the tool command's steps (a mode's own tool).
    virtual void SetTool(ToolMode tool) = 0;
    // The mask tool source editing comes back to.
    virtual void SetLastMaskTool(ToolMode tool) = 0;
    // Runs the tool command of the mode.
    virtual void SelectTool(ToolMode tool) = 0;
    virtual void ShowToolPromptAndHelp() = 0;
    // Drops the pending live step's own mask.
    virtual void ResetLiveEffect() = 0;
    // Drops the drawing curve's outline.
    virtual void DropCurveOutline() = 0;

    // ---- The view
    virtual CRect ImageRectToView(const CRect& image) const = 0;
    // Re-renders the draft under the progress bar over the view rectangle (an empty one: the
    // selected object's).
    virtual void ReblendWithProgress(CRect viewRect, const std::string& caption) = 0;
    // The same over the whole image.
    virtual void ReblendWithProgress(const std::string& caption) = 0;
    // Leaves the full-resolution display and shows the draft again.
    virtual void BackToDraft() = 0;
    virtual void ZoomToFit() = 0;
    virtual void Invalidate() = 0;
    virtual void FocusView() = 0;
    virtual void CloseImageBrowser() = 0;
    // The zoom fitted after the delay; with the stage lights rendered after the fit.
    virtual void FitLater(int delayMs) = 0;
    virtual void FitAndRenderLightsLater(int delayMs) = 0;
    // The anaglyph mode's new draft after the delay (CViewAnaglyph::ShowNewDraft).
    virtual void ShowStereoDraftLater(int delayMs) = 0;
    // A window laid over the whole view (liquify's): its parent, the area it covers, and the
    // scroll bars, hidden while it shows.
    virtual QWidget* Window() = 0;
    virtual CRect ClientRect() const = 0;
    virtual void ShowScrollBars(bool show) = 0;
    // Enabled, shown and set to the picture again.
    virtual void RestoreScrollBars() = 0;

    // ---- Texts
    virtual void SetStatusPrompt(const std::string& text) = 0;
    virtual void ShowHelpTopic(const std::string& page) = 0;
    virtual void ShowShortNotice(const std::string& text) = 0;
    virtual void ShowTransientMessage(const std::string& text) = 0;

    // ---- The other modes
    virtual void CloseAutoMasking() = 0;
    virtual void ApplyAutoMask() = 0;
    virtual void LeaveLiquify() = 0;
    virtual void RenderStageLights() = 0;

    // ---- The composition editing input (CViewComposeInput)
    // True when the point is on the full-resolution display's Esc button.
    virtual bool IsOnFullResolutionBanner(CPoint point) const = 0;

    // ---- For CViewBrowser, CViewReblend and CViewToolSwitch
    // Leaves the anaglyph mode without a notice (CViewAnaglyph::EndStereoMode).
    virtual void EndStereoMode() = 0;
    // Drops the transient message (a re-blend's end).
    virtual void DropTransientMessage() = 0;
    // Shows the composite without the multi-scale blend (CViewComposeInput::BlendingOff).
    virtual void BlendingOff() = 0;
    virtual void LeaveStageLights() = 0;
    virtual bool IsLiquifyOpen() const = 0;

    // ---- CViewSourceInput: the mask tint "Hide Mask" hid
    virtual bool IsMaskHidden() const = 0;
    virtual void ClearMaskHidden() = 0;

    // ---- What the painter (CViewPainter) reads of the view and has it do
    virtual bool IsFullResolution() const = 0;
    // The zoom fits the picture to the view.
    virtual bool IsFit() const = 0;
    // The "Show Knock-Out Overlay" setting.
    virtual bool ShowsKnockOutOverlay() const = 0;
    // What a colour dialog works on.
    virtual CViewAdjustments::Target AdjustTarget() const = 0;
    // The area the in-view progress bar is laid along.
    virtual CRect ProgressArea() const = 0;
    // The caption the next paint shows over the progress bar, taken (empty: none was set).
    virtual std::string TakeProgressCaption() = 0;
    // Brings the scroll ranges in line with the zoomed size of the image about to be drawn (null:
    // none is drawn).
    virtual void MatchScrollBars(const CDib32* image) = 0;
    // The overlays of source editing over the current source.
    virtual void DrawSourceOverlays(CDC& dc) = 0;
    // The notices' time is up after the delay (CViewPainter::ExpireNotices).
    virtual void ExpireNoticesLater(int delayMs) = 0;
};
