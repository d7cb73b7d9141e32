// Every control id a dialog or pane class names must be a control of its template in
// res/dialogs: a control the code asks for and the template lacks would be found nowhere.
#include "browser/ImageBrowserDlg.h"
#include "controls/PopupSliderDlg.h"
#include "dialogs/BrightnessContrastDlg.h"
#include "dialogs/HueSatDlg.h"
#include "dialogs/LevelsDlg.h"
#include "dialogs/MessageDialog.h"
#include "dialogs/ObjectInfoDlg.h"
#include "dialogs/ProgressDlg.h"
#include "dialogs/QuickTextDlg.h"
#include "dialogs/TextInputDlg.h"
#include "dialogs/TutorialDlg.h"
#include "docview/AboutDlg.h"
#include "liquify/LiquifyDlg.h"
#include "panes/CompositionPanelDlg.h"
#include "panes/GuideBarDlg.h"
#include "panes/LightsBarDlg.h"
#include "panes/QuickHelpPane.h"
#include "panes/SourcePanelDlg.h"
#include "panes/StereoBarDlg.h"
#include "platform/qt/DialogTemplate.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

// A row ties one dialog or pane class to its template by templateId, which is the key every lookup
// uses; the class name in dialog only appears in failure messages. An empty ids list is a valid
// row: it asks for no controls but still requires that the template exists.
struct DialogIds {
    const char* dialog;
    unsigned templateId;
    std::vector<int> ids;
};

// The table is a local static returned by reference, so separate calls give iterators into the
// same vector. The search below takes begin() and end() from two calls and would compare unrelated
// iterators if a copy were returned.
const std::vector<DialogIds>& Table()
{
    using A = CAboutDlg;
    using B = CBrightnessContrastDlg;
    using C = CCompositionPanelDlg;
    using G = CGuideBarDlg;
    using H = CHueSatDlg;
    using I = CImageBrowserDlg;
    using L = CLevelsDlg;
    using Li = CLightsBarDlg;
    using Lq = CLiquifyDlg;
    using M = CMessageDialog;
    using O = CObjectInfoDlg;
    using Q = CQuickTextDlg;
    using S = CSourcePanelDlg;
    using St = CStereoBarDlg;
    using T = CTutorialDlg;
    // The rows are kept by hand. A control id added to a class is checked once it is listed here,
    // and a new template file needs a row or the test fails. Template ids must be unique among the
    // rows, because the search stops at the first match and would leave the ids of a second row
    // unread.
    static const std::vector<DialogIds> table = {
        {"CAboutDlg", A::IDD, {A::kBuild, A::kFooterLeft, A::kFooterRight}},
        {"CProgressDlg", CProgressDlg::IDD, {}},
        {"CMessageDialog", M::IDD, {M::kBody, M::kHeading, M::kLeftButton}},
        {"CSourcePanelDlg", S::kTemplateId,
         {S::IDC_ADD_SOURCE, S::IDC_BRUSH_SIZE, S::IDC_BRUSH_SOFTNESS, S::IDC_EDIT_SOURCE, S::IDC_BRUSH_OPACITY,
          S::IDC_MODE_SLIDER, S::IDC_DELETE, S::IDC_SAVE, S::IDC_CLEAR, S::IDC_FEATHER, S::IDC_INVERT,
          S::IDC_MASK_CAPTION, S::IDC_SELECTION_CAPTION, S::IDC_SHRINK, S::IDC_EXPAND, S::IDC_SHARPEN,
          S::IDC_MODE_CAPTION, S::IDC_SIZE_CAPTION, S::IDC_SOFTNESS_CAPTION, S::IDC_OPACITY_CAPTION,
          S::IDC_ADD_MODE, S::IDC_INSIDE, S::IDC_FROM_CURVE, S::IDC_HIDE_MASK, S::IDC_STRIP_PLACE}},
        {"CCompositionPanelDlg", C::IDD,
         {C::kAddBackdrop, C::kEditComposition, C::kPreviewPlace, C::kDepthSlider, C::kOpacitySlider,
          C::kAmbientSlider, C::kDepthEdit, C::kOpacityEdit, C::kAmbientEdit, C::kFocusSlider, C::kFocusEdit,
          C::kShadowSlider, C::kParametersCaption, C::kResetRotation, C::kKnockOutCaption, C::kResetSize,
          C::kShadowEdit, C::kShadowOffsetSlider, C::kKnockOutAdd, C::kKnockOutEdit, C::kKnockOutRemove,
          C::kCloneCaption, C::kResetCaption, C::kReset3D, C::kShadowClone, C::kClone, C::kBlendDepthCaption,
          C::kSmudgeFix, C::kFixMenu, C::kLensMenu, C::kLensLabel}},
        {"CQuickHelpPane", CQuickHelpPane::kTemplateId, {}},
        {"CLevelsDlg", L::IDD,
         {L::kTabs, L::kHistogramBox, L::kCurveBox, L::kInputSlider, L::kOutputSlider, L::kInBlackEdit,
          L::kGammaEdit, L::kInWhiteEdit, L::kOutBlackEdit, L::kOutWhiteEdit, L::kOutBlackButton,
          L::kOutWhiteButton, L::kBlackDropper, L::kWhiteDropper, L::kReset}},
        {"CBrightnessContrastDlg", B::IDD, {B::kReset}},
        {"CHueSatDlg", H::IDD,
         {H::kHueSlider, H::kSaturationSlider, H::kLightnessSlider, H::kHueEdit, H::kSaturationEdit,
          H::kLightnessEdit, H::kColorize, H::kReset}},
        {"CLiquifyDlg", Lq::IDD, {Lq::IDC_REMOVE, Lq::IDC_WINDOW_PLACE, Lq::IDC_SIZE_PLACE, Lq::IDC_STRENGTH_PLACE}},
        {"CTutorialDlg", T::IDD, {T::kFrame, T::kShowOnStart, T::kMinimize}},
        {"CObjectInfoDlg", O::IDD, {O::kListing, O::kPreviewPlace}},
        {"CTextInputDlg", CTextInputDlg::IDD, {CTextInputDlg::kEdit}},
        {"CQuickTextDlg", Q::IDD,
         {Q::kFontCombo, Q::kBold, Q::kItalic, Q::kColorFrame, Q::kTextCaption, Q::kText, Q::kBlendCaption,
          Q::kOverlay, Q::kBackgroundBlend}},
        {"CImageBrowserDlg", I::IDD,
         {I::IDC_BROWSER_PLACE, I::IDC_FOLDER_UP, I::IDC_CLOSE, I::IDC_TREE_PLACE, I::IDC_LOAD_MANUALLY,
          I::IDC_PREVIEW}},
        {"CPopupSliderDlg", CPopupSliderDlg::IDD, {}},
        {"CLightsBarDlg", Li::kTemplateId,
         {Li::kIntensity, Li::kDiffuse, Li::kHighlight, Li::kFalloff, Li::kType, Li::kStageCaption,
          Li::kLightsCaption, Li::kPropertiesCaption, Li::kPresetsCaption, Li::kAdd, Li::kDelete,
          Li::kLightListPlace, Li::kColorPlace, Li::kAmbient, Li::kPreviewPlace, Li::kRemoveAll, Li::kSavePreset,
          Li::kDeletePreset, Li::kPresetListPlace}},
        {"CStereoBarDlg", St::kTemplateId,
         {St::kDoubleDepth, St::kExportAnaglyph, St::kExportSideBySide, St::kZeroObjects, St::kObjectCaption,
          St::kExportCaption, St::kTargetCaption, St::kBackdropCaption, St::kGlobalCaption, St::kObjectTiltH,
          St::kObjectTiltV, St::kBackdropTiltH, St::kBackdropTiltV, St::kGlasses, St::kObjectDepth,
          St::kBackdropDepth, St::kZeroTilts, St::kRelief, St::kZeroRelief, St::kTargetWeb, St::kTargetPrint,
          St::kMethodBasic, St::kMethodRivalry, St::kMethodDubois}},
        {"CGuideBarDlg", G::IDD,
         {G::kCalculate, G::kClear, G::kSpeed, G::kPrecision, G::kBackgroundGuide, G::kApply, G::kCancel,
          G::kObjectGuide, G::kApplyAdd}},
    };
    return table;
}

} // namespace

TEST(DialogControlIds, EveryTemplateHasItsDialogAndHoldsEveryControlIdTheDialogNames)
{
    // The leading colon makes this a Qt resource path, so the test reads the templates built into
    // the test program and not files from the working directory. entryList gives bare file names,
    // which is why the folder is put in front again before each file is opened.
    const QStringList files = QDir(QStringLiteral(":/dialogs")).entryList({QStringLiteral("*.json")}, QDir::Files);
    // With no files the loop would do nothing and the last check would fail once for each row.
    // Stopping here gives one failure that points at the listing.
    ASSERT_FALSE(files.isEmpty());
    // Collects the id of each parsed template for the check in the other direction at the end.
    std::set<unsigned> seen;
    for (const QString& name : files) {
        QFile file(QStringLiteral(":/dialogs/") + name);
        // A file that can't be opened or parsed ends the whole test, since an ASSERT returns from
        // the function. The checks on single controls use EXPECT, so one run reports all the ids a
        // template lacks.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        // Declared inside the loop so that each file is parsed into a fresh template and no
        // controls carry over from the previous one.
        CDialogTemplate tmpl;
        std::string error;
        ASSERT_TRUE(CDialogTemplate::Parse(file.readAll(), tmpl, &error)) << name.toStdString() << ": " << error;
        // Recorded before the row is looked up, so a template counts as present even when the
        // lookup then fails.
        seen.insert(tmpl.id);
        const auto row = std::find_if(Table().begin(), Table().end(),
                                      [&](const DialogIds& d) { return d.templateId == tmpl.id; });
        if (row == Table().end()) {
            ADD_FAILURE() << name.toStdString() << ": no dialog class in the table";
            // Without a row there are no ids to compare, and reading through the end iterator
            // below would be undefined.
            continue;
        }
        // The comparison runs one way: each id in the row must be in the template, while controls
        // of the template that the row doesn't list are accepted.
        for (int id : row->ids) {
            const bool present = std::any_of(tmpl.controls.begin(), tmpl.controls.end(),
                                             [&](const CControlTemplate& c) { return c.id == id; });
            EXPECT_TRUE(present) << row->dialog << " names control " << id << ", which template " << tmpl.id
                                 << " lacks";
        }
    }
    // The reverse check catches a class whose template is gone. For rows without ids, such as
    // CProgressDlg, finding the template is the only demand made.
    for (const DialogIds& d : Table())
        EXPECT_TRUE(seen.count(d.templateId)) << d.dialog << ": no template " << d.templateId;
}
