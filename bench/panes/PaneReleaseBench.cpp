// A slider of the composition pane released on a 1000 x 750 draft with three objects: the time
// from the release (the pane's WM_HSCROLL code 8) to the re-blended picture painted in the view,
// in the real program window on Qt's offscreen platform, on one core and on all cores. The
// selected object is the middle one, so the cache of the objects below it is used as the program
// uses it. "fresh_ms" is the first release of a run (the cache is built then), "ms" the mean of
// the releases after it; the load average is printed beside the figures.
#include "composition/CompObject.h"
#include "composition/Composition.h"
#include "composition/ObjectList.h"
#include "docview/CorvalaApp.h"
#include "docview/CorvalaDoc.h"
#include "docview/CorvalaView.h"
#include "frame/MainFrame.h"
#include "imaging/kit/WorkerPool.h"
#include "masking/SourceWorkspace.h"
#include "panes/CompositionPanelDlg.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1000, kHeight = 750;

double LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    double one = 0.0;
    in >> one;
    return one;
}

// A smooth picture with some structure, so the blend's pyramids have work of the usual kind.
std::vector<std::uint8_t> Picture(int width, int height, int seed)
{
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            p[0] = static_cast<std::uint8_t>((x * 3 + seed * 50) & 255);
            p[1] = static_cast<std::uint8_t>((y * 2 + x / 7 + seed * 30) & 255);
            p[2] = static_cast<std::uint8_t>(((x ^ y) + seed * 70) & 255);
        }
    return rgb;
}

struct Program {
    std::unique_ptr<CCorvalaApp> app;
    CCorvalaDoc* doc = nullptr;
    CCompositionPanelDlg* pane = nullptr;

    Program()
    {
        QStandardPaths::setTestModeEnabled(true);
        QSettings("Veltrane", "Corvala").clear();
        QSettings("Veltrane", "Corvala").setValue("Settings/TutorialStart", 0);
        app = std::make_unique<CCorvalaApp>();
        app->InitInstance({}, true);
        doc = app->GetDocument();
        pane = dynamic_cast<CCompositionPanelDlg*>(app->GetMainFrame()->GetPaneDialog(CMainFrame::kCompositionPane));
        CComposition& comp = doc->m_composition;
        const std::vector<std::uint8_t> back = Picture(kWidth, kHeight, 0);
        comp.SetBackdrop(back.data(), kWidth, kHeight);
        const int places[3][2] = {{100, 100}, {350, 250}, {600, 300}};
        std::vector<int> ids;
        for (int i = 0; i < 3; ++i) {
            const std::vector<std::uint8_t> rgb = Picture(600, 450, i + 1);
            doc->m_workspace.AddObjectFromRgb(rgb.data(), 600, 450, "object.png", 1.0, 0);
            const int id = doc->m_workspace.GetCurrentObjectId();
            CCompObject* object = comp.m_pObjects->FindObjectById(id);
            // An elliptic mask: the blend has an edge to work on.
            for (int y = 0; y < 450; ++y)
                for (int x = 0; x < 600; ++x) {
                    const double dx = (x - 300) / 300.0, dy = (y - 225) / 225.0;
                    object->m_source.GetBits()[(static_cast<std::size_t>(y) * 600 + x) * 4 + 3] =
                        dx * dx + dy * dy < 1.0 ? 255 : 0;
                }
            object->MarkChanged();
            comp.SelectById(id);
            comp.MoveSelectedTo(places[i][0], places[i][1]);
            ids.push_back(id);
        }
        doc->SetEditMode(CCorvalaDoc::EditComposition);
        comp.SelectById(ids[1]);
        comp.InvalidateCache();
        comp.RenderDraft();
        QApplication::processEvents();
    }
};

Program& TheProgram()
{
    static Program program;
    return program;
}

void BM_PaneSliderRelease(benchmark::State& state)
{
    const int threads = static_cast<int>(state.range(0));
    CWorkerPool::Instance().SetThreadCount(threads);
    Program& program = TheProgram();
    CCompositionPanelDlg& pane = *program.pane;
    CCorvalaView& view = *program.app->GetView();
    CWnd* slider = pane.GetControl(CCompositionPanelDlg::kOpacitySlider);
    program.doc->m_composition.InvalidateCache();

    // Every release changes the value, also the first one of a run.
    int value = program.doc->m_composition.GetSelectedOpacity();
    double fresh = 0.0, total = 0.0;
    int runs = 0;
    for (auto _ : state) {
        value = value == 50 ? 80 : 50;
        pane.SetSliderPos(CCompositionPanelDlg::kOpacitySlider, value);
        const auto start = std::chrono::steady_clock::now();
        pane.OnHScroll(8, value, slider);
        view.repaint(); // the re-blended picture on screen
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(ms / 1000.0);
        if (runs == 0)
            fresh = ms;
        else
            total += ms;
        ++runs;
    }
    state.counters["fresh_ms"] = fresh;
    state.counters["ms"] = runs > 1 ? total / (runs - 1) : fresh;
    state.counters["threads"] = CWorkerPool::Instance().GetThreadCount();
    state.counters["load_avg_1min"] = LoadAverage();
    CWorkerPool::Instance().SetThreadCount(0);
}

BENCHMARK(BM_PaneSliderRelease)->ArgName("threads")->Arg(1)->Arg(0)->Iterations(21)->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
