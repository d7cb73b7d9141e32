// How the Composition pane's buttons look in each state, where its menus open, and the values
// its lens menu and shadow sliders read and write.
#include "CompositionFixture.h"

#include "controls/ImagePreviewWnd.h"
#include "controls/SkinButton.h"
#include "panes/CompositionPanelDlg.h"
#include "platform/base/CommandIds.h"

#include <cstring>

namespace {

struct CompositionPaneLookTest : CompositionFixture {
    CCompositionPanelDlg* pane = nullptr;

    void SetUp() override
    {
        CompositionFixture::SetUp();
        pane = dynamic_cast<CCompositionPanelDlg*>(frame->GetPaneDialog(CMainFrame::kCompositionPane));
        ASSERT_NE(pane, nullptr);
        ASSERT_TRUE(pane->IsCreated());
        pane->LoadObjectParameters();
    }
    CSkinButton* Button(int id) const { return dynamic_cast<CSkinButton*>(pane->GetControl(id)); }
    void Click(int id) { pane->OnCommand(id, BN_CLICKED, pane->GetControl(id)); }
    // The pointer entering or leaving the preview (it is over no window in a test).
    void HoverChanged() { pane->OnHScroll(CImagePreviewWnd::kHoverChanged, 0, &pane->Preview()); }
};

// The "Editing Composition" button is pressed while the composition is edited, also after the
// pointer has left the preview, and raised while a source is edited.
TEST_F(CompositionPaneLookTest, EditButtonIsPressedExactlyInCompositionEditing)
{
    CSkinButton* edit = Button(CCompositionPanelDlg::kEditComposition);
    ASSERT_NE(edit, nullptr);
    const struct {
        EditMode mode;
        const char* text;
        bool pressed;
    } cases[] = {{CCorvalaDoc::EditSource, "Edit Composition", false},
                 {CCorvalaDoc::EditComposition, "Editing Composition", true},
                 {CCorvalaDoc::EditSource, "Edit Composition", false}};
    for (const auto& c : cases) {
        doc->SetEditMode(c.mode);
        EXPECT_EQ(edit->GetWindowText(), c.text);
        EXPECT_EQ(edit->m_active != 0, c.pressed) << c.text;
        HoverChanged();
        EXPECT_EQ(edit->m_active != 0, c.pressed) << c.text << ", the pointer gone";
    }
}

TEST_F(CompositionPaneLookTest, KnockOutEditIsAccentedOnlyWithAMaskToEdit)
{
    CSkinButton* edit = Button(CCompositionPanelDlg::kKnockOutEdit);
    for (int hasMask : {1, 0, 1}) {
        pane->UpdateKnockOutButtons(hasMask);
        EXPECT_EQ(edit->m_toggleLook != 0, hasMask != 0) << hasMask;
        EXPECT_EQ(edit->isEnabled(), hasMask != 0);
        EXPECT_EQ(pane->GetControl(CCompositionPanelDlg::kKnockOutAdd)->isEnabled(), hasMask == 0);
    }
}

// The fix and lens menus open at the top-right corner of their ">" buttons.
TEST_F(CompositionPaneLookTest, MenusOpenAtTheTopRightOfTheirButton)
{
    comp->SetSelectedFocus(-20);
    pane->LoadObjectParameters();
    CPoint at(-1, -1);
    pane->m_chooseFromMenu = [&](unsigned, const std::set<unsigned>&, CPoint screen) {
        at = screen;
        return 0u;
    };
    for (int id : {CCompositionPanelDlg::kFixMenu, CCompositionPanelDlg::kLensMenu}) {
        CWnd* button = pane->GetControl(id);
        ASSERT_GT(button->width(), 1);
        const QPoint corner = button->mapToGlobal(QPoint(button->width(), 0));
        Click(id);
        EXPECT_EQ(at.x, corner.x()) << id;
        EXPECT_EQ(at.y, corner.y()) << id;
    }
}

// A lens kind chosen for a blurred object shows in the composition at once.
TEST_F(CompositionPaneLookTest, ChoosingALensReblendsTheBlurredObject)
{
    comp->SetSelectedFocus(-40);
    comp->RenderDraft();
    pane->LoadObjectParameters();
    pane->m_chooseFromMenu = [](unsigned, const std::set<unsigned>&, CPoint) { return ID_LENS_HIGH_BLOOM_BLUR; };
    // Scribbled over: only a new render brings the picture back.
    CDib32& main = comp->m_main;
    std::memset(main.GetBits(), 7, static_cast<std::size_t>(main.GetWidth()) * main.GetHeight() * 4);
    Click(CCompositionPanelDlg::kLensMenu);
    EXPECT_EQ(comp->GetSelectedBlurMode(), 2);
    EXPECT_NE(main.GetBits()[(75 * 200 + 100) * 4], 7) << "no re-blend after the lens changed";
}

// The Offset slider shows and writes the shadow's offset, the Shadow slider its strength.
TEST_F(CompositionPaneLookTest, ShadowSlidersReadAndWriteTheirOwnValues)
{
    comp->SetSelectedShadow(40, 15);
    pane->LoadObjectParameters();
    EXPECT_EQ(pane->GetSliderPos(CCompositionPanelDlg::kShadowSlider), 40);
    EXPECT_EQ(pane->GetSliderPos(CCompositionPanelDlg::kShadowOffsetSlider), 15);
    pane->SetSliderPos(CCompositionPanelDlg::kOpacitySlider, 60);
    pane->OnHScroll(8, 60, pane->GetControl(CCompositionPanelDlg::kOpacitySlider));
    EXPECT_EQ(comp->GetSelectedOpacity(), 60);
    EXPECT_EQ(comp->GetSelectedShadow(), 40);
    EXPECT_EQ(comp->GetSelectedShadowOffset(), 15);
}

} // namespace
