#pragma once

#include "panes/IStereoPane.h"
#include "panes/PaneDialog.h"

#include <map>
#include <string>

class CCaptionBar;
class CComposition;
class IStereoDocument;

// The "3D Anaglyph Settings" pane, shown while the view's anaglyph 3D mode is on: the stereo
// depth and tilts of the selected object and of the backdrop, the pseudo relief, the anaglyph
// colour method and a depth doubling for small pictures, and the exports of the stereo composite
// as an anaglyph or a side-by-side pair, from the draft ("Web/TV") or at full resolution
// ("Print"). Sliders change the composition only when released; only the values whose slider
// moved are written, so the others keep their exact values whatever the depth factor.
class CStereoBarDlg : public CPaneDialog, public IStereoPane {
    Q_OBJECT
public:
    static constexpr unsigned kTemplateId = 234;
    enum : int {
        kDoubleDepth = 1006, kExportAnaglyph = 1015, kExportSideBySide = 1016, kZeroObjects = 1020,
        kObjectCaption = 1021, kExportCaption = 1022, kTargetCaption = 1023, kBackdropCaption = 1028,
        kGlobalCaption = 1029, kObjectTiltH = 1048, kObjectTiltV = 1049, kBackdropTiltH = 1050,
        kBackdropTiltV = 1051, kGlasses = 1053, kObjectDepth = 1055, kBackdropDepth = 1056, kZeroTilts = 1057,
        kRelief = 1058, kZeroRelief = 1059, kTargetWeb = 1063, kTargetPrint = 1064, kMethodBasic = 1066,
        kMethodRivalry = 1067, kMethodDubois = 1068,
    };
    static constexpr UINT_PTR kReblendTimer = 1;
    static constexpr UINT_PTR kApplyTimer = 2;

    CStereoBarDlg();

    BOOL OnInitDialog() override;

    // IStereoPane: the sliders from the composition (in anaglyph 3D mode only).
    void UpdateStereoValues() override { LoadFromDocument(); }
    void LoadFromDocument();
    // Writes the sliders (times the depth factor) to the composition and re-blends; with `all`
    // every value, otherwise those whose slider moved since it was last loaded or written.
    void ApplySliders(bool all);
    void ExportAnaglyph();
    void ExportSideBySide();

    // The name the 3D export proposes: the project's file name with `suffix` in place of its
    // extension; empty without a project, the plain name when it has no extension.
    static std::string ProposedExportName(const std::string& projectPath, const std::string& suffix);

    int GetDepthFactor() const { return m_nDepthFactor; }
    int GetMethod() const { return m_nMethod; }
    int GetTarget() const { return m_nTarget; }

    void OnHScroll(int code, int value, CWnd* sender) override;
    bool OnCommand(int id, int notifyCode, CWnd* sender) override;
    void OnTimer(UINT_PTR id) override;

protected:
    void DoDataExchange() override;
    void OnDocumentChange(const CDocumentChange& change) override;

private:
    int m_nTarget = 0;     // 0 "Web/TV", 1 "Print"
    int m_nMethod = 2;     // the composition's anaglyph mode
    int m_bDoubleDepth = 0;
    int m_nDepthFactor = 1;
    // Each slider's position when it was last loaded from or written to the composition.
    std::map<int, int> m_shown;

    IStereoDocument* Document() const;
    CComposition* Composition() const;
    // Reads the radio buttons and the check box into the members.
    void ReadControls();
    bool IsSlider(int id) const;
};
