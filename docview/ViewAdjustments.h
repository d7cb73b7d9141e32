#pragma once

#include "composition/ColorAdjustment.h"
#include "dialogs/IAdjustPreview.h"
#include "platform/base/CmdTarget.h"
#include "platform/base/DocumentChange.h"
#include "platform/base/Point.h"

#include <functional>
#include <optional>

class CDib32;
class IViewCommandHost;
class QWidget;

// The view's colour-adjustment commands: Hue/Saturation, Brightness/Contrast, Levels and Reset All
// for the selected object, the backdrop and (in source editing) the current source, with their
// update rules. Each dialog runs modally with a live preview in the view; the set keeps what the
// open dialog works on and where the last one was closed. It reaches the document and the view
// through the view's command host, and is what the dialogs preview through.
class CViewAdjustments : public CCmdTarget, public IAdjustPreview {
public:
    enum class Kind { HueSaturation, BrightnessContrast, Levels };
    // What a dialog works on: the selected object is then shown alone; with the backdrop or the
    // source, no frame is drawn.
    enum class Target { None, Object, Backdrop, Source };

    // `dialogOwner` is the dialogs' parent window.
    CViewAdjustments(IViewCommandHost& view, QWidget* dialogOwner);

    void OnAdjustObject(Kind kind);
    void OnAdjustBackdrop(Kind kind);
    void OnAdjustSource(Kind kind);
    void OnResetObject();
    void OnResetBackdrop();
    void OnResetSource();

    // Applies a dialog's settings to the pixels of the target being adjusted.
    void Preview(const CColorAdjustment* settings);
    // IAdjustPreview: the dialog's settings previewed, then the view repainted.
    void PreviewAdjustment(const CColorAdjustment* settings) override { Preview(settings); }
    void InvalidatePreview() override;
    Target GetTarget() const { return m_target; }
    void SetTarget(Target target) { m_target = target; }
    // Where the last dialog was closed, relative to the main window (-1, -1: none).
    CPoint GetDialogPosition() const { return m_ptDialog; }

private:
    void RegisterCommands();
    void RegisterUpdates();
    // Runs the dialog of the kind on `live` (restored from `pristine` before each preview) with
    // the values of `target`; on OK returns the dialog's values, else nothing. Keeps its position.
    std::optional<CColorAdjustment> RunDialog(Kind kind, CDib32& live, const CDib32& pristine,
                                              const CColorAdjustment& target, CColorAdjustment& record);

    IViewCommandHost& m_view;
    QWidget* m_dialogOwner;
    Target m_target = Target::None;
    CPoint m_ptDialog{-1, -1};
};
