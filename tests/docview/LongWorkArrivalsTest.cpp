// Long work with the windows live (the full-resolution render and exports, a batch, a single add, a
// backdrop, Calculate, the quick and two-point masks, a recent project opened) and what arrives
// while it runs: files dropped on the view and on the panes, the view's and the stereo pane's
// timers, a queued call, a close, a key. The work's result stands; a draft re-render pending as
// the work starts comes before it, the notice's timer during it, and what else arrived after it,
// or not at all on the window the work disabled.
#include "CompositionFixture.h"
#include "tests/support/WindowSystemInput.h"
#include "WaitWatch.h"

#include "composition/StageLights.h"
#include "dialogs/MessageDialog.h"
#include "dialogs/ProgressDlg.h"
#include "docview/CalculateProgress.h"
#include "imaging/kit/BufferPool.h"
#include "panes/StereoBarDlg.h"
#include "platform/base/BusyFlag.h"
#include "platform/base/CommandIds.h"
#include "platform/qt/BusyGate.h"
#include "platform/qt/EventLoopWait.h"
#include "platform/qt/TimerClock.h"
#include "platform/qt/Wnd.h"
#include "tests/support/WaitDeadline.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QPointer>
#include <QUrl>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

enum class Work { Render, Export, AnaglyphExport, SideBySideExport, Batch, Add, Backdrop, Calculate, QuickMask,
                  TwoPointMask, OpenRecent };
enum class Arrival { DropOnView, DropOnSourcePane, DropOnCompositionPane, FitTimer, NoticeTimer, LightsTimer,
                     AnaglyphTimer, ReblendTimer, ApplyTimer, QueuedCall, Close, Key, Click };

const char* Name(Work w)
{
    const char* names[] = {"Render", "Export", "AnaglyphExport", "SideBySideExport", "Batch", "Add",
                           "Backdrop", "Calculate", "QuickMask", "TwoPointMask", "OpenRecent"};
    return names[static_cast<int>(w)];
}
const char* Name(Arrival a)
{
    const char* names[] = {"DropOnView", "DropOnSourcePane", "DropOnCompositionPane", "FitTimer", "NoticeTimer",
                           "LightsTimer", "AnaglyphTimer", "ReblendTimer", "ApplyTimer", "QueuedCall", "Close",
                           "Key", "Click"};
    return names[static_cast<int>(a)];
}

constexpr UINT kProbeMessage = WM_USER + 77;

// A window of the program that notes when a posted message, a key or a click reaches it.
class CProbeWnd : public CWnd {
public:
    using CWnd::CWnd;
    std::function<void()> onArrival;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == kProbeMessage && onArrival)
            onArrival();
        return CWnd::WindowProc(message, wParam, lParam);
    }

protected:
    void keyPressEvent(QKeyEvent*) override
    {
        if (onArrival)
            onArrival();
    }
    void mousePressEvent(QMouseEvent*) override
    {
        if (onArrival)
            onArrival();
    }
};

struct LongWorkFixture : CompositionFixture {
    QMimeData mime;
    CProbeWnd* probe = nullptr;
    bool workReturned = false;
    bool probeBeforeReturn = false, probeAfterReturn = false;
    int maskObject = 0;

    void SetUp() override
    {
        CompositionFixture::SetUp();
        for (const char* name : {"c.png", "d.png", "drop.png"})
            ASSERT_TRUE(Fields(30, 20).save(QString::fromStdString(Path(name))));
        ASSERT_TRUE(Fields(300, 100).save(QString::fromStdString(Path("e.png"))));
        mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(Path("drop.png")))});
        probe = new CProbeWnd(frame);
        probe->onArrival = [this] { (workReturned ? probeAfterReturn : probeBeforeReturn) = true; };
    }
    void TearDown() override
    {
        CProgressDlg::SetCallHookForTesting({});
        CEventLoopWait::SetJobWrapperForTesting({});
        CompositionFixture::TearDown();
    }

    static QImage Fields(int width, int height)
    {
        QImage picture(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                picture.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, (x + y) % 7 * 30));
        return picture;
    }

    std::vector<std::string> Sources() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < Count(); ++i)
            names.push_back(QFileInfo(QString::fromStdString(comp->m_pObjects->GetAt(i)->m_strFile)).fileName().toStdString());
        return names;
    }

    // The current source in source editing, made 200 x 150: a blue square on red with its mask
    // cleared, and (with `guides`) the interactive auto-masking's guides round its edge
    // (background) and on the square (object).
    static constexpr int kSw = 200, kSh = 150;
    int AddSquareSource(const char* name)
    {
        std::vector<std::uint8_t> rgb(3 * kSw * kSh);
        for (int y = 0; y < kSh; ++y)
            for (int x = 0; x < kSw; ++x) {
                std::uint8_t* p = rgb.data() + 3 * (y * kSw + x);
                const bool square = x >= 60 && x < 140 && y >= 40 && y < 110;
                p[0] = square ? 20 : 230;
                p[1] = 40;
                p[2] = square ? 230 : 20;
            }
        doc->m_workspace.AddObjectFromRgb(rgb.data(), kSw, kSh, Path(name), 1.0, 0);
        return doc->m_workspace.GetCurrentObjectId();
    }
    void EditSourceWithGuides(bool guides)
    {
        maskObject = AddSquareSource("m.png");
        comp->SelectById(maskObject);
        doc->SetEditMode(CCorvalaDoc::EditSource);
        ASSERT_EQ(doc->m_workspace.GetCurrentObjectId(), maskObject);
        ASSERT_EQ(MaskSum(), 0);
        if (!guides)
            return;
        view->SelectTool(InteractiveAutoMask);
        ASSERT_TRUE(doc->m_workspace.IsOverlayMode());
        CDib32& overlay = doc->m_workspace.GetOverlay();
        ASSERT_EQ(overlay.GetWidth(), kSw);
        for (int y = 0; y < kSh; ++y)
            for (int x = 0; x < kSw; ++x) {
                std::uint8_t* o = overlay.GetBits() + 4 * (y * kSw + x);
                if (x < 4 || y < 4 || x >= kSw - 4 || y >= kSh - 4)
                    o[1] = 255;
                if (x >= 80 && x < 120 && y >= 60 && y < 90)
                    o[0] = 255;
            }
    }
    int MaskSum() { return MaskSum(maskObject); }
    int MaskSum(int object)
    {
        const CDib32& source = Object(object)->m_source;
        int sum = 0;
        for (int i = 0; i < kSw * kSh; ++i)
            sum += source.GetBits()[4 * i + 3];
        return sum;
    }

    void Prepare(Work work)
    {
        switch (work) {
        case Work::Calculate: EditSourceWithGuides(true); break;
        case Work::QuickMask:
        case Work::TwoPointMask: EditSourceWithGuides(false); break;
        case Work::OpenRecent:
            ASSERT_TRUE(doc->SaveProject(Path("project.cvl")));
            app.AddToRecentFileList(Path("project.cvl"));
            ASSERT_TRUE(doc->AddSource(Path("c.png")));
            doc->SetModifiedFlag(FALSE);
            break;
        default: break;
        }
    }

    void RunWork(Work work)
    {
        switch (work) {
        case Work::Render: Run(ID_RENDER_FULL_RESOLUTION); break;
        case Work::Export:
            dialogAnswer = Path("out.png");
            Run(ID_EXPORT_FULL_RESOLUTION);
            break;
        case Work::AnaglyphExport: EXPECT_TRUE(doc->ExportAnaglyphFull(Path("out.png"))); break;
        case Work::SideBySideExport: EXPECT_TRUE(doc->ExportSideBySideFull(Path("out.png"))); break;
        case Work::Batch: doc->AddSourceFiles({Path("c.png"), Path("d.png")}); break;
        case Work::Add: EXPECT_EQ(doc->AddSource(Path("c.png")), 1); break;
        case Work::Backdrop: EXPECT_TRUE(doc->SetBackdrop(Path("e.png"))); break;
        case Work::Calculate: doc->CalculateAutoMask(); break;
        case Work::QuickMask: doc->QuickRectangleMask(70, 50, 130, 100); break;
        case Work::TwoPointMask: doc->TwoPointMask(5, 5, 100, 75); break;
        case Work::OpenRecent: app.OpenRecentFile(0); break;
        }
    }

    // The work's result, as it returns and once what arrived meanwhile has been handed over.
    void ExpectResult(Work work)
    {
        switch (work) {
        case Work::Render:
            EXPECT_EQ(comp->m_main.GetWidth(), 400);
            EXPECT_EQ(comp->m_main.GetHeight(), 300);
            break;
        case Work::Export:
        case Work::AnaglyphExport:
        case Work::SideBySideExport: {
            const QImage out(QString::fromStdString(Path("out.png")));
            EXPECT_EQ(out.width(), work == Work::SideBySideExport ? 800 : 400);
            EXPECT_EQ(out.height(), 300);
            EXPECT_EQ(comp->m_main.GetWidth(), 200);
            break;
        }
        case Work::Batch: EXPECT_EQ(Sources(), (std::vector<std::string>{"a.png", "b.png", "c.png", "d.png"})); break;
        case Work::Add: EXPECT_EQ(Sources(), (std::vector<std::string>{"a.png", "b.png", "c.png"})); break;
        case Work::Backdrop: EXPECT_EQ(comp->m_strBackdropFile, Path("e.png")); break;
        case Work::Calculate:
            EXPECT_TRUE(doc->m_workspace.IsOverlayMode());
            EXPECT_EQ(doc->m_workspace.GetShowGuides(), 0);
            if (const CDib32& overlay = doc->m_workspace.GetOverlay(); overlay.IsValid() && overlay.GetWidth() == kSw &&
                                                                       overlay.GetHeight() == kSh)
                EXPECT_EQ(overlay.GetBits()[((kSh - 1 - 75) * kSw + 100) * 4 + 3], 255);
            else
                ADD_FAILURE() << "the overlay went";
            break;
        case Work::QuickMask:
        case Work::TwoPointMask:
            EXPECT_EQ(doc->m_workspace.GetCurrentObjectId(), maskObject);
            EXPECT_GT(MaskSum(), 0);
            break;
        case Work::OpenRecent: EXPECT_EQ(Sources(), (std::vector<std::string>{"a.png", "b.png"})); break;
        }
    }

    // The window and timer an arrival's timer belongs to.
    std::pair<CWnd*, UINT_PTR> TimerOf(Arrival arrival)
    {
        switch (arrival) {
        case Arrival::FitTimer: return {view, CCorvalaView::kFitTimer};
        case Arrival::NoticeTimer: return {view, CCorvalaView::kNoticeTimer};
        case Arrival::LightsTimer: return {view, CCorvalaView::kLightsFitTimer};
        case Arrival::AnaglyphTimer: return {view, CCorvalaView::kAnaglyphTimer};
        case Arrival::ReblendTimer: return {frame->GetPaneDialog(CMainFrame::kStereoPane), CStereoBarDlg::kReblendTimer};
        case Arrival::ApplyTimer: return {frame->GetPaneDialog(CMainFrame::kStereoPane), CStereoBarDlg::kApplyTimer};
        default: return {nullptr, 0};
        }
    }

    // Before the work: the timer runs (the lights on for the lights' timer), the project is
    // modified for the close's save question.
    void Arm(Arrival arrival)
    {
        if (arrival == Arrival::LightsTimer) {
            comp->CreateStageLights();
            comp->m_pStageLights->AddLight();
        }
        if (const auto [owner, id] = TimerOf(arrival); owner) {
            ASSERT_TRUE(owner->SetTimer(id, 100));
        }
        if (arrival == Arrival::Close) {
            answer = IDCANCEL;
            doc->SetModifiedFlag(TRUE);
        }
    }

    QPoint PanePoint(CMainFrame::PaneId id)
    {
        CPaneDialog* pane = frame->GetPaneDialog(id);
        EXPECT_NE(pane, nullptr);
        return pane ? pane->mapTo(frame, pane->rect().center()) : QPoint();
    }

    // Delivers the arrival now (`posted`: into the event queue, as it stands when the work begins).
    void Deliver(Arrival arrival, bool posted)
    {
        const auto send = [posted](QObject* to, QEvent* event) {
            if (posted) {
                QCoreApplication::postEvent(to, event);
            } else {
                QCoreApplication::sendEvent(to, event);
                delete event;
            }
        };
        const auto drop = [&](QWidget* on, QPoint at) {
            send(on, new QDragEnterEvent(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier));
            send(on, new QDropEvent(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier));
        };
        switch (arrival) {
        case Arrival::DropOnView: drop(view, QPoint(30, 30)); break;
        case Arrival::DropOnSourcePane: drop(frame, PanePoint(CMainFrame::kSourcePane)); break;
        case Arrival::DropOnCompositionPane: drop(frame, PanePoint(CMainFrame::kCompositionPane)); break;
        case Arrival::QueuedCall: probe->PostMessage(kProbeMessage); break;
        case Arrival::Close: frame->windowHandle()->close(); break;
        case Arrival::Key: send(probe, new QKeyEvent(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier)); break;
        case Arrival::Click:
            send(probe, new QMouseEvent(QEvent::MouseButtonPress, QPointF(2, 2), probe->mapToGlobal(QPointF(2, 2)),
                                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
            break;
        default: CTimerClock::Advance(1000); break;
        }
    }

    bool Arrived(Arrival arrival)
    {
        switch (arrival) {
        case Arrival::DropOnView:
        case Arrival::DropOnSourcePane:
        case Arrival::DropOnCompositionPane: {
            const std::vector<std::string> names = Sources();
            return std::find(names.begin(), names.end(), "drop.png") != names.end() ||
                   comp->m_strBackdropFile == Path("drop.png");
        }
        case Arrival::QueuedCall:
        case Arrival::Key:
        case Arrival::Click: return probeBeforeReturn || probeAfterReturn;
        case Arrival::Close:
            return std::find(messageTypes.begin(), messageTypes.end(), UINT(MB_YESNOCANCEL | MB_ICONQUESTION)) !=
                   messageTypes.end();
        default: {
            const auto [owner, id] = TimerOf(arrival);
            return !owner->IsTimerRunning(id);
        }
        }
    }

    // Runs `arrive` at the first point where the work lets events through: the progress dialog's
    // first call, or while the first job of an event-loop wait is held on its thread.
    void DuringWork(std::function<void()> arrive)
    {
        auto injected = std::make_shared<bool>(false);
        CProgressDlg::SetCallHookForTesting([arrive, injected](CProgressDlg&, bool) {
            if (!std::exchange(*injected, true))
                arrive();
        });
        CEventLoopWait::SetJobWrapperForTesting([arrive, injected](const std::function<void()>& job) {
            if (!std::exchange(*injected, true)) {
                // On the window's thread, inside the wait, then once more so that what it posted
                // is handled too before the job goes on.
                std::mutex mutex;
                std::condition_variable handled;
                int steps = 0;
                const auto step = [&](bool deliver) {
                    QMetaObject::invokeMethod(
                        QCoreApplication::instance(),
                        [&, deliver] {
                            if (deliver)
                                arrive();
                            const std::lock_guard lock(mutex);
                            ++steps;
                            handled.notify_all();
                        },
                        Qt::QueuedConnection);
                };
                step(true);
                step(false);
                std::unique_lock lock(mutex);
                EXPECT_TRUE(testkit::WaitOn(handled, lock, [&] { return steps == 2; }, "both steps on the window's thread"));
            }
            job();
        });
    }

    // Runs each step on the window's thread inside the first event-loop wait, one pass of its
    // event loop apart (what a step queued in the window system is there to be taken before the
    // next step), then lets the job go on.
    void DuringWorkInSteps(std::vector<std::function<void()>> steps)
    {
        auto injected = std::make_shared<bool>(false);
        CEventLoopWait::SetJobWrapperForTesting([steps, injected](const std::function<void()>& job) {
            if (!std::exchange(*injected, true))
                for (const std::function<void()>& step : steps) {
                    std::mutex mutex;
                    std::condition_variable handled;
                    bool done = false;
                    QMetaObject::invokeMethod(
                        QCoreApplication::instance(),
                        [&] {
                            step();
                            // Posted from the pass that ran the step: handled in the next one.
                            QMetaObject::invokeMethod(
                                QCoreApplication::instance(),
                                [&] {
                                    const std::lock_guard lock(mutex);
                                    done = true;
                                    handled.notify_all();
                                },
                                Qt::QueuedConnection);
                        },
                        Qt::QueuedConnection);
                    std::unique_lock lock(mutex);
                    EXPECT_TRUE(testkit::WaitOn(handled, lock, [&] { return done; }, "the step on the window's thread"));
                }
            job();
        });
    }

    // The held steps run once the event loop is back.
    void AfterWork()
    {
        CProgressDlg::SetCallHookForTesting({});
        CEventLoopWait::SetJobWrapperForTesting({});
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    QWindow* Window() const { return frame->windowHandle(); }
    // The window system gives the main window the keyboard (as it does when a dialog over it
    // closes), so that its shortcuts apply.
    void Activate()
    {
        QApplication::setActiveWindow(frame);
        view->FocusView();
    }
    QPoint ViewPoint() const { return view->mapTo(frame, QPoint(30, 30)); }

    // The probe on screen with the keyboard; from now on each key or click that reaches it notes in
    // `seen` whether drop.png had been added by then ('+') or not ('-').
    testkit::CQueuedSteps windowSystem;
    std::string seen;
    int droppedBefore = 0;
    int Dropped() const
    {
        const std::vector<std::string> names = Sources();
        return int(std::count(names.begin(), names.end(), "drop.png"));
    }
    void WatchProbe()
    {
        probe->setFocusPolicy(Qt::StrongFocus);
        probe->setGeometry(0, 0, 20, 20);
        probe->show();
        probe->raise();
        probe->setFocus();
        seen.clear();
        droppedBefore = Dropped();
        probe->onArrival = [this] { seen += Dropped() > droppedBefore ? '+' : '-'; };
    }
    // Queues in the window system, in `order`, a key to the probe ('k'), a click on it ('c') and a
    // drop of drop.png on the view ('d', handed over when the toolkit comes to it).
    void QueueInput(const std::string& order)
    {
        for (const char c : order)
            if (c == 'k')
                testkit::QueueKey(Window(), Qt::Key_Right);
            else if (c == 'c')
                testkit::QueueClick(Window(), probe->mapTo(frame, QPoint(5, 5)));
            else
                windowSystem.Queue([this] { EXPECT_TRUE(testkit::DragAndDrop(Window(), mime, ViewPoint())); });
    }
    // What `seen` holds once the keys and clicks of `order` have come in that order with the drop.
    static std::string InOrder(const std::string& order)
    {
        std::string expected;
        bool dropSeen = false;
        for (const char c : order)
            if (c == 'd')
                dropSeen = true;
            else
                expected += dropSeen ? '+' : '-';
        return expected;
    }
};

bool IsDrop(Arrival a)
{
    return a == Arrival::DropOnView || a == Arrival::DropOnSourcePane || a == Arrival::DropOnCompositionPane;
}

struct LongWorkArrivalsTest : LongWorkFixture, ::testing::WithParamInterface<std::tuple<Work, Arrival>> {
    // What the arrival finds as it comes: whether it has taken effect already, whether the work
    // has disabled the window.
    bool arrivedBefore = false;
    bool windowDisabled = false;
    void Note(Arrival arrival)
    {
        arrivedBefore = Arrived(arrival);
        windowDisabled = !frame->isEnabled();
    }
};

// A draft re-render (or the fit) pending as the work starts runs before it; the notice's timer
// runs during it; a window the work disabled takes no drop, close, key or click; on an enabled
// one they are handed over after the work, as is a queued call. No held step replaces the work's
// result.
TEST_P(LongWorkArrivalsTest, TheWorkStandsAndWhatArrivedComesInTheUsersOrder)
{
    const auto [work, arrival] = GetParam();
    Prepare(work);
    Arm(arrival);
    messages.clear();
    messageTypes.clear();
    if (work == Work::OpenRecent) {
        Note(arrival);
        Deliver(arrival, true);
    } else {
        DuringWork([this, arrival = arrival] {
            Note(arrival);
            Deliver(arrival, false);
        });
    }
    RunWork(work);
    workReturned = true;
    const bool arrivedDuring = Arrived(arrival);
    ExpectResult(work);
    EXPECT_TRUE(messages.empty()) << messages.front();

    AfterWork();
    const bool documentTimer = TimerOf(arrival).first && arrival != Arrival::NoticeTimer;
    const bool refused = windowDisabled && (IsDrop(arrival) || arrival == Arrival::Close || arrival == Arrival::Key ||
                                            arrival == Arrival::Click);
    if (documentTimer) {
        EXPECT_TRUE(arrivedBefore) << "a draft re-render pending as the work started waited for it";
    } else if (arrival == Arrival::NoticeTimer) {
        EXPECT_TRUE(arrivedDuring) << "the notice stayed for the whole work";
    } else {
        EXPECT_FALSE(arrivedDuring) << "arrived while the work ran";
        EXPECT_EQ(Arrived(arrival), !refused);
    }
    EXPECT_FALSE(probeBeforeReturn);
    // A dropped file adds a source, which may end the masking the work added to.
    if (!IsDrop(arrival))
        ExpectResult(work);
}

// A project's read pumps nothing but the repaint before it: what was queued then (drops, a call,
// input) is what can arrive; timers and a close cannot.
std::vector<std::tuple<Work, Arrival>> Cases()
{
    std::vector<std::tuple<Work, Arrival>> cases;
    for (int w = 0; w <= static_cast<int>(Work::OpenRecent); ++w)
        for (int a = 0; a <= static_cast<int>(Arrival::Click); ++a) {
            const Work work = static_cast<Work>(w);
            const Arrival arrival = static_cast<Arrival>(a);
            const bool queued = arrival <= Arrival::DropOnCompositionPane || arrival == Arrival::QueuedCall ||
                                arrival >= Arrival::Key;
            if (work != Work::OpenRecent || queued)
                cases.emplace_back(work, arrival);
        }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryWorkByEveryArrival, LongWorkArrivalsTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) {
                             return std::string(Name(std::get<0>(info.param))) + "_" + Name(std::get<1>(info.param));
                         });

// Files dropped on the view during a single add are read as they come (the drag's data goes with
// the drag) and added after the add, in order with a key that came before or after them.
TEST_F(LongWorkFixture, FilesDroppedDuringAnAddAreAddedAfterItInOrderWithTheKeys)
{
    struct Case {
        bool keyFirst;
        const char* added;
        const char* dropped;
    };
    for (const Case& c : {Case{true, "c.png", "drop.png"}, Case{false, "d.png", "e.png"}}) {
        SCOPED_TRACE(c.keyFirst ? "key, then drop" : "drop, then key");
        mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(Path(c.dropped)))});
        std::vector<std::string> atKey;
        probe->onArrival = [&] { atKey = Sources(); };
        DuringWork([&] {
            if (c.keyFirst)
                Deliver(Arrival::Key, false);
            Deliver(Arrival::DropOnView, false);
            mime.setUrls({});
            if (!c.keyFirst)
                Deliver(Arrival::Key, false);
        });
        std::vector<std::string> added = Sources();
        EXPECT_EQ(doc->AddSource(Path(c.added)), 1);
        added.push_back(c.added);
        EXPECT_EQ(Sources(), added);
        AfterWork();
        std::vector<std::string> dropped = added;
        dropped.push_back(c.dropped);
        EXPECT_EQ(Sources(), dropped);
        EXPECT_EQ(atKey, c.keyFirst ? added : dropped);
    }
}

// Keys, clicks and files that come from the window system during a single add are handed over
// after it in the order they came: the keys and clicks as the window system queued them, the
// drops as it handed them over at once.
TEST_F(LongWorkFixture, InputAndDropsFromTheWindowSystemComeAfterAnAddInTheOrderTheyCame)
{
    for (const std::string order : {"kd", "dk", "cdk"}) {
        SCOPED_TRACE(order);
        WatchProbe();
        std::vector<std::function<void()>> steps;
        for (const char c : order)
            steps.push_back([this, c] { QueueInput(std::string(1, c)); });
        DuringWorkInSteps(steps);
        EXPECT_EQ(doc->AddSource(Path("c.png")), 1);
        EXPECT_EQ(Dropped(), droppedBefore);
        EXPECT_EQ(seen, "");
        AfterWork();
        EXPECT_EQ(Dropped(), droppedBefore + 1);
        EXPECT_EQ(seen, InOrder(order));
    }
}

// Keys, clicks and files that arrive during work that ends in a message (an export whose file
// cannot be written, a mask run refused for memory in its first second) wait while the message is
// up, as its modal state holds what else comes, and follow once it has been answered, in the order
// they came.
TEST_F(LongWorkFixture, WhatArrivedDuringWorkThatEndsInAMessageWaitsUntilTheMessageIsAnswered)
{
    // The program's own message box, answered with OK once it has been up for two passes of its
    // event loop (what was handed over from its loop would have been by then).
    std::string seenWhileUp = "?";
    int droppedWhileUp = -1;
    bool boxUp = false;
    SetMessageBoxHandler([&](const std::string& text, UINT type) {
        messages.push_back(text);
        CMessageDialog box(frame, text, std::string(), type, 0);
        QPointer<CMessageDialog> up(&box);
        const auto atSecondPass = [&, up] {
            if (!up)
                return;
            boxUp = QApplication::activeModalWidget() == up;
            seenWhileUp = seen;
            droppedWhileUp = Dropped();
            up->EndDialog(IDOK);
        };
        QMetaObject::invokeMethod(
            qApp, [atSecondPass] { QMetaObject::invokeMethod(qApp, atSecondPass, Qt::QueuedConnection); },
            Qt::QueuedConnection);
        return int(box.DoModal());
    });
    const struct {
        const char* what;
        std::function<void()> run;
    } cases[] = {
        {"export",
         [this] {
             dialogAnswer = Path("missing/out.png");
             Run(ID_EXPORT_FULL_RESOLUTION);
         }},
        {"two-point mask",
         [this] {
             EditSourceWithGuides(false);
             // The graph's first blocks cannot be had: the run fails on its thread.
             CBufferPool::Instance().SetFailAbove(1 << 20);
             doc->TwoPointMask(5, 5, 100, 75);
             CBufferPool::Instance().SetFailAbove(0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        WatchProbe();
        seenWhileUp = "?";
        droppedWhileUp = -1;
        boxUp = false;
        DuringWorkInSteps({[this] {
            probe->setFocus();
            QueueInput("kdc");
        }});
        c.run();
        AfterWork();
        EXPECT_EQ(messages.size(), 1u);
        EXPECT_TRUE(boxUp);
        EXPECT_EQ(seenWhileUp, "");
        EXPECT_EQ(droppedWhileUp, droppedBefore);
        EXPECT_EQ(seen, InOrder("kdc"));
        EXPECT_EQ(Dropped(), droppedBefore + 1);
        EXPECT_EQ(CBusyGate::HeldCount(), 0);
    }
}

// Keys and clicks that arrive while a render's or an export's progress dialog closes keep their
// place among the files dropped with them: the key before the drop acts before the file is added,
// the click after it after.
TEST_F(LongWorkFixture, InputAtTheCloseOfTheProgressDialogKeepsItsPlaceAmongTheDrops)
{
    struct CloseWatch : QObject {
        std::function<void()> atClose;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Hide && atClose)
                std::exchange(atClose, {})();
            return false;
        }
    } watch;
    for (const Work work : {Work::Export, Work::Render}) {
        SCOPED_TRACE(Name(work));
        WatchProbe();
        watch.atClose = [this] {
            probe->setFocus();
            QueueInput("kdc");
        };
        CProgressDlg::SetCallHookForTesting([&](CProgressDlg& dialog, bool) { dialog.installEventFilter(&watch); });
        RunWork(work);
        EXPECT_FALSE(watch.atClose) << "the dialog did not close";
        EXPECT_EQ(seen, "");
        AfterWork();
        EXPECT_EQ(seen, InOrder("kdc"));
        EXPECT_EQ(Dropped(), droppedBefore + 1);
    }
}

// A drop whose files are all passed over (no picture among them) starts no long work: a key and a
// click that come between the drop and its work act right after it, and nothing stays held. So on
// the view and on the frame outside it.
TEST_F(LongWorkFixture, InputAfterADropOfNoPicturesActsAtOnce)
{
    QFile notes(QString::fromStdString(Path("notes.txt")));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not a picture");
    notes.close();
    mime.setUrls({QUrl::fromLocalFile(notes.fileName())});
    const std::vector<std::string> sources = Sources();
    for (const bool onView : {true, false}) {
        SCOPED_TRACE(onView ? "view" : "source pane");
        WatchProbe();
        const QPoint at = onView ? ViewPoint() : PanePoint(CMainFrame::kSourcePane);
        windowSystem.Queue([this, at] { EXPECT_TRUE(testkit::DragAndDrop(Window(), mime, at)); });
        QueueInput("kc");
        AfterWork();
        EXPECT_EQ(seen, "--");
        EXPECT_EQ(CBusyGate::HeldCount(), 0);
        EXPECT_FALSE(CBusyFlag::IsSet());
        EXPECT_EQ(Sources(), sources);
        EXPECT_TRUE(messages.empty());
    }
}

// A drop's work begins once the drop has been handled, where the window system tells the drag's
// source that the drag is finished: a drag that comes while the work runs cannot take the first
// one's place before it is finished. The second drop is taken at once too, and its work comes
// after the first's. So on the view and on the frame outside it (over the source pane, which adds
// the files, and over the composition pane, which makes the first of them the backdrop).
TEST_F(LongWorkFixture, EachDragIsFinishedBeforeTheWorkItStarts)
{
    QMimeData second;
    second.setUrls({QUrl::fromLocalFile(QString::fromStdString(Path("d.png")))});
    const struct {
        const char* where;
        std::function<QPoint()> at;
        bool backdrop; // the files make the backdrop rather than sources
    } cases[] = {
        {"view", [this] { return ViewPoint(); }, false},
        {"source pane", [this] { return PanePoint(CMainFrame::kSourcePane); }, false},
        {"composition pane", [this] { return PanePoint(CMainFrame::kCompositionPane); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        std::vector<std::string> sources = Sources();
        if (!c.backdrop)
            sources.insert(sources.end(), {"drop.png", "d.png"});
        bool dropReturned = false, secondReturned = false;
        std::vector<std::string> reads;
        std::vector<bool> returnedAtRead;
        CCorvalaDoc::SetPictureReadHookForTesting([&](const std::string& path) {
            reads.push_back(QFileInfo(QString::fromStdString(path)).fileName().toStdString());
            returnedAtRead.push_back(reads.size() == 1 ? dropReturned : secondReturned);
        });
        DuringWork([&] {
            EXPECT_TRUE(testkit::DragAndDrop(Window(), second, c.at()));
            secondReturned = true;
        });
        EXPECT_TRUE(testkit::DragAndDrop(Window(), mime, c.at()));
        dropReturned = true;
        // The drop's work runs from the event loop, in a wait that the second drag comes into.
        QCoreApplication::processEvents();
        AfterWork();
        CCorvalaDoc::SetPictureReadHookForTesting({});
        EXPECT_EQ(reads, (std::vector<std::string>{"drop.png", "d.png"}));
        EXPECT_EQ(returnedAtRead, (std::vector<bool>{true, true}));
        EXPECT_EQ(Sources(), sources);
        EXPECT_EQ(comp->m_strBackdropFile, Path(c.backdrop ? "d.png" : "back.png"));
    }
}

// Keys typed while Calculate runs under the wait cursor, before its progress dialog opens over the
// disabled window, are handed over once it has ended, in order: "=" "=" zooms in twice.
TEST_F(LongWorkFixture, KeysTypedBeforeCalculatesDialogOpensComeAfterIt)
{
    EditSourceWithGuides(true);
    view->FocusView();
    Activate();
    CTimerClock::Advance(1000);
    QCoreApplication::processEvents();
    const double zoom = view->GetZoom();
    CCalculateProgress::SetDialogDelayForTesting(std::chrono::milliseconds(0));
    std::mutex mutex;
    std::condition_variable opened;
    bool dialogShown = false, waitedInVain = false;
    double zoomDuring = 0;
    CProgressDlg::SetCallHookForTesting([&](CProgressDlg&, bool) {
        zoomDuring = view->GetZoom();
        const std::lock_guard lock(mutex);
        dialogShown = true;
        opened.notify_all();
    });
    CCalculateProgress::SetWorkWrapperForTesting([&](const std::function<void()>& work) {
        {
            std::unique_lock lock(mutex);
            waitedInVain = !testkit::WaitOn(opened, lock, [&] { return dialogShown; }, "the progress dialog to open");
        }
        work();
    });
    DuringWorkInSteps({[this] { testkit::QueueKey(Window(), Qt::Key_Equal, "="); },
                       [this] { testkit::QueueKey(Window(), Qt::Key_Equal, "="); }});
    doc->CalculateAutoMask();
    CCalculateProgress::SetWorkWrapperForTesting({});
    CCalculateProgress::SetDialogDelayForTesting(std::chrono::milliseconds(-1));
    EXPECT_FALSE(waitedInVain);
    EXPECT_TRUE(dialogShown);
    EXPECT_EQ(zoomDuring, zoom);
    EXPECT_EQ(view->GetZoom(), zoom);
    Activate();
    AfterWork();
    ExpectResult(Work::Calculate);
    const double twice = view->GetZoom();
    EXPECT_GT(twice, zoom);
    // The same keys typed now, from the same zoom, give the same.
    view->SetZoom(zoom);
    testkit::QueueKey(Window(), Qt::Key_Equal, "=");
    testkit::QueueKey(Window(), Qt::Key_Equal, "=");
    QCoreApplication::processEvents();
    EXPECT_EQ(view->GetZoom(), twice);
}

// A key the view takes before the window's shortcuts (Delete, on the selected object) typed while
// a backdrop is read acts after the read: it asks once the read is done, and deletes then.
TEST_F(LongWorkFixture, AViewKeyTypedDuringAWaitActsAfterIt)
{
    Activate();
    answer = IDYES;
    DuringWorkInSteps({[this] { testkit::QueueKey(Window(), Qt::Key_Delete); }});
    EXPECT_TRUE(doc->SetBackdrop(Path("e.png")));
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(Count(), 2);
    Activate();
    AfterWork();
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(Count(), 1);
}

// After the render's progress dialog has closed, the picture is made and written and the draft
// rendered again while the windows paint, under the wait cursor all along, from composition editing
// and from a source being edited. A repaint while the draft renders shows the draft kept from
// before the export, not the composition the other thread writes; the composition pane hears of
// the new draft on the window's thread once it is rendered.
TEST_F(LongWorkFixture, TheFullExportsWriteAndRenderTheDraftWhileTheWindowsPaint)
{
    // Inside the two objects of the draft; outside them in the full-resolution picture, which
    // is twice its size.
    const CPoint inside[] = {{30, 28}, {130, 98}};
    for (const bool fromSource : {false, true})
        for (const Work work : {Work::Export, Work::SideBySideExport}) {
            SCOPED_TRACE(std::string(Name(work)) + (fromSource ? " from source editing" : " from composition editing"));
            QFile::remove(QString::fromStdString(Path("out.png")));
            doc->SetEditMode(fromSource ? CCorvalaDoc::EditSource : CCorvalaDoc::EditComposition);
            QCoreApplication::processEvents();
            std::vector<QRgb> before, during;
            if (!fromSource) {
                const QImage shown = view->grab().toImage();
                for (const CPoint p : inside)
                    before.push_back(shown.pixel(view->ImageToView(p).x, view->ImageToView(p).y));
                ASSERT_GT(qRed(before[0]), 200);
                ASSERT_GT(qBlue(before[1]), 200);
            }
            // The composition pane's news of a new draft, after the draft's wait has begun.
            std::atomic<bool> drafting{false};
            std::atomic<int> previewsAfter{0};
            const auto subscription = doc->Changes().Subscribe([&](const CDocumentChange& change) {
                if (std::holds_alternative<CDocumentChange::CompositionPreview>(change.what) && drafting)
                    ++previewsAfter;
            });
            std::vector<CWaitWatch::Seen> seen;
            {
                // Noted as each wait starts: whether the file is written (1), whether the view shows
                // only the draft it kept, the composition rendering aside (2).
                CWaitWatch watch(view, [&] {
                    drafting = doc->IsCompositionRenderingAside();
                    if (drafting && !fromSource) {
                        const QImage repainted = view->grab().toImage();
                        for (const CPoint p : inside)
                            during.push_back(repainted.pixel(view->ImageToView(p).x, view->ImageToView(p).y));
                    }
                    return int(QFileInfo::exists(QString::fromStdString(Path("out.png")))) +
                           2 * int(doc->IsCompositionRenderingAside());
                });
                RunWork(work);
                seen = watch.seen;
            }
            ExpectResult(work);
            ASSERT_EQ(seen.size(), 2u) << "the picture written, the draft rendered again";
            EXPECT_EQ(seen[0].note, 0);
            EXPECT_EQ(seen[1].note, 3);
            EXPECT_FALSE(doc->IsCompositionRenderingAside());
            for (const CWaitWatch::Seen& s : seen) {
                EXPECT_TRUE(s.waitCursor);
                EXPECT_TRUE(s.repainted);
            }
            if (!fromSource) {
                EXPECT_EQ(during, before) << "the view drew the composition being rendered";
                EXPECT_EQ(previewsAfter.load(), 1);
            }
            EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
            EXPECT_TRUE(messages.empty());
        }
}

// The quick and two-point masks add their result only to the source they worked it out from: when
// another source is made current while they run, neither source's mask changes.
TEST_F(LongWorkFixture, AMaskRunLandsOnlyOnTheSourceItStartedFrom)
{
    for (const bool twoPoint : {false, true}) {
        SCOPED_TRACE(twoPoint ? "two-point mask" : "quick mask");
        const int other = AddSquareSource("n.png");
        EditSourceWithGuides(false);
        ASSERT_NE(other, maskObject);
        DuringWork([&] { doc->m_workspace.SelectSourceObject(other); });
        if (twoPoint)
            doc->TwoPointMask(5, 5, 100, 75);
        else
            doc->QuickRectangleMask(70, 50, 130, 100);
        AfterWork();
        EXPECT_EQ(doc->m_workspace.GetCurrentObjectId(), other);
        EXPECT_EQ(MaskSum(other), 0);
        EXPECT_EQ(MaskSum(maskObject), 0);
    }
}

// Once its file is chosen the side-by-side export handles what is pending, so the windows under
// the closed dialog repaint: a call posted before it comes before the export, not after it.
TEST_F(LongWorkFixture, TheSideBySideExportHandlesWhatIsPendingBeforeItExports)
{
    ASSERT_TRUE(Run(ID_ANAGLYPH_3D));
    CTimerClock::Advance(1000);
    auto* pane = dynamic_cast<CStereoBarDlg*>(frame->GetPaneDialog(CMainFrame::kStereoPane));
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(pane->IsCreated());
    dialogAnswer = Path("pair.jps");
    bool arrived = false, written = true;
    probe->onArrival = [&] {
        arrived = true;
        written = QFileInfo::exists(QString::fromStdString(Path("pair.jps")));
    };
    probe->PostMessage(kProbeMessage);
    pane->ExportSideBySide();
    EXPECT_TRUE(arrived);
    EXPECT_FALSE(written);
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(Path("pair.jps"))));
}

} // namespace
