// Long work with the windows live (the full-resolution render and exports, a batch, a single add, a
// backdrop, Calculate, the quick and two-point masks, a recent project opened) and what arrives
// while it runs: files dropped on the view and on the panes, the view's and the stereo pane's
// timers, a queued call, a close, a key. The work's result stands, and what
// arrived takes effect after the work or not at all.
#include "CompositionFixture.h"

#include "composition/StageLights.h"
#include "dialogs/ProgressDlg.h"
#include "panes/StereoBarDlg.h"
#include "platform/base/CommandIds.h"
#include "platform/qt/EventLoopWait.h"
#include "platform/qt/TimerClock.h"
#include "platform/qt/Wnd.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>
#include <QWindow>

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

struct LongWorkArrivalsTest : CompositionFixture, ::testing::WithParamInterface<std::tuple<Work, Arrival>> {
    QMimeData mime;
    CProbeWnd* probe = nullptr;
    bool workReturned = false;
    bool probeBeforeReturn = false, probeAfterReturn = false;
    bool sawProgressDialog = false;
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
    void EditSourceWithGuides(bool guides)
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
        doc->m_workspace.AddObjectFromRgb(rgb.data(), kSw, kSh, Path("m.png"), 1.0, 0);
        maskObject = doc->m_workspace.GetCurrentObjectId();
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
    int MaskSum()
    {
        const CDib32& source = Object(maskObject)->m_source;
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

    // The work's result as it returns.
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
        EXPECT_TRUE(messages.empty()) << messages.front();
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

    // Delivers the arrival at the first point where the work lets events through: the progress
    // dialog's first call, or while the first job of an event-loop wait is held on its thread.
    void DeliverDuringWork(Arrival arrival)
    {
        auto injected = std::make_shared<bool>(false);
        CProgressDlg::SetCallHookForTesting([this, arrival, injected](CProgressDlg&, bool) {
            sawProgressDialog = true;
            if (!std::exchange(*injected, true))
                Deliver(arrival, false);
        });
        CEventLoopWait::SetJobWrapperForTesting([this, arrival, injected](const std::function<void()>& job) {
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
                                Deliver(arrival, false);
                            const std::lock_guard lock(mutex);
                            ++steps;
                            handled.notify_all();
                        },
                        Qt::QueuedConnection);
                };
                step(true);
                step(false);
                std::unique_lock lock(mutex);
                EXPECT_TRUE(handled.wait_for(lock, std::chrono::minutes(1), [&] { return steps == 2; }));
            }
            job();
        });
    }
};

TEST_P(LongWorkArrivalsTest, TheWorkStandsAndWhatArrivedComesAfterOrNotAtAll)
{
    const auto [work, arrival] = GetParam();
    Prepare(work);
    Arm(arrival);
    messages.clear();
    messageTypes.clear();
    if (work == Work::OpenRecent)
        Deliver(arrival, true);
    else
        DeliverDuringWork(arrival);
    RunWork(work);
    workReturned = true;
    EXPECT_FALSE(Arrived(arrival)) << "arrived while the work ran";
    ExpectResult(work);

    // Afterwards: a drop was refused; a key or a click on a window the work disabled went with
    // it; the rest comes now, once.
    CProgressDlg::SetCallHookForTesting({});
    CEventLoopWait::SetJobWrapperForTesting({});
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    const bool refused = arrival == Arrival::DropOnView || arrival == Arrival::DropOnSourcePane ||
                         arrival == Arrival::DropOnCompositionPane ||
                         ((arrival == Arrival::Key || arrival == Arrival::Click) && sawProgressDialog);
    EXPECT_EQ(Arrived(arrival), !refused);
    EXPECT_FALSE(probeBeforeReturn);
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

} // namespace
