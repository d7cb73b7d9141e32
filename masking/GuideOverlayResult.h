#pragma once

#include "masking/MaxFlowGraph.h"

#include <functional>

class CSourceWorkspace;

// How a computed mask goes into the source's mask: it replaces it, or it is added to it.
enum class ResultMerge { Replace, Add };

// The computed-mask side of the workspace's guide overlay: runs masking by suggestion on the
// current source with the painted guides, places the result in the overlay's alpha for review,
// and applies it to the source's mask. The overlay's green byte holds the background guide, its
// blue byte the object guide, its alpha the computed mask.
class CGuideOverlayResult {
public:
    explicit CGuideOverlayResult(CSourceWorkspace& workspace) : m_workspace(workspace) {}

    // Every overlay alpha becomes the source's alpha (the hair brush starts from the mask).
    void CopyMaskToOverlay();
    // 1 when some overlay alpha exceeds 20: a computed mask is waiting.
    int OverlayHasResult() const;
    // The overlay's alpha replaces the source's or is added to it.
    void ApplyOverlayResult(ResultMerge merge);
    // The hair brush's copy of the mask is dropped from the overlay (its strokes stay) once the
    // mask changes by other means, so that ending the run cannot put the older mask back.
    void DropHairMaskCopy();

    // Runs the segmentation (`work`, which touches nothing but the inputs made for it and the
    // result): on a thread of the caller's choice, say, so that the windows go on painting.
    using Runner = std::function<void(const std::function<void()>& work)>;

    // Segments the whole current source from the overlay's guides, the colour models fitted on
    // samples reduced by `reduction` (1, 2, 4 or 6), and shows the result (guides hidden). The
    // segmenter's inputs are made and the segmentation runs through `runner` (here when none is
    // given). `progress` is asked while the inputs are made (at 0), by the segmenter, and once
    // more when it has ended (at 1), so that a Cancel pressed after its last report counts too.
    // Returns false when there is nothing to segment or the run was cancelled through
    // `progress`; throws CMemoryException, before anything is made, when the inputs and the
    // graph do not fit (what they write in the memory free, what they map in the address space
    // left) and when the graph runs out of memory all the same,
    // leaving the source, its mask and the overlay as they were.
    bool ComputeFromGuides(int reduction, CMaxFlowGraph::ProgressFn progress = nullptr, void* context = nullptr,
                           const Runner& runner = {});

private:
    bool Ready() const;

    CSourceWorkspace& m_workspace;
};
