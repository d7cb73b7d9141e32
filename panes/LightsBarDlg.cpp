/*
 * Edits the stage lights of the document's composition through sliders, a colour control and a
 * thumbnail list, and saves, loads and deletes presets of them. User input arrives in OnHScroll
 * and OnCommand: values go into the selected light first, its preview is drawn from there, and
 * ApplyLights does the costly rendering once a change is finished. In the other direction,
 * OnDocumentChange refreshes the controls from the model. Both directions share the selection of
 * the thumbnail list, which counts only switched-on lights, so SelectNthActiveLight has to turn it
 * into a light's index before GetLight is called.
 */
#include "panes/LightsBarDlg.h"

#include "composition/Composition.h"
#include "composition/StageLights.h"
#include "composition/WaitCursor.h"
#include "controls/CaptionBar.h"
#include "controls/ColorSelect.h"
#include "controls/ImageWellWnd.h"
#include "controls/SkinSlider.h"
#include "controls/ThumbStrip.h"
#include "dialogs/TextInputDlg.h"
#include "panes/ILightsDocument.h"
#include "platform/qt/MessageBox.h"

#include <QCursor>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

constexpr int kSwatchWidth = 56;
constexpr int kSwatchHeight = 42;
constexpr int kPreviewGrey = 64;
constexpr const char* kTypeLabels[] = {"Studio Light", "Natural Light", "Near Light", "Far Light", "Black Hole"};

// The name a preset shows: its file name with the first letter upper-cased.
std::string DisplayName(std::string name)
{
    // An empty name has no first letter to change. The cast to unsigned char is needed because
    // toupper is undefined for negative char values, which non-ASCII bytes can be. "warm glow"
    // becomes "Warm glow".
    if (!name.empty())
        name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return name;
}

// Cuts the fraction off towards zero and does not round: an intensity of 0.506 gives 50.6 and
// shows as 50.
int Trunc(double v) { return static_cast<int>(v); }

} // namespace

CLightsBarDlg::CLightsBarDlg(std::filesystem::path installedPresets, std::filesystem::path userPresets)
    : CPaneDialog(kTemplateId), m_presets(std::move(installedPresets), std::move(userPresets))
{
}

void CLightsBarDlg::DoDataExchange()
{
    m_presetsCaption = BindControl<CCaptionBar>(kPresetsCaption);
    m_propertiesCaption = BindControl<CCaptionBar>(kPropertiesCaption);
    m_stageCaption = BindControl<CCaptionBar>(kStageCaption);
    m_lightsCaption = BindControl<CCaptionBar>(kLightsCaption);
}

BOOL CLightsBarDlg::OnInitDialog()
{
    CPaneDialog::OnInitDialog();
    // The dock below the view keeps the bar's whole height.
    setMinimumHeight(height());

    m_presetList = new CThumbStrip(this);
    m_presetList->m_columns = 3;
    m_presetList->m_frame = 1;
    m_presetList->CreateInPlace(this, GetDlgItem(kPresetListPlace));
    m_presetList->RemoveAllItems();

    m_preview = new CImageWellWnd(this);
    m_preview->CreateOverControl(this, GetDlgItem(kPreviewPlace));

    m_lightList = new CThumbStrip(this);
    m_lightList->m_columns = 3;
    m_lightList->m_frame = 1;
    m_lightList->m_hideCaptions = 1;
    m_lightList->CreateInPlace(this, GetDlgItem(kLightListPlace));
    m_lightList->RemoveAllItems();

    m_color = new CColorSelect(this);
    m_color->CreateInPlace(this, GetDlgItem(kColorPlace));
    m_color->SetColor(RGB(255, 255, 255));

    // These four sliders hold percentages of model values, so position 75 stands for 0.75.
    // Falloff, set up after them, is stored without scaling.
    for (int id : {kAmbient, kIntensity, kDiffuse, kHighlight}) {
        SetSliderRange(id, 0, 100, 20, 0);
        SetSliderDragMode(id, TRUE, FALSE, 1.0f);
    }
    SetSliderRange(kFalloff, 0, 150, 30, 0);
    SetSliderDragMode(kFalloff, TRUE, FALSE, 1.0f);
    SetSliderRange(kType, 0, 3, 0, 3);
    if (auto* type = qobject_cast<CSkinSlider*>(FindSkinnedControl(kType)))
        for (const char* label : kTypeLabels)
            type->AddLabel(label);

    // The lists are filled last because RebuildLightList ends in LoadLightProperties, which sets
    // the sliders and uses m_color without a null check.
    RebuildLightList();
    ListPresets();
    return TRUE;
}

// ---- The document and the lights

ILightsDocument* CLightsBarDlg::Document() const { return dynamic_cast<ILightsDocument*>(GetDocument()); }

CComposition* CLightsBarDlg::Composition() const
{
    ILightsDocument* doc = Document();
    // Without a window this gives null even when a document is bound, so callers of Lights() stop
    // early until the controls can exist.
    return doc && IsCreated() ? doc->GetComposition() : nullptr;
}

CStageLights* CLightsBarDlg::Lights() const
{
    CComposition* comp = Composition();
    return comp ? comp->m_pStageLights : nullptr;
}

double CLightsBarDlg::TargetHeightForType(int type)
{
    if (type == StageLight::farLight)
        return 0.05;
    if (type == StageLight::nearLight)
        return 0.8;
    // Any type other than far and near, an unknown number included, gets this middle height.
    return 0.25;
}

// ---- The light list

void CLightsBarDlg::OnDocumentChange(const CDocumentChange& change)
{
    // The generic last lambda accepts the kinds of change the pane does not show. A new kind is
    // therefore ignored here without a compile error until it gets a lambda of its own.
    std::visit(Overloaded{
                   [this](const CDocumentChange::Lights&) { RebuildLightList(); },
                   [this](const CDocumentChange::LightSelection& c) { SelectLight(c.index); },
                   [this](const CDocumentChange::LightPreview&) { UpdateLightPreview(); },
                   [](const auto&) {},
               },
               change.what);
}

// Builds one cell for each switched-on light, in index order, then selects the last cell and loads
// its values. Cell numbers and light indexes part as soon as a light is off: with lights 0, 2 and
// 5 on, cells 0, 1 and 2 stand for them.
void CLightsBarDlg::RebuildLightList()
{
    if (!IsCreated() || !m_lightList)
        return;
    m_lightList->RemoveAllItems();
    // Lights that are gone (a new project) leave nothing to list or preview.
    CStageLights* lights = Lights();
    if (!lights) {
        // An empty image clears the picture of a light that no longer exists.
        if (m_preview)
            m_preview->SetImage(CImageFile());
        m_lightList->Invalidate();
        return;
    }
    SetSliderPos(kAmbient, Trunc(lights->GetAmbient() * 100));
    CImageFile swatch;
    int count = 0;
    if (swatch.Create(kSwatchWidth, kSwatchHeight, 24) == CImageFile::kOk) {
        std::memset(swatch.GetBits(), 0, swatch.GetRowBytes() * kSwatchHeight);
        for (int i = 0; i < CStageLights::kLightCount; ++i) {
            const StageLight* light = lights->GetLight(i);
            if (!light || !light->on)
                continue;
            lights->RenderLightPreview(swatch.GetBits(), kSwatchWidth, kSwatchHeight, i, kPreviewGrey);
            CImageFile cell;
            // The fitting works on a copy, so swatch keeps the 56 by 42 pixels that the next
            // RenderLightPreview call is told to fill.
            cell.CopyFrom(swatch);
            m_lightList->FitImageToCell(cell);
            m_lightList->AddItem(&cell, "", false);
            ++count;
        }
    }
    lights->SelectNthActiveLight(0);
    // With three lights on, cell 2 is selected; with none, the selection is 0 in an empty list,
    // which UpdateLightPreview allows for. This must precede the two calls below, as both read the
    // selection.
    m_lightList->SetSelection(count > 0 ? count - 1 : 0);
    LoadLightProperties();
    UpdateLightPreview();
}

void CLightsBarDlg::SelectLight(int index)
{
    // An index the list already has selected returns at once, without loading the controls again.
    if (!IsCreated() || !m_lightList || index == m_lightList->GetSelection())
        return;
    // A negative index leaves the list's selection alone, and the controls are then reloaded from
    // that selection.
    if (index >= 0)
        m_lightList->SetSelection(index);
    LoadLightProperties();
    UpdateLightPreview();
}

// Renders the selected light from the model at the size of the preview well, then reuses the same
// picture, fitted to a cell, for its thumbnail. Changes to a light must be stored before this is
// called, or the old state is drawn.
void CLightsBarDlg::UpdateLightPreview()
{
    CStageLights* lights = Lights();
    if (!lights || !m_lightList || !m_preview)
        return;
    const int selected = m_lightList->GetSelection();
    if (selected < 0)
        return;
    const int w = m_preview->width(), h = m_preview->height();
    CImageFile image;
    // A well without any area cannot hold an image, so nothing is drawn until it has a size.
    if (w < 1 || h < 1 || image.Create(w, h, 24) != CImageFile::kOk)
        return;
    // Each byte gets the same value, so every pixel starts as a neutral grey. The cast makes the
    // size a std::size_t product.
    std::memset(image.GetBits(), kPreviewGrey, image.GetRowBytes() * static_cast<std::size_t>(h));
    const int index = lights->SelectNthActiveLight(selected);
    const StageLight* light = lights->GetLight(index);
    if (light && light->on) {
        lights->RenderLightPreview(image.GetBits(), w, h, index, kPreviewGrey);
        // The well is given the picture first because FitImageToCell then works on the same image
        // object.
        m_preview->SetImage(image);
        // Selection 0 in an empty list has no item to replace.
        if (selected < m_lightList->GetItemCount()) {
            m_lightList->FitImageToCell(image);
            m_lightList->SetItem(selected, &image, "");
        }
    }
    m_lightList->Invalidate();
}

// Copies the selected light's values into the controls. When no switched-on light is found, the
// controls keep what they showed before.
void CLightsBarDlg::LoadLightProperties()
{
    CStageLights* lights = Lights();
    if (!lights || !m_lightList)
        return;
    const StageLight* light = lights->GetLight(lights->SelectNthActiveLight(m_lightList->GetSelection()));
    if (!light || !light->on)
        return;
    SetSliderPos(kIntensity, Trunc(light->intensity * 100));
    SetSliderPos(kDiffuse, Trunc(light->diffuse * 100));
    SetSliderPos(kHighlight, Trunc(light->highlight * 100));
    SetSliderPos(kFalloff, Trunc(light->falloff));
    SetSliderPos(kType, light->type);
    // Colour parts run from 0 to 1 in the model and from 0 to 255 in the control: 0.5 gives 127.5
    // and is cut to 127.
    m_color->SetColor(RGB(Trunc(light->colour[0] * 255), Trunc(light->colour[1] * 255), Trunc(light->colour[2] * 255)));
}

// Writes all the controls into the selected light, not just the one that moved. They must
// therefore already show that light, which is why a change of selection goes through
// LoadLightProperties first.
void CLightsBarDlg::StoreLightProperties()
{
    CStageLights* lights = Lights();
    if (!lights || !m_lightList)
        return;
    const int index = lights->SelectNthActiveLight(m_lightList->GetSelection());
    StageLight* light = lights->GetLight(index);
    ILightsDocument* doc = Document();
    if (!light || !light->on || !doc)
        return;
    // The slider values written are one edit of the model (the stage lights keep no undo).
    doc->Edit(EditUndo::None, [&] {
        light->intensity = GetSliderPos(kIntensity) * 0.01;
        light->diffuse = GetSliderPos(kDiffuse) * 0.01;
        light->highlight = GetSliderPos(kHighlight) * 0.01;
        light->falloff = GetSliderPos(kFalloff);
        const COLORREF c = m_color->m_color;
        light->colour[0] = GetRValue(c) * (1.0 / 255);
        light->colour[1] = GetGValue(c) * (1.0 / 255);
        light->colour[2] = GetBValue(c) * (1.0 / 255);
        const int type = GetSliderPos(kType);
        // The target height is reset only on a real change of type, so moving another slider
        // leaves it as it is.
        if (type != light->type) {
            // The handles stay where they are on the image when the new type changes the height.
            CPoint highlight, target;
            // The positions have to be read before the type and target height change, since they
            // are what MoveLightTo restores afterwards. If they cannot be had, placed is false and
            // the light is not moved.
            const bool placed = lights->GetLightHandlePositions(index, highlight, target);
            const double height = light->target[2];
            light->type = type;
            light->target[2] = TargetHeightForType(type);
            // Going from a near light at 0.8 to a far one at 0.05 changes the height, so the light
            // is moved back under its old highlight point. With an equal height there is nothing
            // to correct.
            if (placed && light->target[2] != height)
                lights->MoveLightTo(index, highlight.x, highlight.y);
        }
    });
}

// Brings the picture up to date with the lights, in a fixed order: backdrop, cache, blend, views.
// Each step uses the result of the one before, so views updated earlier would show the old
// lighting.
void CLightsBarDlg::ApplyLights()
{
    ILightsDocument* doc = Document();
    CComposition* comp = Composition();
    CStageLights* lights = Lights();
    if (!doc || !comp || !lights)
        return;
    CWaitCursor wait;
    // Without a backdrop only this rendering is skipped; the blend and the views are still
    // refreshed.
    if (comp->m_pBackdrop)
        lights->Render(comp->m_pBackdrop, comp->m_nWorkWidth, comp->m_nWorkHeight);
    comp->InvalidateCache();
    doc->Reblend("Stage Lights");
    doc->UpdateAllViews();
}

void CLightsBarDlg::PointAtLight(int screenX)
{
    if (ILightsDocument* doc = Document())
        doc->ShowPointerArrow(screenX, 0);
}

// ---- Presets

void CLightsBarDlg::ListPresets()
{
    if (!m_presetList)
        return;
    m_presetList->RemoveAllItems();
    // Items are added in the order of m_entries, so an item's number is also its index there.
    // LoadPreset, DeletePreset and LoadPresetPreview depend on this.
    m_entries = m_presets.List();
    // The previews are decoded when their items are first drawn, so a folder of many presets
    // costs only the few shown; the shared default preview is decoded once per listing.
    m_defaultPreview.reset();
    m_presetList->SetImageSource([this](int index, CImageFile& image) { LoadPresetPreview(index, image); });
    for (const CLightPresets::Entry& entry : m_entries)
        m_presetList->AddItem(nullptr, DisplayName(entry.name), false);
    m_presetList->SetSelection(0);
    m_presetList->Invalidate();
}

// Decodes a preview at about the size shown (a preview file cannot make the list hold a huge
// picture) and fits it to a cell.
void CLightsBarDlg::DecodePreview(const std::filesystem::path& file, CImageFile& image)
{
    // Counted before loading, so a file that fails to decode counts as well.
    ++m_previewDecodes;
    // At least 1, so that a list without a usable cell width does not ask for a preview of size
    // zero.
    const int cell = std::max(1, m_presetList->CellWidth());
    image.SetPreviewSize(cell, cell);
    image.Load(file.string());
    // After a failed load there are no pixels to fit, and the image is left as it is.
    if (image.GetBits())
        m_presetList->FitImageToCell(image);
}

void CLightsBarDlg::LoadPresetPreview(int index, CImageFile& image)
{
    if (!m_presetList || index < 0 || index >= static_cast<int>(m_entries.size()))
        return;
    const CLightPresets::Entry& entry = m_entries[static_cast<std::size_t>(index)];
    const std::filesystem::path own = CLightPresets::PreviewPathOf(entry.path);
    // With an error code the file check does not throw; a path that cannot be examined counts as
    // having no preview of its own.
    std::error_code ec;
    if (std::filesystem::is_regular_file(own, ec)) {
        DecodePreview(own, image);
        return;
    }
    // The pointer is set before decoding, so a default preview that fails to load is not tried
    // again for each preset, only after the next ListPresets.
    if (!m_defaultPreview) {
        m_defaultPreview = std::make_unique<CImageFile>();
        DecodePreview(m_presets.PreviewFor(entry), *m_defaultPreview);
    }
    if (m_defaultPreview->GetBits())
        image.CopyFrom(*m_defaultPreview);
}

bool CLightsBarDlg::AskPresetName(std::string& name)
{
    CTextInputDlg dialog(this);
    dialog.m_strCaption = "Save Preset";
    dialog.m_strText = name;
    if (dialog.DoModal() != IDOK)
        return false;
    name = dialog.m_strText;
    return true;
}

void CLightsBarDlg::SavePreset()
{
    CStageLights* lights = Lights();
    if (!lights)
        return;
    // Offers the name of the preset loaded last. Only LoadPreset sets it, and saving under another
    // name does not change it.
    std::string name = m_currentPreset.empty() ? "new preset" : m_currentPreset;
    if (!AskPresetName(name))
        return;
    // A name that would leave the folder or replace the fallback preview is a file that cannot be
    // written there, without asking about a file of that name elsewhere.
    if (CLightPresets::IsValidName(name) && m_presets.Exists(name) &&
        AfxMessageBox("Style already Exist\nDo you want to overwrite the existing style: '" + name + "' ?",
                      MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    if (m_presets.Save(name, *lights) != CLightPresets::SaveResult::Saved)
        AfxMessageBox(kCannotWrite, MB_OK);
    ListPresets();
}

void CLightsBarDlg::DeletePreset()
{
    if (!m_presetList)
        return;
    const int selected = m_presetList->GetSelection();
    if (selected < 0 || selected >= static_cast<int>(m_entries.size()))
        return;
    // A copy, so the entry does not depend on m_entries while the question is open.
    const CLightPresets::Entry entry = m_entries[static_cast<std::size_t>(selected)];
    // An entry without a path has no file to delete; LoadPreset passes over such entries too.
    if (entry.path.empty())
        return;
    const std::string name = DisplayName(entry.name);
    if (AfxMessageBox("Delete Style\nDo you want to delete the  style: '" + name + "' ?", MB_YESNO | MB_ICONQUESTION) !=
        IDYES)
        return;
    // A preset installed with the program lies in a folder the user cannot write to: it stays, and
    // the failure is ignored.
    m_presets.Delete(entry);
    ListPresets();
}

void CLightsBarDlg::LoadPreset(int index)
{
    if (index < 0 || index >= static_cast<int>(m_entries.size()))
        return;
    const CLightPresets::Entry& entry = m_entries[static_cast<std::size_t>(index)];
    // Lights being non-null implies that Document() is too, which the call to TryEdit below relies
    // on.
    CStageLights* lights = Lights();
    if (entry.path.empty() || !lights)
        return;
    // A preset that cannot be read loads nothing, silently; the lights stay as they were.
    if (!Document()->TryEdit([&] { return CLightPresets::Load(entry.path, *lights); }))
        return;
    // Reached only after a successful load, so a failed one leaves the suggested name for saving
    // unchanged.
    m_currentPreset = entry.name;
    RebuildLightList();
    ApplyLights();
}

// ---- Notifications and commands

void CLightsBarDlg::OnHScroll(int code, int value, CWnd* sender)
{
    // Without a sender the id is 0, which matches none of the control ids.
    const int id = sender ? sender->GetDlgCtrlID() : 0;
    const int screenX = QCursor::pos().x();
    if (!sender || sender == m_preview) {
        // nothing
    } else if (sender == m_lightList) {
        // Choosing another light only reads from the model, so nothing is stored or rendered into
        // the backdrop.
        LoadLightProperties();
        UpdateLightPreview();
        PointAtLight(screenX);
    } else if (sender == m_presetList) {
        LoadPreset(value);
    } else if (sender == m_color) {
        StoreLightProperties();
        UpdateLightPreview();
        // While the colour is being dragged only the light and its preview follow; the full
        // rendering waits for the release.
        if (code == SB_ENDSCROLL)
            ApplyLights();
        else
            PointAtLight(screenX);
    } else if (id == kAmbient) {
        if (CStageLights* lights = Lights()) {
            Document()->Edit(EditUndo::None, [&] { lights->SetAmbient(GetSliderPos(kAmbient) * 0.01); });
            if (code == SB_ENDSCROLL)
                ApplyLights();
        }
    } else if (id >= kIntensity && id <= kType) {
        // The range test above needs the ids from kIntensity to kType, 1001 to 1005, to stay
        // consecutive. The ambient slider is 1047 and so has its own branch.
        if (id == kType)
            sender->RedrawWindow();
        // Storing comes first because the preview is rendered from the model, not from the
        // sliders.
        StoreLightProperties();
        UpdateLightPreview();
        if (code == SB_ENDSCROLL) {
            ApplyLights();
        } else if (code == SB_THUMBTRACK) {
            // The mouse can leave the slider during a drag, so the arrow is held to its width: on
            // a slider from 100 to 260, a mouse at 300 points at 260.
            const CRect r = sender->GetWindowRect();
            PointAtLight(std::clamp(screenX, r.left, r.right));
        }
    }
    CPaneDialog::OnHScroll(code, value, sender);
}

bool CLightsBarDlg::OnCommand(int id, int notifyCode, CWnd* sender)
{
    switch (id) {
    case kAdd:
        // Lights is tested before Document() is used. When AddLight reports failure, the list and
        // the picture are left untouched.
        if (CStageLights* lights = Lights(); lights && Document()->TryEdit([&] { return lights->AddLight(); })) {
            RebuildLightList();
            ApplyLights();
        }
        return true;
    case kDelete:
        if (CStageLights* lights = Lights(); lights && m_lightList && m_lightList->GetSelection() >= 0) {
            Document()->Edit(EditUndo::None, [&] { lights->RemoveLight(m_lightList->GetSelection()); });
            RebuildLightList();
            ApplyLights();
        }
        return true;
    case kRemoveAll:
        // The pane does not rebuild its list here; that happens through OnDocumentChange when the
        // document announces a change of its lights.
        if (ILightsDocument* doc = Document(); doc && IsCreated())
            doc->RemoveAllLights();
        return true;
    case kSavePreset:
        SavePreset();
        return true;
    case kDeletePreset:
        DeletePreset();
        return true;
    default:
        return CPaneDialog::OnCommand(id, notifyCode, sender);
    }
}
