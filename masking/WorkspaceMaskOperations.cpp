/*
 * Carries the mask commands to the pixel routines, which work in place on the current object's
 * source. The dispatcher refreshes the display and marks the changes once for whichever operation
 * it was given, so the four colour-aware functions leave that to their caller when used alone.
 */
#include "masking/WorkspaceMaskOperations.h"

#include "composition/CompObject.h"
#include "masking/MaskOperations.h"
#include "masking/SourceWorkspace.h"

namespace maskops {

namespace {

// The current source's pixels when an operation may run on it, else null.
CDib32* EditableSource(CSourceWorkspace& workspace, bool colourAware)
{
    CCompObject* object = workspace.GetCurrentObject();
    // A clone is turned away only for the colour-aware operations; the others run on its own
    // source.
    if (!object || (colourAware && object->IsClone()) || !object->m_source.IsValid())
        return nullptr;
    return &object->m_source;
}

template <class Op> void RunColourAware(CSourceWorkspace& workspace, Op op)
{
    if (CDib32* source = EditableSource(workspace, true))
        op(source->GetBits(), source->GetWidth(), source->GetHeight());
}

} // namespace

void FuzzyExpand(CSourceWorkspace& workspace) { RunColourAware(workspace, FuzzyExpandAlpha); }
void FuzzyShrink(CSourceWorkspace& workspace) { RunColourAware(workspace, FuzzyShrinkAlpha); }
void RemoveSpecks(CSourceWorkspace& workspace) { RunColourAware(workspace, RemoveSpecksAlpha); }
void MaskFromIntensity(CSourceWorkspace& workspace) { RunColourAware(workspace, AlphaFromIntensity); }

void ApplyMaskOperation(CSourceWorkspace& workspace, MaskOperation op)
{
    CCompObject* object = workspace.GetCurrentObject();
    if (!object)
        return;
    // Clones pass here. The colour-aware cases below fetch the source again through their own
    // functions, which refuse them.
    CDib32* source = EditableSource(workspace, false);
    std::uint8_t* bits = source ? source->GetBits() : nullptr;
    const int w = source ? source->GetWidth() : 0;
    const int h = source ? source->GetHeight() : 0;
    switch (op) {
    // Clearing goes through the object, so it is asked for even when the source is not valid.
    case MaskOperation::Clear: object->ClearMask(); break;
    case MaskOperation::Feather: FeatherAlpha(bits, w, h); break;
    case MaskOperation::Invert: InvertAlpha(bits, w, h); break;
    case MaskOperation::Shrink: ShrinkMask(bits, w, h, 1, 3); break;
    case MaskOperation::Expand: ExpandMask(bits, w, h, 1, 3); break;
    case MaskOperation::Blur: BlurAlpha(bits, w, h); break;
    case MaskOperation::Sharpen: SharpenAlpha(bits, w, h); break;
    case MaskOperation::FuzzyExpand: FuzzyExpand(workspace); break;
    case MaskOperation::FuzzyShrink: FuzzyShrink(workspace); break;
    case MaskOperation::RemoveSpecks: RemoveSpecks(workspace); break;
    case MaskOperation::FromIntensity: MaskFromIntensity(workspace); break;
    default: break;
    }
    // Reached also when a colour-aware operation has refused a clone: the display is then rebuilt
    // and the object marked with no pixel changed by that operation.
    workspace.UpdateWholeDisplay();
    object->MarkChanged();
    workspace.MarkClonesChanged(workspace.GetCurrentObjectId());
}

int HasTempLevels(CSourceWorkspace& workspace) { return workspace.GetTempAdjustment().HasLevels() ? 1 : 0; }

int HasTempBrightnessContrast(CSourceWorkspace& workspace)
{
    return workspace.GetTempAdjustment().HasBrightnessContrast() ? 1 : 0;
}

int HasTempHueSaturation(CSourceWorkspace& workspace)
{
    return workspace.GetTempAdjustment().HasHueSaturation() ? 1 : 0;
}

int HasTempAdjustment(CSourceWorkspace& workspace) { return workspace.GetTempAdjustment().HasAny() ? 1 : 0; }

} // namespace maskops
