#include "DocviewFixture.h"
#include "ViewUpdate.h"

#include "dialogs/ProgressDlg.h"
#include "docview/CalculateProgress.h"
#include "docview/CorvalaView.h"
#include "imaging/kit/BufferPool.h"
#include "masking/GuideOverlayResult.h"
#include "masking/MaskOperations.h"
#include "platform/base/BusyFlag.h"
#include "platform/base/CommandIds.h"
#include "platform/qt/EventLoopWait.h"
#include "tests/support/SparseFiles.h"
#include "tests/support/ThreadsCannotStart.h"
#include "tests/support/WaitDeadline.h"

#include <QApplication>
#include <QImage>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>

namespace {

constexpr int kW = 240, kH = 160;

std::string Samples()
{
    const char* folder = std::getenv("CORVALA_SAMPLES");
    return folder ? folder : "data/Samples";
}

// The real document and view in interactive auto-masking on the coffee photograph at 240 x 160,
// with background guides round the table's edge and object guides across cup and saucer, and a
// square of mask already painted on the table at the bottom right.
struct InteractiveAutoMaskTest : DocviewFixture {
    CCorvalaDoc doc;
    CCorvalaView view;
    std::vector<std::uint8_t> maskBefore;

    void SetUp() override
    {
        DocviewFixture::SetUp();
        view.SetDocument(&doc);
        view.resize(400, 300);
        QImage photo(QString::fromStdString(Samples() + "/coffee.png"));
        ASSERT_FALSE(photo.isNull());
        photo = photo.scaled(kW, kH, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB888);
        std::vector<std::uint8_t> rgb(3 * kW * kH);
        for (int y = 0; y < kH; ++y)
            std::memcpy(rgb.data() + 3 * y * kW, photo.constScanLine(y), 3 * kW);
        doc.m_workspace.AddObjectFromRgb(rgb.data(), kW, kH, "coffee.png", 1.0, 0);
        for (int y = 130; y < 155; ++y)
            for (int x = 200; x < 230; ++x)
                Source().GetBits()[((kH - 1 - y) * kW + x) * 4 + 3] = 255;
        doc.SetEditMode(CCorvalaDoc::EditSource);
        maskBefore = Mask();
        view.SelectTool(InteractiveAutoMask);
        ASSERT_EQ(view.GetTool(), InteractiveAutoMask);
        ASSERT_TRUE(doc.m_workspace.IsOverlayMode());
        PaintGuides();
    }
    void TearDown() override
    {
        // A check that failed half way leaves no hook behind on the locals it has left.
        CProgressDlg::SetCallHookForTesting({});
        CCalculateProgress::SetReportHookForTesting({});
        CCalculateProgress::SetWorkWrapperForTesting({});
        CCalculateProgress::SetDialogDelayForTesting(std::chrono::milliseconds(-1));
        CEventLoopWait::SetJobWrapperForTesting({});
        view.SetDocument(nullptr);
        DocviewFixture::TearDown();
    }

    // Calculate, the quick mask and the two-point mask on the photograph.
    // Calculate, the quick mask and the two-point mask on the photograph, and the object line of
    // their progress dialog.
    struct MaskRun {
        const char* what;
        std::function<void()> run;
        const char* objectLine;
    };
    std::vector<MaskRun> MaskRuns()
    {
        return {{"calculate", [this] { doc.CalculateAutoMask(); }, "Masking by Suggestion"},
                {"quick rectangle", [this] { doc.QuickRectangleMask(150, 100, 280, 200); }, "Quick Auto-Mask"},
                {"two pins", [this] { doc.TwoPointMask(20, 20, 215, 140); }, "Two Point Auto-Mask"}};
    }

    // What a mask run may change: the source's pixels (its mask), the overlay's (the guides and
    // the result), whether the guides show, the undo steps and the modified flag.
    struct Project {
        std::vector<std::uint8_t> source, overlay;
        int showGuides, undoSteps;
        bool modified;
        bool operator==(const Project&) const = default;
    };
    Project Snapshot()
    {
        const CDib32& overlay = doc.m_workspace.GetOverlay();
        return {std::vector<std::uint8_t>(Source().GetBits(), Source().GetBits() + 4 * kW * kH),
                std::vector<std::uint8_t>(overlay.GetBits(), overlay.GetBits() + 4 * kW * kH),
                doc.m_workspace.GetShowGuides(), doc.m_workspace.GetMaskUndoCount(), doc.IsModified() != FALSE};
    }
    // Puts the pixels of a snapshot back, and whether the guides show.
    void PutBack(const Project& project)
    {
        std::copy(project.source.begin(), project.source.end(), Source().GetBits());
        std::copy(project.overlay.begin(), project.overlay.end(), doc.m_workspace.GetOverlay().GetBits());
        doc.m_workspace.SetShowGuides(project.showGuides);
    }

    CDib32& Source() { return *doc.m_workspace.GetCurrentSourceImage(); }
    // The alpha bytes of a source's pixels.
    static std::vector<std::uint8_t> Mask(const std::vector<std::uint8_t>& pixels)
    {
        std::vector<std::uint8_t> mask(pixels.size() / 4);
        for (std::size_t i = 0; i < mask.size(); ++i)
            mask[i] = pixels[4 * i + 3];
        return mask;
    }
    std::vector<std::uint8_t> Mask()
    {
        std::vector<std::uint8_t> mask(kW * kH);
        for (int i = 0; i < kW * kH; ++i)
            mask[i] = Source().GetBits()[4 * i + 3];
        return mask;
    }
    // Mask and overlay result at (x, y) of the 600 x 400 original, y from the top.
    int Alpha(int x, int y) { return Source().GetBits()[((kH - 1 - y * kH / 400) * kW + x * kW / 600) * 4 + 3]; }
    int Result(int x, int y)
    {
        return doc.m_workspace.GetOverlay().GetBits()[((kH - 1 - y * kH / 400) * kW + x * kW / 600) * 4 + 3];
    }

    // A guide stroke 5 pixels wide in the overlay (byte 1 background, byte 0 object), in
    // coordinates of the 600 x 400 original.
    void Stroke(int byte, int x0, int y0, int x1, int y1)
    {
        CDib32& overlay = doc.m_workspace.GetOverlay();
        const double k = static_cast<double>(kW) / 600.0;
        const int steps = 200;
        for (int i = 0; i <= steps; ++i) {
            const int cx = static_cast<int>((x0 + (x1 - x0) * i / double(steps)) * k);
            const int cy = static_cast<int>((y0 + (y1 - y0) * i / double(steps)) * k);
            for (int y = cy - 2; y <= cy + 2; ++y)
                for (int x = cx - 2; x <= cx + 2; ++x)
                    if (x >= 0 && y >= 0 && x < kW && y < kH)
                        overlay.GetBits()[((kH - 1 - y) * kW + x) * 4 + byte] = 255;
        }
    }
    void PaintGuides()
    {
        Stroke(1, 15, 15, 585, 15);
        Stroke(1, 585, 15, 585, 385);
        Stroke(1, 585, 385, 15, 385);
        Stroke(1, 15, 385, 15, 15);
        Stroke(1, 520, 100, 540, 330);
        Stroke(0, 230, 140, 340, 150);
        Stroke(0, 215, 55, 370, 55);
        Stroke(0, 200, 210, 380, 220);
        Stroke(0, 120, 220, 170, 330);
        Stroke(0, 230, 350, 400, 330);
        Stroke(0, 430, 180, 450, 260);
    }
    void ExpectRunEnded()
    {
        EXPECT_EQ(view.GetTool(), PaintMask);
        EXPECT_FALSE(doc.m_workspace.IsOverlayMode());
        for (unsigned id : {ID_AUTO_MASK_APPLY, ID_AUTO_MASK_APPLY_ADD, ID_AUTO_MASK_CANCEL})
            EXPECT_FALSE(Update(view, id).enabled) << id;
    }
};

} // namespace

TEST_F(InteractiveAutoMaskTest, CalculateShowsTheCutAndApplyApplyAddAndCancelEndTheRunAsOneUndoStep)
{
    enum Action { Apply, ApplyAdd, Cancel };
    for (Action action : {Apply, ApplyAdd, Cancel}) {
        SCOPED_TRACE(action);
        if (action != Apply) {
            view.SelectTool(InteractiveAutoMask);
            PaintGuides();
        }
        doc.CalculateAutoMask();
        // The cut waits in the overlay for review; the mask is untouched so far.
        EXPECT_EQ(Result(285, 150), 255); // the coffee
        EXPECT_EQ(Result(130, 280), 255); // the saucer
        EXPECT_EQ(Result(550, 60), 0);    // the table
        EXPECT_EQ(Result(560, 360), 0);
        EXPECT_EQ(doc.m_workspace.GetShowGuides(), 0);
        EXPECT_EQ(Mask(), maskBefore);

        const int undoSteps = doc.m_workspace.GetMaskUndoCount();
        EXPECT_TRUE(Update(view, ID_AUTO_MASK_APPLY).enabled);
        EXPECT_TRUE(Update(view, ID_AUTO_MASK_APPLY_ADD).enabled);
        EXPECT_TRUE(Update(view, ID_AUTO_MASK_CANCEL).enabled);
        view.OnCmdMsg(action == Apply ? ID_AUTO_MASK_APPLY : action == ApplyAdd ? ID_AUTO_MASK_APPLY_ADD
                                                                                 : ID_AUTO_MASK_CANCEL);
        ExpectRunEnded();
        EXPECT_TRUE(messages.empty());
        if (action == Cancel) {
            EXPECT_EQ(Mask(), maskBefore);
            EXPECT_EQ(doc.m_workspace.GetMaskUndoCount(), undoSteps);
            continue;
        }
        EXPECT_EQ(Alpha(285, 150), 255);
        EXPECT_EQ(Alpha(550, 60), 0);
        // Apply replaces the mask (the square on the table goes), Apply+ adds to it.
        EXPECT_EQ(Alpha(540, 355), action == ApplyAdd ? 255 : 0);
        EXPECT_EQ(doc.m_workspace.GetMaskUndoCount(), undoSteps + 1);
        view.OnCmdMsg(ID_EDIT_UNDO);
        EXPECT_EQ(Mask(), maskBefore);
    }
}

// A result that leaves the mask as it is, applied or added, is still applied as an undo step.
TEST_F(InteractiveAutoMaskTest, AResultThatLeavesTheMaskAsItIsIsStillOneUndoStep)
{
    for (unsigned id : {ID_AUTO_MASK_APPLY, ID_AUTO_MASK_APPLY_ADD}) {
        SCOPED_TRACE(id);
        if (view.GetTool() != InteractiveAutoMask)
            view.SelectTool(InteractiveAutoMask);
        // Apply gets the mask itself; Apply+ the square's left half, which the mask already holds.
        CDib32& overlay = doc.m_workspace.GetOverlay();
        for (int i = 0; i < kW * kH; ++i)
            overlay.GetBits()[4 * i + 3] = id == ID_AUTO_MASK_APPLY || i % kW < 215 ? maskBefore[i] : 0;
        ASSERT_TRUE(CGuideOverlayResult(doc.m_workspace).OverlayHasResult());
        const int steps = doc.m_workspace.GetMaskUndoCount();
        view.OnCmdMsg(id);
        ExpectRunEnded();
        EXPECT_EQ(Mask(), maskBefore);
        EXPECT_EQ(doc.m_workspace.GetMaskUndoCount(), steps + 1);
    }
}

TEST_F(InteractiveAutoMaskTest, EndingTheRunAsksAboutAPendingResultUnlessASourceToolEndsIt)
{
    struct Case {
        const char* name;
        bool composition; // leave by switching to composition editing, else by the Curve tool
        int answer;
        bool asked, applied;
    };
    const Case cases[] = {
        {"composition editing, Yes", true, IDYES, true, true},
        {"composition editing, No", true, IDNO, true, false},
        {"Curve tool", false, IDNO, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc.SetEditMode(CCorvalaDoc::EditSource);
        if (!doc.m_workspace.IsOverlayMode())
            view.SelectTool(InteractiveAutoMask);
        ASSERT_TRUE(doc.m_workspace.IsOverlayMode());
        PaintGuides();
        doc.CalculateAutoMask();
        messages.clear();
        answer = c.answer;
        if (c.composition)
            doc.SetEditMode(CCorvalaDoc::EditComposition);
        else
            view.SelectTool(Curve);
        ASSERT_EQ(messages.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(messages[0], "Pending Changes\nDo you want to apply the mask you just created in the "
                                   "Interactive Auto-Masking to the Source?");
        }
        EXPECT_FALSE(doc.m_workspace.IsOverlayMode());
        EXPECT_EQ(Alpha(285, 150), c.applied ? 255 : 0);
        if (c.applied)
            doc.m_workspace.UndoMask();
        EXPECT_EQ(Mask(), maskBefore);
    }
}

TEST_F(InteractiveAutoMaskTest, ChoosingAnotherSourceAsksFirstAndAppliesToTheSourceTheCutWasMadeOn)
{
    // A second source of the same size, which the cut must never reach.
    view.OnCmdMsg(ID_AUTO_MASK_CANCEL);
    const int coffeeId = doc.m_workspace.GetCurrentObjectId();
    const std::vector<std::uint8_t> grey(3 * kW * kH, 128);
    doc.m_workspace.AddObjectFromRgb(grey.data(), kW, kH, "grey.png", 1.0, 0);
    const int greyId = doc.m_workspace.GetCurrentObjectId();
    ASSERT_EQ(doc.m_workspace.GetObjectIdAt(0), coffeeId);
    ASSERT_EQ(doc.m_workspace.GetObjectIdAt(1), greyId);
    auto alphaOf = [&](int id, int x, int y) {
        const CDib32& source = doc.m_workspace.GetObjectList().FindObjectById(id)->m_source;
        return source.GetBits()[((kH - 1 - y * kH / 400) * kW + x * kW / 600) * 4 + 3];
    };

    for (int reply : {IDYES, IDNO}) {
        SCOPED_TRACE(reply == IDYES ? "Yes" : "No");
        doc.SelectSourceByIndex(0);
        view.SelectTool(InteractiveAutoMask);
        PaintGuides();
        doc.CalculateAutoMask();
        messages.clear();
        answer = reply;
        doc.SelectSourceByIndex(1);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].substr(0, messages[0].find('\n')), "Pending Changes");
        ExpectRunEnded();
        EXPECT_EQ(doc.m_workspace.GetCurrentObjectId(), greyId);
        EXPECT_EQ(alphaOf(coffeeId, 285, 150), reply == IDYES ? 255 : 0);
        EXPECT_EQ(alphaOf(coffeeId, 540, 355), reply == IDYES ? 0 : 255); // Yes replaces the mask
        EXPECT_EQ(alphaOf(greyId, 285, 150), 0);
        if (reply == IDYES) {
            doc.SelectSourceByIndex(0);
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x)
                    Source().GetBits()[(y * kW + x) * 4 + 3] = maskBefore[y * kW + x];
        }
    }
}

// Calculate and the quick and two-point masks run under the wait cursor with the windows painting:
// while the cut is worked out, the window's timers and paints are handled (the work is held here
// until one was), and no progress dialog opens.
TEST_F(InteractiveAutoMaskTest, CalculateAndTheQuickMasksKeepTheWindowsPaintingWithoutADialog)
{
    const std::vector<MaskRun> cases = MaskRuns();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::mutex mutex;
        std::condition_variable wake;
        bool working = false, tickedWhileWorking = false, dialog = false, waitedInVain = false;
        int works = 0;
        QTimer timer;
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                dialog = dialog || qobject_cast<CProgressDlg*>(top) != nullptr;
            const std::lock_guard lock(mutex);
            if (working) {
                tickedWhileWorking = true;
                wake.notify_all();
            }
        });
        CEventLoopWait::SetJobWrapperForTesting([&](const std::function<void()>& job) {
            {
                std::unique_lock lock(mutex);
                ++works;
                working = true;
                waitedInVain = !testkit::WaitOn(wake, lock, [&] { return tickedWhileWorking; },
                                                "a timer tick on the window's thread during the work");
            }
            job();
        });
        const std::vector<std::uint8_t> before = Mask();
        timer.start();
        c.run();
        timer.stop();
        CEventLoopWait::SetJobWrapperForTesting({});
        EXPECT_EQ(works, 1);
        EXPECT_FALSE(waitedInVain);
        EXPECT_TRUE(tickedWhileWorking);
        EXPECT_FALSE(dialog);
        EXPECT_TRUE(messages.empty());
        if (c.what[0] != 'c')
            EXPECT_NE(Mask(), before) << "the object is added to the mask";
    }
    EXPECT_EQ(Result(285, 150), 255);
}

// Calculate and the quick and two-point masks alike: a run past its wait (here none) opens
// "Calculating..." over the disabled window, naming the work and the source, and its bar follows
// the work from 0 through the phases (the colour models at 0, the terminal weights from 5, the
// graph's build from 10, the cut from 20) to 100. Cancel pressed at a report of each phase (the
// work is held there until the dialog has taken it), at the cut's end and once its result has
// been read stops the work at that report and leaves the mask, the guides and the result, the undo steps
// and the modified flag as they were.
TEST_F(InteractiveAutoMaskTest, ALongMaskRunShowsItsProgressAndCancelAtAnyReportLeavesTheProjectAsItWas)
{
    CCalculateProgress::SetDialogDelayForTesting(std::chrono::milliseconds(0));
    for (const auto& c : MaskRuns()) {
        SCOPED_TRACE(c.what);
        std::mutex mutex;
        std::condition_variable changed;
        // To its end. The first report of each phase waits until the bar has moved twice after
        // it, the second time with the report's fraction.
        bool waitedInVain = false, ownerEnabled = true;
        int moves = 0;
        std::vector<float> fractions;
        std::vector<int> positions;
        std::string title, lines;
        CCalculateProgress::SetReportHookForTesting([&](float fraction) {
            std::unique_lock lock(mutex);
            const int percent = static_cast<int>(fraction * 100);
            const bool phaseStart = (percent == 0 || percent == 5 || percent == 10 || percent == 20 || percent == 100) &&
                                    (fractions.empty() || static_cast<int>(fractions.back() * 100) != percent);
            fractions.push_back(fraction);
            const int after = moves + 2;
            if (phaseStart)
                waitedInVain = waitedInVain || !testkit::WaitOn(changed, lock, [&] { return moves >= after; },
                                                                "the progress bar to move");
        });
        CProgressDlg::SetCallHookForTesting([&](CProgressDlg& dialog, bool moved) {
            title = dialog.Title();
            lines = dialog.ObjectText() + "|" + dialog.FileText() + "|" + dialog.SizeText();
            ownerEnabled = ownerEnabled && view.isEnabled();
            if (!moved)
                return;
            const std::lock_guard lock(mutex);
            positions.push_back(dialog.Pos());
            ++moves;
            changed.notify_all();
        });
        doc.SetModifiedFlag(FALSE);
        const Project before = Snapshot();
        // Disabling the window for the dialog takes the keyboard from the view; the run gives it back.
        view.clearFocus();
        c.run();
        EXPECT_EQ(view.focusWidget(), &view);
        EXPECT_FALSE(waitedInVain);
        EXPECT_EQ(title, "Calculating...");
        EXPECT_EQ(lines, std::string(c.objectLine) + "|coffee.png|240 x 160");
        EXPECT_FALSE(ownerEnabled) << "the window is disabled under the dialog";
        EXPECT_TRUE(view.isEnabled());
        EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
        // Two reports at 1: the cut's end, and once its result has been read, so that a Cancel
        // pressed while it is read counts too.
        EXPECT_EQ(std::count(fractions.begin(), fractions.end(), 1.0f), 2);
        for (const int position : {0, 5, 10, 20, 100})
            EXPECT_NE(std::find(positions.begin(), positions.end(), position), positions.end()) << position;
        EXPECT_TRUE(messages.empty());
        const Project after = Snapshot();
        if (c.what[0] == 'c') {
            EXPECT_EQ(Result(285, 150), 255);
            EXPECT_EQ(Result(550, 60), 0);
            EXPECT_EQ(after.source, before.source);
        } else {
            EXPECT_NE(after.source, before.source) << "the object is added to the mask";
            EXPECT_EQ(after.undoSteps, before.undoSteps + 1);
            EXPECT_TRUE(after.modified);
        }

        // Cancelled.
        const auto firstFrom = [&](float fraction) {
            return static_cast<int>(std::find_if(fractions.begin(), fractions.end(),
                                                 [&](float f) { return f >= fraction; }) -
                                    fractions.begin());
        };
        const struct {
            const char* phase;
            int report;
        } cancels[] = {{"inputs", 0},
                       {"colour models", firstFrom(0.05f) - 1},
                       {"terminal weights", firstFrom(0.05f)},
                       {"graph's build", firstFrom(0.1f)},
                       {"cut", firstFrom(0.2f)},
                       {"cut's end", firstFrom(1.0f)},
                       {"result read", static_cast<int>(fractions.size()) - 1}};
        for (const auto& cancel : cancels) {
            SCOPED_TRACE(cancel.phase);
            ASSERT_GE(cancel.report, 0);
            ASSERT_LT(cancel.report, static_cast<int>(fractions.size()));
            int reports = 0;
            bool wanted = false, pressed = false, taken = false;
            waitedInVain = false;
            CCalculateProgress::SetReportHookForTesting([&](float) {
                std::unique_lock lock(mutex);
                if (reports++ != cancel.report)
                    return;
                wanted = true;
                waitedInVain = !testkit::WaitOn(changed, lock, [&] { return taken; }, "the window's thread to take the step");
            });
            // Cancel at a poll; the dialog has taken it by its next call.
            CProgressDlg::SetCallHookForTesting([&](CProgressDlg& dialog, bool moved) {
                const std::lock_guard lock(mutex);
                if (pressed) {
                    taken = true;
                    changed.notify_all();
                } else if (wanted && !moved) {
                    dialog.OnCancel();
                    pressed = true;
                }
            });
            doc.SetModifiedFlag(FALSE);
            const Project kept = Snapshot();
            c.run();
            EXPECT_FALSE(waitedInVain);
            EXPECT_EQ(reports, cancel.report + 1) << "no report after the Cancel";
            EXPECT_TRUE(Snapshot() == kept);
            EXPECT_TRUE(messages.empty());
            EXPECT_TRUE(view.isEnabled());
            EXPECT_FALSE(CBusyFlag::IsSet());
        }
    }
}

// The runs read the source on the work's thread once the wait has begun: here the work is held
// until the dialog has opened, and the source, made one grey meanwhile, is what is cut (its cut
// differs from the photograph's).
TEST_F(InteractiveAutoMaskTest, TheMaskRunsMakeTheirInputsInTheWait)
{
    const auto grey = [this] {
        for (int i = 0; i < kW * kH; ++i)
            std::fill_n(Source().GetBits() + 4 * i, 3, std::uint8_t(128));
    };
    for (const auto& c : MaskRuns()) {
        SCOPED_TRACE(c.what);
        const Project start = Snapshot();
        // The mask and the overlay a run leaves; the project is put back afterwards.
        const auto outcome = [&] {
            c.run();
            const Project after = Snapshot();
            PutBack(start);
            return std::make_pair(Mask(after.source), after.overlay);
        };
        const auto photograph = outcome();
        grey();
        const auto flat = outcome();
        ASSERT_NE(flat, photograph);

        std::mutex mutex;
        std::condition_variable opened;
        bool open = false, waitedInVain = false;
        CCalculateProgress::SetDialogDelayForTesting(std::chrono::milliseconds(0));
        CCalculateProgress::SetWorkWrapperForTesting([&](const std::function<void()>& work) {
            {
                std::unique_lock lock(mutex);
                waitedInVain = !testkit::WaitOn(opened, lock, [&] { return open; }, "the progress dialog to open");
            }
            work();
        });
        CProgressDlg::SetCallHookForTesting([&](CProgressDlg&, bool) {
            const std::lock_guard lock(mutex);
            if (!open)
                grey();
            open = true;
            opened.notify_all();
        });
        const auto held = outcome();
        CProgressDlg::SetCallHookForTesting({});
        CCalculateProgress::SetWorkWrapperForTesting({});
        CCalculateProgress::SetDialogDelayForTesting(std::chrono::milliseconds(-1));
        EXPECT_FALSE(waitedInVain);
        EXPECT_TRUE(held == flat) << "the source was read before the wait";
        EXPECT_TRUE(messages.empty());
    }
}

// A source whose graph cannot fit in the memory free is refused at once: the memory report comes
// before any model is fitted (no work is started), and the mask, the guides and the project stay
// as they were. The same source with the memory it needs is cut.
TEST_F(InteractiveAutoMaskTest, ACalculationThatCannotFitIsRefusedBeforeItStarts)
{
    const std::vector<std::uint8_t> guides(doc.m_workspace.GetOverlay().GetBits(),
                                           doc.m_workspace.GetOverlay().GetBits() + 4 * kW * kH);
    int works = 0;
    CEventLoopWait::SetJobWrapperForTesting([&](const std::function<void()>& job) {
        ++works;
        job();
    });
    doc.SetModifiedFlag(FALSE);
    {
        // The graph alone takes its first blocks of nodes and arcs, some 13 MB.
        const testkit::MemoryOverride memory(8u << 20);
        doc.CalculateAutoMask();
    }
    EXPECT_EQ(works, 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Out of memory.");
    EXPECT_EQ(Mask(), maskBefore);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(std::vector<std::uint8_t>(doc.m_workspace.GetOverlay().GetBits(),
                                        doc.m_workspace.GetOverlay().GetBits() + 4 * kW * kH),
              guides);
    EXPECT_EQ(doc.m_workspace.GetShowGuides(), 1);

    messages.clear();
    {
        const testkit::MemoryOverride memory(64u << 20);
        doc.CalculateAutoMask();
    }
    CEventLoopWait::SetJobWrapperForTesting({});
    EXPECT_EQ(works, 1);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(Result(285, 150), 255);
}

// The calculation, the quick mask and the two-point mask alike: a graph whose blocks cannot be
// had, or a thread for the work that cannot start.
TEST_F(InteractiveAutoMaskTest, AGraphThatDoesNotFitIsTheMemoryReportAndTheProjectIsKept)
{
    const std::vector<std::uint8_t> guides(doc.m_workspace.GetOverlay().GetBits(),
                                           doc.m_workspace.GetOverlay().GetBits() + 4 * kW * kH);
    const std::vector<MaskRun> cases = MaskRuns();
    for (const bool thread : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (thread ? ", no thread" : ", no graph"));
            messages.clear();
            doc.SetModifiedFlag(FALSE);
            if (thread) {
                const testkit::ThreadsCannotStart noThreads;
                c.run();
            } else {
                CBufferPool::Instance().SetFailAbove(1 << 20);
                c.run();
                CBufferPool::Instance().SetFailAbove(0);
            }
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0], "Out of memory.");
            EXPECT_FALSE(CBusyFlag::IsSet());
            EXPECT_EQ(Mask(), maskBefore);
            EXPECT_FALSE(doc.IsModified());
            EXPECT_EQ(std::vector<std::uint8_t>(doc.m_workspace.GetOverlay().GetBits(),
                                                doc.m_workspace.GetOverlay().GetBits() + 4 * kW * kH),
                      guides);
            EXPECT_TRUE(doc.m_workspace.IsOverlayMode());
        }
    }
}

// The quick mask's guides cover its rectangle: a rectangle whose guides cannot be allocated (here
// more than any buffer can be) gets the program's memory report like the calculation, and nothing
// changes.
TEST_F(InteractiveAutoMaskTest, GuidesTooLargeForMemoryAreTheProgramsMemoryReport)
{
    {
        const int side = 2000000000;
        messages.clear();
        doc.SetModifiedFlag(FALSE);
        EXPECT_NO_THROW(doc.QuickRectangleMask(0, 0, side, side));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], "Out of memory.");
        EXPECT_EQ(Mask(), maskBefore);
        EXPECT_FALSE(doc.IsModified());
    }
}

TEST_F(InteractiveAutoMaskTest, HairBrushStartsFromTheMaskAndItsOverlayIsAppliedOnlyWithAResult)
{
    view.OnCmdMsg(ID_AUTO_MASK_CANCEL);
    view.SelectTool(HairBrush);
    ASSERT_EQ(view.GetTool(), HairBrush);
    EXPECT_EQ(doc.m_workspace.GetOverlayKind(), GuideKind::Hair);
    CDib32& overlay = doc.m_workspace.GetOverlay();
    for (int i = 0; i < kW * kH; ++i)
        ASSERT_EQ(overlay.GetBits()[4 * i + 3], maskBefore[i]);
    // Interactive auto-masking entered from the brush finds no result to ask about.
    view.SelectTool(InteractiveAutoMask);
    EXPECT_EQ(CGuideOverlayResult(doc.m_workspace).OverlayHasResult(), 0);
    view.SelectTool(Arrow);
    EXPECT_TRUE(messages.empty());

    // Leaving the brush with its untouched copy of the mask puts the same mask back, as a step.
    doc.SetEditMode(CCorvalaDoc::EditSource);
    int steps = doc.m_workspace.GetMaskUndoCount();
    view.SelectTool(HairBrush);
    view.SelectTool(Curve);
    EXPECT_EQ(Mask(), maskBefore);
    EXPECT_EQ(doc.m_workspace.GetMaskUndoCount(), ++steps);

    // A result waiting in the brush's overlay is applied when the run ends, as one undo step.
    view.SelectTool(HairBrush);
    for (int i = 0; i < kW * kH; ++i)
        overlay.GetBits()[4 * i + 3] = i % 3 ? 0 : 200;
    view.SelectTool(Curve);
    EXPECT_FALSE(doc.m_workspace.IsOverlayMode());
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(Mask()[3], 200);
    EXPECT_EQ(Mask()[4], 0);
    EXPECT_EQ(doc.m_workspace.GetMaskUndoCount(), steps + 1);
    ASSERT_TRUE(view.OnCmdMsg(ID_EDIT_UNDO));
    EXPECT_EQ(Mask(), maskBefore);

    // A redo, a mask command, a pasted mask or a mask loaded from a file during the run is kept:
    // the copy of the mask taken when the run started is no result to put back.
    view.ApplyMaskOperation(maskops::MaskOperation::Invert);
    doc.m_workspace.CopyMask();
    ASSERT_TRUE(view.OnCmdMsg(ID_EDIT_UNDO));
    QImage maskFile(kW, kH, QImage::Format_ARGB32);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            maskFile.setPixel(x, y, qRgba(10, 20, 30, x < kW / 3 ? 255 : 0));
    ASSERT_TRUE(maskFile.save(QString::fromStdString(Path("mask.png"))));
    const struct {
        const char* what;
        std::function<void()> change;
    } edits[] = {{"redo", [&] { ASSERT_TRUE(view.OnCmdMsg(ID_EDIT_REDO)); }},
                 {"invert", [&] { view.ApplyMaskOperation(maskops::MaskOperation::Invert); }},
                 {"paste", [&] { ASSERT_TRUE(view.OnCmdMsg(ID_EDIT_PASTE)); }},
                 {"load mask only", [&] {
                      dialogAnswer = Path("mask.png");
                      doc.OnLoadMaskOnly();
                  }}};
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.what);
        view.SelectTool(HairBrush);
        edit.change();
        const std::vector<std::uint8_t> changed = Mask();
        ASSERT_NE(changed, maskBefore);
        view.SelectTool(Curve);
        EXPECT_EQ(Mask(), changed);
        // A mask loaded from a file records no undo step of its own.
        if (std::string(edit.what) == "load mask only")
            continue;
        ASSERT_TRUE(view.OnCmdMsg(ID_EDIT_UNDO));
        ASSERT_EQ(Mask(), maskBefore);
    }

    // A processed stroke empties the overlay; leaving the brush then puts nothing into the mask.
    const std::vector<std::uint8_t> kept = Mask();
    view.SelectTool(HairBrush);
    doc.m_colourTools.ProcessHairStrokes();
    view.SelectTool(Curve);
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(doc.m_workspace.IsOverlayMode());
    EXPECT_EQ(Mask(), kept);
}

