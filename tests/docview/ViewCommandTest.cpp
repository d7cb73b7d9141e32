/*
 * Drives the view through its command, timer and paint entry points and checks the tool, edit
 * mode, enabled and ticked states, stored settings and drawn pixels that result. Commands go in
 * through OnCmdMsg, and Update asks for the state a menu item would show. Timers are either fired
 * directly with OnTimer or reached by advancing CTimerClock, so those tests need no real waiting.
 * The information dialog is modal and is closed by a real QTimer instead.
 */
#include "ViewFixture.h"
#include "ViewUpdate.h"

#include "dialogs/ObjectInfoDlg.h"
#include "platform/base/CommandIds.h"
#include "platform/qt/TimerClock.h"

#include <QApplication>
#include <QTimer>

#include <tuple>

TEST_F(ViewFixture, NewViewStartsWithArrowZoomOneAndTheOverlaysOn)
{
    EXPECT_EQ(view.GetTool(), Arrow);
    EXPECT_EQ(view.ToolSwitch().GetLastMaskTool(), PaintMask);
    EXPECT_DOUBLE_EQ(view.GetZoom(), 1.0);
    EXPECT_EQ(view.m_nShowKnockout, 1);
    EXPECT_EQ(view.m_nShowSelNormals, 1);
    EXPECT_EQ(view.m_nShowNormals, 1);

    // Settings are read when a view is constructed, so the stored 0 is checked on a second view
    // rather than on the existing one.
    QSettings("Veltrane", "Corvala").setValue("Settings/ShowKnockout", 0);
    CCorvalaView second;
    EXPECT_EQ(second.m_nShowKnockout, 0);
}

// Each overlay switch ticks and unticks itself alone and is stored under its own key, so that a
// new view starts with it.
TEST_F(ViewFixture, OverlaySwitchesTickAloneAndAreRemembered)
{
    const std::tuple<unsigned, const char*, int CCorvalaView::*> switches[] = {
        {ID_SHOW_KNOCKOUT_OVERLAY, "ShowKnockout", &CCorvalaView::m_nShowKnockout},
        {ID_SHOW_SELECTION_VECTORS, "ShowSelNormals", &CCorvalaView::m_nShowSelNormals},
        {ID_SHOW_CURVE_VECTORS, "ShowNormals", &CCorvalaView::m_nShowNormals}};
    // Each pass starts and ends with all three switches on, so the expected ticks do not depend on
    // the order of the table.
    for (const auto& [id, key, member] : switches) {
        ASSERT_TRUE(view.OnCmdMsg(id));
        for (const auto& [other, otherKey, otherMember] : switches)
            EXPECT_EQ(Update(view, other).checked, other == id ? 0 : 1) << key << " then " << otherKey;
        // The default of -1 tells a missing key apart from a stored 0.
        EXPECT_EQ(QSettings("Veltrane", "Corvala").value(QString("Settings/") + key, -1).toInt(), 0) << key;
        CCorvalaView second;
        EXPECT_EQ(second.*member, 0) << key;
        ASSERT_TRUE(view.OnCmdMsg(id));
        EXPECT_EQ(Update(view, id).checked, 1) << key;
    }
}

TEST_F(ViewFixture, EveryToolCommandIsEnabledByEditModeAndCheckedForTheCurrentTool)
{
    for (EditMode mode : {IViewDocument::EditComposition, IViewDocument::EditSource}) {
        doc.m_mode = mode;
        for (const ToolInfo& current : kTools) {
            // The tick follows the current tool alone: a source tool set during composition
            // editing is expected to be ticked and disabled at the same time.
            view.SetTool(current.mode);
            for (const ToolInfo& tool : kTools) {
                const UpdateState s = Update(view, tool.commandId);
                // A tool for both modes is enabled throughout; any other needs its scope to match
                // the mode. A source tool in composition editing gives true == false, so it is
                // disabled.
                const bool expected = tool.scope == ToolScope::Both ||
                                      (tool.scope == ToolScope::Source) == (mode == IViewDocument::EditSource);
                EXPECT_EQ(s.enabled, expected) << tool.commandId << " mode " << static_cast<int>(mode);
                // Liquify is checked while liquify mode is open, never by the tool value alone.
                const int checked = tool.mode == Liquify ? 0 : (tool.mode == current.mode ? 1 : 0);
                EXPECT_EQ(s.checked, checked) << tool.commandId << " tool " << current.mode;
            }
        }
    }
}

TEST_F(ViewFixture, ToolCommandsSwitchEditModesAndColourToolsNeedSourceEditing)
{
    SetBackdrop(100, 100);
    view.SetTool(Arrow);
    view.OnCmdMsg(ID_TOOL_FROM_HUE); // From Hue in composition editing: nothing at all
    EXPECT_EQ(view.GetTool(), Arrow);
    EXPECT_EQ(doc.m_mode, IViewDocument::EditComposition);

    view.OnCmdMsg(ID_TOOL_PAINT_MASK); // Paint Mask enters source editing
    EXPECT_EQ(doc.m_mode, IViewDocument::EditSource);
    EXPECT_EQ(view.GetTool(), PaintMask);
    EXPECT_EQ(doc.m_helpPage, "paintmask");

    view.OnCmdMsg(ID_TOOL_PUSH_PULL); // Push/Pull without a current object changes nothing
    EXPECT_EQ(view.GetTool(), PaintMask);

    view.OnCmdMsg(ID_TOOL_MAGIC_WAND); // Magic Wand
    EXPECT_EQ(view.GetTool(), MagicWand);
    // Choosing another mask tool also replaces the remembered one, which was PaintMask in a new
    // view.
    EXPECT_EQ(view.ToolSwitch().GetLastMaskTool(), MagicWand);

    view.OnCmdMsg(ID_TOOL_ARROW); // Arrow returns to composition editing
    EXPECT_EQ(doc.m_mode, IViewDocument::EditComposition);
    EXPECT_EQ(view.GetTool(), Arrow);
    EXPECT_EQ(doc.m_helpPage, "arrowtool");
}

TEST_F(ViewFixture, ObjectCommandsNeedASelectionAndUndoFollowsTheEditMode)
{
    SetBackdrop(100, 100);
    EXPECT_FALSE(Update(view, ID_HIDE_OBJECT).enabled); // Hide
    EXPECT_FALSE(Update(view, ID_EDIT_UNDO).enabled);
    CCompObject& object = AddSelectedObject(10, 10, 0, 0);
    object.m_bHide = 1;
    EXPECT_TRUE(Update(view, ID_HIDE_OBJECT).enabled);
    EXPECT_EQ(Update(view, ID_HIDE_OBJECT).checked, 1);
    EXPECT_TRUE(Update(view, ID_KNOCKOUT_ADD).enabled);   // Add Knock-Out Mask: the object has none
    EXPECT_FALSE(Update(view, ID_KNOCKOUT_EDIT).enabled); // Edit Knock-Out Mask
    // Lock and Full Lock tick one each: a fully locked object is not ticked under Lock.
    for (const auto& [lock, locked, fullLocked] : {std::tuple{0, 0, 0}, {1, 1, 0}, {2, 0, 1}}) {
        object.m_nLock = lock;
        EXPECT_EQ(Update(view, ID_LOCK_OBJECT).checked, locked) << lock;
        EXPECT_EQ(Update(view, ID_FULL_LOCK_OBJECT).checked, fullLocked) << lock;
    }
    // Puts one step on the composition's undo list. Undo is disabled again in source editing below
    // although that step is still there.
    doc.m_composition.PushPlacementUndo();
    EXPECT_TRUE(Update(view, ID_EDIT_UNDO).enabled);
    doc.m_mode = IViewDocument::EditSource;
    EXPECT_FALSE(Update(view, ID_HIDE_OBJECT).enabled);
    EXPECT_FALSE(Update(view, ID_EDIT_UNDO).enabled);
}

TEST_F(ViewFixture, CommandLineProjectOpensAfterTheFirstUpdateOnce)
{
    std::string commandLine = "\"/tmp/scene.cvl\"";
    // The view gets a pointer to the caller's string and empties it once the project has been
    // opened, which is what keeps later timer calls from opening it again.
    view.Browser().SetCommandLine(&commandLine);
    view.OnInitialUpdate();
    EXPECT_TRUE(doc.m_opened.empty());
    EXPECT_TRUE(view.IsTimerRunning(CCorvalaView::kCommandLineTimer));
    // One millisecond short of the delay nothing may open yet; the next one completes it.
    CTimerClock::Advance(CCorvalaView::kCommandLineDelayMs - 1);
    EXPECT_TRUE(doc.m_opened.empty());
    CTimerClock::Advance(1);
    ASSERT_EQ(doc.m_opened.size(), 1u);
    EXPECT_EQ(doc.m_opened[0], "/tmp/scene.cvl");
    EXPECT_TRUE(commandLine.empty());
    // With the command line now empty, neither the timer nor another initial update may open
    // anything.
    view.OnTimer(CCorvalaView::kCommandLineTimer);
    view.OnInitialUpdate();
    EXPECT_EQ(doc.m_opened.size(), 1u);

    // Only quotes: the emptiness test comes first, so the empty path goes to the open worker.
    commandLine = "\"\"";
    view.OnTimer(CCorvalaView::kCommandLineTimer);
    ASSERT_EQ(doc.m_opened.size(), 2u);
    EXPECT_EQ(doc.m_opened[1], "");
}

TEST_F(ViewFixture, NoticeTimerExpiresTheNotices)
{
    Resize(412, 312);
    view.ShowTransientMessage("Saved");
    EXPECT_TRUE(view.IsTimerRunning(CCorvalaView::kNoticeTimer));
    // x = 206 is the middle of the 412 pixel wide view. The first colour is the message's, the
    // second the one seen there without a message.
    EXPECT_EQ(At(Paint(), 206, 6), RGB(174, 205, 224));
    // Called directly, the timer ends the message at once, however little time has passed.
    view.OnTimer(CCorvalaView::kNoticeTimer);
    EXPECT_FALSE(view.IsTimerRunning(CCorvalaView::kNoticeTimer));
    EXPECT_EQ(At(Paint(), 206, 6), RGB(102, 107, 121));

    // By the program's clock a message stays two seconds.
    view.ShowTransientMessage("Saved");
    // 1500 ms is still within the two seconds; 600 more makes 2100 and the message is gone.
    CTimerClock::Advance(1500);
    EXPECT_EQ(At(Paint(), 206, 6), RGB(174, 205, 224));
    CTimerClock::Advance(600);
    EXPECT_EQ(At(Paint(), 206, 6), RGB(102, 107, 121));

    // A short notice a tool keeps beside its outline stays for every paint until the timer ends it.
    view.ShowShortNotice("Inside");
    QImage image(412, 312, QImage::Format_RGB32);
    auto drawKept = [&] {
        // Each call starts from a white image, so the pixels counted later come from the last
        // drawing alone.
        image.fill(Qt::white);
        QPainter painter(&image);
        CQtDC dc(painter);
        view.Painter().DrawKeptNotice(dc, CRect(100, 100, 200, 130));
    };
    drawKept();
    drawKept();
    EXPECT_EQ(view.Painter().GetShortNotice(), "Inside");
    auto noticePixels = [&image] {
        // Counts pixels of the notice's colour along one row near the middle of the 100 to 130
        // high rectangle.
        int n = 0;
        for (int x = 100; x < 200; ++x)
            n += At(image, x, 114) == RGB(196, 126, 129) ? 1 : 0;
        return n;
    };
    EXPECT_GT(noticePixels(), 0) << "drawn again by the second paint";
    view.OnTimer(CCorvalaView::kNoticeTimer);
    drawKept();
    EXPECT_TRUE(view.Painter().GetShortNotice().empty());
    EXPECT_EQ(noticePixels(), 0);
}

TEST_F(ViewFixture, InfoListsTheSelectedObjectAndNeedsOne)
{
    SetBackdrop(100, 100);
    // Ends any information dialog that opens and keeps the first line of its listing.
    std::vector<std::string> shown;
    // OnCmdMsg blocks while the dialog is open, so the closing has to come from a timer served by
    // the dialog's event loop. Declared after `shown`, the timer is destroyed before the vector
    // its callback writes to.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&shown] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<CObjectInfoDlg*>(w); dialog && dialog->IsModal()) {
                shown.push_back(dialog->Listing().substr(0, dialog->Listing().find("\r\n")));
                dialog->EndDialog(IDOK);
            }
    });
    closer.start(20);

    // Without a selection no dialog may open; if one did, the timer would close it and record its
    // first line.
    view.OnCmdMsg(ID_OBJECT_INFO);
    EXPECT_TRUE(shown.empty());
    CCompObject& object = AddSelectedObject(10, 10, 0, 0);
    object.m_strName = "A";
    view.OnCmdMsg(ID_OBJECT_INFO);
    // Exactly one entry is expected, so the dialog must open once and start its listing with the
    // name and id.
    EXPECT_EQ(shown, std::vector<std::string>{"Name: 'A'   Object ID: " + std::to_string(object.m_nId)});
}
