#pragma once

#include "platform/base/CmdTarget.h"
#include "platform/base/EditCodes.h"

#include <memory>

class CGrayBuffer;
class CSourceWorkspace;
class CToolRegistry;
class IViewCommandHost;

// The mask and selection commands of source editing, with their update rules: the mask
// operations, the selection path made from the drawing curve, inverted, switched off and removed,
// and the curve tools' actions. Every mask operation works on the pending live step's own mask
// (which the set keeps) while a colour selection or a closed outline is pending, and on the whole
// mask (inside the selection limit) otherwise.
class CViewMaskCommands : public CCmdTarget {
public:
    CViewMaskCommands(IViewCommandHost& view, CToolRegistry& tools);
    ~CViewMaskCommands() override;

    // Runs the operation on the current source's mask (or on the pending live step's own mask),
    // with mask undo; nothing outside source editing.
    void ApplyMaskOperation(maskops::MaskOperation op);
    // A curve tools' action; 1 when handled.
    int CurveCommand(CurveAction action);
    // The selection path limits the mask operations.
    int HasActiveSelection() const;
    int HasClosedCurve() const;
    void RefillClosedCurve();
    // Drops the pending live step's own mask.
    void ResetLiveEffect();
    bool HasLiveEffect() const { return m_pLiveEffect != nullptr; }

private:
    void RegisterCommands();
    void RegisterUpdates();
    // The workspace in source editing; null otherwise.
    CSourceWorkspace* SourceWorkspace() const;
    // Source editing with a selection path.
    bool HasSelectionPath() const;
    void OnInvertSelection();
    // The live combination: the operation on the pending step's own mask, merged into the mask
    // from before the step.
    void ApplyToLiveStep(maskops::MaskOperation op, bool curveStep);

    IViewCommandHost& m_view;
    CToolRegistry& m_tools;
    // The pending live step's own mask after the mask operations applied to it.
    std::unique_ptr<CGrayBuffer> m_pLiveEffect;
};
