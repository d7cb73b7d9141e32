// The thumbnail strip of the source pane with 200 thumbnails, scrolled from the top to the bottom
// in steps of 10 pixels, one repaint per step into an off-screen picture, beside Qt's own list
// view in icon mode showing the same thumbnails and names in cells of the same size, scrolled
// the same way. One thread for both (Qt's pool and our worker pool limited to one). "fresh"
// builds both widgets anew for every pass (the first pass of a strip also shrinks each thumbnail
// to its drawing box once); "warm" repeats passes over widgets that have been scrolled through.
#include "bench/BenchSamples.h"
#include "bench/BenchSimd.h"
#include "PeerRatioReporter.h"

#include "controls/ThumbStrip.h"
#include "imaging/ImageFile.h"
#include "imaging/kit/WorkerPool.h"
#include "platform/qt/Fonts.h"

#include <QApplication>
#include <QImage>
#include <QListWidget>
#include <QScrollBar>
#include <QThreadPool>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kItems = 200;
constexpr int kStep = 10;
constexpr int kWidth = 260, kHeight = 200; // the source pane's strip: three columns

// The sample photographs, loaded once.
std::vector<std::unique_ptr<CImageFile>>& Samples()
{
    static std::vector<std::unique_ptr<CImageFile>> samples = [] {
        std::vector<std::unique_ptr<CImageFile>> out;
        for (const auto& entry : fs::directory_iterator(SamplesFolder())) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".jpg" && ext != ".png")
                continue;
            auto image = std::make_unique<CImageFile>();
            if (image->Load(entry.path().string()) == CImageFile::kOk)
                out.push_back(std::move(image));
        }
        return out;
    }();
    return samples;
}

QImage ToQImage(const CImageFile& image)
{
    CImageFile rgb;
    rgb.CopyFrom(image);
    if (rgb.GetBitsPerPixel() != 24)
        rgb.ConvertTo24Bit();
    const int w = rgb.GetWidth(), h = rgb.GetHeight();
    QImage out(w, h, QImage::Format_RGB32);
    const std::size_t rowBytes = rgb.GetRowBytes();
    for (int y = 0; y < h; ++y) {
        // Bottom-up rows of blue, green, red.
        const std::uint8_t* src = rgb.GetBits() + static_cast<std::size_t>(h - 1 - y) * rowBytes;
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x)
            dst[x] = qRgb(src[3 * x + 2], src[3 * x + 1], src[3 * x]);
    }
    return out;
}

struct Widgets {
    std::unique_ptr<CThumbStrip> strip;
    std::unique_ptr<QListWidget> list;
    int minimum = 0;

    Widgets()
    {
        strip = std::make_unique<CThumbStrip>();
        strip->m_columns = 3;
        strip->m_frame = 1;
        strip->resize(kWidth, kHeight);
        const auto& samples = Samples();
        for (int i = 0; i < kItems; ++i)
            strip->AddItem(samples[static_cast<std::size_t>(i) % samples.size()].get(),
                           "Source " + std::to_string(i + 1), true);
        minimum = strip->MinScrollOffset();

        // The peer: the same cells, the same pictures (the strip's own thumbnails) and names.
        list = std::make_unique<QListWidget>();
        list->setViewMode(QListView::IconMode);
        list->setMovement(QListView::Static);
        list->setResizeMode(QListView::Adjust);
        list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        list->setUniformItemSizes(true);
        list->setGridSize(QSize(strip->CellWidth(), strip->CellHeight()));
        list->setIconSize(QSize(strip->CellWidth() - 8, strip->CellHeight() - 17));
        list->resize(kWidth, kHeight);
        for (int i = 0; i < kItems; ++i)
            list->addItem(new QListWidgetItem(QIcon(QPixmap::fromImage(ToQImage(strip->GetItemImage(i)))),
                                              QString::fromStdString(strip->GetItemName(i))));
        list->ensurePolished();
        list->doItemsLayout();
    }

    // One pass from the top to the bottom; returns the number of repaints.
    int PassStrip(QImage& target)
    {
        int n = 0;
        for (int offset = 0; offset >= minimum - kStep; offset -= kStep, ++n) {
            strip->SetScrollOffset(std::max(offset, minimum));
            strip->render(&target);
        }
        return n;
    }
    int PassList(QImage& target)
    {
        int n = 0;
        QScrollBar* bar = list->verticalScrollBar();
        for (int offset = 0; offset >= minimum - kStep; offset -= kStep, ++n) {
            bar->setValue(std::min(-offset, bar->maximum()));
            list->render(&target);
        }
        return n;
    }
};

double LoadAverage()
{
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

void Report(benchmark::State& state, double oursSeconds, double peerSeconds, long repaints)
{
    state.counters["ours_ms_per_repaint"] = oursSeconds / repaints * 1e3;
    state.counters["peer_ms_per_repaint"] = peerSeconds / repaints * 1e3;
    state.counters["ratio"] = oursSeconds / peerSeconds;
    state.counters["repaints_per_pass"] = static_cast<double>(repaints) / state.iterations();
    state.counters["load1"] = LoadAverage();
    state.SetLabel(benchsimd::Label());
}

template <class Prepare> void Scroll(benchmark::State& state, Prepare prepare)
{
    if (Samples().empty()) {
        state.SkipWithError("no sample photographs");
        return;
    }
    using Clock = std::chrono::steady_clock;
    QImage target(kWidth, kHeight, QImage::Format_RGB32);
    double ours = 0, peer = 0;
    long repaints = 0;
    for (auto _ : state) {
        Widgets& w = prepare();
        const auto t0 = Clock::now();
        const int n = w.PassStrip(target);
        const auto t1 = Clock::now();
        w.PassList(target);
        const auto t2 = Clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        peer += std::chrono::duration<double>(t2 - t1).count();
        repaints += n;
        state.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
    }
    Report(state, ours, peer, repaints);
}

void Fresh(benchmark::State& state)
{
    std::unique_ptr<Widgets> current;
    Scroll(state, [&]() -> Widgets& {
        state.PauseTiming();
        current = std::make_unique<Widgets>();
        state.ResumeTiming();
        return *current;
    });
}

void Warm(benchmark::State& state)
{
    Widgets widgets;
    QImage target(kWidth, kHeight, QImage::Format_RGB32);
    widgets.PassStrip(target);
    widgets.PassList(target);
    Scroll(state, [&]() -> Widgets& { return widgets; });
}

} // namespace

BENCHMARK(Fresh)->Name("StripScroll200/fresh/pair")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(Warm)->Name("StripScroll200/warm/pair")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    RegisterProgramFonts();
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    CWorkerPool::Instance().SetThreadCount(1);
    benchmark::Initialize(&argc, argv);
    PeerRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("load average (1 min) at the end: %.2f\n", LoadAverage());
    return 0;
}
