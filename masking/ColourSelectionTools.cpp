/*
 * Connects the tools to the workspace's current source image. A colour tool goes through RunTool,
 * which checks the object, image and click, converts the row, runs the selection with the stored
 * tolerance and then refreshes. A live selection is split in two: the click is remembered here,
 * the kind and saved mask in the workspace, and ApplyLiveTolerance joins them to run the tool
 * again. Clones are refused throughout the mask changes.
 */
#include "masking/ColourSelectionTools.h"

#include "composition/CompObject.h"
#include "imaging/Dib32.h"
#include "imaging/GrayBuffer.h"
#include "masking/ColourSelection.h"
#include "masking/SourceWorkspace.h"

#include <algorithm>

namespace {

bool EditableObject(const CSourceWorkspace& workspace)
{
    const CCompObject* object = workspace.GetCurrentObject();
    return object && !object->IsClone();
}

} // namespace

bool CColourSelectionTools::IsEditable() const { return EditableObject(m_workspace); }

void CColourSelectionTools::SetLiveTolerance(int tolerance) { m_nTolerance = std::clamp(tolerance, 0, 100); }

void CColourSelectionTools::BeginLiveSelection(Kind kind, int x, int y, int subtract, int extra)
{
    if (!EditableObject(m_workspace))
        return;
    m_workspace.BeginLiveSelection(kind, x, y, subtract, extra);
    m_nLiveX = x;
    m_nLiveY = y;
    m_nLiveSubtract = subtract;
    m_nLiveExtra = extra;
}

void CColourSelectionTools::RestoreLiveSelectionMask()
{
    if (!EditableObject(m_workspace))
        return;
    const CGrayBuffer& saved = m_workspace.GetLiveSelectionMask();
    CDib32* source = m_workspace.GetCurrentSourceImage();
    if (saved.IsValid() && source)
        saved.ToAlpha(source->GetBits(), source->GetWidth(), source->GetHeight());
}

void CColourSelectionTools::EndLiveSelection() { m_workspace.EndLiveSelection(); }

bool CColourSelectionTools::ApplyLiveTolerance(int tolerance, int restore)
{
    // Stored before the checks, so the new tolerance serves the next selection even when this call
    // returns false.
    SetLiveTolerance(tolerance);
    const Kind kind = m_workspace.GetLiveSelectionKind();
    if (!EditableObject(m_workspace) || !m_workspace.GetLiveSelectionMask().IsValid() || kind == kNone)
        return false;
    // Without the restore the tool works on top of its earlier result, so a smaller tolerance
    // could not shrink a hue or wand selection.
    if (restore == 1)
        RestoreLiveSelectionMask();
    switch (kind) {
    case kHuePick:
        MaskFromHue(m_nLiveX, m_nLiveY, m_nLiveSubtract, m_nLiveExtra);
        break;
    case kFillHoles:
        FloodFillHoles(m_nLiveX, m_nLiveY, m_nLiveSubtract, m_nLiveExtra);
        break;
    case kMagicWand:
        MagicWand(m_nLiveX, m_nLiveY, m_nLiveSubtract, m_nLiveExtra);
        break;
    // kCurve lands here: no outline is filled, though the mask may have been restored above, and
    // the result is still true.
    default:
        break;
    }
    return true;
}

void CColourSelectionTools::RunTool(ToolFn tool, int x, int y, int subtract)
{
    if (!EditableObject(m_workspace))
        return;
    CDib32* source = m_workspace.GetCurrentSourceImage();
    if (!source || !source->IsValid())
        return;
    const int w = source->GetWidth(), h = source->GetHeight();
    // Leaves a border of one pixel because the hue pick averages the 3 × 3 pixels around the
    // click.
    if (x <= 0 || y <= 0 || x > w - 2 || y > h - 2)
        return;
    // Tool rows count from the top and memory rows from the bottom: in an image 100 high, y = 1
    // becomes row 98.
    tool(*source, x, h - 1 - y, subtract, m_nTolerance);
    Refresh();
}

void CColourSelectionTools::Refresh()
{
    m_workspace.UpdateWholeDisplay();
    m_workspace.MarkCurrentObjectChanged();
    m_workspace.MarkClonesChanged(m_workspace.GetCurrentObjectId());
}

void CColourSelectionTools::MaskFromHue(int x, int y, int subtract, int /*extra*/)
{
    RunTool(colourselect::SelectByHue, x, y, subtract);
}

void CColourSelectionTools::FloodFillHoles(int x, int y, int subtract, int /*extra*/)
{
    RunTool(colourselect::FillHoles, x, y, subtract);
}

void CColourSelectionTools::MagicWand(int x, int y, int subtract, int /*extra*/)
{
    RunTool(colourselect::SelectRegion, x, y, subtract);
}

void CColourSelectionTools::ProcessHairStrokes()
{
    if (!EditableObject(m_workspace))
        return;
    CDib32& overlay = m_workspace.GetOverlay();
    CDib32* source = m_workspace.GetCurrentSourceImage();
    if (!source || !overlay.IsValid() || overlay.GetWidth() != source->GetWidth() ||
        overlay.GetHeight() != source->GetHeight())
        return;
    CGrayBuffer strokes;
    // The strokes must be read out before the overlay is cleared for the next one.
    strokes.FromChannel(overlay.GetBits(), overlay.GetWidth(), overlay.GetHeight(), 0);
    overlay.Clear();
    colourselect::AddHairStrokes(*source, strokes);
    Refresh();
}
