#pragma once

#include "platform/base/Notifier.h"

#include <string>
#include <utility>

class CObjectList;

// The undo step an edit of the model records before its change.
enum class EditUndo { None, Placement, Mask };

// The sliders the source pane shows for a tool (the value of a ToolPanel change).
enum class SourcePanelMode : int { Brush = 0, LiveTolerance = 1, LiveCurvature = 2, PushPullSize = 4, NoSliders = 5 };

// How long a notice in the view stays: a short one at the pointer, or a long one across the view
// (milliseconds).
enum class NoticeLength : int { Short = 1000, Long = 2000 };

// What the document tells its observers (the main frame, the panes, the view) when it changed.
// The document, the view and its tools publish; each pane and the frame pick the kinds they show.
// The fields a kind uses are named beside it; the others stay at their defaults.
struct CDocumentChange {
    enum Kind {
        Sources,            // the source list changed: objects
        SourceThumbnails,   // a source's pixels or mask changed: objects, value 1 = only the current one
        CurrentSource,      // another source became current: value = its list index
        EditMode,           // the edit mode was set (or set again): value = mode, extra = 1 for a clone
        EditStatus,         // the status text of the edit: text
        ToolPanel,          // the source pane's sliders for a tool: value = panel mode, extra = its value
        CurveModes,         // the subtract and fill modes of the curve tools
        Selection,          // the selected object changed: value = 1 when it has a knock-out mask
        ObjectParameters,   // the selected object's parameters changed
        CompositionPreview, // the draft composite changed
        Lights,             // the stage lights were added, removed or changed
        StageLightsEnded,   // the stage-lights mode ended
        Stereo,             // the stereo (3D anaglyph) settings changed
        StereoEnded,        // the stereo mode ended
        AutoMaskEnded,      // interactive automatic masking ended
        RenderProgress,     // a render advanced: value = percent
        HelpPage,           // the quick-help page to show: text
        Title,              // the document's title changed: text
        Attached,           // the document is the one the panes work on
        Detached,           // the document is closing (or gone): drop it
        Updated,            // the document changed: the views repaint
        Notice,             // a notice drawn in the view: text, value = its NoticeLength
        EditModeSwitching,  // the edit mode switches, before the document's own part: value = mode, extra = 1 for a clone
        ViewTool,           // the document hands the view a tool: value = the tool mode
        ObjectIdsForgotten, // another project replaces the objects: every object and light id kept is void
        ThumbnailSelection, // the source thumbnail at a list index is selected: value = the index
        BrushSettings,      // the mask brush changed: value = size, extra = opacity, amount = softness
        ToolPanelValue,     // the source pane's tool slider moves to: value
        MaskShown,          // the hidden mask of the source shows again
        LightSelection,     // a stage light was picked in the view: value = its index
        LightPreview,       // the selected stage light was moved: its preview follows
        StageLightsBegun,   // the stage-lights mode began
        StereoBegun,        // the stereo mode began
        AutoMaskBegun,      // interactive automatic masking began
        Edited,             // a window edited the model: value = the EditUndo step it recorded
    };

    Kind kind = Updated;
    int value = 0;
    int extra = 0;
    const CObjectList* objects = nullptr;
    std::string text{};
    double amount = 0.0;
    // The ...Ended kinds: set to true by the observer that closed a pane still open (the view
    // leaves the stage-lights mode only then).
    bool* closedPane = nullptr;

    // The source pane's sliders for `mode`, starting at `start`.
    static CDocumentChange ToolPanelFor(SourcePanelMode mode, int start = 0)
    {
        return {.kind = ToolPanel, .value = static_cast<int>(mode), .extra = start};
    }
    // A notice of the length with the text.
    static CDocumentChange NoticeOf(NoticeLength length, std::string text)
    {
        return {.kind = Notice, .value = static_cast<int>(length), .text = std::move(text)};
    }
};

using CDocumentNotifier = CNotifier<CDocumentChange>;
