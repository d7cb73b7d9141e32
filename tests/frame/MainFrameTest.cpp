#include "FrameFixture.h"
#include "platform/base/CommandIds.h"
#include "frame/CustomizeSheet.h"
#include "frame/FrameStatusBar.h"
#include "frame/PaneAutoHide.h"
#include "frame/PaneCaption.h"
#include "frame/PaneTabBar.h"
#include "platform/base/BusyFlag.h"
#include "platform/qt/KeyboardLocks.h"
#include "platform/qt/Profile.h"
#include "tests/support/WaitFor.h"
#include "platform/qt/TimerClock.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>
#include <QContextMenuEvent>
#include <QTest>
#include <QTimer>
#include <QToolBar>

namespace {

// Handles every command and records the ids it was given.
class CRecordingTarget : public CCmdTarget {
public:
    CRecordingTarget() { OnCommandRange(1, 65535, [this](unsigned id) { ids.push_back(id); }); }
    std::vector<unsigned> ids;
};

std::vector<unsigned> ButtonIds(QToolBar* bar)
{
    std::vector<unsigned> ids;
    for (QAction* a : bar->actions())
        ids.push_back(a->isSeparator() ? 0 : a->data().toUInt());
    return ids;
}

} // namespace

TEST_F(FrameFixture, FirstStartBuildsThePanesInTheirPlaces)
{
    CMainFrame frame;
    ASSERT_TRUE(frame.LoadFrame());
    frame.ShowFrame();
    struct Expect {
        int id;
        const char* title;
        bool open;
        Qt::DockWidgetArea area;
    };
    const Expect expected[] = {
        {4000, "Composition", true, Qt::LeftDockWidgetArea},
        {4001, "Quick Help", true, Qt::RightDockWidgetArea},
        {4002, "Source Images", true, Qt::RightDockWidgetArea},
        {4003, "Stage Lights", false, Qt::BottomDockWidgetArea},
        {4005, "3D Anaglyph Settings", false, Qt::BottomDockWidgetArea},
        {4006, "Interactive Masking by Suggestion", false, Qt::BottomDockWidgetArea},
    };
    for (const Expect& e : expected) {
        QDockWidget* dock = frame.Pane(CMainFrame::PaneId(e.id));
        ASSERT_NE(dock, nullptr) << e.id;
        EXPECT_EQ(dock->windowTitle().toStdString(), e.title);
        EXPECT_EQ(!frame.IsPaneClosed(CMainFrame::PaneId(e.id)), e.open) << e.id;
        EXPECT_EQ(frame.dockWidgetArea(dock), e.area) << e.id;
    }
    EXPECT_EQ(frame.Pane(CMainFrame::kUnusedPane), nullptr);
    // Quick Help sits below the source pane in its column.
    EXPECT_EQ(frame.Pane(CMainFrame::kQuickHelpPane)->x(), frame.Pane(CMainFrame::kSourcePane)->x());
    EXPECT_GT(frame.Pane(CMainFrame::kQuickHelpPane)->y(), frame.Pane(CMainFrame::kSourcePane)->y());
    EXPECT_EQ(frame.windowTitle().toStdString(), "Corvala 3D");
    // The first-start layout is stored once.
    EXPECT_EQ(GetProfileInt("Settings", "Layoutsave", 0), 1);
    EXPECT_FALSE(GetProfileBinary("DockingPaneLayouts", "Default").empty());
}

TEST_F(FrameFixture, ToolBarsHoldTheirButtonsInOrder)
{
    CMainFrame frame;
    ASSERT_TRUE(frame.LoadFrame());
    const std::vector<unsigned> standard = {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, 0, ID_EXPORT_DRAFT,
        ID_EXPORT_FULL_RESOLUTION, 0, ID_ANAGLYPH_3D, 0, ID_ADD_BACKDROP, ID_ADD_SOURCE, 0, ID_EDIT_COPY, ID_EDIT_PASTE,
        0, ID_CREATE_CLONE, 0, ID_EDIT_UNDO, ID_EDIT_REDO, 0, ID_ZOOM_IN, ID_ZOOM_ACTUAL, ID_ZOOM_FIT, ID_ZOOM_OUT, 0,
        ID_RENDER_FULL_RESOLUTION, 0, ID_FLIP_HORIZONTAL, ID_FLIP_VERTICAL, 0, ID_BRING_TO_FRONT, ID_SEND_TO_BACK,
        ID_BRING_FORWARD, ID_SEND_BACKWARD};
    EXPECT_EQ(ButtonIds(frame.ToolBar("Standard")), standard);
    EXPECT_EQ(frame.toolBarArea(frame.ToolBar("Standard")), Qt::TopToolBarArea);
    EXPECT_EQ(frame.toolBarArea(frame.ToolBar("Tools")), Qt::LeftToolBarArea);
    EXPECT_EQ(ButtonIds(frame.ToolBar("Tools")).size(), 29u);
    // Tooltip and status prompt come from the command's string; zoom in has none.
    EXPECT_EQ(frame.CommandAction(ID_EXPORT_FULL_RESOLUTION)->toolTip().toStdString(), "Export Full Resolution");
    EXPECT_EQ(frame.CommandAction(ID_EXPORT_FULL_RESOLUTION)->statusTip().toStdString(), "Export Full Resolution");
    EXPECT_TRUE(frame.CommandAction(ID_ZOOM_IN)->toolTip().isEmpty());
    EXPECT_FALSE(frame.CommandAction(ID_ZOOM_IN)->icon().isNull());

    // A hidden button leaves the bar; the choice is kept under "CommandBars".
    frame.SetToolBarButtonShown("Standard", ID_FILE_OPEN, false);
    frame.SaveCommandBars();
    CMainFrame again;
    ASSERT_TRUE(again.LoadFrame());
    const std::vector<unsigned> ids = ButtonIds(again.ToolBar("Standard"));
    EXPECT_EQ(std::count(ids.begin(), ids.end(), ID_FILE_OPEN), 0);
    EXPECT_EQ(ids.front(), ID_FILE_NEW);
}

TEST_F(FrameFixture, MenusCarryTheirTextsAndCommands)
{
    CMainFrame frame;
    ASSERT_TRUE(frame.LoadFrame());
    const QList<QAction*> top = frame.menuBar()->actions();
    ASSERT_EQ(top.size(), 9);
    EXPECT_EQ(top[2]->text().toStdString(), "&View");
    QMenu* view = top[2]->menu();
    const QList<QAction*> items = view->actions();
    EXPECT_EQ(items.back()->text().toStdString(), "Show Knock-Out  Overlay"); // two blanks, as it always read
    EXPECT_EQ(items.back()->data().toUInt(), ID_SHOW_KNOCKOUT_OVERLAY);
    EXPECT_EQ(frame.CommandAction(ID_EDIT_UNDO)->text().toStdString(), "&Undo\tCtrl+Z");

    // A pop-up menu keeps its own texts for commands that the main menu names differently.
    std::unique_ptr<QMenu> popup(frame.CreatePopupMenu(162, nullptr));
    ASSERT_TRUE(popup);
    ASSERT_EQ(popup->actions().size(), 2);
    EXPECT_EQ(popup->actions()[0]->text().toStdString(), "Apply");
    EXPECT_EQ(popup->actions()[0]->data().toUInt(), ID_TOOL_ARROW);
    EXPECT_EQ(frame.CreatePopupMenu(4242, nullptr), nullptr);
}

TEST_F(FrameFixture, EveryAcceleratorReachesItsCommand)
{
    CMainFrame frame;
    CRecordingTarget app;
    frame.SetAppCommands(&app);
    ASSERT_TRUE(frame.LoadFrame());
    frame.ShowFrame();
    QApplication::setActiveWindow(&frame);
    testkit::RunEventsUntil([&] { return frame.isActiveWindow(); });
    ASSERT_EQ(frame.Accelerators().entries.size(), 39u);
    for (const CAcceleratorTable::Entry& e : frame.Accelerators().entries) {
        app.ids.clear();
        const QKeyCombination k = e.key[0];
        QTest::keyClick(&frame, k.key(), k.keyboardModifiers());
        EXPECT_EQ(app.ids, std::vector<unsigned>{e.id}) << e.key.toString().toStdString();
    }
    // While a render runs, no key starts a command.
    CBusyFlag::Enter();
    app.ids.clear();
    QTest::keyClick(&frame, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(app.ids.empty());
    EXPECT_FALSE(frame.Router().Execute(ID_EXPORT_FULL_RESOLUTION));
    CBusyFlag::Leave();
    QTest::keyClick(&frame, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(app.ids, std::vector<unsigned>{ID_EXPORT_FULL_RESOLUTION});
}

TEST_F(FrameFixture, ResetLayoutAndTheWorkingLayoutSurviveARestart)
{
    {
        CMainFrame frame;
        ASSERT_TRUE(frame.LoadFrame());
        frame.ShowFrame();
        frame.ClosePane(CMainFrame::kCompositionPane);
        frame.ClosePane(CMainFrame::kQuickHelpPane);
        frame.close();
    }
    CMainFrame frame;
    ASSERT_TRUE(frame.LoadFrame());
    frame.ShowFrame();
    EXPECT_TRUE(frame.IsPaneClosed(CMainFrame::kCompositionPane));
    EXPECT_TRUE(frame.IsPaneClosed(CMainFrame::kQuickHelpPane));
    EXPECT_FALSE(frame.IsPaneClosed(CMainFrame::kSourcePane));

    ASSERT_TRUE(frame.Router().Execute(ID_RESET_LAYOUT)); // Reset Layout
    for (CMainFrame::PaneId id : {CMainFrame::kCompositionPane, CMainFrame::kQuickHelpPane, CMainFrame::kSourcePane})
        EXPECT_FALSE(frame.IsPaneClosed(id)) << id;
    for (CMainFrame::PaneId id : {CMainFrame::kLightsPane, CMainFrame::kStereoPane, CMainFrame::kGuidePane})
        EXPECT_TRUE(frame.IsPaneClosed(id)) << id;

    // Without a stored "Default" nothing changes.
    QSettings("Veltrane", "Corvala").remove("DockingPaneLayouts");
    frame.ClosePane(CMainFrame::kSourcePane);
    frame.OnResetLayout();
    EXPECT_TRUE(frame.IsPaneClosed(CMainFrame::kSourcePane));
}

// Closed while a view mode was on, the program starts again with that mode's pane closed (the
// mode is off at start); the pane the user closed stays closed.
TEST_F(FrameFixture, AModePaneOpenAtCloseIsClosedAtTheNextStart)
{
    const std::pair<CMainFrame::PaneId, ViewMode> modes[] = {
        {CMainFrame::kLightsPane, ViewMode::StageLights},
        {CMainFrame::kStereoPane, ViewMode::Stereo},
        {CMainFrame::kGuidePane, ViewMode::AutoMask},
    };
    for (const auto& [pane, mode] : modes) {
        SCOPED_TRACE(pane);
        {
            CMainFrame frame;
            CChangingDocument doc;
            frame.ObserveDocument(&doc.changes);
            frame.SetActiveDocument(&doc, nullptr);
            ASSERT_TRUE(frame.LoadFrame());
            frame.ShowFrame();
            frame.ClosePane(CMainFrame::kCompositionPane);
            doc.SetMode(mode, true);
            ASSERT_FALSE(frame.IsPaneClosed(pane));
            frame.close();
        }
        CMainFrame frame;
        CChangingDocument doc;
        frame.ObserveDocument(&doc.changes);
        frame.SetActiveDocument(&doc, nullptr);
        ASSERT_TRUE(frame.LoadFrame());
        frame.ShowFrame();
        EXPECT_TRUE(frame.IsPaneClosed(pane));
        EXPECT_TRUE(frame.IsPaneClosed(CMainFrame::kCompositionPane));
        EXPECT_FALSE(frame.IsPaneClosed(CMainFrame::kSourcePane));
        // The mode still brings its pane.
        doc.SetMode(mode, true);
        EXPECT_FALSE(frame.IsPaneClosed(pane));
    }
}

TEST_F(FrameFixture, ResetLayoutGivesThePaneSizesOfTheFirstStart)
{
    CMainFrame frame;
    ASSERT_TRUE(frame.LoadFrame());
    frame.ShowFrame();
    // The window manager gives the shown window its real size a moment later.
    frame.setWindowState(Qt::WindowNoState);
    frame.setGeometry(40, 40, 1100, 900);
    QApplication::processEvents();
    // The first-start layout is taken once the size has held for the settling time.
    CTimerClock::Advance(CMainFrame::kLayoutSettleMs);
    const QRect source = frame.Pane(CMainFrame::kSourcePane)->geometry(),
                help = frame.Pane(CMainFrame::kQuickHelpPane)->geometry(),
                composition = frame.Pane(CMainFrame::kCompositionPane)->geometry();

    frame.ClosePane(CMainFrame::kQuickHelpPane);
    frame.ClosePane(CMainFrame::kCompositionPane);
    QApplication::processEvents();
    ASSERT_NE(frame.Pane(CMainFrame::kSourcePane)->height(), source.height());
    frame.OnResetLayout();
    QApplication::processEvents();
    EXPECT_EQ(frame.Pane(CMainFrame::kSourcePane)->geometry(), source);
    EXPECT_EQ(frame.Pane(CMainFrame::kQuickHelpPane)->geometry(), help);
    EXPECT_EQ(frame.Pane(CMainFrame::kCompositionPane)->geometry(), composition);
}

TEST_F(FrameFixture, PanesHearTheDocumentOnlyOnceTheyHaveAWindowAndTheFrameShowsAndClosesModePanes)
{
    CMainFrame frame;
    CChangingDocument doc;
    CFakePane* source = CFakePane::Install(frame, CMainFrame::kSourcePane);
    CFakePane* help = CFakePane::Install(frame, CMainFrame::kQuickHelpPane);
    CFakePane* stereo = CFakePane::Install(frame, CMainFrame::kStereoPane);
    frame.ObserveDocument(&doc.changes);
    frame.SetActiveDocument(&doc, nullptr);
    for (CFakePane* pane : {source, help, stereo})
        pane->SetDocument(&doc);
    doc.changes.Publish(CDocumentChange::ThumbnailSelection{1});
    EXPECT_TRUE(source->calls.empty());

    ASSERT_TRUE(frame.LoadFrame());
    // The open panes got their windows at creation; the closed stereo pane did not.
    ASSERT_TRUE(source->IsCreated());
    EXPECT_TRUE(frame.Pane(CMainFrame::kSourcePane)->isAncestorOf(source));
    EXPECT_FALSE(stereo->IsCreated());
    // A mode's end closes its pane only while it is open (the stereo pane once it has its window).
    doc.SetMode(ViewMode::Stereo, false);
    EXPECT_TRUE(frame.IsPaneClosed(CMainFrame::kStereoPane));
    EXPECT_FALSE(stereo->IsCreated());
    EXPECT_EQ(source->calls, std::vector<std::string>{"change Mode"});

    source->calls.clear();
    doc.changes.Publish(CDocumentChange::Sources{});
    EXPECT_EQ(source->calls, std::vector<std::string>{"change Sources"});
    EXPECT_TRUE(stereo->calls.empty());

    // The frame shows a mode's pane while the document says the mode is on.
    doc.SetMode(ViewMode::Stereo, true);
    EXPECT_TRUE(stereo->IsCreated());
    EXPECT_FALSE(frame.IsPaneClosed(CMainFrame::kStereoPane));
    doc.SetMode(ViewMode::Stereo, false);
    EXPECT_TRUE(frame.IsPaneClosed(CMainFrame::kStereoPane));
    EXPECT_TRUE(stereo->IsCreated()); // the window stays, hidden, while the pane is closed
    doc.SetMode(ViewMode::StageLights, true);
    EXPECT_FALSE(frame.IsPaneClosed(CMainFrame::kLightsPane));
    EXPECT_TRUE(frame.IsPaneClosed(CMainFrame::kStereoPane)); // another mode's pane stays as it was
    doc.SetMode(ViewMode::StageLights, false);
    EXPECT_TRUE(frame.IsPaneClosed(CMainFrame::kLightsPane));
}

// A mode pane's close box only hides the pane, as every pane's does: the mode stays on (the 3D mode
// ends through its command) and no command runs.
TEST_F(FrameFixture, AModePanesCloseBoxHidesThePaneAndLeavesTheModeOn)
{
    CMainFrame frame;
    CChangingDocument doc;
    class CCommands : public CCmdTarget {
    public:
        CCommands()
        {
            OnCommandRange(1, 65535, [this](unsigned id) { ids.push_back(id); });
        }
        std::vector<unsigned> ids;
    } view;
    for (CMainFrame::PaneId id : {CMainFrame::kStereoPane, CMainFrame::kLightsPane})
        CFakePane::Install(frame, id);
    frame.ObserveDocument(&doc.changes);
    frame.SetActiveDocument(&doc, nullptr);
    frame.SetView(nullptr, nullptr, &view);
    ASSERT_TRUE(frame.LoadFrame());
    frame.ShowFrame();
    const struct {
        CMainFrame::PaneId pane;
        ViewMode mode;
    } cases[] = {{CMainFrame::kStereoPane, ViewMode::Stereo}, {CMainFrame::kLightsPane, ViewMode::StageLights}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pane);
        doc.SetMode(c.mode, true);
        QApplication::processEvents();
        ASSERT_FALSE(frame.IsPaneClosed(c.pane));
        auto* caption = qobject_cast<CPaneCaption*>(frame.Pane(c.pane)->titleBarWidget());
        ASSERT_NE(caption, nullptr);
        QTest::mouseClick(caption, Qt::LeftButton, {}, caption->CloseButtonRect().center());
        EXPECT_TRUE(frame.IsPaneClosed(c.pane));
        EXPECT_TRUE(doc.IsModeOn(c.mode));
        EXPECT_TRUE(view.ids.empty());
        // The mode's end later finds its pane closed and leaves it so.
        doc.SetMode(c.mode, false);
        EXPECT_TRUE(frame.IsPaneClosed(c.pane));
    }
}

TEST_F(FrameFixture, PanesFollowTheDocumentThroughDetachedAndAttachedAndTheFrameItsTitle)
{
    CMainFrame frame;
    CChangingDocument doc;
    CFakePane* source = CFakePane::Install(frame, CMainFrame::kSourcePane);
    ASSERT_TRUE(frame.LoadFrame());
    frame.ObserveDocument(&doc.changes);
    source->SetDocument(&doc);
    EXPECT_EQ(source->GetDocument(), &doc);

    // Detached unbinds the pane, which still hears the document; Attached binds it again.
    doc.changes.Publish(CDocumentChange::Detached{});
    EXPECT_EQ(source->GetDocument(), nullptr);
    doc.changes.Publish(CDocumentChange::Attached{});
    EXPECT_EQ(source->GetDocument(), &doc);
    EXPECT_EQ(source->calls, (std::vector<std::string>{"change Detached", "change Attached"}));

    doc.changes.Publish(CDocumentChange::Title{"Trip.cvl"});
    EXPECT_TRUE(frame.windowTitle().startsWith("Trip.cvl - "));
    // A frame that stops observing hears nothing more; a pane given no document neither.
    frame.ObserveDocument(nullptr);
    source->SetDocument(nullptr);
    source->calls.clear();
    doc.changes.Publish(CDocumentChange::Title{"Other.cvl"});
    EXPECT_TRUE(frame.windowTitle().startsWith("Trip.cvl - "));
    EXPECT_TRUE(source->calls.empty());
    EXPECT_EQ(doc.changes.SubscriberCount(), 0u);
}

TEST_F(FrameFixture, DroppedFilesGoToThePaneUnderThePoint)
{
    CMainFrame frame;
    CFakeDocument doc;
    CFakePane* composition = CFakePane::Install(frame, CMainFrame::kCompositionPane);
    CFakePane* source = CFakePane::Install(frame, CMainFrame::kSourcePane);
    CFakePane* help = CFakePane::Install(frame, CMainFrame::kQuickHelpPane);
    frame.SetActiveDocument(&doc, nullptr);
    ASSERT_TRUE(frame.LoadFrame());
    frame.ShowFrame();
    const std::vector<std::string> files = {"/p/a.JPG", "/p/b.jpeg", "/p/c.png", "/p/d.tiff", "/p/e.tga", "/p/f.txt"};
    const std::vector<std::string> images = {"/p/a.JPG", "/p/c.png", "/p/e.tga"};
    auto centre = [](QWidget* w) { return w->mapToGlobal(w->rect().center()); };

    frame.OnDropFiles(files, centre(composition));
    EXPECT_EQ(doc.backdrops, images);
    EXPECT_TRUE(doc.sources.empty());
    frame.OnDropFiles(files, centre(source));
    EXPECT_EQ(doc.sources, images);
    // Only x is tested: a drop on the Quick Help pane, in the source pane's column, adds sources.
    doc.sources.clear();
    frame.OnDropFiles(files, centre(help));
    EXPECT_EQ(doc.sources, images);
    doc.sources.clear();
    frame.OnDropFiles(files, centre(frame.centralWidget()));
    EXPECT_TRUE(doc.sources.empty());
    doc.backdrops.clear();
    frame.OnDropFiles({"/p/x.jpeg"}, centre(composition));
    EXPECT_TRUE(doc.backdrops.empty());

    frame.LoadSample("Portrait");
    EXPECT_EQ(doc.samples, std::vector<std::string>{"portrait"});
}

TEST_F(FrameFixture, TutorialTimerFollowsTheSettingAndFiresOnce)
{
    WriteProfileInt("Settings", "TutorialStart", 0);
    {
        CMainFrame frame;
        ASSERT_TRUE(frame.LoadFrame());
        EXPECT_FALSE(frame.IsTutorialTimerRunning());
    }
    WriteProfileInt("Settings", "TutorialStart", 1);
    CMainFrame frame;
    int opened = 0;
    frame.SetTutorialOpener([&opened] { ++opened; });
    ASSERT_TRUE(frame.LoadFrame());
    EXPECT_TRUE(frame.IsTutorialTimerRunning());
    // Also while a render runs: the tutorial window opens over it.
    CBusyFlag::Enter();
    frame.OnTimer(CMainFrame::kTutorialTimer);
    CBusyFlag::Leave();
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(frame.IsTutorialTimerRunning());
}

TEST_F(FrameFixture, CloseStoresThePlacementAndAsksTheDocument)
{
    CMainFrame frame;
    CFakeDocument doc;
    frame.SetActiveDocument(&doc, nullptr);
    ASSERT_TRUE(frame.LoadFrame());
    frame.ShowFrame();
    frame.StatusBar()->SetPaneText(1, "Paint the mask");
    EXPECT_EQ(frame.StatusBar()->GetPaneText(1), "Paint the mask");
    EXPECT_EQ(frame.StatusBar()->GetPaneText(0), "Ready");
    EXPECT_EQ(frame.StatusBar()->GetPaneWidth(0), 400);

    doc.allowClose = false;
    EXPECT_FALSE(frame.close());
    EXPECT_NE(GetProfileInt("Frame", "Status", -1), -1);
    EXPECT_NE(GetProfileInt("Frame", "Right", -10), -10);
    doc.allowClose = true;
    EXPECT_TRUE(frame.close());
}

TEST_F(FrameFixture, RestoringAMaximisedWindowGivesANormalRectangleInsideTheWorkArea)
{
    CMainFrame frame;
    ASSERT_TRUE(frame.LoadFrame());
    frame.ShowFrame(); // first start: maximised
    ASSERT_TRUE(frame.windowState() & Qt::WindowMaximized);
    const QRect work = frame.screen()->availableGeometry();
    frame.showNormal();
    QApplication::processEvents();
    // Title bar reachable: the outer frame starts inside the work area (the window's width may
    // not go below its minimum on a small test screen).
    auto reachable = [&work](const QWidget& w) {
        const QRect f = w.frameGeometry();
        return f.top() >= work.top() && f.left() >= work.left() && f.bottom() <= work.bottom();
    };
    EXPECT_TRUE(reachable(frame));
    EXPECT_LT(frame.geometry().height(), work.height()) << "restored to the whole screen";

    // Closed maximised, the stored rectangle is the normal one, not the maximised one.
    frame.showMaximized();
    QApplication::processEvents();
    ASSERT_TRUE(frame.close());
    EXPECT_EQ(GetProfileInt("Frame", "Status", -1), 3);
    EXPECT_LT(GetProfileInt("Frame", "Bottom", -10) - GetProfileInt("Frame", "Top", -10), work.height());

    // A normal window the user moved above the top edge comes back there when it is restored.
    CMainFrame again;
    ASSERT_TRUE(again.LoadFrame());
    again.ShowFrame();
    again.showNormal();
    QApplication::processEvents();
    const QRect moved(work.left() + 40, work.top() - 300, work.width() + 200, 400);
    again.setGeometry(moved);
    again.showMaximized();
    QApplication::processEvents();
    again.showNormal();
    QApplication::processEvents();
    CTimerClock::Advance(300);
    QApplication::processEvents();
    EXPECT_LT(again.frameGeometry().top(), work.top());
}

// Closed minimised, the window stores "Status" 2 and the next start opens minimised.
TEST_F(FrameFixture, AWindowClosedMinimisedOpensMinimised)
{
    {
        CMainFrame frame;
        ASSERT_TRUE(frame.LoadFrame());
        frame.ShowFrame();
        frame.showMinimized();
        QApplication::processEvents();
        ASSERT_TRUE(frame.close());
    }
    EXPECT_EQ(GetProfileInt("Frame", "Status", -1), 2);
    CMainFrame again;
    ASSERT_TRUE(again.LoadFrame());
    again.ShowFrame();
    QApplication::processEvents();
    EXPECT_TRUE(again.windowState() & Qt::WindowMinimized);
}

// A stored rectangle opens where it was stored, also partly left of and above the screen and
// larger than it: only its corner's right and bottom caps apply (not square, every edge distinct).
TEST_F(FrameFixture, AStoredRectangleOpensAsStoredEvenOffTheTopLeft)
{
    WriteProfileInt("Frame", "Status", 1);
    WriteProfileInt("Frame", "Left", -300);
    WriteProfileInt("Frame", "Top", -170);
    WriteProfileInt("Frame", "Right", 2900);
    WriteProfileInt("Frame", "Bottom", 2210);
    CMainFrame frame;
    ASSERT_TRUE(frame.LoadFrame());
    frame.ShowFrame();
    QApplication::processEvents();
    CTimerClock::Advance(300);
    QApplication::processEvents();
    const QRect work = frame.screen()->availableGeometry();
    EXPECT_FALSE(frame.windowState() & (Qt::WindowMaximized | Qt::WindowMinimized));
    EXPECT_EQ(frame.frameGeometry().topLeft(), QPoint(work.left() - 300, work.top() - 170));
    EXPECT_EQ(frame.geometry().size(), QSize(3200, 2380));
}

// The tool bars and dock areas have no context menu of their own; Customize asked for while its
// sheet is open brings that sheet to the front instead of opening a second one.
TEST_F(FrameFixture, NoToolBarContextMenuAndOneCustomizeSheet)
{
    CMainFrame frame;
    ASSERT_TRUE(frame.LoadFrame());
    frame.ShowFrame();
    frame.resize(1000, 700);
    QApplication::processEvents();
    bool menuOpened = false;
    QTimer::singleShot(0, [&] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            menuOpened = true;
            popup->close();
        }
    });
    QToolBar* bar = frame.ToolBar("Standard");
    const QPoint at(bar->width() / 2, bar->height() / 2);
    QContextMenuEvent context(QContextMenuEvent::Mouse, at, bar->mapToGlobal(at));
    QApplication::sendEvent(bar, &context);
    QApplication::processEvents();
    EXPECT_FALSE(menuOpened);

    int sheets = -1;
    QTimer::singleShot(0, [&] {
        // Once the second request is through: count the sheets, then close every one.
        QTimer::singleShot(0, [&] {
            sheets = 0;
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* sheet = qobject_cast<CCustomizeSheet*>(top); sheet && sheet->isVisible()) {
                    ++sheets;
                    sheet->reject();
                }
        });
        frame.OnCustomize(); // the sheet is open: this only raises it
    });
    frame.OnCustomize();
    EXPECT_EQ(sheets, 1);
}

// The status bar names the current source by its number, counting from one.
TEST_F(FrameFixture, StatusBarNamesTheCurrentSourceByItsNumber)
{
    CMainFrame frame;
    CChangingDocument doc;
    ASSERT_TRUE(frame.LoadFrame());
    frame.ObserveDocument(&doc.changes);
    for (const auto& [index, text] : {std::pair{0, "Object 1"}, std::pair{2, "Object 3"}}) {
        doc.changes.Publish(CDocumentChange::CurrentSource{index});
        EXPECT_EQ(frame.StatusBar()->GetPaneText(1), text);
    }
    frame.ObserveDocument(nullptr);
}

// The pin of a docked pane's caption, left of its close button, collapses the pane to a tab on the
// edge where its dock lies: hidden, not closed. A click on the tab restores the pane in its dock.
// A collapsed pane that closes (as a mode's pane does at the mode's end) leaves no tab.
TEST_F(FrameFixture, ThePinCollapsesAPaneToATabOnItsEdgeAndTheTabRestoresIt)
{
    CMainFrame frame;
    ASSERT_TRUE(frame.LoadFrame());
    frame.ShowFrame();
    QApplication::processEvents();
    const struct {
        CMainFrame::PaneId id;
        Qt::DockWidgetArea dockArea;
        Qt::ToolBarArea edge;
    } cases[] = {
        {CMainFrame::kCompositionPane, Qt::LeftDockWidgetArea, Qt::LeftToolBarArea},
        {CMainFrame::kQuickHelpPane, Qt::RightDockWidgetArea, Qt::RightToolBarArea},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        QDockWidget* dock = frame.Pane(c.id);
        auto* caption = qobject_cast<CPaneCaption*>(dock->titleBarWidget());
        ASSERT_NE(caption, nullptr);
        const QRect pin = caption->PinButtonRect();
        ASSERT_FALSE(pin.isNull());
        EXPECT_EQ(pin.right() + 1, caption->CloseButtonRect().left());
        QTest::mouseClick(caption, Qt::LeftButton, {}, pin.center());
        EXPECT_TRUE(dock->isHidden());
        EXPECT_TRUE(frame.IsPaneCollapsed(c.id));
        EXPECT_FALSE(frame.IsPaneClosed(c.id));
        CPaneTabBar* tabs = frame.AutoHide()->TabBar(dock);
        ASSERT_NE(tabs, nullptr);
        EXPECT_TRUE(tabs->isVisible());
        EXPECT_EQ(frame.toolBarArea(qobject_cast<QToolBar*>(tabs->parentWidget())), c.edge);
        ASSERT_EQ(tabs->Count(), 1);

        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->TabRect(0).center());
        EXPECT_FALSE(dock->isHidden());
        EXPECT_EQ(frame.dockWidgetArea(dock), c.dockArea);
        EXPECT_FALSE(frame.IsPaneCollapsed(c.id));
        EXPECT_FALSE(tabs->isVisible());
    }
    QDockWidget* composition = frame.Pane(CMainFrame::kCompositionPane);
    frame.CollapsePane(CMainFrame::kCompositionPane);
    ASSERT_TRUE(frame.IsPaneCollapsed(CMainFrame::kCompositionPane));
    frame.ClosePane(CMainFrame::kCompositionPane);
    EXPECT_TRUE(frame.IsPaneClosed(CMainFrame::kCompositionPane));
    EXPECT_EQ(frame.AutoHide()->TabBar(composition), nullptr);
}

// The Scroll Lock indicator shows the keyboard's lock state as it is at each key; without an X
// display (here) that state reads as off.
TEST_F(FrameFixture, TheScrollLockIndicatorShowsTheKeyboardsLockState)
{
    CMainFrame frame;
    ASSERT_TRUE(frame.LoadFrame());
    frame.ShowFrame();
    for (bool on : {true, false, true}) {
        CKeyboardLocks::SetScrollLockReaderForTesting([on] { return on; });
        QTest::keyClick(&frame, Qt::Key_ScrollLock);
        EXPECT_EQ(frame.StatusBar()->GetPaneText(4), on ? "SCRL" : "") << on;
    }
    CKeyboardLocks::SetScrollLockReaderForTesting({});
    EXPECT_FALSE(CKeyboardLocks::ScrollLockOn());
    QTest::keyClick(&frame, Qt::Key_ScrollLock);
    EXPECT_EQ(frame.StatusBar()->GetPaneText(4), "");
}
