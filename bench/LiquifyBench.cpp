// One liquify brush step as a drag delivers it: a Move push of brush size 100 on a 1000 x 750
// source, 10 pixels along the drag, with the warped preview of the disc rewritten. One thread;
// the target is a 60 Hz frame (16 ms). "model" is the liquify window's model alone (the engine
// build has it); "window" adds the repaint of the whole liquify window of 1200 x 850 pixels at
// its zoom to fit, rendered off screen (needs the Qt side). "fresh" is the first step of a window
// just opened on the picture; "warm" a step in the middle of a long drag. There is no peer: the
// figure stands against the frame time, printed with the load average.
#include <benchmark/benchmark.h>

#include "imaging/kit/WorkerPool.h"
#include "masking/LiquifyModel.h"

#ifdef CORVALA_LIQUIFY_WINDOW
#include "liquify/LiquifyWnd.h"

#include <QApplication>
#include <QImage>
#include <QThreadPool>
#endif

#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 1000, kHeight = 750;
constexpr int kBrush = 100;
constexpr int kStep = 10; // window pixels per mouse move
constexpr int kClientWidth = 1200, kClientHeight = 850;

const std::vector<std::uint8_t>& Picture()
{
    static const std::vector<std::uint8_t> pixels = [] {
        std::vector<std::uint8_t> p(static_cast<std::size_t>(kWidth) * kHeight * 4);
        std::mt19937 rng(7);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                std::uint8_t* px = &p[(static_cast<std::size_t>(y) * kWidth + x) * 4];
                const int noise = static_cast<int>(rng() >> 28);
                px[0] = static_cast<std::uint8_t>((x * 255 / kWidth + noise) & 255);
                px[1] = static_cast<std::uint8_t>((y * 255 / kHeight + noise) & 255);
                px[2] = static_cast<std::uint8_t>(((x ^ y) & 0x3F) + noise);
                px[3] = 255;
            }
        return p;
    }();
    return pixels;
}

double LoadAverage()
{
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

void Report(benchmark::State& state)
{
    state.counters["load1"] = LoadAverage();
    state.counters["target_ms"] = 16;
}

// The drag runs back and forth across the middle of the picture, one step per move.
struct Drag {
    int x = 0, y = 0, direction = 1, from = 0, to = 0;
    void Start(const CLiquifyModel& m)
    {
        y = m.GetOffsetY() + static_cast<int>(kHeight / 2 * m.GetZoom());
        from = m.GetOffsetX() + static_cast<int>(kWidth / 4 * m.GetZoom());
        to = m.GetOffsetX() + static_cast<int>(kWidth * 3 / 4 * m.GetZoom());
        x = from;
        direction = 1;
    }
    void Next()
    {
        if ((direction > 0 && x + kStep > to) || (direction < 0 && x - kStep < from))
            direction = -direction;
        x += direction * kStep;
    }
};

void Prepare(CLiquifyModel& m)
{
    m.OnSize(kClientWidth, kClientHeight);
    m.SetColourSource(Picture().data(), kWidth, kHeight, nullptr);
    m.ZoomToFit();
    m.SetTool(CLiquifyModel::kMove);
    m.SetBrushSize(kBrush);
    m.SetBrushStrength(0.9);
}

void ModelFresh(benchmark::State& state)
{
    CWorkerPool::Instance().Start(1);
    for (auto _ : state) {
        state.PauseTiming();
        auto m = std::make_unique<CLiquifyModel>();
        Prepare(*m);
        Drag drag;
        drag.Start(*m);
        m->OnLeftDown(drag.x, drag.y);
        drag.Next();
        state.ResumeTiming();
        m->OnMouseMove(drag.x, drag.y);
        benchmark::DoNotOptimize(m->GetDisplay().GetBits());
        state.PauseTiming();
        m.reset();
        state.ResumeTiming();
    }
    Report(state);
}

void ModelWarm(benchmark::State& state)
{
    CWorkerPool::Instance().Start(1);
    CLiquifyModel m;
    Prepare(m);
    Drag drag;
    drag.Start(m);
    m.OnLeftDown(drag.x, drag.y);
    for (int i = 0; i < 50; ++i) {
        drag.Next();
        m.OnMouseMove(drag.x, drag.y);
    }
    for (auto _ : state) {
        drag.Next();
        m.OnMouseMove(drag.x, drag.y);
        benchmark::DoNotOptimize(m.GetDisplay().GetBits());
    }
    Report(state);
}

#ifdef CORVALA_LIQUIFY_WINDOW
// The window repaints all of itself after each move, as it does on screen.
void WindowStep(benchmark::State& state, bool fresh)
{
    CWorkerPool::Instance().Start(1);
    QImage target(kClientWidth, kClientHeight, QImage::Format_RGB32);
    std::unique_ptr<CLiquifyWnd> w;
    Drag drag;
    auto open = [&] {
        w = std::make_unique<CLiquifyWnd>();
        w->resize(kClientWidth, kClientHeight);
        w->Model().OnSize(kClientWidth, kClientHeight); // a hidden widget hears of its size only when shown
        w->SetColourSource(Picture().data(), kWidth, kHeight, nullptr);
        w->ZoomToFit();
        w->SetTool(CLiquifyModel::kMove);
        w->SetBrushSize(kBrush);
        w->SetBrushStrength(0.9);
        w->render(&target);
        drag.Start(w->Model());
        w->Model().OnLeftDown(drag.x, drag.y);
        drag.Next();
    };
    if (!fresh) {
        open();
        for (int i = 0; i < 50; ++i) {
            drag.Next();
            w->Model().OnMouseMove(drag.x, drag.y);
        }
    }
    for (auto _ : state) {
        if (fresh) {
            state.PauseTiming();
            open();
            state.ResumeTiming();
        } else {
            drag.Next();
        }
        w->Model().OnMouseMove(drag.x, drag.y);
        w->render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
    Report(state);
}
#endif

} // namespace

BENCHMARK(ModelFresh)->Name("LiquifyStep/model/fresh")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ModelWarm)->Name("LiquifyStep/model/warm")->Unit(benchmark::kMillisecond)->UseRealTime();
#ifdef CORVALA_LIQUIFY_WINDOW
BENCHMARK_CAPTURE(WindowStep, fresh, true)->Name("LiquifyStep/window/fresh")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(WindowStep, warm, false)->Name("LiquifyStep/window/warm")->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

int main(int argc, char** argv)
{
#ifdef CORVALA_LIQUIFY_WINDOW
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QThreadPool::globalInstance()->setMaxThreadCount(1); // Qt's smooth scaling would spread over cores
#endif
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
