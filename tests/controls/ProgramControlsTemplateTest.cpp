/*
 * Checks that a dialog template can name the library's control classes and that a dialog can turn
 * standard controls into its own classes. The template text is parsed and registered before the
 * dialog is created, because Create looks it up by the id 9101. During creation the dialog's data
 * exchange binds three controls and keeps the pointers, which the test then compares with what a
 * lookup by id returns. Class, place, text, visibility and painting are checked on the finished
 * dialog.
 */
#include "Recorder.h"
#include "controls/CaptionBar.h"
#include "controls/CaptionFrame.h"
#include "controls/ColorSelect.h"
#include "controls/FlatComboBox.h"
#include "controls/FontCombo.h"
#include "controls/GradientStatic.h"
#include "controls/LevelsBar.h"
#include "controls/LevelsSlider.h"
#include "controls/LightSphere.h"
#include "controls/ProgressBarCtrl.h"
#include "controls/SkinDialog.h"
#include "controls/SkinTabCtrl.h"
#include "controls/ToneCurveCtrl.h"
#include "platform/qt/TabCtrl.h"

#include <gtest/gtest.h>

namespace {

// Every control class of the library named in a template, plus a plain tab control and a static
// that the dialog binds to its own classes.
const char* kTemplate = R"({
  "id": 9101, "caption": "Controls", "rect": [0, 0, 300, 220],
  "style": ["WS_POPUP", "WS_CAPTION"],
  "controls": [
    {"class": "CCaptionBar", "id": 2001, "text": "Section", "rect": [5, 5, 100, 10]},
    {"class": "CProgressBarCtrl", "id": 2002, "rect": [5, 20, 100, 9]},
    {"class": "CSkinTabCtrl", "id": 2003, "rect": [5, 35, 100, 40]},
    {"class": "CLevelsSlider", "id": 2004, "rect": [5, 80, 100, 10]},
    {"class": "CColorSelect", "id": 2005, "rect": [5, 95, 100, 15]},
    {"class": "CFontCombo", "id": 2006, "rect": [5, 115, 100, 12], "style": ["CBS_DROPDOWNLIST"]},
    {"class": "CToneCurveCtrl", "id": 2007, "rect": [110, 5, 80, 80]},
    {"class": "cLevelsBar", "id": 2008, "rect": [110, 90, 80, 10]},
    {"class": "CFlatComboBox", "id": 2009, "rect": [110, 105, 80, 60], "style": ["CBS_DROPDOWN"]},
    {"class": "CGradientStatic", "id": 2010, "rect": [110, 125, 80, 10]},
    {"class": "CCaptionFrame", "id": 2011, "text": "Group", "rect": [200, 5, 90, 50]},
    {"class": "CLightSphere", "id": 2012, "rect": [200, 60, 60, 60]},
    {"class": "SysTabControl32", "id": 2013, "rect": [200, 125, 90, 40]},
    {"class": "Static", "id": 2014, "text": "Bound", "rect": [5, 130, 100, 10]},
    {"class": "CSkinTabCtrl", "id": 2015, "rect": [5, 150, 100, 40], "style": ["!WS_VISIBLE"]},
    {"class": "Button", "id": 2, "text": "Cancel", "rect": [240, 200, 50, 14]}
  ] })";

class CBindingDialog : public CSkinDialog {
public:
    CBindingDialog() : CSkinDialog(9101) {}
    // These stay null until Create has run the data exchange.
    CSkinTabCtrl* tabs = nullptr;
    CCaptionBar* caption = nullptr;
    CCaptionBar* again = nullptr;

protected:
    void DoDataExchange() override
    {
        // In the template 2013 is a SysTabControl32 and 2014 a Static, so both are replaced here
        // by a new window of the wanted class.
        tabs = BindControl<CSkinTabCtrl>(2013);
        caption = BindControl<CCaptionBar>(2014);
        again = BindControl<CCaptionBar>(2001); // already one: kept as it is
    }
};

template <class T>
bool Is(CWnd* w)
{
    // Null gives false, so a missing control fails like one of the wrong class. A class derived
    // from T passes too.
    return qobject_cast<T*>(w) != nullptr;
}

} // namespace

TEST(ProgramControls, TemplatesNameThemAndDialogsBindThem)
{
    CDialogTemplate t;
    std::string error;
    ASSERT_TRUE(CDialogTemplate::Parse(kTemplate, t, &error)) << error;
    CDialogTemplate::Register(t);
    CBindingDialog dlg;
    ASSERT_TRUE(dlg.Create(9101, nullptr));
    EXPECT_TRUE(Is<CCaptionBar>(dlg.GetControl(2001)));
    EXPECT_TRUE(Is<CProgressBarCtrl>(dlg.GetControl(2002)));
    EXPECT_TRUE(Is<CSkinTabCtrl>(dlg.GetControl(2003)));
    EXPECT_TRUE(Is<CLevelsSlider>(dlg.GetControl(2004)));
    EXPECT_TRUE(Is<CColorSelect>(dlg.GetControl(2005)));
    EXPECT_TRUE(Is<CFontCombo>(dlg.GetControl(2006)));
    EXPECT_TRUE(Is<CToneCurveCtrl>(dlg.GetControl(2007)));
    // The template spells this class cLevelsBar, and that spelling has to lead to CLevelsBar.
    EXPECT_TRUE(Is<CLevelsBar>(dlg.GetControl(2008)));
    EXPECT_TRUE(Is<CFlatComboBox>(dlg.GetControl(2009)));
    EXPECT_TRUE(Is<CGradientStatic>(dlg.GetControl(2010)));
    EXPECT_TRUE(Is<CCaptionFrame>(dlg.GetControl(2011)));
    EXPECT_TRUE(Is<CLightSphere>(dlg.GetControl(2012)));

    // A plain tab control stays plain until the dialog binds it; binding keeps place and text.
    ASSERT_TRUE(dlg.tabs);
    // The lookup must return the replacement; otherwise the dialog and its bound pointer would
    // work on two different windows.
    EXPECT_EQ(dlg.GetDlgItem(2013), dlg.tabs);
    ASSERT_TRUE(dlg.caption);
    EXPECT_EQ(dlg.GetControl(2014), dlg.caption);
    EXPECT_EQ(dlg.caption->GetWindowText(), "Bound");
    // The template gives left, top, width and height, CRect the edges: 5 + 100 = 105 and 130 + 10
    // = 140. The 30 pixels are the dialog's shift of its controls below the title band; a bound
    // control must have it exactly once.
    EXPECT_EQ(dlg.caption->GetRectInParent().top, dlg.MapDialogRect(CRect(5, 130, 105, 140)).top + 30);
    EXPECT_EQ(dlg.again, dlg.GetControl(2001));

    // A replaced control keeps the visibility of the template's, in its style too: a tab control
    // from the template paints without being clicked first.
    for (CWnd* shown : {dlg.GetControl(2003), static_cast<CWnd*>(dlg.tabs)}) {
        // isHidden tells the control's own state, while isVisible would also depend on the dialog
        // being shown.
        EXPECT_FALSE(shown->isHidden());
        EXPECT_TRUE(shown->GetStyle() & WS_VISIBLE);
    }
    // The entry with "!WS_VISIBLE" is the hidden one; 2003 and 2013 name no visibility and come
    // out visible, so that is the default.
    CWnd* hidden = dlg.GetControl(2015);
    EXPECT_TRUE(hidden->isHidden());
    EXPECT_FALSE(hidden->GetStyle() & WS_VISIBLE);
    // This is the control named in the template, 2003, not the bound dlg.tabs, which is 2013.
    auto* tabs = static_cast<CSkinTabCtrl*>(dlg.GetControl(2003));
    tabs->InsertItem(0, "One");
    tabs->InsertItem(1, "Two");
    const QImage image = tabs->grab().toImage();
    // The point is halfway across and near the bottom, away from the tabs at the top, so it shows
    // the page colour once the control has painted.
    EXPECT_EQ(image.pixel(image.width() / 2, image.height() - 5), Rgb(CSkinTabCtrl::kPage));
    dlg.DestroyWindow();
}
