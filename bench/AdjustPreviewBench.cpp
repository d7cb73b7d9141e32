// The live preview of a hue/saturation change on a 1000 x 750 object over a 1500 x 1000 draft:
// the object's rendered image put back from its copy, the adjustment applied to it and the object
// blended over the backdrop beneath it (CComposition::PreviewObjectAdjustment), which is what the
// view shows after a dialog's value changes. On one thread and on all cores. No peer library
// does this step; "fresh_ms" is the first preview of the run, "ms" the mean of the ones after it.
#include "bench/PairTiming.h"
#include "composition/ColorAdjustment.h"
#include "composition/CompObject.h"
#include "composition/Composition.h"
#include "composition/ObjectList.h"
#include "imaging/kit/WorkerPool.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr int kDraftW = 1500, kDraftH = 1000;
constexpr int kObjectW = 1000, kObjectH = 750;

struct Scene {
    CObjectList list;
    CComposition composition;
    CCompObject* object = nullptr;
    CDib32 pristine;

    Scene()
    {
        std::mt19937 rng(3);
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kDraftW) * kDraftH * 3);
        for (int y = 0; y < kDraftH; ++y)
            for (int x = 0; x < kDraftW; ++x) {
                std::uint8_t* p = rgb.data() + (static_cast<std::size_t>(y) * kDraftW + x) * 3;
                p[0] = static_cast<std::uint8_t>(x * 255 / kDraftW);
                p[1] = static_cast<std::uint8_t>(y * 255 / kDraftH);
                p[2] = static_cast<std::uint8_t>(rng() >> 26);
            }
        composition.m_pObjects = &list;
        composition.SetBackdrop(rgb.data(), kDraftW, kDraftH);
        object = list.FindObjectById(list.AddNewObject());
        object->m_rendered.Create(kObjectW, kObjectH);
        for (int y = 0; y < kObjectH; ++y)
            for (int x = 0; x < kObjectW; ++x) {
                std::uint8_t* p = object->m_rendered.GetBits() + (static_cast<std::size_t>(y) * kObjectW + x) * 4;
                const double dx = (x - kObjectW / 2.0) / (kObjectW / 2.0), dy = (y - kObjectH / 2.0) / (kObjectH / 2.0);
                p[0] = static_cast<std::uint8_t>(40 + (x + y) % 160);
                p[1] = static_cast<std::uint8_t>(90 + x % 120);
                p[2] = static_cast<std::uint8_t>(200 - y % 150);
                p[3] = dx * dx + dy * dy < 0.9 ? 255 : 0;
            }
        object->m_dOffsetX = 0.2;
        object->m_dOffsetY = 0.1;
        composition.SelectById(object->m_nId);
        pristine.Copy(object->m_rendered);
    }

    void Preview(const CColorAdjustment& settings)
    {
        std::memcpy(object->m_rendered.GetBits(), pristine.GetBits(),
                    static_cast<std::size_t>(kObjectW) * kObjectH * 4);
        composition.PreviewObjectAdjustment(&settings);
    }
};

void HueSaturationPreview(benchmark::State& state, bool allCores)
{
    CWorkerPool::Instance().SetThreadCount(allCores ? static_cast<int>(std::thread::hardware_concurrency()) : 1);
    Scene scene;
    CColorAdjustment settings;
    settings.m_nHue = 30;
    settings.m_nSaturation = 20;
    using Clock = std::chrono::steady_clock;
    const auto f0 = Clock::now();
    scene.Preview(settings);
    state.counters["fresh_ms"] = std::chrono::duration<double>(Clock::now() - f0).count() * 1e3;
    int hue = 30;
    for (auto _ : state) {
        settings.m_nHue = hue = hue == 30 ? 31 : 30; // a new value every time, as a slider gives
        scene.Preview(settings);
    }
    state.counters["load"] = benchpair::LoadAverage();
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("adjust_preview/huesat/1000x750/1thread", HueSaturationPreview, false)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(0.5);
    benchmark::RegisterBenchmark("adjust_preview/huesat/1000x750/all", HueSaturationPreview, true)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(0.5);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
