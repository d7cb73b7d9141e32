#include "ViewFixture.h"
#include "platform/base/CommandIds.h"
#include "ViewUpdate.h"

#include "composition/StageLights.h"
#include "frame/MainFrame.h"
#include "masking/ColourSelectionTools.h"
#include "masking/SourceWorkspace.h"

#include <utility>
#include <vector>

namespace {

// A view that records when the image browser is asked to close.
class CRecordingView : public CCorvalaView {
public:
    void CloseImageBrowser() override { ++closed; }
    int closed = 0;
};

// A document with a source workspace holding one 40 x 30 source.
class CWorkspaceDocument : public CFakeViewDocument {
public:
    CWorkspaceDocument()
    {
        std::vector<std::uint8_t> bgra(40 * 30 * 4, 90);
        workspace.AddObjectFromRgba(bgra.data(), 40, 30, "a.png", 1.0);
    }
    CSourceWorkspace* GetWorkspace() override { return &workspace; }
    int GetCurrentSourceObjectId() const override { return workspace.GetCurrentObjectId(); }
    // The modes the source pane's curve buttons show when told of a change: subtract, outside.
    void CurveModesChanged() override
    {
        shownModes.emplace_back(workspace.GetSubtractMode(), workspace.GetOutsideMode());
    }
    CSourceWorkspace workspace;
    std::vector<std::pair<int, int>> shownModes;
};

struct ViewToolStepFixture : ViewFixture {
    void SetUp() override
    {
        ViewFixture::SetUp();
        wdoc.m_composition.m_pObjects = &objects;
        std::vector<std::uint8_t> rgb(100 * 80 * 3, 128);
        wdoc.m_composition.SetBackdrop(rgb.data(), 100, 80);
        tools.SetDocument(&wdoc);
    }
    void Run(ToolMode tool) { tools.OnCmdMsg(FindTool(tool)->commandId); }
    CWorkspaceDocument wdoc;
    CRecordingView tools;
};


} // namespace

TEST_F(ViewToolStepFixture, EveryToolCommandClosesTheBrowserFirstButColourToolsOutsideSourceEditing)
{
    for (const ToolInfo& t : kTools) {
        for (EditMode mode : {IViewDocument::EditComposition, IViewDocument::EditSource}) {
            wdoc.m_mode = mode;
            tools.closed = 0;
            Run(t.mode);
            const bool colourTool = t.mode == FromHue || t.mode == FloodFill || t.mode == MagicWand;
            const bool sourceOnly = t.mode == InteractiveAutoMask || t.mode == HairBrush || t.mode == Liquify;
            const bool acts = mode == IViewDocument::EditSource || !(colourTool || sourceOnly);
            EXPECT_EQ(tools.closed > 0, acts) << t.commandId << " mode " << static_cast<int>(mode);
            // Leave the run a mode command may have started.
            tools.CancelAutoMask();
        }
    }
}

TEST_F(ViewToolStepFixture, AutoMaskingRunsEndWhenAnotherToolIsChosen)
{
    wdoc.m_mode = IViewDocument::EditSource;
    Run(InteractiveAutoMask);
    EXPECT_EQ(tools.GetTool(), InteractiveAutoMask);
    EXPECT_EQ(tools.ToolSwitch().GetLastMaskTool(), InteractiveAutoMask);
    EXPECT_TRUE(wdoc.workspace.IsOverlayMode());
    EXPECT_EQ(tools.AutoMasking().GetNoPrompt(), 0);
    // Undo is off during the run.
    EXPECT_FALSE(Update(tools, ID_EDIT_UNDO).enabled);

    // A mask tool applies and ends the run, then takes its own tool.
    Run(Curve);
    EXPECT_FALSE(wdoc.workspace.IsOverlayMode());
    EXPECT_EQ(tools.GetTool(), Curve);
    EXPECT_EQ(tools.AutoMasking().GetNoPrompt(), 1);

    // The hair brush runs an overlay of its own kind that never asks; Arrow ends it and leaves
    // source editing.
    Run(HairBrush);
    EXPECT_EQ(tools.GetTool(), HairBrush);
    EXPECT_EQ(wdoc.workspace.GetOverlayKind(), GuideKind::Hair);
    EXPECT_TRUE(wdoc.workspace.IsOverlayMode());
    Run(InteractiveAutoMask);
    // The hair kind falls back to the background guide.
    EXPECT_EQ(wdoc.workspace.GetOverlayKind(), GuideKind::Background);
    Run(Arrow);
    EXPECT_FALSE(wdoc.workspace.IsOverlayMode());
    EXPECT_EQ(tools.GetTool(), Arrow);
    EXPECT_EQ(wdoc.m_mode, IViewDocument::EditComposition);
}

// Choosing a curve tool puts the curve mode back to Add and Inside and the pane shows it at once,
// before any press.
TEST_F(ViewToolStepFixture, ChoosingACurveToolShowsAddAndInsideAtOnce)
{
    wdoc.m_mode = IViewDocument::EditSource;
    for (ToolMode tool : {Curve, Poly, FreehandCurve}) {
        Run(Arrow);
        wdoc.m_mode = IViewDocument::EditSource;
        wdoc.workspace.SetSubtractMode(1);
        wdoc.workspace.SetOutsideMode(1);
        wdoc.shownModes.clear();
        Run(tool);
        ASSERT_EQ(tools.GetTool(), tool);
        EXPECT_EQ(wdoc.workspace.GetSubtractMode(), 0) << tool;
        EXPECT_EQ(wdoc.workspace.GetOutsideMode(), 0) << tool;
        ASSERT_FALSE(wdoc.shownModes.empty()) << tool;
        EXPECT_EQ(wdoc.shownModes.back(), std::make_pair(0, 0)) << tool;
    }
}

// What choosing each tool in source editing does to the work in progress: a live colour selection
// the dial still adjusts, and an outline being drawn. The composition tools leave both waiting;
// the others end the live selection (its mask stays); the mask tools but the colour tools also
// drop the outline with its drawing, and Hand leaves it. The auto-masking runs clear the outline
// for their guides. Both quick masks take the two-point pins away.
TEST_F(ViewToolStepFixture, ChoosingAToolCommitsOrKeepsTheWorkInProgress)
{
    struct Row {
        ToolMode tool;
        bool endsLiveSelection;
        bool dropsOutline;
        bool endsDrawing;
    };
    const Row rows[] = {
        {Arrow, false, false, false},
        {Rotate, false, false, false},
        {Perspective, false, false, false},
        {Rotate3D, false, false, false},
        {LensFlare, false, false, false},
        {StageLights, false, false, false},
        {Liquify, false, false, false},
        {Hand, true, false, false},
        {PaintMask, true, true, true},
        {EraseMask, true, true, true},
        {Curve, true, true, true},
        {Poly, true, true, true},
        {FreehandCurve, true, true, true},
        {FromHue, true, false, false},
        {FloodFill, true, false, false},
        {MagicWand, true, false, false},
        {PushPull, true, true, true},
        {QuickAutoMask, true, true, true},
        {TwoPointAutoMask, true, true, true},
        {InteractiveAutoMask, true, true, false},
        {HairBrush, true, true, false},
    };
    for (const Row& r : rows) {
        wdoc.m_mode = IViewDocument::EditSource;
        // Two points of an outline still being drawn, and a pending colour selection.
        tools.SelectTool(Curve);
        for (CPoint p : {CPoint(5, 5), CPoint(25, 5)}) {
            tools.OnLButtonDown(0, p);
            tools.OnLButtonUp(0, p);
        }
        ASSERT_EQ(tools.SourceInput().GetDrawingCurve().GetPointCount(), 2);
        ASSERT_EQ(tools.SourceInput().GetCurveDragState(), 1);
        wdoc.workspace.BeginLiveSelection(CColourSelectionTools::kMagicWand, 5, 5, 0, 0);
        ASSERT_NE(wdoc.workspace.GetLiveSelectionKind(), CColourSelectionTools::kNone);

        Run(r.tool);
        EXPECT_EQ(wdoc.workspace.GetLiveSelectionKind() == CColourSelectionTools::kNone, r.endsLiveSelection)
            << r.tool;
        EXPECT_EQ(!tools.SourceInput().GetDrawingCurve().HasPoints(), r.dropsOutline) << r.tool;
        EXPECT_EQ(tools.SourceInput().GetCurveDragState() == 0, r.endsDrawing) << r.tool;
        // Leave the run or the mode a mode command may have started.
        tools.CancelAutoMask();
        tools.LeaveLiquify();
    }

    for (ToolMode quick : {QuickAutoMask, TwoPointAutoMask}) {
        Run(TwoPointAutoMask);
        tools.OnLButtonDown(0, CPoint(7, 9));
        tools.OnLButtonUp(0, CPoint(7, 9));
        ASSERT_EQ(tools.SourceInput().GetPinState(), 1);
        Run(quick);
        EXPECT_EQ(tools.SourceInput().GetPinState(), -1) << quick;
    }
}

TEST_F(ViewToolStepFixture, StageLightsAreEnteredFromSourceEditingAndRemovedWithTheArrowTool)
{
    wdoc.m_mode = IViewDocument::EditSource;
    tools.Reblend().SetFullResolution(1);
    wdoc.m_composition.m_main.Create(300, 240); // the full-resolution picture on show
    Run(StageLights);
    EXPECT_EQ(tools.GetTool(), StageLights);
    EXPECT_EQ(wdoc.m_mode, IViewDocument::EditComposition);
    EXPECT_FALSE(tools.Reblend().IsFullResolution()); // the lights are set in the draft
    EXPECT_EQ(wdoc.m_composition.m_main.GetWidth(), 100) << "the draft is rendered again";
    EXPECT_EQ(wdoc.m_composition.m_main.GetHeight(), 80);
    ASSERT_TRUE(wdoc.m_composition.HasStageLights());

    tools.RemoveAllLights();
    EXPECT_FALSE(wdoc.m_composition.HasStageLights());
    EXPECT_EQ(tools.GetTool(), Arrow);

    // Without a backdrop the command only changes the tool.
    CFakeViewDocument empty;
    tools.SetDocument(&empty);
    Run(StageLights);
    EXPECT_EQ(tools.GetTool(), StageLights);
    EXPECT_FALSE(empty.m_composition.HasStageLights());
    tools.SetDocument(&wdoc);
}

// New lights are rendered by their timer once the view is fitted, also over a draft that kept the
// picture under the selected object; lights that exist already are only fitted to.
TEST_F(ViewToolStepFixture, NewStageLightsAreRenderedByTheirTimerAndExistingOnesOnlyFitted)
{
    CCompObject* object = objects.FindObjectById(objects.AddNewObject());
    object->m_rendered.Create(10, 10);
    wdoc.m_composition.SelectById(object->m_nId);
    wdoc.m_composition.RenderDraft(); // keeps the unlit picture under the object
    const CDib32& main = wdoc.m_composition.m_main;
    auto pixels = [&main] {
        return std::vector<std::uint8_t>(main.GetBits(), main.GetBits() + static_cast<std::size_t>(main.GetWidth()) * main.GetHeight() * 4);
    };
    const auto unlit = pixels();

    Run(StageLights);
    EXPECT_FALSE(tools.IsTimerRunning(CCorvalaView::kFitTimer));
    ASSERT_TRUE(tools.IsTimerRunning(CCorvalaView::kLightsFitTimer));
    tools.OnTimer(CCorvalaView::kLightsFitTimer);
    EXPECT_NE(pixels(), unlit);

    Run(Arrow); // the first light is on: the lights stay
    ASSERT_TRUE(wdoc.m_composition.HasStageLights());
    tools.OnTimer(CCorvalaView::kFitTimer);
    Run(StageLights);
    EXPECT_TRUE(tools.IsTimerRunning(CCorvalaView::kFitTimer));
    EXPECT_FALSE(tools.IsTimerRunning(CCorvalaView::kLightsFitTimer));
}

TEST_F(ViewToolStepFixture, PushPullNeedsACurrentSourceObject)
{
    wdoc.m_mode = IViewDocument::EditSource;
    Run(PushPull);
    EXPECT_EQ(tools.GetTool(), PushPull);

    CFakeViewDocument noSource;
    noSource.m_mode = IViewDocument::EditSource;
    tools.SetDocument(&noSource);
    Run(EraseMask);
    Run(PushPull);
    EXPECT_EQ(tools.GetTool(), EraseMask);
    tools.SetDocument(&wdoc);
}

TEST_F(ViewFixture, FixAndColourAdjustmentCommandsAreEnabledAndCheckedByTheirTarget)
{
    SetBackdrop(100, 80);
    CCompObject& object = AddSelectedObject(20, 20, 10, 10);
    object.m_nSmudgeFix = 2;
    object.m_bFeatherFix = 1;
    object.m_adjust.m_nHue = 15;
    doc.m_composition.m_backdropAdjust.m_nBrightness = 5;

    struct Row {
        unsigned id;
        bool enabled;
        int checked;
    };
    auto check = [&](const char* name, const std::vector<Row>& rows) {
        for (const Row& r : rows) {
            const UpdateState s = Update(view, r.id);
            EXPECT_EQ(s.enabled, r.enabled) << name << " " << r.id;
            EXPECT_EQ(s.checked, r.checked) << name << " " << r.id;
        }
    };
    check("selected", {{ID_FIX_OFF, true, 0},
                       {ID_FIX_HARD_SMUDGE, true, 0},
                       {ID_FIX_SOFTER_SMUDGE, true, 1},
                       {ID_FIX_HALO, true, 0},
                       {ID_FIX_FEATHER_MASK, true, 1},
                       {ID_OBJECT_HUE_SATURATION, true, 1},
                       {ID_OBJECT_BRIGHTNESS_CONTRAST, true, 0},
                       {ID_OBJECT_LEVELS, true, 0},
                       {ID_OBJECT_COLOR_RESET, true, 0},
                       {ID_BACKDROP_HUE_SATURATION, true, 0},
                       {ID_BACKDROP_BRIGHTNESS_CONTRAST, true, 1},
                       {ID_BACKDROP_LEVELS, true, 0},
                       {ID_BACKDROP_COLOR_RESET, true, 1},
                       {ID_TEMP_HUE_SATURATION, false, 0},
                       {ID_TEMP_COLOR_RESET, false, 0}});
    doc.m_composition.m_nSelectedId = 0;
    check("nothing selected", {{ID_FIX_SOFTER_SMUDGE, false, 0},
                               {ID_FIX_FEATHER_MASK, false, 0},
                               {ID_OBJECT_HUE_SATURATION, false, 0},
                               {ID_OBJECT_COLOR_RESET, false, 0},
                               {ID_BACKDROP_BRIGHTNESS_CONTRAST, true, 1}});
    doc.m_mode = IViewDocument::EditSource;
    check("source", {{ID_BACKDROP_BRIGHTNESS_CONTRAST, false, 1},
                     {ID_BACKDROP_COLOR_RESET, false, 1},
                     {ID_TEMP_HUE_SATURATION, true, 0},
                     {ID_TEMP_COLOR_RESET, true, 0},
                     {ID_TEMP_LEVELS, true, 0}});

    // The temporary adjustment of the source workspace.
    CWorkspaceDocument wdoc;
    wdoc.m_mode = IViewDocument::EditSource;
    wdoc.workspace.GetTempAdjustment().m_nContrast = 10;
    view.SetDocument(&wdoc);
    check("temporary", {{ID_TEMP_BRIGHTNESS_CONTRAST, true, 1},
                        {ID_TEMP_HUE_SATURATION, true, 0},
                        {ID_TEMP_LEVELS, true, 0},
                        {ID_TEMP_COLOR_RESET, true, 1}});
    view.SetDocument(&doc);
}

TEST_F(ViewToolStepFixture, MaskDisplayTogglesOnlyInSourceEditingAndBlendingOffOnlyInComposition)
{
    wdoc.m_mode = IViewDocument::EditComposition;
    EXPECT_EQ(tools.ToggleMaskDisplay(), 0);
    EXPECT_FALSE(tools.IsMaskHidden());
    wdoc.m_mode = IViewDocument::EditSource;
    tools.BlendingOff();
    EXPECT_FALSE(tools.ComposeInput().IsBlendingOff());
    EXPECT_EQ(tools.ToggleMaskDisplay(), 1);
    EXPECT_EQ(tools.ToggleMaskDisplay(), 0);

    wdoc.m_mode = IViewDocument::EditComposition;
    CCompObject* object = objects.FindObjectById(objects.AddNewObject());
    wdoc.m_composition.SelectById(object->m_nId);
    tools.BlendingOff();
    EXPECT_TRUE(tools.ComposeInput().IsBlendingOff());
    EXPECT_EQ(wdoc.m_composition.m_nSelectedId, 0);
}

TEST_F(ViewToolStepFixture, LeavingStageLightsClosesThePaneAndDropsLightsThatAreAllOff)
{
    CMainFrame frame;
    ASSERT_TRUE(frame.LoadFrame());
    frame.ObserveDocument(&wdoc.Changes());
    frame.SetActiveDocument(&wdoc, nullptr);
    for (bool lightOn : {false, true}) {
        Run(StageLights);
        ASSERT_FALSE(frame.IsPaneClosed(CMainFrame::kLightsPane));
        CStageLights* lights = wdoc.m_composition.m_pStageLights;
        ASSERT_NE(lights, nullptr);
        while (lights->HasActiveLight().found)
            lights->RemoveLight(0);
        if (lightOn)
            lights->AddLight();
        Run(Rotate);
        EXPECT_TRUE(frame.IsPaneClosed(CMainFrame::kLightsPane)) << lightOn;
        EXPECT_EQ(wdoc.m_composition.HasStageLights(), lightOn);
        EXPECT_EQ(tools.GetTool(), Rotate);
    }
    frame.ObserveDocument(nullptr);
    frame.SetActiveDocument(nullptr, nullptr);
}
