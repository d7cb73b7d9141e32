/*
 * Drives the guide bar's buttons inside a loaded main frame and checks where each click ends up.
 * Guide kind, quality, calculate and clear arrive as direct calls on a recording document, while
 * apply, apply-add and cancel travel as command ids to the target registered with the frame's
 * view. The fixture wires frame, document and bar together before each test, and the tests then
 * compare the recorded calls in order.
 */
#include "tests/frame/FrameFixture.h"

#include "controls/SkinButton.h"
#include "panes/GuideBarDlg.h"
#include "panes/IGuideBarDocument.h"
#include "platform/base/CmdTarget.h"
#include "platform/base/CommandIds.h"

#include <QWidget>

#include <string>
#include <vector>

namespace {

// A document that records what the guide bar asks of it.
class CGuideDocument : public CChangingDocument, public IGuideBarDocument {
public:
    GuideKind GetGuideKind() const override { return kind; }
    // Stores and logs the kind but publishes no change, so a button look that turns over after a
    // click cannot come from a document notification.
    void SetGuideKind(GuideKind k) override
    {
        kind = k;
        calls.push_back("kind " + std::to_string(static_cast<int>(k)));
    }
    void CalculateAutoMask() override { calls.push_back("calculate"); }
    void SetAutoMaskQuality(AutoMaskQuality quality) override
    {
        calls.push_back("quality " + std::to_string(static_cast<int>(quality)));
    }
    void ClearGuides() override { calls.push_back("clear"); }
    void FocusView() override { ++focused; }

    GuideKind kind = GuideKind::Background;
    std::vector<std::string> calls;
    int focused = 0;
};

// The view's side of the bar's commands.
class CViewCommands : public CCmdTarget {
public:
    // One handler takes the whole id range and keeps the ids in arrival order; the apply-add id
    // has to lie between the two ends to be recorded.
    CViewCommands()
    {
        OnCommandRange(ID_AUTO_MASK_APPLY, ID_AUTO_MASK_CANCEL, [this](unsigned id) { received.push_back(id); });
    }
    std::vector<unsigned> received;
};

struct GuideBarTest : FrameFixture {
    CMainFrame frame;
    // SetUp hands ownership to the frame through a unique_ptr; this pointer stays only for access
    // and must not be deleted here.
    CGuideBarDlg* bar = new CGuideBarDlg;
    CGuideDocument doc;

    void SetUp() override
    {
        FrameFixture::SetUp();
        frame.SetPaneDialog(CMainFrame::kGuidePane, std::unique_ptr<CPaneDialog>(bar));
        ASSERT_TRUE(frame.LoadFrame());
        frame.ObserveDocument(&doc.changes);
        frame.SetActiveDocument(&doc, nullptr);
        bar->SetDocument(&doc);
        doc.SetMode(ViewMode::AutoMask, true);
        ASSERT_TRUE(bar->IsCreated());
    }
    // Gives null when the id is absent or is not a skin button, and callers dereference the result
    // directly.
    CSkinButton* Button(int id) { return dynamic_cast<CSkinButton*>(bar->GetControl(id)); }
    bool Pressed(int id) { return Button(id)->m_active && Button(id)->m_toggleLook; }
};

} // namespace

TEST_F(GuideBarTest, BackgroundGuideShowsPressedUnlessObjectGuidesArePainted)
{
    ASSERT_NE(Button(CGuideBarDlg::kBackgroundGuide), nullptr);
    for (GuideKind kind : {GuideKind::Background, GuideKind::Object, GuideKind::Hair}) {
        SCOPED_TRACE(static_cast<int>(kind));
        doc.kind = kind;
        // Assigning doc.kind notifies nobody, so this published mode change is what makes the bar
        // read it again. Hair counts as background: only Object releases that button.
        doc.changes.Publish(CDocumentChange::Mode{ViewMode::AutoMask});
        EXPECT_EQ(Pressed(CGuideBarDlg::kBackgroundGuide), kind != GuideKind::Object);
        EXPECT_EQ(Pressed(CGuideBarDlg::kObjectGuide), kind == GuideKind::Object);
    }
    // A guide button sets the kind and turns the buttons over.
    Button(CGuideBarDlg::kObjectGuide)->Click();
    EXPECT_TRUE(Pressed(CGuideBarDlg::kObjectGuide));
    EXPECT_FALSE(Pressed(CGuideBarDlg::kBackgroundGuide));
    Button(CGuideBarDlg::kBackgroundGuide)->Click();
    EXPECT_TRUE(Pressed(CGuideBarDlg::kBackgroundGuide));
    // The loop's direct assignments bypass SetGuideKind, so just the two clicks are logged.
    EXPECT_EQ(doc.calls, (std::vector<std::string>{"kind 1", "kind 0"}));
}

TEST_F(GuideBarTest, QualityCalculateAndClearGoToTheDocument)
{
    EXPECT_EQ(Button(CGuideBarDlg::kSpeed)->GetCheck(), BST_CHECKED);
    Button(CGuideBarDlg::kPrecision)->Click();
    EXPECT_EQ(bar->m_nQuality, AutoMaskQuality::Precision);
    Button(CGuideBarDlg::kCalculate)->Click();
    Button(CGuideBarDlg::kSpeed)->Click();
    Button(CGuideBarDlg::kClear)->Click();
    EXPECT_EQ(doc.calls, (std::vector<std::string>{"quality 1", "calculate", "quality 0", "clear"}));
    // The keys reach the view from the bar's buttons as they are: the focus stays where it was.
    EXPECT_EQ(doc.focused, 0);
}

TEST_F(GuideBarTest, ApplyApplyAddAndCancelReachTheActiveViewAndNothingWithoutOne)
{
    for (int id : {CGuideBarDlg::kApply, CGuideBarDlg::kApplyAdd, CGuideBarDlg::kCancel})
        Button(id)->Click(); // no view: nothing happens
    CViewCommands view;
    QWidget canvas;
    frame.SetView(&canvas, nullptr, &view);
    for (int id : {CGuideBarDlg::kApply, CGuideBarDlg::kApplyAdd, CGuideBarDlg::kCancel})
        Button(id)->Click();
    // Exactly three ids also shows that the clicks made before SetView were dropped, not queued.
    EXPECT_EQ(view.received,
              (std::vector<unsigned>{ID_AUTO_MASK_APPLY, ID_AUTO_MASK_APPLY_ADD, ID_AUTO_MASK_CANCEL}));
    EXPECT_TRUE(doc.calls.empty());
}
