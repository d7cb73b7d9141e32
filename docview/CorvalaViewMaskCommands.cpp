// The mask operations of source editing and the selection commands. Every mask command ends in
// ApplyMaskOperation, which works on the pending live step's own mask while a colour selection or
// a closed outline is pending, and on the whole mask (inside the selection limit) otherwise.
#include "docview/CorvalaView.h"

#include "composition/CompObject.h"
#include "docview/tools/CurveTool.h"
#include "docview/tools/LiveMask.h"
#include "docview/tools/ToolRegistry.h"
#include "imaging/GrayBuffer.h"
#include "masking/ColourSelectionTools.h"
#include "masking/GuideOverlayResult.h"
#include "masking/MaskOperations.h"
#include "masking/SourceWorkspace.h"
#include "masking/WorkspaceMaskOperations.h"
#include "platform/base/CommandIds.h"

#include <algorithm>

namespace {

bool IsCurveTool(ToolMode t) { return t == Curve || t == Poly || t == FreehandCurve; }
bool IsColourStepTool(ToolMode t) { return t == FromHue || t == MagicWand; }

using maskops::MaskOperation;

} // namespace

void CCorvalaView::RegisterMaskCommands()
{
    // Each handler checks its own conditions again: a pane can send these without asking the
    // update handlers first.
    auto maskOp = [this](unsigned id, MaskOperation op) {
        CCmdTarget::OnCommand(id, [this, op](unsigned) {
            if (!IsSource())
                return;
            ApplyMaskOperation(op);
            InvalidateErase();
        });
    };
    maskOp(ID_MASK_FUZZY_EXPAND, MaskOperation::FuzzyExpand);
    maskOp(ID_MASK_FUZZY_SHRINK, MaskOperation::FuzzyShrink);
    maskOp(ID_MASK_REMOVE_SPECKS, MaskOperation::RemoveSpecks);
    maskOp(ID_MASK_FROM_INTENSITY, MaskOperation::FromIntensity);

    CCmdTarget::OnCommand(ID_SELECTION_FROM_CURVE, [this](unsigned) { OnCreateFromCurve(); });
    CCmdTarget::OnCommand(ID_INVERT_SELECTION, [this](unsigned) { OnInvertSelection(); });
    CCmdTarget::OnCommand(ID_REMOVE_SELECTION, [this](unsigned) {
        CSourceWorkspace* ws = Workspace();
        if (!IsSource() || !ws || !GetSelectionPath().HasPoints())
            return;
        RemoveSelection();
        ws->UpdateWholeDisplay();
        InvalidateErase();
    });
    for (unsigned id : {ID_DISABLE_SELECTION, ID_ENABLE_SELECTION})
        CCmdTarget::OnCommand(id, [this](unsigned) {
            if (IsSource() && GetSelectionPath().HasPoints())
                OnToggleSelectionDisabled();
        });
}

void CCorvalaView::OnInvertSelection()
{
    CSourceWorkspace* ws = Workspace();
    if (!IsSource() || !ws || !GetSelectionPath().HasPoints())
        return;
    ws->SetSelectionInverted(!ws->IsSelectionInverted());
    m_pTools->Curves().RefreshSelectionLimit();
    InvalidateErase();
}

void CCorvalaView::ApplyMaskOperation(MaskOperation op)
{
    CSourceWorkspace* ws = Workspace();
    if (!IsSource() || !ws || !ws->GetCurrentObject())
        return;
    // During interactive auto-masking a mask command clears the guides and the pending result.
    if (m_nTool == InteractiveAutoMask) {
        ws->ClearOverlay();
        InvalidateErase();
        return;
    }
    CGuideOverlayResult(*ws).DropHairMaskCopy();
    setFocus();
    CCurveTool& curves = m_pTools->Curves();
    const bool stepPending = ws->GetLiveSelectionMask().IsValid();

    if (stepPending && op != MaskOperation::Invert && IsColourStepTool(m_nTool)) {
        if (op != MaskOperation::Clear) {
            m_pCommandHost->Edit(EditUndo::None, [&] { ApplyToLiveStep(op, false); });
        } else {
            if (HasActiveSelection()) {
                m_pCommandHost->Edit(EditUndo::Mask, [&] { maskops::ApplyMaskOperation(*ws, op); });
            } else {
                // Clear takes the pending colour selection back.
                m_pCommandHost->Edit(EditUndo::None, [&] {
                    CLiveMask::Restore(ws);
                    ws->EndLiveSelection();
                });
                ws->UpdateWholeDisplay();
            }
            ResetLiveEffect();
        }
    } else if (stepPending && HasClosedCurve()) {
        if (op != MaskOperation::Clear) {
            m_pCommandHost->Edit(EditUndo::None, [&] { ApplyToLiveStep(op, true); });
        } else {
            // Clear drops the closed outline and the mask it filled.
            m_pCommandHost->Edit(EditUndo::None, [&] { CLiveMask::Restore(ws); });
            ws->UpdateWholeDisplay();
            SetStatusPrompt("Curve had been removed.");
            curves.ResetOutlineDrag();
            curves.DropOutline();
            ResetLiveEffect();
        }
    } else {
        m_pCommandHost->Edit(EditUndo::Mask, [&] { maskops::ApplyMaskOperation(*ws, op); });
        if (op == MaskOperation::Clear && IsCurveTool(m_nTool)) {
            curves.ResetOutlineDrag();
            curves.DropOutline();
            ResetLiveEffect();
        }
    }
    m_pDocument->MarkCurrentSourceChanged();
    InvalidateErase();
}

// The operation works on the pending step's own mask L (made on the first operation of the step
// and kept while it is pending), which is then added to (or, in subtract mode, taken from) the
// mask from before the step. No undo step: the live step recorded one when it began. The caller
// makes it an edit.
void CCorvalaView::ApplyToLiveStep(MaskOperation op, bool curveStep)
{
    CSourceWorkspace* ws = Workspace();
    CDib32* source = ws->GetCurrentSourceImage();
    if (!source || !source->IsValid())
        return;
    const int w = source->GetWidth(), h = source->GetHeight();
    std::uint8_t* bits = source->GetBits();
    CColourSelectionTools* colour = m_pDocument->GetColourTools();
    if (!curveStep && !colour)
        return;

    CLiveMask::Restore(ws);
    CGrayBuffer before;
    before.FromAlpha(bits, w, h);
    const int subtract = curveStep ? ws->GetSubtractMode() : colour->GetLiveSubtract();

    if (!m_pLiveEffect || m_pLiveEffect->GetWidth() != w || m_pLiveEffect->GetHeight() != h) {
        auto own = std::make_unique<CGrayBuffer>();
        own->Create(w, h);
        own->Clear();
        if (curveStep) {
            m_pTools->Curves().Outline().FillIntoGray(own->GetBits(), w, h, 0.0, 0, ws->GetOutsideMode(), 0);
        } else {
            // The selection run again, adding, on an empty mask: its own mask.
            own->ToAlpha(bits, w, h);
            colour->SetLiveSubtract(0);
            colour->ApplyLiveTolerance(colour->GetTolerance(), 0);
            colour->SetLiveSubtract(subtract);
            own->FromAlpha(bits, w, h);
        }
        m_pLiveEffect = std::move(own);
    }
    m_pLiveEffect->ToAlpha(bits, w, h);
    maskops::ApplyMaskOperation(*ws, op);
    m_pLiveEffect->FromAlpha(bits, w, h);

    std::uint8_t* b = before.GetBits();
    const std::uint8_t* l = m_pLiveEffect->GetBits();
    const std::size_t n = static_cast<std::size_t>(w) * h;
    if (subtract) {
        for (std::size_t i = 0; i < n; ++i)
            b[i] = static_cast<std::uint8_t>(std::max(b[i] - l[i], 0));
    } else {
        for (std::size_t i = 0; i < n; ++i)
            b[i] = static_cast<std::uint8_t>(std::min(b[i] + l[i], 255));
    }
    before.ToAlpha(bits, w, h);
    ws->UpdateWholeDisplay();
}
