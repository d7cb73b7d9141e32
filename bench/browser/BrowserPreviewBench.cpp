// The image browser's large preview of a 20000 x 20000 PNG (400 megapixels): how long the window's
// thread is held at a time from the right click to the preview on screen. A zero-interval timer on
// the window's thread notes the longest stretch between two of its calls ("held_s"); "shown_s" is
// the time until the preview shows; both the most of the iterations. The picture is written once
// per run in a temporary folder.
#include "bench/PairTiming.h"
#include "browser/ImageBrowser.h"
#include "platform/qt/GuardedApplication.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 20000;

// A smooth 24-bit picture, written row by row (a few megabytes, as a photograph's gradient sky).
bool WriteLargePng(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_compression_level(png, 6);
    png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(static_cast<std::size_t>(kSide) * 3);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            row[3 * x] = static_cast<png_byte>(x * 255 / kSide);
            row[3 * x + 1] = static_cast<png_byte>(y * 255 / kSide);
            row[3 * x + 2] = 128;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

struct Folder {
    QTemporaryDir dir;
    std::string picture;
    bool ok = false;
    Folder() : picture(dir.filePath(QStringLiteral("large.png")).toStdString()), ok(WriteLargePng(picture)) {}
    std::string Path() const { return dir.path().toStdString() + "/"; }
};

void BM_Preview(benchmark::State& state)
{
    static Folder folder;
    if (!folder.ok) {
        state.SkipWithError("the picture could not be written");
        return;
    }
    QWidget parent;
    parent.resize(1220, 800);
    CImageBrowser browser;
    browser.Create(CRect(0, 0, 1220, 800), &parent);
    browser.LoadBrowserIcons();
    browser.OpenFolder(folder.Path(), false);
    int index = -1;
    for (int i = 0; i < browser.GetEntryCount(); ++i)
        if (!browser.IsFolderEntry(i))
            index = i;
    if (index < 0) {
        state.SkipWithError("the picture is not listed");
        return;
    }
    const double loadBefore = benchpair::LoadAverage();
    double held = 0.0, shown = 0.0;
    for (auto _ : state) {
        using Clock = std::chrono::steady_clock;
        Clock::time_point last = Clock::now();
        double longest = 0.0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const Clock::time_point now = Clock::now();
            longest = std::max(longest, std::chrono::duration<double>(now - last).count());
            last = now;
        });
        tick.start(0);
        const Clock::time_point start = Clock::now();
        browser.ShowPreview(index);
        while (browser.IsPreviewPending())
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        browser.repaint(); // the preview drawn
        const Clock::time_point end = Clock::now();
        longest = std::max(longest, std::chrono::duration<double>(end - last).count());
        tick.stop();
        held = std::max(held, longest);
        shown = std::max(shown, std::chrono::duration<double>(end - start).count());
        state.SetIterationTime(shown);
        if (!browser.GetPreview().GetBits())
            state.SkipWithError("no preview");
        browser.ShowPreview(-1);
    }
    browser.DestroyWindow();
    state.counters["held_s"] = held;
    state.counters["shown_s"] = shown;
    state.counters["load_before"] = loadBefore;
    state.counters["load_after"] = benchpair::LoadAverage();
    state.SetLabel(browser.GetPreviewCaption());
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QStandardPaths::setTestModeEnabled(true);
    CGuardedApplication app(argc, argv);
    benchmark::RegisterBenchmark("BM_Preview/20000x20000_png", BM_Preview)
        ->Iterations(3)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
