#pragma once

// What the curve tools' buttons and keys ask of the drawing curve or the selection path.
enum class CurveAction {
    ToggleSubtract = 0,     // add or subtract the outline
    ToggleOutside = 1,      // fill the inside or the outside (an active selection path: invert it)
    SelectionFromCurve = 2, // the closed outline becomes the selection path
};
