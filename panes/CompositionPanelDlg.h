#pragma once

#include "controls/ImagePreviewWnd.h"
#include "panes/PaneDialog.h"

#include <QPointer>

#include <functional>
#include <set>
#include <string>

class CCaptionBar;
class CComposition;

// The "Composition" pane: a preview of the composite that returns to composition editing, the
// selected object's blend sliders (depth, opacity, ambient light, focus with its lens menu,
// shadow and offset), the blend-depth fix box and menu, and the clone, reset and knock-out
// buttons. A slider changes the object only when it is released, as one undo step followed by a
// re-blend; while it is dragged the view draws an arrow from the slider to the object.
class CCompositionPanelDlg : public CPaneDialog {
    Q_OBJECT
public:
    static constexpr unsigned IDD = 131;
    enum : int {
        kAddBackdrop = 1000,
        kEditComposition = 1004,
        kPreviewPlace = 1007,
        kDepthSlider = 1008,
        kOpacitySlider = 1009,
        kAmbientSlider = 1010,
        kDepthEdit = 1011,
        kOpacityEdit = 1012,
        kAmbientEdit = 1013,
        kFocusSlider = 1016,
        kFocusEdit = 1017,
        kShadowSlider = 1018,
        kParametersCaption = 1019,
        kResetRotation = 1020,
        kKnockOutCaption = 1021,
        kResetSize = 1022,
        kShadowEdit = 1023,
        kShadowOffsetSlider = 1024,
        kKnockOutAdd = 1025,
        kKnockOutEdit = 1026,
        kKnockOutRemove = 1027,
        kCloneCaption = 1028,
        kResetCaption = 1029,
        kReset3D = 1030,
        kShadowClone = 1032,
        kClone = 1033,
        kBlendDepthCaption = 1036,
        kSmudgeFix = 1037,
        kFixMenu = 1038,
        kLensMenu = 1039,
        kLensLabel = 1074,
    };
    static constexpr unsigned kFixMenuResource = 156;
    static constexpr unsigned kLensMenuResource = 165;

    explicit CCompositionPanelDlg(QWidget* parent = nullptr);

    BOOL OnInitDialog() override;

    // What the document's changes show (nothing while the pane has no window).
    void UpdatePreview();
    void UpdateKnockOutButtons(int hasKnockOut);

    // The selected object's parameters into the box, the sliders and the lens label.
    void LoadObjectParameters();
    void UpdateEditButton();
    // The blur kind, "Sharp" or nothing beside "Focus"; the lens button only while the focus blurs.
    void UpdateLensLabel();

    CImagePreviewWnd& Preview() { return m_preview; }

    // Opens a pop-up menu resource with the items of `checked` checked and returns the chosen
    // command (0 for none) without sending it. Tests replace it.
    std::function<unsigned(unsigned menuId, const std::set<unsigned>& checked, CPoint screen)> m_chooseFromMenu;

    void OnHScroll(int code, int value, CWnd* sender) override;
    bool OnCommand(int id, int notifyCode, CWnd* sender) override;

protected:
    void DoDataExchange() override;
    // The wheel over the number boxes 1011, 1012, 1013 and 1017 goes to their sliders.
    void wheelEvent(QWheelEvent* event) override;
    void OnDocumentBound() override;
    void OnDocumentChange(const CDocumentChange& change) override;

private:
    CImagePreviewWnd m_preview;
    QPointer<CCaptionBar> m_resetCaption;
    QPointer<CCaptionBar> m_cloneCaption;
    QPointer<CCaptionBar> m_knockOutCaption;
    QPointer<CCaptionBar> m_parametersCaption;
    int m_shownObjectId = 0; // the object whose values the sliders show; 0: the start values
    int m_shownKnockOut = -1; // what the knock-out buttons show: 1 a mask, 0 none, -1 not yet set

    // The composition while the pane has a document in composition editing.
    CComposition* EditedComposition() const;
    void FocusView();
    // Whether the keyboard focus is in the edit box linked to the slider.
    bool IsTypingInto(int sliderId) const;
    // Writes every slider's value into the selected object as one placement step and re-blends.
    void OnSliderReleased(int id);
    void OnSmudgeFixBox();
    void OnFixMenu();
    void OnLensMenu();
    void ResetPlacement(int id);
    unsigned ChooseFromMenu(unsigned menuId, const std::set<unsigned>& checked, int buttonId);
};
