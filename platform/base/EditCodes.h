#pragma once

// The typed codes the document, the view, its tools and the panes share. They live here, below
// every window layer, so that a pane names them as the document and the view do.

// What the view shows and the input edits: the composition, or the current source's mask.
enum class EditMode : int { Composition = 0, Source = 1 };

// What the curve tools' buttons and keys ask of the drawing curve or the selection path.
enum class CurveAction {
    ToggleSubtract = 0,     // add or subtract the outline
    ToggleOutside = 1,      // fill the inside or the outside (an active selection path: invert it)
    SelectionFromCurve = 2, // the closed outline becomes the selection path
};

namespace maskops {

// The mask operations of the Mask menu and the source pane, on a whole mask.
enum class MaskOperation : int {
    Clear = 0,
    Feather = 1,
    Invert = 2,
    Shrink = 3,
    Expand = 4,
    Blur = 5,
    Sharpen = 6,
    FuzzyExpand = 7,
    FuzzyShrink = 8,
    RemoveSpecks = 9,
    FromIntensity = 10,
};

} // namespace maskops

// What the strokes of interactive masking paint: guides the cut keeps out or in, or hair strokes.
enum class GuideKind : int { Background = 0, Object = 1, Hair = 2 };

// The cut of interactive masking: a coarser graph (Speed) or a finer one (Precision).
enum class AutoMaskQuality : int { Speed = 0, Precision = 1 };
