#pragma once

#include "masking/MaskOperations.h"

class CSourceWorkspace;

// The Mask menu's operations on the workspace's current source, and the questions the view asks
// about the colour adjustment being tried on it.
namespace maskops {

// Runs the operation on the current source's mask, then rebuilds the display (which re-applies a
// selection limit) and marks the object and its clones changed. Nothing without a current object;
// a value outside the enumeration changes no pixel but still runs the closing steps.
void ApplyMaskOperation(CSourceWorkspace& workspace, MaskOperation op);

// Operations 7 to 10 alone; nothing without a current object or when it is a clone. They do not
// rebuild the display.
void FuzzyExpand(CSourceWorkspace& workspace);
void FuzzyShrink(CSourceWorkspace& workspace);
void RemoveSpecks(CSourceWorkspace& workspace);
void MaskFromIntensity(CSourceWorkspace& workspace);

// 1 when the tried adjustment changes anything (colorize alone does not count).
int HasTempAdjustment(CSourceWorkspace& workspace);
// 1 when a gamma is not exactly 1.0 or a level is not neutral.
int HasTempLevels(CSourceWorkspace& workspace);
int HasTempBrightnessContrast(CSourceWorkspace& workspace);
int HasTempHueSaturation(CSourceWorkspace& workspace);

} // namespace maskops
