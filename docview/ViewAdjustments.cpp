/*
 * Runs a modal colour dialog on an object, the backdrop or the source and turns its result into a
 * stored adjustment. The constructor binds command ids to the handlers and their update rules. A
 * handler sets the target and gives RunDialog a live picture and an untouched one; while the
 * dialog is open, its previews come back through Preview, which picks the pixels by that target.
 * Afterwards the handler stores confirmed values or keeps the old ones, rebuilds the picture, and
 * clears the target. Each path out of a handler that has set the target must clear it.
 */
#include "docview/ViewAdjustments.h"

#include "docview/CommandRule.h"

#include "composition/CompObject.h"
#include "composition/Composition.h"
#include "composition/WaitCursor.h"
#include "dialogs/BrightnessContrastDlg.h"
#include "dialogs/HueSatDlg.h"
#include "dialogs/LevelsDlg.h"
#include "docview/IViewDocument.h"
#include "docview/ViewCommandHost.h"
#include "imaging/GrayBuffer.h"
#include "masking/SourceWorkspace.h"
#include "platform/base/CmdUI.h"
#include "platform/base/CommandIds.h"

#include <memory>

namespace {

using Kind = CViewAdjustments::Kind;

// Copies the values the dialog of the kind edits; the others of `to` stay.
void CopyDialogValues(Kind kind, const CColorAdjustment& from, CColorAdjustment& to)
{
    // Each case copies one dialog's own fields, so confirming Hue/Saturation keeps the Levels
    // values already stored in the same record. A new field of a dialog must be added here too, or
    // its confirmed value is lost.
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
    // Reached only for a value outside the enumerators; RunDialog then returns nothing, just as
    // for a cancelled dialog.
    return nullptr;
}

} // namespace

CViewAdjustments::CViewAdjustments(IViewCommandHost& view, QWidget* dialogOwner)
    : m_view(view), m_dialogOwner(dialogOwner)
{
    RegisterCommands();
    RegisterUpdates();
}

void CViewAdjustments::RegisterUpdates()
{
    // The predicates run later, whenever a command's state is asked for, long after this method
    // has returned. They must therefore hold copies of the helper lambdas below, never references
    // to these locals.
    auto rule = [this](unsigned id, std::function<bool()> enabled, std::function<bool()> checked) {
        OnUpdateCommand(id, CommandRule(m_view, std::move(enabled), std::move(checked)));
    };
    auto comp = [this] { return m_view.Composition(); };
    // The order of the tests matters: the composition is checked for null before its selection is
    // read. An id of 0 or less counts as no selection.
    auto selected = [this, comp] { return m_view.IsComposition() && comp() && comp()->m_nSelectedId > 0; };
    auto composition = [this] { return m_view.IsComposition(); };
    auto source = [this] { return m_view.IsSource(); };

    // Colour adjustments of the selected object, the backdrop and (in source editing) the source:
    // each checked when its record has that step; an object's Reset All is enabled by any step.
    using Record = std::function<const CColorAdjustment*()>;
    // A record is a function rather than a pointer because the selection, the composition and the
    // workspace can change between two updates; the adjustment is looked up afresh each time.
    const Record object = [=]() -> const CColorAdjustment* {
        const CCompObject* o = selected() ? comp()->GetSelectedObject() : nullptr;
        return o ? &o->m_adjust : nullptr;
    };
    const Record backdrop = [=]() -> const CColorAdjustment* { return &comp()->m_backdropAdjust; };
    const Record temporary = [this]() -> const CColorAdjustment* {
        const CSourceWorkspace* ws = m_view.Workspace();
        return ws ? &ws->GetTempAdjustment() : nullptr;
    };
    // Joins a record with one of the Has tests. A null record gives false, so with no object
    // selected the object's items are unchecked.
    auto has = [](Record record, bool (CColorAdjustment::*step)() const) {
        return [=] {
            const CColorAdjustment* a = record();
            return a && (a->*step)();
        };
    };
    // Capturing by reference is fine here only because this helper is called within this method;
    // the rules it registers keep their own copies of the record and the predicate.
    auto steps = [&](const Record& record, const std::function<bool()>& enabled, unsigned hueSaturation,
                     unsigned brightnessContrast, unsigned levels) {
        rule(hueSaturation, enabled, has(record, &CColorAdjustment::HasHueSaturation));
        rule(brightnessContrast, enabled, has(record, &CColorAdjustment::HasBrightnessContrast));
        rule(levels, enabled, has(record, &CColorAdjustment::HasLevels));
    };
    steps(object, selected, ID_OBJECT_HUE_SATURATION, ID_OBJECT_BRIGHTNESS_CONTRAST, ID_OBJECT_LEVELS);
    steps(backdrop, composition, ID_BACKDROP_HUE_SATURATION, ID_BACKDROP_BRIGHTNESS_CONTRAST, ID_BACKDROP_LEVELS);
    steps(temporary, source, ID_TEMP_HUE_SATURATION, ID_TEMP_BRIGHTNESS_CONTRAST, ID_TEMP_LEVELS);
    // Needs no separate selection test: without a selected object the record is null, which
    // already disables the command.
    rule(ID_OBJECT_COLOR_RESET, has(object, &CColorAdjustment::HasAny), nullptr);
    rule(ID_BACKDROP_COLOR_RESET, composition, has(backdrop, &CColorAdjustment::HasAny));
    rule(ID_TEMP_COLOR_RESET, source, has(temporary, &CColorAdjustment::HasAny));
}

void CViewAdjustments::RegisterCommands()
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
    // The kind is copied into each handler under a new name: a structured binding cannot be
    // captured directly in C++17, and the handlers outlive these local tables.
    for (const auto& [id, kind] : object)
        OnCommand(id, [this, k = kind](unsigned) { OnAdjustObject(k); });
    for (const auto& [id, kind] : backdrop)
        OnCommand(id, [this, k = kind](unsigned) { OnAdjustBackdrop(k); });
    for (const auto& [id, kind] : source)
        OnCommand(id, [this, k = kind](unsigned) { OnAdjustSource(k); });
    OnCommand(ID_OBJECT_COLOR_RESET, [this](unsigned) { OnResetObject(); });
    OnCommand(ID_BACKDROP_COLOR_RESET, [this](unsigned) { OnResetBackdrop(); });
    OnCommand(ID_TEMP_COLOR_RESET, [this](unsigned) { OnResetSource(); });
}

std::optional<CColorAdjustment> CViewAdjustments::RunDialog(Kind kind, CDib32& live, const CDib32& pristine,
                                                            const CColorAdjustment& target, CColorAdjustment& record)
{
    QWidget* mainWindow = m_dialogOwner->window();
    std::unique_ptr<CAdjustDialog> dialog = MakeDialog(kind, mainWindow);
    if (!dialog)
        return std::nullopt;
    dialog->m_pView = this;
    dialog->m_pMainWnd = mainWindow;
    // The dialog gets bare pixel pointers and only the live picture's size. Both pictures must
    // therefore have the same dimensions and keep their buffers until DoModal returns;
    // OnAdjustSource compares the sizes for this reason.
    dialog->m_pLive = live.GetBits();
    dialog->m_pPristine = pristine.GetBits();
    dialog->m_nWidth = live.GetWidth();
    dialog->m_nHeight = live.GetHeight();
    // The record belongs to the caller and must outlive the modal run. The values the dialog
    // starts from are a copy, so the target's stored adjustment is untouched while it is open.
    dialog->m_pSettings = &record;
    dialog->m_adjust = target;
    dialog->m_nSavedX = m_ptDialog.x;
    dialog->m_nSavedY = m_ptDialog.y;
    const INT_PTR result = dialog->DoModal();
    // Read back before the result is tested, so a cancelled dialog also hands its position to the
    // next one.
    m_ptDialog = CPoint(dialog->m_nSavedX, dialog->m_nSavedY);
    if (result != IDOK)
        return std::nullopt;
    // Starts from the stored values and replaces only those of this dialog. With a stored hue of
    // 20 and contrast of 10, confirming a hue of 35 returns hue 35 and contrast 10.
    CColorAdjustment values = target;
    CopyDialogValues(kind, dialog->m_adjust, values);
    return values;
}

void CViewAdjustments::InvalidatePreview()
{
    m_view.Invalidate();
}

void CViewAdjustments::Preview(const CColorAdjustment* settings)
{
    CComposition* comp = m_view.Composition();
    if (!comp)
        return;
    // Null settings are passed on for an object, but do nothing for the backdrop or the source.
    // With no target set, nothing is changed.
    if (m_target == Target::Object) {
        comp->PreviewObjectAdjustment(settings);
    } else if (m_target == Target::Backdrop && settings) {
        // Works in place on the shown buffer, so two previews in a row would compound unless the
        // pixels were put back from the pristine copy in between.
        settings->Apply(comp->m_main.GetBits(), nullptr, comp->m_main.GetWidth(), comp->m_main.GetHeight());
    } else if (m_target == Target::Source && settings) {
        if (CSourceWorkspace* ws = m_view.Workspace()) {
            CDib32& display = ws->GetDisplayImage();
            settings->Apply(display.GetBits(), nullptr, display.GetWidth(), display.GetHeight());
        }
    }
}

void CViewAdjustments::OnAdjustObject(Kind kind)
{
    CComposition* comp = m_view.Composition();
    CCompObject* object = comp && m_view.IsComposition() ? comp->GetSelectedObject() : nullptr;
    // The dialog edits the object's rendered picture itself, so an object that has none yet cannot
    // be adjusted.
    if (!object || !object->m_rendered.IsValid())
        return;
    SetTarget(Target::Object);
    CColorAdjustment record;
    CDib32 pristine;
    // Must be taken before the dialog opens, since previews overwrite the rendered picture. It
    // serves as the dialog's source and puts the pixels back afterwards, on OK and on Cancel.
    pristine.Copy(object->m_rendered);
    const std::optional<CColorAdjustment> values =
        RunDialog(kind, object->m_rendered, pristine, object->m_adjust, record);
    // The preview is ended whatever the result, before the rendered pixels are put back.
    comp->EndObjectAdjustmentPreview();
    if (values) {
        CWaitCursor wait;
        // The new values and the unpreviewed pixels are set in one edit, so the draft rendered
        // next does not start from a picture that already carries the previewed colours.
        m_view.Edit(EditUndo::Placement, [&] {
            object->m_adjust = *values;
            object->m_rendered.Copy(pristine);
        });
        comp->RenderDraft();
    } else {
        // Nothing stored has changed, so putting the pixels back is enough and no draft is
        // rendered.
        object->m_rendered.Copy(pristine);
    }
    SetTarget(Target::None);
    m_view.Invalidate();
}

void CViewAdjustments::OnAdjustBackdrop(Kind kind)
{
    CComposition* comp = m_view.Composition();
    if (!comp || !m_view.IsComposition())
        return;
    SetTarget(Target::Backdrop);
    // The view shows the unadjusted backdrop alone while the dialog is open.
    comp->CopyBackdropToBuffer();
    CColorAdjustment record;
    CDib32 pristine;
    // Copied after the buffer has been filled with the backdrop; taken earlier, it would hold the
    // whole composite and each preview would bring that back.
    pristine.Copy(comp->m_main);
    const std::optional<CColorAdjustment> values =
        RunDialog(kind, comp->m_main, pristine, comp->m_backdropAdjust, record);
    if (values)
        m_view.Edit(EditUndo::None, [&] { comp->m_backdropAdjust = *values; });
    {
        // The composite comes back with the backdrop's (new or old) adjustments.
        CWaitCursor wait;
        // Needed after Cancel as well: the main buffer still holds the lone backdrop, perhaps with
        // previewed colours, and not the composite.
        comp->InvalidateCache();
        comp->RenderDraft();
    }
    SetTarget(Target::None);
    m_view.Invalidate();
}

void CViewAdjustments::OnAdjustSource(Kind kind)
{
    CSourceWorkspace* ws = m_view.Workspace();
    if (!ws || !m_view.IsSource())
        return;
    SetTarget(Target::Source);
    // Comes before the original is fetched, as the dialog and the final result both start from
    // these saved colours. If there is still no original, the command ends without a dialog.
    ws->SaveTempOriginal();
    const CDib32* original = ws->GetTempOriginal();
    CDib32& display = ws->GetDisplayImage();
    if (!original) {
        SetTarget(Target::None);
        return;
    }
    if (original->GetWidth() != display.GetWidth() || original->GetHeight() != display.GetHeight()) {
        // The source changed size since its colours were saved: they cannot be previewed on it,
        // and the source keeps the pixels it has.
        ws->RestoreTempOriginal();
        SetTarget(Target::None);
        return;
    }
    ws->ShowPlainSource();
    m_view.ShowHelpTopic("tempadjust");
    CColorAdjustment record;
    // The live picture is the display image, so previews leave the source's own pixels alone; they
    // change only after OK.
    const std::optional<CColorAdjustment> values =
        RunDialog(kind, display, *original, ws->GetTempAdjustment(), record);
    if (values) {
        ws->GetTempAdjustment() = *values;
        // The source becomes its saved colours with the whole temporary adjustment applied once,
        // under its current mask; adjustments never compound. The confirmed values are used, not
        // the last preview's: a value typed into Levels is previewed only after a pause.
        CDib32* source = ws->GetCurrentSourceImage();
        // Both pictures are fetched again after the modal run and their sizes compared again,
        // because the steps below treat them as equally large.
        original = ws->GetTempOriginal();
        if (source && source->IsValid() && original && original->GetWidth() == source->GetWidth() &&
            original->GetHeight() == source->GetHeight()) {
            const int w = source->GetWidth(), h = source->GetHeight();
            CGrayBuffer mask;
            // The mask is lifted out first because the copy below replaces the source's alpha
            // along with its colours. As the copy starts from the saved colours, a brightness of
            // 10 later changed to 15 gives 15, not 25.
            mask.FromAlpha(source->GetBits(), w, h);
            source->Copy(*original);
            ws->GetTempAdjustment().Apply(source->GetBits(), nullptr, w, h);
            mask.ToAlpha(source->GetBits(), w, h);
        }
    }
    // Runs after Cancel too, because the original was saved before the dialog opened, whether or
    // not an adjustment came of it.
    ws->EndTempAdjustmentIfNeutral();
    // The display image may still carry the last preview, so it is rebuilt whole on OK and Cancel
    // alike.
    ws->UpdateWholeDisplay();
    SetTarget(Target::None);
    m_view.ShowHelpTopic("tempadjust");
    m_view.Invalidate();
}

void CViewAdjustments::OnResetObject()
{
    CComposition* comp = m_view.Composition();
    CCompObject* object = comp && m_view.IsComposition() ? comp->GetSelectedObject() : nullptr;
    if (!object)
        return;
    // The object is not null here, so the composition is not null either. The draft is rendered
    // after the edit, from the cleared values.
    m_view.Edit(EditUndo::Placement, [&] { object->ResetColorAdjustments(); });
    comp->RenderDraft();
    m_view.Invalidate();
}

void CViewAdjustments::OnResetBackdrop()
{
    CComposition* comp = m_view.Composition();
    if (!comp || !m_view.IsComposition())
        return;
    CWaitCursor wait;
    m_view.Edit(EditUndo::None, [&] { comp->ResetBackdropAdjustments(); });
    // As after the backdrop's dialog, the cache is dropped before the draft is rendered, so that
    // nothing blended with the old backdrop colours is reused.
    comp->InvalidateCache();
    comp->RenderDraft();
    m_view.Invalidate();
}

void CViewAdjustments::OnResetSource()
{
    CSourceWorkspace* ws = m_view.Workspace();
    if (!ws || !m_view.IsSource())
        return;
    // Goes back to the saved colours instead of reversing the adjustment's values; the display is
    // then rebuilt from the result.
    ws->RestoreTempOriginal();
    ws->UpdateWholeDisplay();
    m_view.Invalidate();
}
