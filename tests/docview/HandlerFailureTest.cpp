// A failure in the program's handling of an event is reported where the program receives the
// event (the view's input handlers, timers, event filters, command updates, slots), never left to
// unwind through the toolkit's own code. Each event below is handed straight to its receiver, as
// the toolkit's delivery does after the application object: what escapes the receiver escapes.
#include "ViewFixture.h"

#include "docview/KeyPreRouter.h"
#include "docview/ViewTools.h"
#include "platform/base/MemoryException.h"
#include "platform/qt/ActionCommands.h"
#include "platform/qt/GuardedApplication.h"
#include "platform/qt/MessageBox.h"
#include "platform/qt/TimerClock.h"
#include "platform/qt/Wnd.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimerEvent>
#include <QUrl>
#include <QWheelEvent>

#include <QDropEvent>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// A document whose composition and picture fail while armed: every handler of the view that
// reaches the document fails there.
class CFailingViewDocument : public CFakeViewDocument {
public:
    bool failing = false;
    CDib32& GetViewImage() override
    {
        Fail();
        return CFakeViewDocument::GetViewImage();
    }
    CComposition* GetComposition() override
    {
        Fail();
        return CFakeViewDocument::GetComposition();
    }
    void SetBrushParameters(int, double, int, int) override { Fail(); }
    void AddSourceFiles(const std::vector<std::string>& files) override
    {
        Fail();
        added.insert(added.end(), files.begin(), files.end());
    }
    std::vector<std::string> added;

private:
    void Fail() const
    {
        if (failing)
            throw CMemoryException();
    }
};

struct HandlerFailureTest : ::testing::Test {
    std::vector<std::string> messages;
    void SetUp() override
    {
        SetMessageBoxHandler([this](const std::string& text, UINT) {
            messages.push_back(text);
            return IDOK;
        });
    }
    void TearDown() override { SetMessageBoxHandler({}); }

    // Hands the event to the receiver as the toolkit does once the application object has passed it.
    static void Deliver(QObject& receiver, QEvent& event) { receiver.event(&event); }
};

// Exposes the filter the application object runs before any receiver.
class COpenKeyPreRouter : public CKeyPreRouter {
public:
    using CKeyPreRouter::CKeyPreRouter;
    using CKeyPreRouter::eventFilter;
};

// A window whose timer step fails while armed.
class CFailingTimerWnd : public CWnd {
public:
    bool failing = false;
    int steps = 0;
    void OnTimer(UINT_PTR) override
    {
        ++steps;
        if (failing)
            throw std::runtime_error("broken");
    }
};

// Answers the update of one command, failing while armed, and counts the command's runs.
class CFailingUpdateTarget : public CCmdTarget {
public:
    static constexpr unsigned kCommand = 100;
    bool failing = false;
    int runs = 0;
    CFailingUpdateTarget()
    {
        OnCommand(kCommand, [this](unsigned) { ++runs; });
        OnUpdateCommand(kCommand, [this](CCmdUI& ui) {
            if (failing)
                throw CMemoryException();
            ui.Enable(true);
        });
    }
};

// Exposes the filter through which the shortcuts' commands are updated.
class COpenActionCommands : public CActionCommands {
public:
    using CActionCommands::CActionCommands;
    using CActionCommands::eventFilter;
};

} // namespace

TEST_F(HandlerFailureTest, TheViewsInputHandlersReportAFailureAndTheNextEventIsHandled)
{
    CObjectList objects;
    CFailingViewDocument doc;
    doc.m_composition.m_pObjects = &objects;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(60) * 40 * 3, 128);
    doc.m_composition.SetBackdrop(rgb.data(), 60, 40);
    CCorvalaView view;
    view.SetDocument(&doc);
    view.resize(90, 70);
    view.UpdateScrollBars();

    const QPointF at(30, 20);
    const QPointF global = view.mapToGlobal(at.toPoint());
    QTemporaryDir folder;
    const std::string dropped = folder.filePath("drop.png").toStdString();
    std::ofstream(dropped) << "x";
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(dropped))});

    const struct {
        const char* what;
        std::function<void(QObject&)> send;
    } events[] = {
        {"press", [&](QObject& v) {
             QMouseEvent e(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, {});
             Deliver(v, e);
         }},
        {"move", [&](QObject& v) {
             QMouseEvent e(QEvent::MouseMove, at, global, Qt::NoButton, Qt::NoButton, {});
             Deliver(v, e);
         }},
        {"release", [&](QObject& v) {
             QMouseEvent e(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, {});
             Deliver(v, e);
         }},
        {"wheel (source editing)", [&](QObject& v) {
             doc.m_mode = IViewDocument::EditSource;
             view.SetTool(PaintMask);
             QWheelEvent e(at, global, {}, QPoint(0, 120), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase,
                           false);
             Deliver(v, e);
             doc.m_mode = IViewDocument::EditComposition;
             view.SetTool(Arrow);
         }},
        {"key", [&](QObject& v) {
             QKeyEvent e(QEvent::KeyPress, Qt::Key_Left, {});
             Deliver(v, e);
         }},
        {"drop", [&](QObject& v) {
             QDropEvent e(at, Qt::CopyAction, &mime, Qt::NoButton, {});
             Deliver(v, e);
             // The files are added once the drop has returned.
             QCoreApplication::processEvents();
         }},
    };
    for (const auto& e : events) {
        SCOPED_TRACE(e.what);
        messages.clear();
        doc.failing = true;
        EXPECT_NO_THROW(e.send(view));
        EXPECT_EQ(messages, std::vector<std::string>{CGuardedApplication::kMemoryMessage});

        // The next event is handled as usual, with nothing to report.
        messages.clear();
        doc.failing = false;
        EXPECT_NO_THROW(e.send(view));
        EXPECT_TRUE(messages.empty());
    }
    EXPECT_EQ(doc.added, std::vector<std::string>{dropped});
}

TEST_F(HandlerFailureTest, TimerStepsReportAFailureAndTheTimerGoesOn)
{
    // A window's timer, handed its event as the event loop does.
    CFailingTimerWnd wnd;
    const int probe = CTimerClock::StartTimer(&wnd, 10);
    CTimerClock::KillTimer(&wnd, probe);
    wnd.SetTimer(7, 10); // the clock's next id
    QTimerEvent tick(probe + 1);
    wnd.failing = true;
    EXPECT_NO_THROW(Deliver(wnd, tick));
    EXPECT_EQ(messages, std::vector<std::string>{CGuardedApplication::kFailureMessage});
    messages.clear();
    wnd.failing = false;
    EXPECT_NO_THROW(Deliver(wnd, tick));
    EXPECT_EQ(wnd.steps, 2);
    EXPECT_TRUE(messages.empty());

    // A delayed step.
    int later = 0;
    CTimerClock::SingleShot(5, &wnd, [] { throw CMemoryException(); });
    CTimerClock::SingleShot(6, &wnd, [&later] { ++later; });
    EXPECT_NO_THROW(CTimerClock::Advance(10));
    EXPECT_EQ(messages, std::vector<std::string>{CGuardedApplication::kMemoryMessage});
    EXPECT_EQ(later, 1);
}

TEST_F(HandlerFailureTest, TheKeyPreRouterReportsAFailingViewKeyAndTakesTheKey)
{
    QMainWindow frame;
    QWidget client;
    frame.setCentralWidget(&client);
    bool failing = true;
    int offered = 0;
    COpenKeyPreRouter router(&frame, [&](UINT) -> int {
        ++offered;
        if (failing)
            throw CMemoryException();
        return 0;
    });
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, {});
    bool used = false;
    EXPECT_NO_THROW(used = router.eventFilter(&client, &escape));
    EXPECT_TRUE(used);
    EXPECT_EQ(messages, std::vector<std::string>{CGuardedApplication::kMemoryMessage});

    messages.clear();
    failing = false;
    QKeyEvent next(QEvent::KeyPress, Qt::Key_Escape, {}, QString(), false, 1);
    EXPECT_NO_THROW(used = router.eventFilter(&client, &next));
    EXPECT_FALSE(used);
    EXPECT_EQ(offered, 2);
    EXPECT_TRUE(messages.empty());
}

TEST_F(HandlerFailureTest, AFailingCommandUpdateIsReportedWhereTheToolkitCallsTheProgram)
{
    CFailingUpdateTarget target;
    CCommandRouter router([&] { return std::vector<CCmdTarget*>{&target}; });
    COpenActionCommands commands(router);
    QAction action;
    QMenu menu;
    menu.addAction(&action);
    commands.Bind(&action, CFailingUpdateTarget::kCommand);
    commands.WatchMenu(&menu);

    const struct {
        const char* what;
        std::function<void()> send;
    } events[] = {
        {"the command chosen", [&] { action.trigger(); }},
        {"its menu opening", [&] { emit menu.aboutToShow(); }},
        {"a shortcut looked up", [&] {
             QKeyEvent e(QEvent::ShortcutOverride, Qt::Key_Z, Qt::ControlModifier);
             commands.eventFilter(&menu, &e);
         }},
    };
    for (const auto& e : events) {
        SCOPED_TRACE(e.what);
        messages.clear();
        target.failing = true;
        EXPECT_NO_THROW(e.send());
        EXPECT_EQ(messages, std::vector<std::string>{CGuardedApplication::kMemoryMessage});
        messages.clear();
        target.failing = false;
        EXPECT_NO_THROW(e.send());
        EXPECT_TRUE(messages.empty());
        EXPECT_TRUE(action.isEnabled());
    }
    EXPECT_EQ(target.runs, 1); // the command ran once its update no longer failed
}
