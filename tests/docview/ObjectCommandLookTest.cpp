// What the object and backdrop commands show besides the change itself: the re-blend's caption,
// the Source pane's thumbnail of a locked object, and the view fitted to a turned backdrop.
#include "CompositionFixture.h"

#include "controls/ThumbStrip.h"
#include "panes/SourcePanelDlg.h"
#include "platform/base/CommandIds.h"

namespace {

using ObjectCommandLookTest = CompositionFixture;

TEST_F(ObjectCommandLookTest, HideAndUnhideReblendUnderTheirOwnCaptions)
{
    view->hide(); // keeps the progress caption that a paint would take
    for (const char* caption : {"Hiding", "Un-Hiding"}) {
        comp->SelectById(first);
        ASSERT_TRUE(Run(ID_HIDE_OBJECT));
        EXPECT_EQ(view->Reblend().GetProgressCaption(), caption);
    }
    EXPECT_EQ(Object(first)->m_bHide, 0);
}

// Lock and Full Lock draw their padlock on the object's thumbnail at once.
TEST_F(ObjectCommandLookTest, LocksRedrawTheObjectsThumbnail)
{
    frame->ShowPane(CMainFrame::kSourcePane);
    QApplication::processEvents();
    auto* pane = dynamic_cast<CSourcePanelDlg*>(frame->GetPaneDialog(CMainFrame::kSourcePane));
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(pane->IsCreated());
    CThumbStrip* strip = pane->Strip();
    ASSERT_EQ(strip->GetItemCount(), 2);
    // The thumbnail of the selected object is the strip's current one, as a click in the view makes it.
    pane->SelectThumbnail(comp->GetSelectedIndex());
    auto image = [&] {
        const CImageFile& t = strip->GetItemImage(0);
        return std::vector<std::uint8_t>(t.GetBits(), t.GetBits() + static_cast<std::size_t>(t.GetRowBytes()) * t.GetHeight());
    };
    for (unsigned command : {ID_LOCK_OBJECT, ID_FULL_LOCK_OBJECT}) {
        const auto before = image();
        ASSERT_TRUE(Run(command));
        EXPECT_NE(image(), before) << command;
    }
}

} // namespace
