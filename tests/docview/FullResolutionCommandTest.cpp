// The full-resolution render as the commands run it (Render Full Resolution in the view, Export
// Full Resolution of the document): how often each stage moves the progress dialog, and how soon
// Cancel stops it, counted in the dialog's calls.
#include "DocviewFixture.h"
#include "platform/base/CommandIds.h"

#include "composition/Composition.h"
#include "composition/PreparedRenderHook.h"
#include "composition/StageLights.h"
#include "dialogs/ProgressDlg.h"
#include "imaging/ImageFile.h"
#include "imaging/kit/DecodeProgress.h"
#include "docview/CorvalaApp.h"
#include "docview/CorvalaView.h"
#include "frame/MainFrame.h"
#include "platform/qt/EventLoopWait.h"
#include "platform/qt/MessageBox.h"
#include "tests/support/WaitDeadline.h"

#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSize>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int kBackdropWidth = 320, kBackdropHeight = 1280;
const char* const kLights = "Rendering Lights (...long operation...)";

// A picture of colour fields and a grid of lines, so that every band of rows differs.
QImage Fields(int width, int height, int seed)
{
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, qRgb((x * 200 / width + seed * 40) % 256, (y * 180 / height + seed * 70) % 256,
                                        (x + y) % 16 == 0 ? 250 : 60 + seed * 30));
    return picture;
}

// A 32-bit PNG whose alpha is an ellipse filling it.
bool WriteMaskedPng(int width, int height, int seed, const std::string& path)
{
    QImage picture = Fields(width, height, seed).convertToFormat(QImage::Format_ARGB32);
    QImage mask(picture.size(), QImage::Format_Alpha8);
    mask.fill(0);
    QPainter painter(&mask);
    painter.setBrush(Qt::black);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(picture.rect());
    painter.end();
    picture.setAlphaChannel(mask);
    return picture.save(QString::fromStdString(path), "PNG");
}

// An .hpi file of the picture: its JPEG stream, and a PNG whose red channel (the mask) is an
// ellipse filling it.
bool WriteHpi(const QImage& picture, const std::string& path)
{
    QImage mask(picture.size(), QImage::Format_RGB32);
    mask.fill(Qt::black);
    QPainter painter(&mask);
    painter.setBrush(Qt::white);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(picture.rect());
    painter.end();
    QByteArray jpeg, png;
    QBuffer jpegBuffer(&jpeg), pngBuffer(&png);
    if (!picture.save(&jpegBuffer, "JPG", 92) || !mask.save(&pngBuffer, "PNG"))
        return false;
    const std::int32_t header[7] = {0, 0, 100, 28, static_cast<std::int32_t>(jpeg.size()),
                                    static_cast<std::int32_t>(28 + jpeg.size()), static_cast<std::int32_t>(png.size())};
    QByteArray bytes(reinterpret_cast<const char*>(header), sizeof header);
    const char signature[4] = {'\x89', 'H', 'P', 'I'};
    std::memcpy(bytes.data(), signature, 4);
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::WriteOnly) && file.write(bytes + jpeg + png) == bytes.size() + jpeg.size() + png.size();
}

// The dialog's calls as the render makes them: the stage ("Object:" line) of each, and whether it
// moved the bar or polled Cancel.
struct Call {
    std::string stage;
    bool moved;
    int position = 0;
};

struct FullResolutionCommandTest : DocviewFixture {
    CCorvalaApp app;
    CCorvalaDoc* doc = nullptr;
    const CCommandRouter* router = nullptr;

    void SetUp() override
    {
        DocviewFixture::SetUp();
        ASSERT_TRUE(app.InitInstance({}, true));
        doc = app.GetDocument();
        router = &app.GetMainFrame()->Router();
        QApplication::processEvents();

        // A tall JPEG backdrop of five bands of rows, its colours adjusted; two sources enlarged
        // across it, so that each stage passes over many rows.
        const std::string backdrop = Path("backdrop.jpg");
        ASSERT_TRUE(Fields(kBackdropWidth, kBackdropHeight, 0).save(QString::fromStdString(backdrop), "JPG", 92));
        ASSERT_TRUE(doc->SetBackdrop(backdrop));
        doc->m_composition.m_backdropAdjust.m_nBrightness = 12;
        for (int seed : {1, 2}) {
            const std::string png = Path("source" + std::to_string(seed) + ".png");
            ASSERT_TRUE(WriteMaskedPng(40 + 10 * seed, 90, seed, png));
            dialogAnswer = png;
            ASSERT_TRUE(router->Execute(ID_LOAD_PNG32));
        }
        ASSERT_TRUE(router->Execute(ID_TOOL_ARROW));
        CObjectList& objects = doc->m_workspace.GetObjectList();
        ASSERT_EQ(objects.GetCount(), 2);
        for (int i = 0; i < objects.GetCount(); ++i) {
            CCompObject* object = objects.GetAt(i);
            object->m_dSizeX = object->m_dSizeY = 1.2;
            object->m_dOffsetX = 0.1 * i;
            object->m_dOffsetY = 0.0;
            object->MarkChanged();
        }
        doc->m_composition.InvalidateCache();
        doc->m_composition.RenderDraft();
        messages.clear();
    }
    // Hears every call of the dialog, on the render's thread.
    std::function<void(const Call&)> onCall;

    void TurnLightsOn()
    {
        doc->m_composition.CreateStageLights();
        doc->m_composition.m_pStageLights->AddLight();
    }
    void TearDown() override
    {
        CProgressDlg::SetCallHookForTesting({});
        SetPreparedRenderHookForTesting({});
        SetRenderThreadStartHookForTesting({});
        CDecodeProgress::SetBandHook({});
        DocviewFixture::TearDown();
    }

    // Runs the command, recording the dialog's calls; with `cancelAt`, Cancel is pressed at the
    // first move of the bar in that stage, and then `onPress` is called.
    std::vector<Call> Run(unsigned command, const std::string& cancelAt = {},
                          const std::function<void()>& onPress = {})
    {
        std::vector<Call> calls;
        bool pressed = false;
        CProgressDlg::SetCallHookForTesting([&](CProgressDlg& dialog, bool moved) {
            calls.push_back({dialog.ObjectText(), moved, dialog.Pos()});
            if (onCall)
                onCall(calls.back());
            if (!pressed && moved && dialog.ObjectText() == cancelAt) {
                dialog.OnCancel();
                pressed = true;
                calls.push_back({"Cancel", false});
                if (onPress)
                    onPress();
            }
        });
        dialogAnswer = Path("out.png");
        router->Execute(command);
        CProgressDlg::SetCallHookForTesting({});
        return calls;
    }
};

// The stages in the order they first appear, with the moves of the bar in each.
std::vector<std::pair<std::string, int>> MovesByStage(const std::vector<Call>& calls)
{
    std::vector<std::pair<std::string, int>> stages;
    for (const Call& c : calls) {
        if (stages.empty() || stages.back().first != c.stage)
            stages.emplace_back(c.stage, 0);
        stages.back().second += c.moved ? 1 : 0;
    }
    return stages;
}

} // namespace

// Both commands: the backdrop's decode and its copy into the picture, its lights, its colour
// adjustment, and each object's render and blend move the bar again and again, every stage in turn.
TEST_F(FullResolutionCommandTest, EveryStageOfBothCommandsMovesTheBarAsItGoes)
{
    const int draftWidth = doc->m_composition.m_main.GetWidth();
    const struct {
        unsigned command;
        bool lights;
    } cases[] = {{ID_RENDER_FULL_RESOLUTION, false}, {ID_EXPORT_FULL_RESOLUTION, false},
                 {ID_RENDER_FULL_RESOLUTION, true}, {ID_EXPORT_FULL_RESOLUTION, true}};
    for (const auto& c : cases) {
        const unsigned command = c.command;
        SCOPED_TRACE(command);
        SCOPED_TRACE(c.lights ? "lights" : "no lights");
        if (c.lights && !doc->m_composition.HasStageLights())
            TurnLightsOn();
        const std::vector<std::pair<std::string, int>> stages = MovesByStage(Run(command));
        std::vector<std::string> order = {"Main Image", "Adjusting Colors", "Source 1", "Source 2"};
        if (c.lights)
            order.insert(order.begin() + 1, kLights);
        ASSERT_EQ(stages.size(), order.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            EXPECT_EQ(stages[i].first, order[i]);
            EXPECT_GE(stages[i].second, 4) << order[i];
        }
        EXPECT_TRUE(messages.empty()) << messages.front();
        // The render shows the picture; the export writes it and goes back to the draft.
        EXPECT_EQ(doc->m_composition.m_main.GetWidth(), command == ID_RENDER_FULL_RESOLUTION ? kBackdropWidth : draftWidth);
        router->Execute(ID_TOOL_ARROW);
    }
}

// Cancel pressed at a stage's first move stops the render at its next call: the bar does not move
// again, no later stage begins, and the draft comes back with the message. The first object's
// render, begun beside the backdrop's decode, is held at its first step until Cancel is pressed,
// so that it is still going when its stage begins, as on a busy machine.
TEST_F(FullResolutionCommandTest, CancelAtAnyStageStopsAtTheNextCall)
{
    TurnLightsOn();
    doc->m_composition.RenderDraft();
    const int draftWidth = doc->m_composition.m_main.GetWidth();
    for (const std::string stage : {"Main Image", kLights, "Adjusting Colors", "Source 1", "Source 2"}) {
        SCOPED_TRACE(stage);
        messages.clear();
        std::mutex mutex;
        std::condition_variable wake;
        bool pressed = false;
        if (stage == "Source 1")
            SetPreparedRenderHookForTesting([&](bool finished) {
                std::unique_lock lock(mutex);
                // The deadline only ends a render that never moves the bar at that stage.
                if (!finished)
                    testkit::WaitOn(wake, lock, [&] { return pressed; }, "the bar to move at " + stage);
            });
        const std::vector<Call> calls = Run(ID_RENDER_FULL_RESOLUTION, stage, [&] {
            {
                std::lock_guard lock(mutex);
                pressed = true;
            }
            wake.notify_all();
        });
        SetPreparedRenderHookForTesting({});
        std::size_t press = 0;
        while (press < calls.size() && calls[press].stage != "Cancel")
            ++press;
        ASSERT_LT(press, calls.size()) << "the stage never moved the bar";
        int movesAfter = 0;
        for (std::size_t i = press + 1; i < calls.size(); ++i) {
            movesAfter += calls[i].moved ? 1 : 0;
            EXPECT_EQ(calls[i].stage, stage);
        }
        EXPECT_EQ(movesAfter, 0);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], "Operation was Stopped\nThe rendering was interrupted by user.");
        EXPECT_EQ(doc->m_composition.m_main.GetWidth(), draftWidth);
    }
}

// Both commands, cancelled: the message is shown over the draft, already rendered again, with
// the normal pointer, and the draft is rendered once, not by the render and then by the command.
TEST_F(FullResolutionCommandTest, ACancelledRenderShowsItsMessageOverTheDraftRenderedOnce)
{
    const CDib32& main = doc->m_composition.m_main;
    const int draftWidth = main.GetWidth(), draftHeight = main.GetHeight();
    for (const unsigned command : {ID_RENDER_FULL_RESOLUTION, ID_EXPORT_FULL_RESOLUTION}) {
        SCOPED_TRACE(command);
        messages.clear();
        int drafts = -1; // counted from Cancel on: each draft render refreshes the pane's preview
        auto subscription = doc->Changes().Subscribe([&](const CDocumentChange& c) {
            if (drafts >= 0 && c.Is<CDocumentChange::CompositionPreview>())
                ++drafts;
        });
        // The view zoomed in on the draft: behind the view's message the draft is fitted again.
        CCorvalaView* view = app.GetView();
        view->SetZoom(view->GetZoom() * 3);
        const double zoomBefore = view->GetZoom();
        double zoomShown = 0;
        int widthShown = -1, heightShown = -1, draftsBehindMessage = -1;
        Qt::CursorShape pointer = Qt::BusyCursor;
        SetMessageBoxHandler([&](const std::string& text, UINT) {
            messages.push_back(text);
            const CDib32& shown = doc->GetViewImage();
            widthShown = shown.IsValid() ? shown.GetWidth() : 0;
            heightShown = shown.IsValid() ? shown.GetHeight() : 0;
            draftsBehindMessage = drafts;
            zoomShown = view->GetZoom();
            const QCursor* cursor = QGuiApplication::overrideCursor();
            pointer = cursor ? cursor->shape() : Qt::ArrowCursor;
            return IDOK;
        });
        Run(command, "Source 1", [&] { drafts = 0; });
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], "Operation was Stopped\nThe rendering was interrupted by user.");
        EXPECT_EQ(widthShown, draftWidth);
        EXPECT_EQ(heightShown, draftHeight);
        EXPECT_EQ(pointer, Qt::ArrowCursor);
        EXPECT_EQ(drafts, 1);
        // The view's draft comes back before the message; the export's after it, with the draft
        // it showed before kept in view meanwhile.
        EXPECT_EQ(draftsBehindMessage, command == ID_RENDER_FULL_RESOLUTION ? 1 : 0);
        EXPECT_EQ(main.GetWidth(), draftWidth);
        EXPECT_EQ(&doc->GetViewImage(), &main);
        view->ZoomToFit();
        EXPECT_DOUBLE_EQ(zoomShown, command == ID_RENDER_FULL_RESOLUTION ? view->GetZoom() : zoomBefore);
    }
}

// While Export Full Resolution renders and then writes its file, the view goes on showing the
// draft it showed, at the draft's size: never the full-size picture at the draft's zoom.
TEST_F(FullResolutionCommandTest, AnExportShowsTheDraftWhileItRendersAndWritesItsFile)
{
    const CDib32& main = doc->m_composition.m_main;
    const int draftWidth = main.GetWidth(), draftHeight = main.GetHeight();
    const std::vector<std::uint8_t> draft(main.GetBits(), main.GetBits() + std::size_t(draftWidth) * draftHeight * 4);
    const auto sameAsDraft = [&](const CDib32& shown) {
        return shown.GetWidth() == draftWidth && shown.GetHeight() == draftHeight &&
               std::equal(draft.begin(), draft.end(), shown.GetBits());
    };
    int shownWhileRendering = 0, otherWhileRendering = 0;
    onCall = [&](const Call&) {
        // The render's calls come on the window's thread: the view paints from here.
        (sameAsDraft(doc->GetViewImage()) ? shownWhileRendering : otherWhileRendering) += 1;
    };
    bool writing = false, draftWhileWriting = false, mainWasFullSize = false;
    CEventLoopWait::SetJobWrapperForTesting([&](const std::function<void()>& job) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [&] {
                writing = true;
                draftWhileWriting = sameAsDraft(doc->GetViewImage());
                mainWasFullSize = main.GetWidth() == kBackdropWidth;
            },
            Qt::BlockingQueuedConnection);
        job();
    });
    Run(ID_EXPORT_FULL_RESOLUTION);
    CEventLoopWait::SetJobWrapperForTesting({});
    onCall = {};
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_GT(shownWhileRendering, 0);
    EXPECT_EQ(otherWhileRendering, 0);
    ASSERT_TRUE(writing);
    EXPECT_TRUE(mainWasFullSize);
    EXPECT_TRUE(draftWhileWriting);
    EXPECT_EQ(&doc->GetViewImage(), &main);
}

// A thread of the render that the system cannot start (the first original's read ahead, the
// backdrop's read, the first object's render, the next original's read ahead, started from that
// render's thread) ends either command with the program's memory report and the draft back; the
// export writes nothing.
TEST_F(FullResolutionCommandTest, ThreadThatCannotStartIsTheMemoryReport)
{
    const int draftWidth = doc->m_composition.m_main.GetWidth();
    for (const unsigned command : {ID_RENDER_FULL_RESOLUTION, ID_EXPORT_FULL_RESOLUTION})
        for (int failing = 1; failing <= 4; ++failing) {
            SCOPED_TRACE(std::to_string(command) + ", start " + std::to_string(failing));
            std::atomic<int> starts{0};
            SetRenderThreadStartHookForTesting([&] { return ++starts == failing; });
            messages.clear();
            dialogAnswer = Path("out.png");
            Run(command);
            SetRenderThreadStartHookForTesting({});
            EXPECT_GE(starts.load(), failing);
            EXPECT_EQ(messages, std::vector<std::string>{"Out of memory."});
            EXPECT_EQ(doc->m_composition.m_main.GetWidth(), draftWidth);
            EXPECT_FALSE(QFile::exists(QString::fromStdString(Path("out.png"))));
        }
}

// The backdrop (a deflate TIFF and a BMP) decoding band by band, the second eye's view of the
// backdrop, each object's tilted view and second-eye blend, the lens flare and the anaglyph each
// move the bar again and again; Cancel pressed at any of them stops the render at its next call.
// The objects carry a floor shadow, a focus blur and Real Lens Blur. Each band of the backdrop's
// rows is held until the bar has moved for it, so that the count does not depend on how fast the
// render's thread is woken.
TEST_F(FullResolutionCommandTest, EveryBackdropAndEveryStepMovesTheBarAndStops)
{
    CObjectList& objects = doc->m_workspace.GetObjectList();
    objects.GetAt(0)->m_nShadow = 50;
    objects.GetAt(0)->m_nFocus = -20;
    objects.GetAt(1)->m_nFocus = -30;
    objects.GetAt(1)->m_nBlurMode = 1;
    for (int i = 0; i < objects.GetCount(); ++i) {
        objects.GetAt(i)->m_nStereoTiltH = 10 + 5 * i;
        objects.GetAt(i)->m_nStereoDepth = 6;
        objects.GetAt(i)->MarkChanged();
    }
    CComposition& composition = doc->m_composition;
    composition.m_dFlareX = 0.4;
    composition.m_dFlareY = 0.3;
    composition.m_dFlareSize = 0.2;
    composition.InvalidateCache();
    composition.RenderDraft();
    composition.BeginStereoMode();
    composition.m_nStereoTiltH = 8;
    composition.RenderDraft();
    const int draftWidth = composition.m_main.GetWidth();
    const QImage picture = Fields(kBackdropWidth, kBackdropHeight, 3);

    std::mutex mutex;
    std::condition_variable wake;
    int decodeMoves = 0, bands = 0;
    bool pressed = false; // a decode after Cancel is not held
    const auto press = [&] {
        {
            std::lock_guard lock(mutex);
            pressed = true;
        }
        wake.notify_all();
    };
    // The decode's share of the backdrop's stage is its first half.
    const auto decoding = [](const Call& c) {
        return c.moved && c.stage == "Main Image" && c.position > 0 && c.position <= 50;
    };
    onCall = [&](const Call& c) {
        if (!decoding(c))
            return;
        {
            std::lock_guard lock(mutex);
            ++decodeMoves;
        }
        wake.notify_all();
    };
    CDecodeProgress::SetBandHook([&](int, int) {
        std::unique_lock lock(mutex);
        // Until the bar has moved once for each band so far. The deadline only ends a render whose
        // bar does not follow the decode.
        const int band = ++bands;
        testkit::WaitOn(wake, lock, [&] { return pressed || decodeMoves >= band; },
                        "the bar to move for band " + std::to_string(band) + " of the decode");
    });
    const std::vector<std::string> order = {"Main Image", "Adjusting Colors", "Main Image (left)", "Source 1",
                                            "(left image)", "Source 2", "(left image)", "Lens Flare",
                                            "(Creating Anaglyph)"};
    for (const char* format : {"tif", "bmp"}) {
        SCOPED_TRACE(format);
        const std::string backdrop = Path(std::string("backdrop.") + format);
        CImageFile file;
        ASSERT_EQ(file.Create(kBackdropWidth, kBackdropHeight, 24), 0);
        for (int y = 0; y < kBackdropHeight; ++y)
            for (int x = 0; x < kBackdropWidth; ++x) {
                const QRgb c = picture.pixel(x, y);
                std::uint8_t* p = file.GetBits() + file.GetRowBytes() * y + x * 3;
                p[0] = static_cast<std::uint8_t>(qRed(c));
                p[1] = static_cast<std::uint8_t>(qGreen(c));
                p[2] = static_cast<std::uint8_t>(qBlue(c));
            }
        file.m_tiffWriterOption = 8;
        ASSERT_EQ(file.Save(backdrop), 0);
        composition.m_strBackdropFile = backdrop;

        messages.clear();
        bands = decodeMoves = 0;
        pressed = false;
        const std::vector<Call> calls = Run(ID_EXPORT_FULL_RESOLUTION);
        EXPECT_TRUE(messages.empty()) << messages.front();
        EXPECT_GE(std::count_if(calls.begin(), calls.end(), decoding), 4);
        // The picture written is the render's without a dialog (whose decode is not held), byte
        // for byte.
        CImageFile written;
        ASSERT_EQ(written.Load(Path("out.png")), 0);
        pressed = true;
        ASSERT_TRUE(composition.RenderFullResolution(nullptr, nullptr)) << composition.m_strRenderResult;
        const CDib32& main = composition.m_main;
        ASSERT_EQ(written.GetWidth(), main.GetWidth());
        ASSERT_EQ(written.GetHeight(), main.GetHeight());
        int differing = 0;
        for (int y = 0; y < main.GetHeight(); ++y)
            for (int x = 0; x < main.GetWidth(); ++x) {
                const std::uint8_t* f = written.GetBits() + written.GetRowBytes() * y + x * 3;
                const std::uint8_t* m = main.GetBits() + (static_cast<std::size_t>(main.GetHeight() - 1 - y) *
                                                              main.GetWidth() + x) * 4;
                differing += f[0] != m[2] || f[1] != m[1] || f[2] != m[0] ? 1 : 0;
            }
        EXPECT_EQ(differing, 0);
        composition.InvalidateCache();
        composition.RenderDraft();
        const std::vector<std::pair<std::string, int>> stages = MovesByStage(calls);
        ASSERT_EQ(stages.size(), order.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            EXPECT_EQ(stages[i].first, order[i]);
            EXPECT_GE(stages[i].second, 4) << order[i];
        }

        // The backdrop's stage with each format; the others, the same with any, with the first.
        for (const std::string& stage : order) {
            if (stage != order[0] && format != std::string("tif"))
                continue;
            SCOPED_TRACE(stage);
            messages.clear();
            bands = decodeMoves = 0;
            pressed = false;
            const std::vector<Call> cancelled = Run(ID_RENDER_FULL_RESOLUTION, stage, press);
            std::size_t press = 0;
            while (press < cancelled.size() && cancelled[press].stage != "Cancel")
                ++press;
            ASSERT_LT(press, cancelled.size()) << "the stage never moved the bar";
            for (std::size_t i = press + 1; i < cancelled.size(); ++i) {
                EXPECT_FALSE(cancelled[i].moved);
                EXPECT_EQ(cancelled[i].stage, stage);
            }
            EXPECT_EQ(messages, std::vector<std::string>{"Operation was Stopped\nThe rendering was interrupted by user."});
            EXPECT_EQ(composition.m_main.GetWidth(), draftWidth);
        }
    }
}

// The dialog's lines at each stage, for a source, its clone and its shadow clone and the lens
// flare: the object's number and kind (a shadow clone is a clone), its linked file (a clone's is
// its source's, a shadow clone has none) and the size of the picture being rendered. The flare
// names no file of its own, so the last object's stays.
TEST_F(FullResolutionCommandTest, TheDialogShowsEachStagesObjectFileAndTheRendersSize)
{
    CObjectList& objects = doc->m_workspace.GetObjectList();
    const int first = objects.GetAt(0)->m_nId;
    const std::string firstFile = objects.GetAt(0)->m_strFile, secondFile = objects.GetAt(1)->m_strFile;
    CComposition& composition = doc->m_composition;
    ASSERT_GT(doc->m_workspace.CreateClone(first), 0);
    ASSERT_GT(doc->m_workspace.CreateShadowClone(first, composition.m_main.GetWidth(), composition.m_main.GetHeight()), 0);
    composition.m_dFlareX = 0.4;
    composition.m_dFlareY = 0.3;
    composition.m_dFlareSize = 0.2;
    composition.InvalidateCache();
    composition.RenderDraft();
    std::vector<std::vector<std::string>> lines; // object, file, size at each stage's first call
    onCall = [&](const Call&) {};
    CProgressDlg::SetCallHookForTesting([&](CProgressDlg& dialog, bool) {
        if (lines.empty() || lines.back()[0] != dialog.ObjectText())
            lines.push_back({dialog.ObjectText(), dialog.FileText(), dialog.SizeText()});
    });
    dialogAnswer = Path("out.png");
    router->Execute(ID_EXPORT_FULL_RESOLUTION);
    CProgressDlg::SetCallHookForTesting({});
    EXPECT_TRUE(messages.empty()) << messages.front();
    ASSERT_EQ(objects.GetCount(), 4);
    std::vector<std::vector<std::string>> expected = {{"Main Image", composition.m_strBackdropFile, ""},
                                                      {"Adjusting Colors", composition.m_strBackdropFile, ""}};
    for (int i = 0; i < objects.GetCount(); ++i) {
        const CCompObject* o = objects.GetAt(i);
        const std::string file = o->IsShadowClone() ? "" : o->m_nCloneOf == first || o->m_nId == first ? firstFile : secondFile;
        expected.push_back({(o->IsClone() ? "Clone " : "Source ") + std::to_string(i + 1), file, ""});
    }
    expected.push_back({"Lens Flare", expected.back()[1], ""});
    const std::string size = std::to_string(kBackdropWidth) + " x " + std::to_string(kBackdropHeight);
    // The size is known once the backdrop's header has been read.
    for (std::size_t i = 1; i < expected.size(); ++i)
        expected[i][2] = size;
    EXPECT_EQ(lines, expected);
}

// A source loaded from an .hpi file ("Load 32bit PNG...") is kept at its full size without a
// linked file, and renders from that picture: with it, its clone, its duplicate and its shadow
// clone, Render Full Resolution shows the picture at the backdrop's full size, and Export Full
// Resolution and the two 3D exports write theirs, each without a message.
TEST_F(FullResolutionCommandTest, ASourceLoadedFromAnHpiFileRendersAtFullResolution)
{
    const std::string hpi = Path("picture.hpi");
    ASSERT_TRUE(WriteHpi(Fields(300, 600, 3), hpi));
    dialogAnswer = hpi;
    ASSERT_TRUE(router->Execute(ID_LOAD_PNG32));
    CSourceWorkspace& workspace = doc->m_workspace;
    const int id = workspace.GetCurrentObject()->m_nId;
    ASSERT_TRUE(workspace.GetCurrentObject()->m_strFile.empty());
    ASSERT_TRUE(router->Execute(ID_TOOL_ARROW));
    doc->m_composition.RenderDraft();
    ASSERT_NE(workspace.CreateClone(id), 0);
    ASSERT_NE(workspace.DuplicateObject(id), 0);
    ASSERT_NE(workspace.CreateShadowClone(id, doc->m_composition.m_main.GetWidth(),
                                          doc->m_composition.m_main.GetHeight()),
              0);
    ASSERT_EQ(workspace.GetObjectList().GetCount(), 6);
    doc->m_composition.InvalidateCache();
    doc->m_composition.RenderDraft();

    Run(ID_RENDER_FULL_RESOLUTION);
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(doc->m_composition.m_main.GetWidth(), kBackdropWidth);
    EXPECT_EQ(doc->m_composition.m_main.GetHeight(), kBackdropHeight);
    ASSERT_TRUE(router->Execute(ID_TOOL_ARROW));

    messages.clear();
    Run(ID_EXPORT_FULL_RESOLUTION);
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(QImage(QString::fromStdString(Path("out.png"))).size(), QSize(kBackdropWidth, kBackdropHeight));
    messages.clear();
    EXPECT_TRUE(doc->ExportAnaglyphFull(Path("anaglyph.png")));
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(QImage(QString::fromStdString(Path("anaglyph.png"))).size(), QSize(kBackdropWidth, kBackdropHeight));
    messages.clear();
    EXPECT_TRUE(doc->ExportSideBySideFull(Path("pair.jps")));
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(QImage(QString::fromStdString(Path("pair.jps")), "JPG").size(),
              QSize(2 * kBackdropWidth, kBackdropHeight));
}
