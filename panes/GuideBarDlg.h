#pragma once

#include "panes/PaneDialog.h"

class IGuideBarDocument;

// The bar of the pane "Interactive Masking by Suggestion": three pictured steps (background
// guides, object guides, Calculate), the quality of the calculation, Clear, and the three ends of
// the run (Apply, Apply+ (Add), Cancel), which the active view carries out.
class CGuideBarDlg : public CPaneDialog {
    Q_OBJECT
public:
    static constexpr unsigned IDD = 235;
    enum ControlId {
        kCalculate = 1017,
        kClear = 1020,
        kSpeed = 1063,
        kPrecision = 1064,
        kBackgroundGuide = 1069,
        kApply = 1070,
        kCancel = 1071,
        kObjectGuide = 1072,
        kApplyAdd = 1073,
    };

    explicit CGuideBarDlg(QWidget* parent = nullptr);

    BOOL OnInitDialog() override;
    bool OnCommand(int id, int notifyCode, CWnd* sender) override;

    // "Background Guide" shows pressed unless object guides are painted, "Object Guide" while
    // they are. Nothing while the bar has no window.
    void UpdateGuideButtons();

    // The quality chosen in the radio group.
    AutoMaskQuality m_nQuality = AutoMaskQuality::Speed;

protected:
    void OnDocumentChange(const CDocumentChange& change) override;

private:
    IGuideBarDocument* Document() const;
    void SetGuideKind(GuideKind kind);
};
