// The colour-adjustment commands: Hue/Saturation, Brightness/Contrast, Levels and Reset All for
// the selected object, the backdrop and the current source, with the dialogs' live preview.
#include "docview/CorvalaView.h"

#include "composition/CompObject.h"
#include "composition/Composition.h"
#include "composition/WaitCursor.h"
#include "dialogs/BrightnessContrastDlg.h"
#include "dialogs/HueSatDlg.h"
#include "dialogs/LevelsDlg.h"
#include "imaging/GrayBuffer.h"
#include "masking/SourceWorkspace.h"
#include "platform/base/CmdUI.h"
#include "platform/base/CommandIds.h"

#include <memory>

namespace {

using Kind = CCorvalaView::AdjustDialogKind;

// Copies the values the dialog of the kind edits; the others of `to` stay.
void CopyDialogValues(Kind kind, const CColorAdjustment& from, CColorAdjustment& to)
{
    switch (kind) {
    case Kind::HueSaturation:
        to.m_nHue = from.m_nHue;
        to.m_nSaturation = from.m_nSaturation;
        to.m_nLightness = from.m_nLightness;
        to.m_bColorize = from.m_bColorize;
        break;
    case Kind::BrightnessContrast:
        to.m_nBrightness = from.m_nBrightness;
        to.m_nContrast = from.m_nContrast;
        break;
    case Kind::Levels:
        // Levels hold five values for each of three channels, and all of them move together.
        for (int c = 0; c < 3; ++c) {
            to.m_dGamma[c] = from.m_dGamma[c];
            to.m_nInBlack[c] = from.m_nInBlack[c];
            to.m_nInWhite[c] = from.m_nInWhite[c];
            to.m_nOutBlack[c] = from.m_nOutBlack[c];
            to.m_nOutWhite[c] = from.m_nOutWhite[c];
        }
        break;
    }
}

// A kind outside the enum yields null, which RunAdjustDialog treats like a cancelled dialog.
std::unique_ptr<CAdjustDialog> MakeDialog(Kind kind, QWidget* parent)
{
    switch (kind) {
    case Kind::HueSaturation:
        return std::make_unique<CHueSatDlg>(parent);
    case Kind::BrightnessContrast:
        return std::make_unique<CBrightnessContrastDlg>(parent);
    case Kind::Levels:
        return std::make_unique<CLevelsDlg>(parent);
    }
    return nullptr;
}

} // namespace

// The three tables differ only in the target their commands act on. A new dialog kind needs an
// entry in each of them, plus a case in CopyDialogValues and MakeDialog.
void CCorvalaView::RegisterAdjustmentCommands()
{
    const std::pair<unsigned, Kind> object[] = {{ID_OBJECT_HUE_SATURATION, Kind::HueSaturation},
                                                {ID_OBJECT_BRIGHTNESS_CONTRAST, Kind::BrightnessContrast},
                                                {ID_OBJECT_LEVELS, Kind::Levels}};
    const std::pair<unsigned, Kind> backdrop[] = {{ID_BACKDROP_HUE_SATURATION, Kind::HueSaturation},
                                                  {ID_BACKDROP_BRIGHTNESS_CONTRAST, Kind::BrightnessContrast},
                                                  {ID_BACKDROP_LEVELS, Kind::Levels}};
    const std::pair<unsigned, Kind> source[] = {{ID_TEMP_HUE_SATURATION, Kind::HueSaturation},
                                                {ID_TEMP_BRIGHTNESS_CONTRAST, Kind::BrightnessContrast},
                                                {ID_TEMP_LEVELS, Kind::Levels}};
    // The kind is copied into the handler because the handler outlives the loop and its local
    // table.
    for (const auto& [id, kind] : object)
        CCmdTarget::OnCommand(id, [this, k = kind](unsigned) { OnAdjustObject(k); });
    for (const auto& [id, kind] : backdrop)
        CCmdTarget::OnCommand(id, [this, k = kind](unsigned) { OnAdjustBackdrop(k); });
    for (const auto& [id, kind] : source)
        CCmdTarget::OnCommand(id, [this, k = kind](unsigned) { OnAdjustSource(k); });
    CCmdTarget::OnCommand(ID_OBJECT_COLOR_RESET, [this](unsigned) { OnResetObjectAdjustments(); });
    CCmdTarget::OnCommand(ID_BACKDROP_COLOR_RESET, [this](unsigned) { OnResetBackdropAdjustments(); });
    CCmdTarget::OnCommand(ID_TEMP_COLOR_RESET, [this](unsigned) { OnResetSourceAdjustments(); });
}

// Runs one modal dialog and returns the complete new adjustment, or nothing on Cancel; storing it
// is the caller's job. The dialog gets raw pixel pointers, so both bitmaps must keep their buffers
// while it is open, and pristine must match live in size because only live's width and height are
// passed on.
std::optional<CColorAdjustment> CCorvalaView::RunAdjustDialog(AdjustDialogKind kind, CDib32& live,
                                                              const CDib32& pristine,
                                                              const CColorAdjustment& target,
                                                              CColorAdjustment& record)
{
    std::unique_ptr<CAdjustDialog> dialog = MakeDialog(kind, window());
    if (!dialog)
        return std::nullopt;
    dialog->m_pView = this;
    dialog->m_pMainWnd = window();
    dialog->m_pLive = live.GetBits();
    dialog->m_pPristine = pristine.GetBits();
    dialog->m_nWidth = live.GetWidth();
    dialog->m_nHeight = live.GetHeight();
    dialog->m_pSettings = &record;
    dialog->m_adjust = target;
    dialog->m_nSavedX = m_ptAdjustDialog.x;
    dialog->m_nSavedY = m_ptAdjustDialog.y;
    const INT_PTR result = dialog->DoModal();
    // Read back before the result is checked, so a cancelled dialog's position is remembered too;
    // all three kinds share it.
    m_ptAdjustDialog = CPoint(dialog->m_nSavedX, dialog->m_nSavedY);
    if (result != IDOK)
        return std::nullopt;
    // Starting from target keeps the values this dialog does not edit. With target at hue 10 and
    // brightness 5, a Brightness/Contrast dialog accepted at brightness 20 gives hue 10 and
    // brightness 20.
    CColorAdjustment values = target;
    CopyDialogValues(kind, dialog->m_adjust, values);
    return values;
}

// Routes a preview by the flag SetAdjustTargets raised before the dialog opened; with no flag up,
// nothing is drawn. Null settings are passed on for an object but do nothing for the backdrop or
// the source.
void CCorvalaView::PreviewAdjustment(const CColorAdjustment* settings)
{
    CComposition* comp = Composition();
    if (!comp)
        return;
    if (m_nAdjustObject) {
        comp->PreviewObjectAdjustment(settings);
    } else if (m_nAdjustBackdrop && settings) {
        settings->Apply(comp->m_main.GetBits(), nullptr, comp->m_main.GetWidth(), comp->m_main.GetHeight());
    } else if (m_nAdjustSource && settings) {
        if (CSourceWorkspace* ws = Workspace()) {
            CDib32& display = ws->GetDisplayImage();
            settings->Apply(display.GetBits(), nullptr, display.GetWidth(), display.GetHeight());
        }
    }
}

void CCorvalaView::OnAdjustObject(AdjustDialogKind kind)
{
    CComposition* comp = Composition();
    CCompObject* object = comp && IsComposition() ? comp->GetSelectedObject() : nullptr;
    if (!object || !object->m_rendered.IsValid())
        return;
    // Raised before the dialog so that PreviewAdjustment finds its target; any way out after this
    // point has to lower it again.
    SetAdjustTargets(1, 0, 0);
    CColorAdjustment record;
    CDib32 pristine;
    pristine.Copy(object->m_rendered);
    const std::optional<CColorAdjustment> values =
        RunAdjustDialog(kind, object->m_rendered, pristine, object->m_adjust, record);
    comp->EndObjectAdjustmentPreview();
    if (values) {
        CWaitCursor wait;
        // The pixels go back to their state before the dialog and RenderDraft then works from the
        // new settings, so preview colours are not left underneath them.
        Edit(EditUndo::Placement, [&] {
            object->m_adjust = *values;
            object->m_rendered.Copy(pristine);
        });
        comp->RenderDraft();
    } else {
        // On Cancel this handler has not touched m_adjust, so putting the pixels back is enough,
        // without an undo step or a render.
        object->m_rendered.Copy(pristine);
    }
    SetAdjustTargets(0, 0, 0);
    InvalidateErase();
}

void CCorvalaView::OnAdjustBackdrop(AdjustDialogKind kind)
{
    CComposition* comp = Composition();
    if (!comp || !IsComposition())
        return;
    SetAdjustTargets(0, 1, 0);
    // The view shows the unadjusted backdrop alone while the dialog is open.
    comp->CopyBackdropToBuffer();
    CColorAdjustment record;
    CDib32 pristine;
    // Taken after CopyBackdropToBuffer, so the copy holds the bare backdrop and not the composite.
    pristine.Copy(comp->m_main);
    const std::optional<CColorAdjustment> values =
        RunAdjustDialog(kind, comp->m_main, pristine, comp->m_backdropAdjust, record);
    // On Cancel the old adjustment stays, but the render below is still needed because m_main
    // holds the bare backdrop.
    if (values)
        Edit(EditUndo::None, [&] { comp->m_backdropAdjust = *values; });
    {
        // The composite comes back with the backdrop's (new or old) adjustments.
        CWaitCursor wait;
        comp->InvalidateCache();
        comp->RenderDraft();
    }
    SetAdjustTargets(0, 0, 0);
    InvalidateErase();
}

void CCorvalaView::OnAdjustSource(AdjustDialogKind kind)
{
    CSourceWorkspace* ws = Workspace();
    if (!ws || !IsSource())
        return;
    SetAdjustTargets(0, 0, 1);
    // Must come before GetTempOriginal, whose result is both the preview's starting point and the
    // base of the final colours.
    ws->SaveTempOriginal();
    const CDib32* original = ws->GetTempOriginal();
    CDib32& display = ws->GetDisplayImage();
    if (!original) {
        SetAdjustTargets(0, 0, 0);
        return;
    }
    if (original->GetWidth() != display.GetWidth() || original->GetHeight() != display.GetHeight()) {
        // The source changed size since its colours were saved: they cannot be previewed on it.
        ws->RestoreTempOriginal();
        ws->UpdateDisplayImage(0, 0, 0, 0);
        SetAdjustTargets(0, 0, 0);
        InvalidateErase();
        return;
    }
    ws->ShowPlainSource();
    ShowHelpTopic("tempadjust");
    CColorAdjustment record;
    // The pristine side is the saved original, not the display, and the dialog starts from the
    // adjustment already in force, so its result replaces that one. Going from brightness 10 to 20
    // applies 20 to the saved colours, not 30.
    const std::optional<CColorAdjustment> values =
        RunAdjustDialog(kind, display, *original, ws->GetTempAdjustment(), record);
    if (values) {
        ws->GetTempAdjustment() = *values;
        // The source becomes its saved colours with the whole temporary adjustment applied once,
        // under its current mask; adjustments never compound.
        CDib32* source = ws->GetCurrentSourceImage();
        // The check before the dialog compared the original with the display image; this one
        // compares it with the source itself, which is about to be overwritten.
        original = ws->GetTempOriginal();
        if (source && source->IsValid() && original && original->GetWidth() == source->GetWidth() &&
            original->GetHeight() == source->GetHeight()) {
            const int w = source->GetWidth(), h = source->GetHeight();
            CGrayBuffer mask;
            // The mask sits in the source's alpha, which Copy overwrites, so it is lifted out
            // first and written back last, after Apply.
            mask.FromAlpha(source->GetBits(), w, h);
            source->Copy(*original);
            ws->GetTempAdjustment().Apply(source->GetBits(), nullptr, w, h);
            mask.ToAlpha(source->GetBits(), w, h);
        }
    }
    // Runs after Cancel as well as OK, since SaveTempOriginal came before the dialog either way.
    // The display image is rebuilt next because the preview painted into it.
    ws->EndTempAdjustmentIfNeutral();
    ws->UpdateDisplayImage(0, 0, 0, 0);
    SetAdjustTargets(0, 0, 0);
    ShowHelpTopic("tempadjust");
    InvalidateErase();
}

// Unlike OnAdjustObject, this does not ask for a valid m_rendered: it changes the object inside a
// Placement undo step and leaves the redraw to RenderDraft.
void CCorvalaView::OnResetObjectAdjustments()
{
    CComposition* comp = Composition();
    CCompObject* object = comp && IsComposition() ? comp->GetSelectedObject() : nullptr;
    if (!object)
        return;
    Edit(EditUndo::Placement, [&] { object->ResetColorAdjustments(); });
    comp->RenderDraft();
    InvalidateErase();
}

void CCorvalaView::OnResetBackdropAdjustments()
{
    CComposition* comp = Composition();
    if (!comp || !IsComposition())
        return;
    CWaitCursor wait;
    Edit(EditUndo::None, [&] { comp->ResetBackdropAdjustments(); });
    comp->InvalidateCache();
    comp->RenderDraft();
    InvalidateErase();
}

// Puts the saved colours back instead of editing settings, then rebuilds the display image. It
// makes no Edit call, so it requests no undo step.
void CCorvalaView::OnResetSourceAdjustments()
{
    CSourceWorkspace* ws = Workspace();
    if (!ws || !IsSource())
        return;
    ws->RestoreTempOriginal();
    ws->UpdateDisplayImage(0, 0, 0, 0);
    InvalidateErase();
}
