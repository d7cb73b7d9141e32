/*
 * Drives the stereo pane against a fake document that holds a real composition and object list and
 * records the reblends and exports asked of it. Open binds the document and then creates the pane,
 * so values set before it are what the pane starts with; later changes made directly to the
 * composition are published before the sliders are read. Release and Click stand in for the user
 * by setting a control's state and calling the pane's handler. Timers are run by hand through
 * OnTimer, so no test waits for the clock.
 */
#include "panes/StereoBarDlg.h"

#include "composition/CompObject.h"
#include "composition/Composition.h"
#include "composition/ObjectList.h"
#include "controls/SkinButton.h"
#include "controls/SkinSlider.h"
#include "panes/IStereoDocument.h"
#include "platform/qt/Button.h"
#include "tests/frame/FrameFixture.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <functional>
#include <iterator>

namespace {

// A document with a grey 60 x 40 backdrop in anaglyph 3D mode, recording requests.
class CFakeStereoDocument : public IPaneDocument, public IStereoDocument {
public:
    CFakeStereoDocument()
    {
        composition.m_pObjects = &objects;
        std::vector<std::uint8_t> rgb(60 * 40 * 3, 128);
        composition.SetBackdrop(rgb.data(), 60, 40);
        composition.BeginStereoMode();
    }
    CDocumentNotifier& Changes() override { return changes; }
    CComposition* GetComposition() override { return &composition; }
    EditMode GetEditMode() const override { return mode; }
    void BackToDraft() override {}
    void Reblend(const std::string& caption) override { reblends.push_back(caption); }
    void UpdateAllViews() override {}
    void FocusView() override {}
    std::string GetProjectPath() const override { return project; }
    std::optional<std::string> AskStereoExportPath(bool sideBySide, const std::string& proposed) override
    {
        calls.push_back(std::string(sideBySide ? "ask sbs " : "ask ana ") + proposed);
        return answer;
    }
    bool ExportAnaglyphFull(const std::string& path) override { return Record("ana full " + path); }
    bool ExportSideBySideFull(const std::string& path) override { return Record("sbs full " + path); }
    bool ExportAnaglyphDraft(const std::string& path) override { return Record("ana draft " + path); }
    bool ExportSideBySideDraft(const std::string& path) override { return Record("sbs draft " + path); }

    bool Record(const std::string& call)
    {
        calls.push_back(call);
        return true;
    }
    // Gives the object sliders something to act on: without a selected object, releasing the
    // object depth slider asks for no reblend.
    void SelectNewObject()
    {
        const int id = objects.AddNewObject();
        objects.FindObjectById(id)->m_rendered.Create(10, 10);
        composition.SelectById(id);
    }

    CDocumentPublisher changes;
    // Declared before the composition, which keeps a pointer to it, so that it is destroyed after
    // it.
    CObjectList objects;
    CComposition composition;
    EditMode mode = EditMode::Composition;
    std::string project;
    std::optional<std::string> answer;
    std::vector<std::string> reblends, calls;
};

struct StereoBarTest : FrameFixture {
    CFakeStereoDocument doc;
    QWidget parent;
    CStereoBarDlg pane;

    // Create runs with the document already bound. A failed ASSERT returns from Open only, and the
    // calling test goes on.
    void Open()
    {
        pane.SetDocument(&doc);
        ASSERT_TRUE(pane.Create(&parent));
    }
    void Release(int id, int pos)
    {
        pane.SetSliderPos(id, pos);
        pane.OnHScroll(8, pos, pane.GetControl(id));
    }
    // Puts a check or radio button into its new state before the command, so that the pane's
    // handler reads the state after the click. A radio is set whatever it was and clears its
    // siblings, a check button flips, and other controls just get the command.
    void Click(int id)
    {
        if (auto* b = qobject_cast<CButton*>(pane.GetControl(id)); b && (b->IsCheckType() || b->IsRadioType())) {
            b->SetCheck(b->IsRadioType() || b->GetCheck() != BST_CHECKED ? BST_CHECKED : BST_UNCHECKED);
            if (b->IsRadioType())
                b->UncheckGroupSiblings();
        }
        pane.OnCommand(id, BN_CLICKED, pane.GetControl(id));
    }
};

} // namespace

TEST_F(StereoBarTest, DoubleDepthWritesTwiceTheSliderAndShowsItBack)
{
    doc.SelectNewObject();
    Open();
    Click(CStereoBarDlg::kDoubleDepth);
    pane.OnTimer(CStereoBarDlg::kApplyTimer);
    EXPECT_EQ(pane.GetDepthFactor(), 2);
    // At factor 2 a slider at -30 writes -60, and -60 is shown as -30 again. The move to 0 in
    // between makes sure that the last reading comes from the published change and not from the
    // release.
    Release(CStereoBarDlg::kObjectDepth, -30);
    EXPECT_EQ(doc.composition.GetSelectedDepth(), -60);
    pane.SetSliderPos(CStereoBarDlg::kObjectDepth, 0);
    doc.changes.Publish(CDocumentChange::Stereo{});
    EXPECT_EQ(pane.GetSliderPos(CStereoBarDlg::kObjectDepth), -30);
}

TEST_F(StereoBarTest, SlidersSpanTheirRanges)
{
    Open();
    const struct {
        int id, minimum, maximum;
    } ranges[] = {
        {CStereoBarDlg::kObjectDepth, -30, 20},     {CStereoBarDlg::kObjectTiltH, -100, 100},
        {CStereoBarDlg::kObjectTiltV, -100, 100},   {CStereoBarDlg::kBackdropDepth, -30, 0},
        {CStereoBarDlg::kBackdropTiltH, -100, 100}, {CStereoBarDlg::kBackdropTiltV, -100, 100},
        {CStereoBarDlg::kRelief, -100, 100},
    };
    for (const auto& r : ranges) {
        auto* slider = dynamic_cast<CSkinSlider*>(pane.GetControl(r.id));
        ASSERT_NE(slider, nullptr) << r.id;
        EXPECT_EQ(slider->GetRangeMin(), r.minimum) << r.id;
        EXPECT_EQ(slider->GetRangeMax(), r.maximum) << r.id;
    }
}

// Every slider shows its own value of the composition and the selected object, and a released
// slider writes only its own value.
TEST_F(StereoBarTest, EachSliderShowsAndWritesItsOwnValue)
{
    doc.SelectNewObject();
    Open();
    CComposition& c = doc.composition;
    struct Field {
        int id;
        std::function<int()> get;
    };
    const Field fields[] = {
        {CStereoBarDlg::kObjectDepth, [&] { return c.GetSelectedDepth(); }},
        {CStereoBarDlg::kObjectTiltH, [&] { return c.GetSelectedTiltH(); }},
        {CStereoBarDlg::kObjectTiltV, [&] { return c.GetSelectedTiltV(); }},
        {CStereoBarDlg::kBackdropDepth, [&] { return c.m_nStereoDepth; }},
        {CStereoBarDlg::kBackdropTiltH, [&] { return c.m_nStereoTiltH; }},
        {CStereoBarDlg::kBackdropTiltV, [&] { return c.m_nStereoTiltV; }},
        {CStereoBarDlg::kRelief, [&] { return c.m_nPseudoRelief; }},
    };
    // The values are all different and within their sliders' ranges, so a slider tied to the wrong
    // value shows up. The arrays fields, shown and released share one order and are matched by
    // index.
    c.SetSelectedDepth(-7);
    c.SetSelectedTiltH(13);
    c.SetSelectedTiltV(-17);
    c.m_nStereoDepth = -23;
    c.m_nStereoTiltH = 29;
    c.m_nStereoTiltV = -31;
    c.m_nPseudoRelief = 37;
    const int shown[] = {-7, 13, -17, -23, 29, -31, 37};
    // Changed parameters of the object are shown as they are.
    doc.changes.Publish(CDocumentChange::ObjectParameters{});
    for (std::size_t i = 0; i < std::size(fields); ++i)
        EXPECT_EQ(pane.GetSliderPos(fields[i].id), shown[i]) << fields[i].id;

    const int released[] = {3, -41, 43, -5, -47, 53, -59};
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        Release(fields[i].id, released[i]);
        // Released sliders hold their new value, the others the old one: after the second release
        // the object's depth is 3 and its TiltH -41, while its TiltV is still -17.
        for (std::size_t k = 0; k < std::size(fields); ++k)
            EXPECT_EQ(fields[k].get(), k <= i ? released[k] : shown[k]) << fields[i].id << " " << fields[k].id;
    }
}

// A change of the selected object's values alone is re-blended and keeps the cached lower layers.
TEST_F(StereoBarTest, AnObjectsChangeReblendsAndKeepsTheCache)
{
    doc.SelectNewObject();
    Open();
    // Any id but 0 serves as a marker: dropping the cache sets the owner to 0, as the release of
    // the backdrop depth does in a later test.
    doc.composition.m_nCacheOwnerId = 5;
    Release(CStereoBarDlg::kObjectDepth, -10);
    EXPECT_EQ(doc.composition.GetSelectedDepth(), -10);
    EXPECT_EQ(doc.reblends.size(), 1u);
    EXPECT_EQ(doc.composition.m_nCacheOwnerId, 5);
}

// The method radios show the composition's anaglyph mode when the pane opens.
TEST_F(StereoBarTest, TheMethodRadiosShowTheCompositionsMode)
{
    // Set before Open, since the radios are filled from the composition when the pane opens. Mode
    // 1 belongs to kMethodRivalry.
    doc.composition.m_nAnaglyphMode = 1;
    Open();
    EXPECT_EQ(pane.GetMethod(), 1);
    const int radios[] = {CStereoBarDlg::kMethodBasic, CStereoBarDlg::kMethodRivalry, CStereoBarDlg::kMethodDubois};
    for (int id : radios) {
        auto* b = qobject_cast<CButton*>(pane.GetControl(id));
        ASSERT_NE(b, nullptr) << id;
        EXPECT_EQ(b->GetCheck(), id == CStereoBarDlg::kMethodRivalry ? BST_CHECKED : BST_UNCHECKED) << id;
    }
}

TEST_F(StereoBarTest, ReleasingOneSliderLeavesTheOtherValuesExact)
{
    doc.SelectNewObject();
    Open();
    Click(CStereoBarDlg::kDoubleDepth);
    pane.OnTimer(CStereoBarDlg::kApplyTimer);
    // Odd values cannot be shown exactly at factor 2.
    CComposition& c = doc.composition;
    // At factor 2, -25 would need a slider at -12.5; a pane that wrote every slider back on a
    // release would turn it into an even value such as -24. Only the released slider may write,
    // its 10 giving 20.
    c.m_nStereoDepth = -25;
    c.m_nStereoTiltH = 7;
    c.m_nPseudoRelief = 3;
    c.SetSelectedTiltH(-9);
    doc.changes.Publish(CDocumentChange::Stereo{});
    Release(CStereoBarDlg::kBackdropTiltV, 10);
    EXPECT_EQ(c.m_nStereoTiltV, 20);
    EXPECT_EQ(c.m_nStereoDepth, -25);
    EXPECT_EQ(c.m_nStereoTiltH, 7);
    EXPECT_EQ(c.m_nPseudoRelief, 3);
    EXPECT_EQ(c.GetSelectedTiltH(), -9);
}

TEST_F(StereoBarTest, ReblendsOnlyForAChangeAndKeepsTheCacheForTheRelief)
{
    Open();
    CComposition& c = doc.composition;
    Release(CStereoBarDlg::kObjectDepth, -10); // no selected object, backdrop unchanged
    EXPECT_TRUE(doc.reblends.empty());

    c.m_nCacheOwnerId = 5;
    Release(CStereoBarDlg::kRelief, 40);
    EXPECT_EQ(c.m_nPseudoRelief, 40);
    EXPECT_EQ(doc.reblends.size(), 1u);
    EXPECT_EQ(c.m_nCacheOwnerId, 5);

    // Unlike the relief, which left the owner at 5, a new backdrop depth also drops the cached
    // lower layers: the owner goes to 0.
    Release(CStereoBarDlg::kBackdropDepth, -5);
    EXPECT_EQ(c.m_nStereoDepth, -5);
    EXPECT_EQ(doc.reblends.size(), 2u);
    EXPECT_EQ(c.m_nCacheOwnerId, 0);

    // In source editing the sliders change nothing.
    doc.mode = EditMode::Source;
    Release(CStereoBarDlg::kBackdropDepth, -20);
    EXPECT_EQ(c.m_nStereoDepth, -5);
}

TEST_F(StereoBarTest, ZeroButtonsAndTheMethodRadios)
{
    doc.SelectNewObject();
    doc.composition.SetSelectedTiltH(30);
    doc.composition.SetSelectedTiltV(-40);
    doc.composition.m_nPseudoRelief = 25;
    Open();
    EXPECT_EQ(pane.GetSliderPos(CStereoBarDlg::kObjectTiltH), 30);
    Click(CStereoBarDlg::kZeroTilts);
    EXPECT_EQ(doc.composition.GetSelectedTiltH(), 0);
    EXPECT_EQ(doc.composition.GetSelectedTiltV(), 0);
    Click(CStereoBarDlg::kZeroRelief);
    EXPECT_EQ(doc.composition.m_nPseudoRelief, 0);

    EXPECT_EQ(pane.GetMethod(), CComposition::kDefaultAnaglyphMode);
    // The zero buttons may have asked for reblends of their own; clearing the list leaves the
    // count of one to the method click. That click writes the mode at once and leaves the reblend
    // to a timer, run by hand below.
    doc.reblends.clear();
    Click(CStereoBarDlg::kMethodBasic);
    EXPECT_EQ(doc.composition.m_nAnaglyphMode, 0);
    EXPECT_TRUE(pane.IsTimerRunning(CStereoBarDlg::kReblendTimer));
    pane.OnTimer(CStereoBarDlg::kReblendTimer);
    EXPECT_EQ(doc.reblends.size(), 1u);
}

TEST_F(StereoBarTest, ExportsProposeTheProjectNameWithTheTargetsSuffix)
{
    // The folder is cut off at either kind of slash, and the suffix takes the place of the last
    // extension: a.b.cvl becomes a.b_3Dana. A name without an extension gets no suffix, and an
    // empty project gives an empty name.
    const struct {
        const char* project;
        const char* suffix;
        const char* proposed;
    } names[] = {
        {"/home/u/beach.cvl", "_3Danafull", "beach_3Danafull"}, {"C:\\trips\\beach.cvl", "_3Dsbs", "beach_3Dsbs"},
        {"/home/u/a.b.cvl", "_3Dana", "a.b_3Dana"},             {"/home/u/plain", "_3Dana", "plain"},
        {"", "_3Dana", ""},
    };
    for (const auto& n : names)
        EXPECT_EQ(CStereoBarDlg::ProposedExportName(n.project, n.suffix), n.proposed) << n.project;

    doc.project = "/home/u/beach.cvl";
    Open();
    // The answer is still empty, so the question is logged with no export after it; the later
    // three each log a question and an export, seven calls in all.
    Click(CStereoBarDlg::kExportAnaglyph); // cancelled
    doc.answer = "/tmp/out.jpg";
    Click(CStereoBarDlg::kExportSideBySide);
    EXPECT_TRUE(pane.IsTimerRunning(CStereoBarDlg::kReblendTimer));
    Click(CStereoBarDlg::kTargetPrint);
    Click(CStereoBarDlg::kExportAnaglyph);
    Click(CStereoBarDlg::kExportSideBySide);
    EXPECT_EQ(doc.calls, (std::vector<std::string>{"ask ana beach_3Dana", "ask sbs beach_3Dsbs", "sbs draft /tmp/out.jpg",
                                                   "ask ana beach_3Danafull", "ana full /tmp/out.jpg",
                                                   "ask sbs beach_3Dsbsfull", "sbs full /tmp/out.jpg"}));
}

TEST_F(StereoBarTest, ZeroControlsArePushButtons)
{
    Open();
    for (int id : {CStereoBarDlg::kZeroTilts, CStereoBarDlg::kZeroRelief}) {
        auto* b = qobject_cast<CSkinButton*>(pane.GetControl(id));
        ASSERT_NE(b, nullptr) << id;
        // A check or radio style would keep a state between clicks; zeroing is a single act.
        EXPECT_FALSE(b->IsCheckStyle() || b->IsRadioStyle()) << id;
        EXPECT_EQ(b->GetWindowText(), "0") << id;
    }
}
