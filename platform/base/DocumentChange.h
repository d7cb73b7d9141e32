#pragma once

#include "platform/base/EditCodes.h"
#include "platform/base/Notifier.h"
#include "platform/base/ToolOptions.h"

#include <array>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

class CObjectList;
enum ToolMode : int;

// The undo step an edit of the model records before its change.
enum class EditUndo { None, Placement, Mask };

// How long a notice in the view stays: a short one at the pointer, or a long one across the view
// (milliseconds).
enum class NoticeLength : int { Short = 1000, Long = 2000 };

// The view's modes that have a pane of their own, which the main frame shows while the mode is on.
enum class ViewMode { StageLights, Stereo, AutoMask };

// What the document tells its observers (the main frame, the panes, the view) when it changed.
// Only the document publishes; each pane and the frame pick the kinds they show. Every kind is a
// struct of its own with the fields it carries; what is state (the tool options, the modes) the
// observers read from the document.
struct CDocumentChange {
    // The source list changed.
    struct Sources {
        const CObjectList* objects = nullptr;
    };
    // A source's pixels or mask changed.
    struct SourceThumbnails {
        const CObjectList* objects = nullptr;
        bool onlyCurrent = false;
    };
    // Another source became current.
    struct CurrentSource {
        int index = 0;
    };
    // The edit mode was set (or set again).
    struct EditModeSet {
        EditMode mode = EditMode::Composition;
        bool clone = false;
    };
    // The edit mode switches, before the document's own part.
    struct EditModeSwitching {
        EditMode mode = EditMode::Composition;
        bool clone = false;
    };
    // The status text of the edit.
    struct EditStatus {
        std::string text;
    };
    // The tool options changed (the document's GetToolOptions); `tracking` while a slider is
    // dragged (the view previews the brush).
    struct ToolOptions {
        ToolOptionsPart part = ToolOptionsPart::Brush;
        bool tracking = false;
    };
    // The subtract and fill modes of the curve tools.
    struct CurveModes {};
    // The selected object changed.
    struct Selection {
        bool hasKnockOutMask = false;
    };
    // The selected object's parameters changed.
    struct ObjectParameters {};
    // The draft composite changed.
    struct CompositionPreview {};
    // The stage lights were added, removed or changed.
    struct Lights {};
    // The stereo (3D anaglyph) settings changed.
    struct Stereo {};
    // A view mode began or ended (the document's IsModeOn tells which).
    struct Mode {
        ViewMode mode = ViewMode::StageLights;
    };
    // The quick-help page to show.
    struct HelpPage {
        std::string page;
    };
    // The document's title changed.
    struct Title {
        std::string title;
    };
    // The document is the one the panes work on.
    struct Attached {};
    // The document is closing (or gone): drop it.
    struct Detached {};
    // The document changed: the views repaint.
    struct Updated {};
    // A notice drawn in the view.
    struct Notice {
        std::string text;
        NoticeLength length = NoticeLength::Short;
    };
    // The document hands the view a tool.
    struct ViewTool {
        ToolMode tool;
    };
    // Another project replaces the objects: every object and light id kept is void.
    struct ObjectIdsForgotten {};
    // The source thumbnail at a list index is selected.
    struct ThumbnailSelection {
        int index = 0;
    };
    // The hidden mask of the source shows again.
    struct MaskShown {};
    // A stage light was picked in the view (-1: none).
    struct LightSelection {
        int index = -1;
    };
    // The selected stage light was moved: its preview follows.
    struct LightPreview {};
    // A window edited the model, recording the undo step.
    struct Edited {
        EditUndo undo = EditUndo::None;
    };

    using Payload = std::variant<Updated, Sources, SourceThumbnails, CurrentSource, EditModeSet, EditModeSwitching,
                                 EditStatus, ToolOptions, CurveModes, Selection, ObjectParameters, CompositionPreview,
                                 Lights, Stereo, Mode, HelpPage, Title, Attached, Detached, Notice, ViewTool,
                                 ObjectIdsForgotten, ThumbnailSelection, MaskShown, LightSelection, LightPreview,
                                 Edited>;

    // Every kind converts to a change of its kind.
    template <class Kind>
        requires(!std::is_same_v<std::remove_cvref_t<Kind>, CDocumentChange> && std::is_constructible_v<Payload, Kind>)
    CDocumentChange(Kind&& kind) : what(std::forward<Kind>(kind))
    {
    }

    Payload what;

    template <class Kind>
    bool Is() const
    {
        return std::holds_alternative<Kind>(what);
    }
    // The payload of the kind, or null when the change is of another kind.
    template <class Kind>
    const Kind* As() const
    {
        return std::get_if<Kind>(&what);
    }
    // The kind's name, for logs and test messages.
    std::string_view KindName() const { return kNames[what.index()]; }

private:
    static constexpr std::array<std::string_view, std::variant_size_v<Payload>> kNames{
        "Updated",      "Sources",          "SourceThumbnails",   "CurrentSource",  "EditModeSet",
        "EditModeSwitching", "EditStatus",  "ToolOptions",        "CurveModes",     "Selection",
        "ObjectParameters", "CompositionPreview", "Lights",       "Stereo",         "Mode",
        "HelpPage",     "Title",            "Attached",           "Detached",       "Notice",
        "ViewTool",     "ObjectIdsForgotten", "ThumbnailSelection", "MaskShown",    "LightSelection",
        "LightPreview", "Edited"};
};

// Handlers for std::visit, one per kind: Overloaded{[](const CDocumentChange::Title& t) {...}, ...}.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

using CDocumentNotifier = CNotifier<CDocumentChange>;
using CDocumentPublisher = CPublisher<CDocumentChange>;
