// Full-resolution render of a 6000 × 4000 backdrop with five objects, every picture a file on disk
// made from the sample photographs, on 1, 2, 4 and 8 threads and on all cores. The photographs
// are taken from CORVALA_SAMPLES if set, else from the first data/Samples found in the folders
// above the program or the current folder (so a moved checkout finds its own), else from the
// checkout the program was built from. "fresh_seconds" is the first render of the benchmark (the
// process's first when it runs alone: --benchmark_filter=.../threads:N), "seconds" the mean of
// the renders after it, "speedup" the 1-thread seconds over these (when the 1-thread run came first),
// "cpu_seconds" the CPU time of all threads in those renders and "busy_threads" that over their
// seconds (how many threads were at work on average; a serial stretch or waits pull it down).
//
// Counters: the render's seconds, the peak resident size during it (VmHWM after a reset; the pool
// and the heap are trimmed when each benchmark starts, not between its renders), the
// target for it (3 × the output picture + the largest object) with both terms, and beside it the
// blend's own working set (one blend of the largest object at the output size); the share of the
// time in decoding the files, in the object renders (turn, rescale, crop; without their decode) and
// in the rest (blend, backdrop conversion and adjustments), the parts timed on their own beside the
// whole render; and the one-minute load average before and after the benchmark (the figures
// depend on it when the machine is shared).
#include "composition/CompObject.h"
#include "composition/Composition.h"
#include "composition/KitBridge.h"
#include "composition/ObjectCompositor.h"
#include "composition/ObjectList.h"
#include "imaging/kit/BufferPool.h"
#include "imaging/kit/WorkerPool.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 6000, kHeight = 4000;
constexpr int kDraftWidth = 1500, kDraftHeight = 1000;
constexpr int kObjects = 5;
constexpr int kObjectWidth = 2000, kObjectHeight = 1500;

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// CPU time of every thread of the process so far.
double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

double StatusMegabytes(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = key;
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::stod(line.substr(prefix.size())) / 1024.0;
    return 0.0;
}

double ResidentMegabytes() { return StatusMegabytes("VmRSS:"); }

double PeakMegabytes() { return StatusMegabytes("VmHWM:"); }

double LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    double load = -1.0;
    in >> load;
    return load;
}

// The sample photographs' folder (see the top of this file).
fs::path SamplesFolder()
{
    if (const char* env = std::getenv("CORVALA_SAMPLES"))
        return env;
    std::error_code error;
    for (fs::path start : {fs::read_symlink("/proc/self/exe", error).parent_path(), fs::current_path(error)})
        for (fs::path folder = start; !folder.empty(); folder = folder.parent_path()) {
            if (fs::is_regular_file(folder / "data" / "Samples" / "coffee.png", error))
                return folder / "data" / "Samples";
            if (folder == folder.parent_path())
                break;
        }
    return fs::path(CORVALA_SOURCE_DIR) / "data" / "Samples";
}

fs::path Make(const fs::path& samples, const char* source, int w, int h, const std::string& name)
{
    const fs::path folder = fs::temp_directory_path() / "corvala_render_bench";
    fs::create_directories(folder);
    const fs::path out = folder / name;
    if (!fs::exists(out)) {
        const std::string command = "/usr/bin/convert '" + (samples / source).string() + "' -resize " +
                                    std::to_string(w) + "x" + std::to_string(h) + "! -quality 92 '" + out.string() + "'";
        if (std::system(command.c_str()) != 0)
            return {};
    }
    return out;
}

struct Scene {
    CObjectList list;
    CComposition composition;
    std::vector<fs::path> files;
    bool ok = false;

    Scene()
    {
        const fs::path samples = SamplesFolder();
        const char* sources[kObjects] = {"chelsea.png", "astronaut.png", "rocket.jpg", "hubble_deep_field.jpg",
                                         "coffee.png"};
        const fs::path backdrop = Make(samples, "coffee.png", kWidth, kHeight, "backdrop.jpg");
        const fs::path backdropDraft = Make(samples, "coffee.png", kDraftWidth, kDraftHeight, "backdrop_draft.png");
        KitPicture draft;
        if (backdrop.empty() || !kitbridge::LoadImageFile(backdropDraft, false, draft))
            return;
        composition.m_pObjects = &list;
        composition.SetBackdrop(draft.pixels.get(), draft.width, draft.height);
        composition.m_strBackdropFile = backdrop.string();
        files.push_back(backdrop);
        for (int i = 0; i < kObjects; ++i) {
            const std::string name = "object" + std::to_string(i);
            const fs::path file = Make(samples, sources[i], kObjectWidth, kObjectHeight, name + ".jpg");
            const fs::path small = Make(samples, sources[i], kObjectWidth / 4, kObjectHeight / 4, name + "_draft.png");
            KitPicture picture;
            if (file.empty() || !kitbridge::LoadImageFile(small, false, picture))
                return;
            CCompObject* object = list.FindObjectById(list.AddNewObject());
            object->m_source.SetFromRgbTopDown(picture.pixels.get(), picture.width, picture.height);
            const int w = picture.width, h = picture.height;
            for (int r = 0; r < h; ++r)
                for (int c = 0; c < w; ++c) {
                    const double dx = (c - w / 2.0) / (w / 2.0), dy = (r - h / 2.0) / (h / 2.0);
                    object->m_source.GetBits()[(static_cast<std::size_t>(r) * w + c) * 4 + 3] =
                        dx * dx + dy * dy < 0.9 ? 255 : 0;
                }
            object->m_strFile = file.string();
            object->m_dSizeX = object->m_dSizeY = 1.0;
            object->m_dAngle = i * 7.0;
            object->m_dOffsetX = 0.05 + 0.17 * i;
            object->m_dOffsetY = 0.1 + 0.1 * (i % 3);
            object->m_nBlendDepth = 10;
            object->m_nShadow = i == 1 ? 50 : 0;
            files.push_back(file);
        }
        composition.RenderDraft();
        ok = true;
    }
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void BM_FullResolution(benchmark::State& state)
{
    Scene& scene = TheScene();
    if (!scene.ok) {
        state.SkipWithError("sample photographs or /usr/bin/convert not found");
        return;
    }
    const double loadBefore = LoadAverage();
    CWorkerPool::Instance().SetThreadCount(static_cast<int>(state.range(0)));
    // What the benchmark before this one left in the pool and the heap goes back first, so that
    // the peak is this benchmark's own; its later renders reuse the pool as the program does.
    CBufferPool::Instance().Trim();
    malloc_trim(0);
    double total = 0.0, cpu = 0.0, peak = 0.0, fresh = -1.0;
    for (auto _ : state) {
        ResetPeak();
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = CpuSeconds();
        const bool ok = scene.composition.RenderFullResolution(nullptr, nullptr);
        if (fresh < 0.0) {
            fresh = Seconds(t0);
        } else {
            total += Seconds(t0);
            cpu += CpuSeconds() - c0;
        }
        peak = std::max(peak, PeakMegabytes());
        if (!ok) {
            state.SkipWithError(scene.composition.m_strRenderResult.c_str());
            return;
        }
    }
    total /= static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations() - 1));
    cpu /= static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations() - 1));

    // The parts on their own: decoding every file, then each object's render less its decode.
    auto t0 = std::chrono::steady_clock::now();
    for (const fs::path& file : scene.files) {
        KitPicture picture;
        kitbridge::LoadImageFile(file, false, picture);
    }
    const double decode = Seconds(t0);
    double objectDecodes = 0.0;
    for (std::size_t i = 1; i < scene.files.size(); ++i) {
        t0 = std::chrono::steady_clock::now();
        KitPicture picture;
        kitbridge::LoadImageFile(scene.files[i], false, picture);
        objectDecodes += Seconds(t0);
    }
    double objects = 0.0;
    std::size_t largest = 0;
    for (int i = 0; i < scene.list.GetCount(); ++i) {
        CCompObject* object = scene.list.GetAt(i);
        t0 = std::chrono::steady_clock::now();
        object->RenderFullResolution(0, 0, scene.composition.m_dExportScale, nullptr);
        objects += Seconds(t0);
        largest = std::max(largest, static_cast<std::size_t>(object->m_rendered.GetWidth()) *
                                        object->m_rendered.GetHeight() * 4);
        object->m_rendered.Free();
        object->MarkChanged();
    }
    objects -= objectDecodes;

    // The blend's own working set at the output size: one blend of the largest object from an empty
    // pool, its peak above the resident size before it.
    double blendWorkingSet = 0.0;
    {
        std::vector<std::uint8_t> destination(static_cast<std::size_t>(kWidth) * kHeight * 4, 128);
        std::vector<std::uint8_t> object(largest, 255);
        const int ow = kObjectWidth, oh = static_cast<int>(largest / 4 / kObjectWidth);
        CCompObject blended;
        blended.m_nBlendDepth = 10;
        CBufferPool::Instance().Trim();
        ResetPeak();
        const double before = ResidentMegabytes();
        CObjectCompositor::CompositeObject(destination.data(), kWidth, kHeight, object.data(), ow, oh, kWidth / 4,
                                           kHeight / 4, 10, 100, 0, 0, nullptr, 0, &blended);
        blendWorkingSet = PeakMegabytes() - before;
    }
    const double output = static_cast<double>(kWidth) * kHeight * 4 / (1024.0 * 1024.0);
    const double largestMegabytes = largest / (1024.0 * 1024.0);
    const double target = 3 * output + largestMegabytes;
    static double oneThread = 0.0;
    if (state.range(0) == 1)
        oneThread = total;
    state.counters["seconds"] = total;
    state.counters["fresh_seconds"] = fresh;
    state.counters["cpu_seconds"] = cpu;
    state.counters["busy_threads"] = total > 0.0 ? cpu / total : 0.0;
    state.counters["threads"] = CWorkerPool::Instance().GetThreadCount();
    if (oneThread > 0.0)
        state.counters["speedup"] = oneThread / total;
    state.counters["peak_MB"] = peak;
    state.counters["output_MB"] = output;
    state.counters["largest_object_MB"] = largestMegabytes;
    state.counters["target_MB"] = target;
    state.counters["peak_over_target"] = peak / target;
    state.counters["blend_working_set_MB"] = blendWorkingSet;
    state.counters["peak_over_target_with_blend"] = peak / (target + blendWorkingSet);
    state.counters["decode_share"] = decode / total;
    state.counters["object_share"] = objects / total;
    state.counters["blend_share"] = std::max(0.0, 1.0 - (decode + objects) / total);
    state.counters["load_before"] = loadBefore;
    state.counters["load_after"] = LoadAverage();
    CWorkerPool::Instance().SetThreadCount(0);
}

BENCHMARK(BM_FullResolution)->ArgName("threads")->DenseRange(1, 8)->Iterations(3)
    ->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
