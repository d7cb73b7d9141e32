#pragma once

#include "imaging/ImageFile.h"
#include "panes/LightPresets.h"
#include "panes/PaneDialog.h"

#include <memory>
#include <string>
#include <vector>

class CCaptionBar;
class CColorSelect;
class CComposition;
class CImageWellWnd;
class CStageLights;
class CThumbStrip;
class ILightsDocument;

// The "Stage Lights" pane: the ambient light, the list of switched-on lights with the selected
// light's intensity, diffuse light, highlight, falloff, type and colour and a preview of it alone,
// and the light presets (installed ones and the user's own) with their previews. Slider moves
// change the selected light and its preview at once; the backdrop is lit again and the draft
// re-blended when a slider or the colour is released, and after Add, Del and loading a preset.
class CLightsBarDlg : public CPaneDialog {
    Q_OBJECT
public:
    static constexpr unsigned kTemplateId = 232;
    // The message for a preset data file that cannot be written.
    static constexpr const char* kCannotWrite =
        "Cannot Write\nYou don't have permission to write to the Program Files folder.\nFor Vista/W7 you need to "
        "set the software to 'Run as Administrator')";
    enum : int {
        kIntensity = 1001, kDiffuse = 1002, kHighlight = 1003, kFalloff = 1004, kType = 1005,
        kStageCaption = 1019, kLightsCaption = 1021, kPropertiesCaption = 1022, kPresetsCaption = 1023,
        kAdd = 1043, kDelete = 1044, kLightListPlace = 1045, kColorPlace = 1046, kAmbient = 1047,
        kPreviewPlace = 1048, kRemoveAll = 1049, kSavePreset = 1050, kDeletePreset = 1051, kPresetListPlace = 1053,
    };

    CLightsBarDlg(std::filesystem::path installedPresets, std::filesystem::path userPresets);

    BOOL OnInitDialog() override;

    // What the document's changes show (nothing while the pane has no window).
    void RebuildLightList();
    void SelectLight(int index);
    void UpdateLightPreview();

    void LoadLightProperties();
    void StoreLightProperties();
    void ApplyLights();
    void ListPresets();
    void SavePreset();
    void DeletePreset();
    void LoadPreset(int index);

    // The target height of a light of the type: low for far lights, high for near ones.
    static double TargetHeightForType(int type);

    CThumbStrip* PresetList() const { return m_presetList; }
    CThumbStrip* LightList() const { return m_lightList; }
    CColorSelect* ColorControl() const { return m_color; }
    CImageWellWnd* Preview() const { return m_preview; }
    const std::vector<CLightPresets::Entry>& PresetEntries() const { return m_entries; }
    const std::string& CurrentPresetName() const { return m_currentPreset; }
    const CLightPresets& Presets() const { return m_presets; }
    // How many preview files the preset list has decoded since the pane was made.
    int PreviewDecodes() const { return m_previewDecodes; }

    void OnHScroll(int code, int value, CWnd* sender) override;
    bool OnCommand(int id, int notifyCode, CWnd* sender) override;

protected:
    void DoDataExchange() override;
    void OnDocumentChange(const CDocumentChange& change) override;
    // Asks for a preset's name, starting from `name`; false on Cancel.
    virtual bool AskPresetName(std::string& name);

private:
    CLightPresets m_presets;
    std::vector<CLightPresets::Entry> m_entries;
    std::string m_currentPreset;
    CCaptionBar* m_presetsCaption = nullptr;
    CCaptionBar* m_propertiesCaption = nullptr;
    CCaptionBar* m_stageCaption = nullptr;
    CCaptionBar* m_lightsCaption = nullptr;
    CThumbStrip* m_presetList = nullptr;
    CThumbStrip* m_lightList = nullptr;
    CColorSelect* m_color = nullptr;
    CImageWellWnd* m_preview = nullptr;
    std::unique_ptr<CImageFile> m_defaultPreview; // decoded when first needed, per listing
    int m_previewDecodes = 0;

    ILightsDocument* Document() const;
    CComposition* Composition() const;
    // The composition's lights while the pane has a document and a window; null otherwise.
    CStageLights* Lights() const;
    void PointAtLight(int screenX);
    void LoadPresetPreview(int index, CImageFile& image);
    void DecodePreview(const std::filesystem::path& file, CImageFile& image);
};
