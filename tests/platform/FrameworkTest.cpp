#include "platform/base/CommandRouter.h"
#include "platform/qt/ActionCommands.h"
#include "platform/qt/DialogTemplate.h"
#include "platform/qt/MessageBox.h"
#include "platform/qt/Profile.h"
#include "platform/qt/TimerClock.h"
#include "platform/qt/Wnd.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

namespace {

class CTarget : public CCmdTarget {
public:
    int runs = 0;
    bool canUndo = false;
    CTarget()
    {
        OnCommand(100, [this](unsigned) { ++runs; });
        OnCommand(101, [this](unsigned) { ++runs; });
        OnUpdateCommand(101, [this](CCmdUI& ui) {
            ui.Enable(canUndo);
            ui.SetCheck(canUndo ? 1 : 0);
        });
        OnUpdateCommand(102, [](CCmdUI& ui) { ui.Enable(true); }); // no handler yet
    }
};

class CAppTarget : public CCmdTarget {
public:
    int runs = 0;
    CAppTarget() { OnCommandRange(200, 210, [this](unsigned) { ++runs; }); }
};

} // namespace

TEST(Commands, RouteThroughTheChainAndUpdateActions)
{
    CTarget view;
    CAppTarget app;
    CCommandRouter router([&] { return std::vector<CCmdTarget*>{&view, nullptr, &app}; });
    EXPECT_TRUE(router.Execute(100));
    EXPECT_TRUE(router.Execute(205));
    EXPECT_FALSE(router.Execute(300));
    EXPECT_EQ(view.runs, 1);
    EXPECT_EQ(app.runs, 1);

    CActionCommands actions(router);
    QMenu menu;
    QAction* undo = menu.addAction("Undo");
    QAction* none = menu.addAction("Nothing");
    QAction* plain = menu.addAction("Plain");
    QAction* unbuilt = menu.addAction("Unbuilt");
    actions.Bind(unbuilt, 102);
    actions.Bind(undo, 101);
    actions.Bind(none, 300);
    actions.Bind(plain, 100);
    actions.WatchMenu(&menu);
    emit menu.aboutToShow();
    EXPECT_FALSE(undo->isEnabled()); // its update handler says so
    EXPECT_FALSE(none->isEnabled()); // no handler anywhere
    EXPECT_TRUE(plain->isEnabled()); // a handler and no update handler
    EXPECT_FALSE(unbuilt->isEnabled()); // enabled by its update handler, but nothing handles it
    undo->trigger();
    EXPECT_EQ(view.runs, 1);
    view.canUndo = true;
    actions.UpdateAll(); // what the idle tick and a shortcut's key press do first
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_TRUE(undo->isChecked());
    undo->trigger();
    EXPECT_EQ(view.runs, 2);
}

// Between two refreshes an action can still look enabled and checked after its command's state
// changed: triggered then (a button or a menu item), it asks its update handler first and does
// not run, and it loses its check mark.
TEST(Commands, AnActionAsksItsUpdateHandlerBeforeItRuns)
{
    CTarget view;
    CCommandRouter router([&] { return std::vector<CCmdTarget*>{&view}; });
    CActionCommands actions(router);
    QMenu menu;
    QAction* undo = menu.addAction("Undo");
    actions.Bind(undo, 101);
    view.canUndo = true;
    actions.UpdateAll();
    ASSERT_TRUE(undo->isEnabled());
    ASSERT_TRUE(undo->isChecked());

    view.canUndo = false; // no refresh since
    undo->trigger();
    EXPECT_EQ(view.runs, 0);
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_FALSE(undo->isChecked());

    view.canUndo = true;
    actions.UpdateAll();
    view.canUndo = false;
    actions.UpdateAll(); // a refresh alone takes the check mark away too
    EXPECT_FALSE(undo->isChecked());
    EXPECT_FALSE(undo->isEnabled());
}

TEST(Profile, ValuesRoundTripBySectionAndName)
{
    EXPECT_EQ(GetProfileInt("Settings", "NoSuchValue", 25), 25);
    EXPECT_TRUE(WriteProfileInt("Settings", "LiqSize", 40));
    EXPECT_EQ(GetProfileInt("Settings", "LiqSize", 25), 40);
    EXPECT_TRUE(WriteProfileString("browser", "init", "/tmp/photos"));
    EXPECT_EQ(GetProfileString("browser", "init"), "/tmp/photos");
    EXPECT_EQ(GetProfileString("browser", "missing", "x"), "x");
}

TEST(MessageBox, TheInstalledHandlerSeesTheTextAndAnswers)
{
    std::vector<std::string> seen;
    MessageBoxHandler old = SetMessageBoxHandler([&](const std::string& text, UINT type) {
        seen.push_back(text);
        return (type & MB_TYPEMASK) == MB_YESNO ? IDNO : IDOK;
    });
    EXPECT_EQ(AfxMessageBox("Error opening file\nThis isn't Corvala Project file", MB_ICONERROR), IDOK);
    EXPECT_EQ(AfxMessageBox("Delete\nRemove the object?", MB_YESNO), IDNO);
    SetMessageBoxHandler(old);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], "Error opening file\nThis isn't Corvala Project file");
}

TEST(DialogTemplate, ParsesControlsAndRejectsBadInput)
{
    CDialogTemplate t;
    std::string error;
    ASSERT_TRUE(CDialogTemplate::Parse(R"({"id": 5, "rect": [0, 0, 100, 50], "controls": [
        {"class": "Button", "id": 1, "text": "OK", "rect": [10, 20, 40, 14], "style": ["BS_DEFPUSHBUTTON", "!WS_VISIBLE"]}]})",
                                       t, &error))
        << error;
    ASSERT_EQ(t.controls.size(), 1u);
    EXPECT_EQ(t.controls[0].rect, CRect(10, 20, 50, 34));
    EXPECT_EQ(t.controls[0].style, WS_CHILD | BS_DEFPUSHBUTTON);
    // Dialog units follow the font: four horizontal units are one average character.
    const CSize base = t.BaseUnits();
    EXPECT_GT(base.cx, 3);
    EXPECT_GT(base.cy, 8);
    EXPECT_EQ(t.ToPixels(CRect(0, 0, 4, 8)), CRect(0, 0, base.cx, base.cy));

    EXPECT_FALSE(CDialogTemplate::Parse("{", t, &error));
    EXPECT_FALSE(CDialogTemplate::Parse(R"({"rect": [0, 0, 1]})", t, &error));
    EXPECT_FALSE(CDialogTemplate::Parse(R"({"rect": [0, 0, 1, 1], "controls": [{"class": "Button", "rect": [0, 0, 1, 1],
        "style": ["BS_NOSUCH"]}]})",
                                        t, &error));
    EXPECT_NE(error.find("BS_NOSUCH"), std::string::npos);
    EXPECT_EQ(CDialogTemplate::Find(987654), nullptr);
}

namespace {
class CTimerWnd : public CWnd {
public:
    std::vector<UINT_PTR> fired;
    void OnTimer(UINT_PTR id) override
    {
        fired.push_back(id);
        KillTimer(id);
    }
};
class CParentWnd : public CWnd {
public:
    std::vector<std::pair<int, int>> scrolls;
    void OnHScroll(int code, int value, CWnd*) override { scrolls.emplace_back(code, value); }
};
} // namespace

// Manual time: nothing fires until the clock moves; then every timer due on the way fires in the
// order it falls due, repeating ones as often as their interval fits; a timer whose owner or
// context went never fires.
TEST(TimerClock, ManualTimeFiresWhatFallsDueInOrder)
{
    ASSERT_TRUE(CTimerClock::IsManual());
    std::vector<std::string> fired;
    struct Repeating : CWnd {
        std::vector<std::string>* log = nullptr;
        void OnTimer(UINT_PTR) override { log->push_back("r" + std::to_string(CTimerClock::Now())); }
    } repeating;
    repeating.log = &fired;
    repeating.SetTimer(1, 30);
    CTimerClock::SingleShot(50, nullptr, [&] { fired.push_back("s" + std::to_string(CTimerClock::Now())); });
    auto* gone = new QObject;
    CTimerClock::SingleShot(10, gone, [&] { fired.push_back("gone"); });
    delete gone;
    CTimerClock::Advance(0);
    EXPECT_TRUE(fired.empty());
    CTimerClock::Advance(95);
    EXPECT_EQ(fired, (std::vector<std::string>{"r30", "s50", "r60", "r90"}));
    EXPECT_EQ(CTimerClock::Now(), 95);
    EXPECT_EQ(CTimerClock::PendingTimers(), 1);
    repeating.KillTimer(1);
    CTimerClock::Advance(100);
    EXPECT_EQ(fired.size(), 4u);
    EXPECT_EQ(CTimerClock::PendingTimers(), 0);
}

TEST(Wnd, TimersByIdAndPostedNotifications)
{
    CTimerWnd w;
    w.SetTimer(0, 1);
    w.SetTimer(7, 1);
    w.SetTimer(7, 2); // restarts, one timer per id
    CTimerClock::Advance(1);
    EXPECT_EQ(w.fired, std::vector<UINT_PTR>{0});
    CTimerClock::Advance(1);
    ASSERT_EQ(w.fired, (std::vector<UINT_PTR>{0, 7}));
    EXPECT_FALSE(w.IsTimerRunning(0));
    EXPECT_FALSE(w.IsTimerRunning(7));

    CParentWnd parent;
    auto* child = new CWnd(&parent);
    child->PostNotify(WM_HSCROLL, SB_THUMBTRACK, 70000); // the full value, not cut to 16 bits
    EXPECT_TRUE(parent.scrolls.empty());                // posted: arrives from the event loop
    child->SendNotify(WM_HSCROLL, SB_ENDSCROLL, -3);
    EXPECT_EQ(parent.scrolls.size(), 1u);
    QCoreApplication::processEvents();
    ASSERT_EQ(parent.scrolls.size(), 2u);
    EXPECT_EQ(parent.scrolls[1], std::make_pair(SB_THUMBTRACK, 70000));
    delete child;
}
