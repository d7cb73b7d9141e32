#pragma once

#include "composition/SmudgeFix.h"
#include "platform/base/CmdTarget.h"

class CComposition;
class IViewCommandHost;

// The view's commands on the selected object as a whole (flips, resets, depth order, clones,
// knock-out mask, hide and lock, blend-depth fixes), copy and paste (an object, a stage light's
// settings, or in source editing the mask) and the backdrop's (turns, flips, Backdrop -> Source),
// with their update rules. It keeps what Copy took.
class CViewObjectCommands : public CCmdTarget {
public:
    explicit CViewObjectCommands(IViewCommandHost& view);

    // What Copy took: an object, the object whose knock-out mask was copied, a stage light (-1 none).
    int GetCopiedObjectId() const { return m_nCopiedObjectId; }
    int GetCopiedKnockOutId() const { return m_nCopiedKnockOutId; }
    int GetCopiedLight() const { return m_nCopiedLight; }
    // A new project reuses object ids: what Copy took is forgotten.
    void ForgetCopies();

private:
    void RegisterCommands();
    void RegisterUpdates();
    void RegisterFixUpdates();
    bool HasSelection() const;
    CComposition* SelectionInComposition() const;
    // Back to the draft, one undo step, the change, the re-blend.
    void ChangePlacement(void (CComposition::*change)(), const char* caption);
    void OnResetPosition();
    void ArrangeSelected(bool (CComposition::*move)(), const char* caption);
    void OnCreateClone();
    void OnCreateShadowClone();
    void OnAddKnockOut();
    void OnEditKnockOut();
    void OnRemoveKnockOut();
    void OnCopyKnockOut();
    void OnPasteKnockOut();
    void OnEditCopy();
    void OnEditPaste();
    void OnHideObject();
    // Switches a lock of the selected object on, or off when it is on.
    void ToggleLock(bool (CComposition::*isOn)() const, void (CComposition::*set)(int));
    void OnLockObject();
    void OnFullLockObject();
    void OnShowAll();
    // Switches the fix on, or off when it is on already (Off always switches it off).
    void SetSmudgeFix(SmudgeFix fix, const char* captionOn);
    void OnFeatherFix();
    void OnBackdropToSource();
    // A turn by the angle (flip < 0) or a flip (0 horizontal, 1 vertical).
    void TurnBackdrop(int angle, int flip);

    IViewCommandHost& m_view;
    int m_nCopiedKnockOutId = 0;
    int m_nCopiedObjectId = 0;
    int m_nCopiedLight = -1;
};
