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
class CGuideDocument : public IPaneDocument, public IGuideBarDocument {
public:
    CDocumentNotifier& Changes() override { return changes; }
    int GetGuideKind() const override { return kind; }
    void SetGuideKind(int k) override
    {
        kind = k;
        calls.push_back("kind " + std::to_string(k));
    }
    void CalculateAutoMask() override { calls.push_back("calculate"); }
    void SetAutoMaskQuality(int quality) override { calls.push_back("quality " + std::to_string(quality)); }
    void ClearGuides() override { calls.push_back("clear"); }

    CDocumentNotifier changes;
    int kind = 0;
    std::vector<std::string> calls;
};

// The view's side of the bar's commands.
class CViewCommands : public CCmdTarget {
public:
    CViewCommands()
    {
        OnCommandRange(ID_AUTO_MASK_APPLY, ID_AUTO_MASK_CANCEL, [this](unsigned id) { received.push_back(id); });
    }
    std::vector<unsigned> received;
};

struct GuideBarTest : FrameFixture {
    CMainFrame frame;
    CGuideBarDlg* bar = new CGuideBarDlg;
    CGuideDocument doc;

    void SetUp() override
    {
        FrameFixture::SetUp();
        frame.SetPaneDialog(CMainFrame::kGuidePane, std::unique_ptr<CPaneDialog>(bar));
        ASSERT_TRUE(frame.LoadFrame());
        frame.SetDocument(&doc);
        frame.ShowAutoMaskPane(TRUE);
        ASSERT_TRUE(bar->IsCreated());
    }
    CSkinButton* Button(int id) { return dynamic_cast<CSkinButton*>(bar->GetControl(id)); }
    bool Pressed(int id) { return Button(id)->m_active && Button(id)->m_toggleLook; }
};

} // namespace

TEST_F(GuideBarTest, BackgroundGuideShowsPressedUnlessObjectGuidesArePainted)
{
    ASSERT_NE(Button(CGuideBarDlg::kBackgroundGuide), nullptr);
    for (int kind : {0, 1, 2}) {
        SCOPED_TRACE(kind);
        doc.kind = kind;
        frame.ShowAutoMaskPane(TRUE);
        EXPECT_EQ(Pressed(CGuideBarDlg::kBackgroundGuide), kind != 1);
        EXPECT_EQ(Pressed(CGuideBarDlg::kObjectGuide), kind == 1);
    }
    // A guide button sets the kind and turns the buttons over.
    Button(CGuideBarDlg::kObjectGuide)->Click();
    EXPECT_TRUE(Pressed(CGuideBarDlg::kObjectGuide));
    EXPECT_FALSE(Pressed(CGuideBarDlg::kBackgroundGuide));
    Button(CGuideBarDlg::kBackgroundGuide)->Click();
    EXPECT_TRUE(Pressed(CGuideBarDlg::kBackgroundGuide));
    EXPECT_EQ(doc.calls, (std::vector<std::string>{"kind 1", "kind 0"}));
}

TEST_F(GuideBarTest, QualityCalculateAndClearGoToTheDocument)
{
    EXPECT_EQ(Button(CGuideBarDlg::kSpeed)->GetCheck(), BST_CHECKED);
    Button(CGuideBarDlg::kPrecision)->Click();
    EXPECT_EQ(bar->m_nQuality, 1);
    Button(CGuideBarDlg::kCalculate)->Click();
    Button(CGuideBarDlg::kSpeed)->Click();
    Button(CGuideBarDlg::kClear)->Click();
    EXPECT_EQ(doc.calls, (std::vector<std::string>{"quality 1", "calculate", "quality 0", "clear"}));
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
    EXPECT_EQ(view.received,
              (std::vector<unsigned>{ID_AUTO_MASK_APPLY, ID_AUTO_MASK_APPLY_ADD, ID_AUTO_MASK_CANCEL}));
    EXPECT_TRUE(doc.calls.empty());
}
