// The mask operations of source editing and the selection commands. Every mask command ends in
// ApplyMaskOperation, which works on the pending live step's own mask while a colour selection or
// a closed outline is pending, and on the whole mask (inside the selection limit) otherwise.
#include "docview/ViewMaskCommands.h"

#include "docview/CommandRule.h"
#include "docview/IViewDocument.h"
#include "docview/ViewCommandHost.h"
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

CViewMaskCommands::CViewMaskCommands(IViewCommandHost& view, CToolRegistry& tools) : m_view(view), m_tools(tools)
{
    RegisterCommands();
    RegisterUpdates();
}

CViewMaskCommands::~CViewMaskCommands() = default;

CSourceWorkspace* CViewMaskCommands::SourceWorkspace() const
{
    return m_view.IsSource() ? m_view.Workspace() : nullptr;
}

bool CViewMaskCommands::HasSelectionPath() const
{
    const CSourceWorkspace* ws = SourceWorkspace();
    return ws && ws->GetSelectionPath().HasPoints();
}

void CViewMaskCommands::RegisterCommands()
{
    // Each handler checks its own conditions again: a pane can send these without asking the
    // update handlers first.
    auto maskOp = [this](unsigned id, MaskOperation op) {
        OnCommand(id, [this, op](unsigned) {
            if (!m_view.IsSource())
                return;
            ApplyMaskOperation(op);
            m_view.Invalidate();
        });
    };
    maskOp(ID_MASK_FUZZY_EXPAND, MaskOperation::FuzzyExpand);
    maskOp(ID_MASK_FUZZY_SHRINK, MaskOperation::FuzzyShrink);
    maskOp(ID_MASK_REMOVE_SPECKS, MaskOperation::RemoveSpecks);
    maskOp(ID_MASK_FROM_INTENSITY, MaskOperation::FromIntensity);

    OnCommand(ID_SELECTION_FROM_CURVE, [this](unsigned) { m_tools.Curves().CreateFromCurve(); });
    OnCommand(ID_INVERT_SELECTION, [this](unsigned) { OnInvertSelection(); });
    OnCommand(ID_REMOVE_SELECTION, [this](unsigned) {
        CSourceWorkspace* ws = SourceWorkspace();
        if (!ws || !ws->GetSelectionPath().HasPoints())
            return;
        m_tools.Curves().RemoveSelection();
        ws->UpdateWholeDisplay();
        m_view.Invalidate();
    });
    for (unsigned id : {ID_DISABLE_SELECTION, ID_ENABLE_SELECTION})
        OnCommand(id, [this](unsigned) {
            if (HasSelectionPath())
                m_tools.Curves().ToggleSelectionDisabled();
        });
}

void CViewMaskCommands::RegisterUpdates()
{
    auto hasPath = [this] { return HasSelectionPath(); };
    auto disabled = [this] {
        const CSourceWorkspace* ws = m_view.Workspace();
        return ws && ws->IsSelectionDisabled();
    };
    OnUpdateCommand(ID_SELECTION_FROM_CURVE,
                    CommandRule(m_view, [this] { return m_view.IsSource() && HasClosedCurve() != 0; }));
    for (unsigned id : {ID_INVERT_SELECTION, ID_REMOVE_SELECTION})
        OnUpdateCommand(id, CommandRule(m_view, hasPath));
    OnUpdateCommand(ID_DISABLE_SELECTION, CommandRule(m_view, hasPath, disabled));
    OnUpdateCommand(ID_ENABLE_SELECTION, CommandRule(m_view, hasPath, [disabled] { return !disabled(); }));
    for (unsigned id : {ID_MASK_FUZZY_EXPAND, ID_MASK_FUZZY_SHRINK, ID_MASK_REMOVE_SPECKS, ID_MASK_FROM_INTENSITY})
        OnUpdateCommand(id, CommandRule(m_view, [this] { return m_view.IsSource(); }));
}

void CViewMaskCommands::OnInvertSelection()
{
    CSourceWorkspace* ws = SourceWorkspace();
    if (!ws || !ws->GetSelectionPath().HasPoints())
        return;
    ws->SetSelectionInverted(!ws->IsSelectionInverted());
    m_tools.Curves().RefreshSelectionLimit();
    m_view.Invalidate();
}

int CViewMaskCommands::HasActiveSelection() const
{
    const CSourceWorkspace* ws = m_view.Workspace();
    return ws ? ws->HasActiveSelection() : 0;
}
int CViewMaskCommands::HasClosedCurve() const { return m_tools.Curves().HasClosedCurve(); }
void CViewMaskCommands::RefillClosedCurve() { m_tools.Curves().RefillClosedCurve(); }
int CViewMaskCommands::CurveCommand(CurveAction action) { return m_tools.Curves().CurveCommand(action); }

void CViewMaskCommands::ResetLiveEffect()
{
    if (!m_pLiveEffect)
        return;
    m_pLiveEffect.reset();
    CSourceWorkspace* ws = m_view.Workspace();
    if (ws && ws->GetLiveSelectionMask().IsValid() && m_tools.Get(m_view.CurrentTool()).NoticesEffectReset())
        m_view.ShowShortNotice("Effect Reset");
}

void CViewMaskCommands::ApplyMaskOperation(MaskOperation op)
{
    CSourceWorkspace* ws = SourceWorkspace();
    // While liquify is open its window stands over the source: the mask commands do nothing.
    if (!ws || !ws->GetCurrentObject() || m_view.IsLiquifyOpen())
        return;
    // During interactive auto-masking a mask command clears the guides and the pending result.
    if (m_view.CurrentTool() == InteractiveAutoMask) {
        ws->ClearOverlay();
        m_view.Invalidate();
        return;
    }
    CGuideOverlayResult(*ws).DropHairMaskCopy();
    m_view.FocusView();
    CCurveTool& curves = m_tools.Curves();
    const bool stepPending = ws->GetLiveSelectionMask().IsValid();

    if (stepPending && op != MaskOperation::Invert && IsColourStepTool(m_view.CurrentTool())) {
        if (op != MaskOperation::Clear) {
            m_view.Edit(EditUndo::None, [&] { ApplyToLiveStep(op, false); });
        } else {
            if (HasActiveSelection()) {
                m_view.Edit(EditUndo::Mask, [&] { maskops::ApplyMaskOperation(*ws, op); });
            } else {
                // Clear takes the pending colour selection back.
                m_view.Edit(EditUndo::None, [&] {
                    CLiveMask::Restore(ws);
                    ws->EndLiveSelection();
                });
                ws->UpdateWholeDisplay();
            }
            ResetLiveEffect();
        }
    } else if (stepPending && HasClosedCurve()) {
        if (op != MaskOperation::Clear) {
            m_view.Edit(EditUndo::None, [&] { ApplyToLiveStep(op, true); });
        } else {
            // Clear drops the closed outline and the mask it filled.
            m_view.Edit(EditUndo::None, [&] { CLiveMask::Restore(ws); });
            ws->UpdateWholeDisplay();
            m_view.SetStatusPrompt("Curve had been removed.");
            curves.ResetOutlineDrag();
            curves.DropOutline();
            ResetLiveEffect();
        }
    } else {
        m_view.Edit(EditUndo::Mask, [&] { maskops::ApplyMaskOperation(*ws, op); });
        if (op == MaskOperation::Clear && IsCurveTool(m_view.CurrentTool())) {
            curves.ResetOutlineDrag();
            curves.DropOutline();
            ResetLiveEffect();
        }
    }
    m_view.Document()->MarkCurrentSourceChanged();
    m_view.Invalidate();
}

// The operation works on the pending step's own mask L (made on the first operation of the step
// and kept while it is pending), which is then added to (or, in subtract mode, taken from) the
// mask from before the step. No undo step: the live step recorded one when it began. The caller
// makes it an edit.
void CViewMaskCommands::ApplyToLiveStep(MaskOperation op, bool curveStep)
{
    CSourceWorkspace* ws = m_view.Workspace();
    CDib32* source = ws->GetCurrentSourceImage();
    if (!source || !source->IsValid())
        return;
    const int w = source->GetWidth(), h = source->GetHeight();
    std::uint8_t* bits = source->GetBits();
    CColourSelectionTools* colour = m_view.Document()->GetColourTools();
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
            m_tools.Curves().Outline().FillIntoGray(own->GetBits(), w, h, 0.0, 0, ws->GetOutsideMode(), 0);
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
