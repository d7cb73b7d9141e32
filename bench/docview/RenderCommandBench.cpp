// Render Full Resolution (the view's command) and Export Full Resolution (the document's), run
// through the commands themselves on an offscreen main window, with a 12000 x 8000 backdrop stored
// as a deflate TIFF, a BMP, a baseline JPEG, a PSD, a PCX, a TGA, a PNG, a GIF (8 bits a pixel)
// and a WBMP (1 bit), and two objects made from the sample photographs,
// placed on it: one with a floor shadow and Real Lens Blur, one tilted for the second eye;
// a lens flare; anaglyph mode on (and each backdrop's file added alone as a new source: see
// BM_AddSource). For each command and backdrop:
// - "still_s": the longest time the progress bar did not move (between two position changes, from
//   the command's start to the dialog's last call), in a render that runs to its end, and the
//   stage where that was (in the label);
// - "after_dialog_s": from the dialog's last call to the command's end (the export's file write,
//   under the wait cursor while the windows paint);
// - "call_gap_s": the longest time between any two calls of the dialog (each lets the window
//   handle its events: a position, a text or a Cancel poll);
// - "cancel_s": the longest time from a press of Cancel to the command's end, of presses at the
//   first call after each of the times in kPressAt from the command's start (so in every stage),
//   and the stage where that press was (in the label); "cancel_loading_s": the same of the presses
//   made while the backdrop's file was read, decoded and converted ("Main Image");
// - "seconds": the uncancelled command's time; "load_before", "load_after": the one-minute load
//   average (the figures depend on it when the machine is shared).
// CORVALA_BENCH_GAPS=seconds prints each time the bar stood still longer than that, with its
// stage and positions. The pictures are made at start in a temporary folder (about 2 GB of
// files); CORVALA_BENCH_FORMATS=psd,gif,... makes and runs those formats alone.
#include "bench/BenchSamples.h"
#include "composition/CompObject.h"
#include "dialogs/ProgressDlg.h"
#include "docview/CorvalaApp.h"
#include "docview/CorvalaDoc.h"
#include "docview/FileDialog.h"
#include "frame/MainFrame.h"
#include "imaging/ImageFile.h"
#include "platform/base/CommandIds.h"
#include "platform/qt/GuardedApplication.h"
#include "platform/qt/MessageBox.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 12000, kHeight = 8000;
constexpr double kPressAt[] = {0.3, 1.0, 2.0, 3.5, 5.0, 7.0, 10.0, 14.0};

double LoadAverage()
{
    double load = 0.0;
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1)
            load = 0.0;
        std::fclose(f);
    }
    return load;
}

// The backdrop formats run: CORVALA_BENCH_FORMATS (comma-separated extensions), or every one.
const std::vector<std::string>& Formats()
{
    static const std::vector<std::string> formats = [] {
        std::vector<std::string> chosen;
        const char* list = std::getenv("CORVALA_BENCH_FORMATS");
        std::string rest = list ? list : "tif,bmp,jpg,psd,pcx,tga,png,gif,wbmp";
        while (!rest.empty()) {
            const std::size_t comma = rest.find(',');
            if (comma != 0)
                chosen.push_back(rest.substr(0, comma));
            rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
        }
        return chosen;
    }();
    return formats;
}

// The whole of the program's window and document, with a folder of made pictures.
struct Session {
    QTemporaryDir dir;
    std::unique_ptr<CCorvalaApp> app;
    CCorvalaDoc* doc = nullptr;
    const CCommandRouter* router = nullptr;
    std::vector<std::string> messages;
    std::optional<std::string> dialogAnswer;

    std::string Path(const std::string& name) const { return dir.filePath(QString::fromStdString(name)).toStdString(); }

    // Made at first use; ended by main before the application object goes.
    static std::unique_ptr<Session>& Instance()
    {
        static std::unique_ptr<Session> session;
        return session;
    }
    static Session& Get()
    {
        if (!Instance())
            Instance() = std::make_unique<Session>();
        return *Instance();
    }

    Session()
    {
        QSettings("Veltrane", "Corvala").clear();
        SetMessageBoxHandler([this](const std::string& text, UINT) {
            messages.push_back(text);
            return IDOK;
        });
        filedialog::SetHandler([this](const filedialog::Request&) { return dialogAnswer; });
        app = std::make_unique<CCorvalaApp>();
        app->InitInstance({}, true);
        doc = app->GetDocument();
        router = &app->GetMainFrame()->Router();
        QApplication::processEvents();
        MakeBackdrops();
    }

    ~Session()
    {
        SetMessageBoxHandler({});
        filedialog::SetHandler({});
    }

    // The sample photograph tiled over 12000 x 8000, written as each backdrop format.
    void MakeBackdrops()
    {
        const QImage photo(QString::fromStdString(SamplesFolder() + "/backdrop.jpg"));
        QImage big(kWidth, kHeight, QImage::Format_RGB888);
        QPainter painter(&big);
        painter.drawTiledPixmap(big.rect(), QPixmap::fromImage(photo));
        painter.end();
        CImageFile file;
        file.Create(kWidth, kHeight, 24);
        for (int y = 0; y < kHeight; ++y)
            std::copy(big.constScanLine(y), big.constScanLine(y) + kWidth * 3,
                      file.GetBits() + file.GetRowBytes() * static_cast<std::size_t>(y));
        file.m_jpegQuality = 92;
        file.m_tiffWriterOption = 8;
        for (const std::string& ext : Formats())
            if (file.Save(Path("backdrop." + ext)) != 0)
                std::fprintf(stderr, "the backdrop %s was not written\n", ext.c_str());
    }

    // A PNG of the sample photograph whose alpha is an ellipse, as a source to load: everything
    // outside the ellipse cleared.
    std::string MaskedSource(const char* name)
    {
        QImage picture = QImage(QString::fromStdString(SamplesFolder() + "/" + name)).convertToFormat(QImage::Format_ARGB32);
        QPainterPath outside;
        outside.addRect(picture.rect());
        QPainterPath ellipse;
        ellipse.addEllipse(picture.rect());
        QPainter clear(&picture);
        clear.setCompositionMode(QPainter::CompositionMode_Clear);
        clear.fillPath(outside.subtracted(ellipse), Qt::transparent);
        clear.end();
        const std::string path = Path(std::string(name) + ".png");
        picture.save(QString::fromStdString(path), "PNG");
        return path;
    }

    // A new composition on the backdrop of the format with its two objects and every stage on.
    void Compose(const std::string& ext)
    {
        router->Execute(ID_FILE_NEW);
        if (!doc->SetBackdrop(Path("backdrop." + ext)))
            std::fprintf(stderr, "the backdrop %s did not load\n", ext.c_str());
        for (const char* name : {"source1.jpg", "source2.jpg"}) {
            dialogAnswer = MaskedSource(name);
            router->Execute(ID_LOAD_PNG32);
        }
        router->Execute(ID_TOOL_ARROW);
        CObjectList& objects = doc->m_workspace.GetObjectList();
        for (int i = 0; i < objects.GetCount(); ++i) {
            CCompObject& object = *objects.GetAt(i);
            object.m_dSizeX = object.m_dSizeY = 0.8;
            object.m_dOffsetX = 0.1 + 0.3 * i;
            object.m_dOffsetY = 0.1;
            object.m_nStereoDepth = 10;
            object.MarkChanged();
        }
        objects.GetAt(0)->m_nShadow = 60;
        objects.GetAt(0)->m_nShadowOffset = 20;
        objects.GetAt(0)->m_nFocus = -10;
        objects.GetAt(0)->m_nBlurMode = 1;
        objects.GetAt(1)->m_nStereoTiltH = 15;
        if (objects.GetCount() != 2) {
            std::fprintf(stderr, "%d objects instead of 2\n", objects.GetCount());
            return;
        }
        CComposition& c = doc->m_composition;
        c.m_dFlareX = 0.7;
        c.m_dFlareY = 0.3;
        c.m_dFlareSize = 0.1;
        c.BeginStereoMode();
        c.m_nStereoDepth = 5;
        c.InvalidateCache();
        c.RenderDraft();
        messages.clear();
    }
};

// CORVALA_BENCH_GAPS=seconds prints every time the bar stood still longer than that.
double PrintOver()
{
    static const double over = std::getenv("CORVALA_BENCH_GAPS") ? std::atof(std::getenv("CORVALA_BENCH_GAPS")) : 1e9;
    return over;
}

struct Run {
    double seconds = 0.0;
    double still = 0.0;      // longest time without a position change
    double callGap = 0.0;    // longest time between two calls
    double cancelToEnd = -1; // from the press to the command's end
    std::string pressedAt;   // the stage where Cancel was pressed
    double afterDialog = 0.0; // from the dialog's last call to the command's end
    std::string stillAt;
};

// Runs the command; with pressAt >= 0, Cancel is pressed at the first call of the dialog that many
// seconds after the start.
Run RunCommand(Session& s, unsigned command, double pressAt)
{
    Run run;
    const Clock::time_point start = Clock::now();
    Clock::time_point lastCall = start, lastMove = start, pressed{};
    int lastPos = -1, lastCallPos = -1;
    bool cancelled = false;
    CProgressDlg::SetCallHookForTesting([&](CProgressDlg& dialog, bool) {
        const Clock::time_point now = Clock::now();
        const double gap = std::chrono::duration<double>(now - lastCall).count();
        run.callGap = std::max(run.callGap, gap);
        if (gap > PrintOver())
            std::fprintf(stderr, "no call for %.2f s at \"%s\": %d .. %d\n", gap, dialog.ObjectText().c_str(),
                         lastCallPos, dialog.Pos());
        lastCall = now;
        lastCallPos = dialog.Pos();
        if (dialog.Pos() != lastPos) {
            const double still = std::chrono::duration<double>(now - lastMove).count();
            if (still > run.still) {
                run.still = still;
                run.stillAt = dialog.ObjectText();
            }
            if (still > PrintOver())
                std::fprintf(stderr, "still %.2f s at \"%s\": %d .. %d\n", still, dialog.ObjectText().c_str(), lastPos,
                             dialog.Pos());
            lastPos = dialog.Pos();
            lastMove = now;
        }
        if (pressAt >= 0 && !cancelled && std::chrono::duration<double>(now - start).count() >= pressAt) {
            dialog.OnCancel();
            cancelled = true;
            pressed = now;
            run.pressedAt = dialog.ObjectText();
        }
    });
    s.dialogAnswer = s.Path("out.png");
    s.router->Execute(command);
    const Clock::time_point end = Clock::now();
    CProgressDlg::SetCallHookForTesting({});
    run.seconds = std::chrono::duration<double>(end - start).count();
    // After the dialog's last call: the dialog closes (the export then writes its file under the
    // wait cursor while the windows paint).
    run.afterDialog = std::chrono::duration<double>(end - lastCall).count();
    if (cancelled)
        run.cancelToEnd = std::chrono::duration<double>(end - pressed).count();
    s.router->Execute(ID_TOOL_ARROW);
    QApplication::processEvents();
    return run;
}

void BM_Command(benchmark::State& state, unsigned command, const std::string& ext)
{
    Session& s = Session::Get();
    s.Compose(ext);
    const double loadBefore = LoadAverage();
    Run full;
    double cancel = 0.0, cancelLoading = 0.0;
    std::string cancelAt;
    std::string fullMessages;
    for (auto _ : state) {
        s.messages.clear();
        full = RunCommand(s, command, -1);
        for (const std::string& m : s.messages)
            fullMessages += m + "; ";
        state.SetIterationTime(full.seconds);
        for (double at : kPressAt) {
            if (at >= full.seconds)
                break;
            s.Compose(ext);
            const Run cancelled = RunCommand(s, command, at);
            if (cancelled.cancelToEnd > cancel) {
                cancel = cancelled.cancelToEnd;
                cancelAt = cancelled.pressedAt;
            }
            // Pressed while the backdrop's file is read, decoded and converted.
            if (cancelled.pressedAt == "Main Image")
                cancelLoading = std::max(cancelLoading, cancelled.cancelToEnd);
        }
    }
    state.counters["seconds"] = full.seconds;
    state.counters["still_s"] = full.still;
    state.counters["call_gap_s"] = full.callGap;
    state.counters["cancel_s"] = cancel;
    state.counters["cancel_loading_s"] = cancelLoading;
    state.counters["after_dialog_s"] = full.afterDialog;
    state.counters["load_before"] = loadBefore;
    state.counters["load_after"] = LoadAverage();
    const CDib32& main = s.doc->m_composition.m_main;
    state.SetLabel("still at " + full.stillAt + "; longest Cancel at " + cancelAt + "; draft " + std::to_string(main.GetWidth()) + " x " +
                   std::to_string(main.GetHeight()) + (fullMessages.empty() ? "" : "; messages: " + fullMessages));
}

// The backdrop file of the format added as a new source, alone (as one dropped picture): "held_s"
// the longest time the window's thread handled no event (a timer ticks every 10 ms meanwhile),
// "seconds" the add's time, "wait_cursor" 1 when the wait cursor was up at every tick.
void BM_AddSource(benchmark::State& state, const std::string& ext)
{
    Session& s = Session::Get();
    s.router->Execute(ID_FILE_NEW);
    QTimer ticker;
    Clock::time_point last = Clock::now();
    double held = 0.0, seconds = 0.0;
    int ticks = 0;
    bool waiting = true;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        held = std::max(held, std::chrono::duration<double>(now - last).count());
        last = now;
        ++ticks;
        const QCursor* cursor = QGuiApplication::overrideCursor();
        waiting = waiting && cursor && cursor->shape() == Qt::WaitCursor;
    });
    const double loadBefore = LoadAverage();
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        last = start;
        ticker.start(10);
        if (s.doc->AddSource(s.Path("backdrop." + ext)) != 1)
            std::fprintf(stderr, "backdrop.%s was not added\n", ext.c_str());
        const Clock::time_point end = Clock::now();
        ticker.stop();
        held = std::max(held, std::chrono::duration<double>(end - last).count());
        seconds = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(seconds);
    }
    state.counters["seconds"] = seconds;
    state.counters["held_s"] = held;
    state.counters["ticks"] = ticks;
    state.counters["wait_cursor"] = waiting ? 1 : 0;
    state.counters["load_before"] = loadBefore;
    state.counters["load_after"] = LoadAverage();
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QStandardPaths::setTestModeEnabled(true);
    CGuardedApplication app(argc, argv);
    for (const std::string& ext : Formats())
        for (const auto& [name, command] : {std::pair{"render", ID_RENDER_FULL_RESOLUTION},
                                            std::pair{"export", ID_EXPORT_FULL_RESOLUTION}})
            benchmark::RegisterBenchmark((std::string("BM_Command/") + name + "_" + ext).c_str(), BM_Command, command,
                                         ext)
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kSecond);
    for (const std::string& ext : Formats())
        benchmark::RegisterBenchmark(("BM_AddSource/add_" + ext).c_str(), BM_AddSource, ext)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Session::Instance().reset();
    return 0;
}
