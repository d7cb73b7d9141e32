#include "ViewFixture.h"
#include "ViewUpdate.h"

#include "platform/base/CommandIds.h"

// The command twice: the anaglyph draft with its notice and help page, then back to normal.
TEST_F(ViewFixture, Anaglyph3DCommandSwitchesTheModeOnAndBack)
{
    SetBackdrop(60, 40);
    doc.m_composition.RenderDraft();
    view.Reblend().SetFullResolution(1);
    doc.m_mode = IViewDocument::EditSource;
    view.OnAnaglyph3D();
    EXPECT_EQ(doc.m_mode, IViewDocument::EditComposition);
    EXPECT_FALSE(view.Reblend().IsFullResolution());
    EXPECT_TRUE(doc.m_composition.IsStereoMode());
    EXPECT_TRUE(doc.IsModeOn(ViewMode::Stereo)); // the 3D pane shows
    EXPECT_EQ(Update(view, ID_ANAGLYPH_3D).checked, 1);
    EXPECT_EQ(view.Painter().GetLongNotice(), "Prepare your Red-Cyan 3D glasses");
    EXPECT_EQ(doc.m_helpPage, "anaglyph");
    EXPECT_TRUE(view.IsTimerRunning(CCorvalaView::kAnaglyphTimer));

    // The timer's re-blend shows the anaglyph: a grey backdrop shifted by depth has coloured edges.
    view.OnTimer(CCorvalaView::kAnaglyphTimer);
    EXPECT_TRUE(doc.m_composition.m_secondEye.IsValid());

    view.OnAnaglyph3D();
    EXPECT_FALSE(doc.m_composition.IsStereoMode());
    EXPECT_FALSE(doc.IsModeOn(ViewMode::Stereo));
    EXPECT_EQ(Update(view, ID_ANAGLYPH_3D).checked, 0);
    EXPECT_EQ(view.Painter().GetLongNotice(), "Back to Normal");
    EXPECT_EQ(doc.m_helpPage, "index");
}

TEST_F(ViewFixture, Anaglyph3DWithoutABackdropChangesNothing)
{
    doc.m_composition.RenderDraft(); // the empty canvas
    view.OnAnaglyph3D();
    EXPECT_FALSE(doc.m_composition.IsStereoMode());
    EXPECT_TRUE(view.Painter().GetLongNotice().empty());
    EXPECT_FALSE(view.IsTimerRunning(CCorvalaView::kAnaglyphTimer));
}
