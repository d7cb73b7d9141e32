// Full-resolution render of a 6000 × 4000 backdrop with five objects, every picture a file on disk
// made from the sample photographs, on 1 to 8 threads; and of a 12000 × 8006 backdrop (96 MP) with
// the same five objects over the same 1500 × 1000 draft, so that every picture, the objects' too,
// is twice as large each way ("BM_FullResolution96MP"); and of the same 96 MP backdrop with two
// objects whose originals are the small sample photographs themselves (451 x 300 and 512 x 512),
// their drafts brought up to the working size as a new source is, so that the render enlarges
// them to about the export's size, one of them turned, the backdrop's colours adjusted by levels,
// brightness/contrast and hue/saturation ("BM_FullResolution96MPEnlarged"). The photographs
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
// depend on it when the machine is shared). "longest_progress_gap_s" is the longest time between two
// calls of the progress dialog (a position, a text or the Cancel poll), and "progress_calls"
// how many it got (CORVALA_BENCH_GAPS=seconds prints every gap longer than that). The label names
// that gap and the stage where the peak was reached: the object text then and the two progress
// calls between which the peak last rose.
#include "composition/CompObject.h"
#include "composition/Composition.h"
#include "composition/KitBridge.h"
#include "composition/ObjectCompositor.h"
#include "composition/ObjectList.h"
#include "composition/ObjectOriginal.h"
#include "composition/ObjectRender.h"
#include "composition/RenderProgress.h"
#include "imaging/ImageFile.h"
#include "imaging/kit/BufferPool.h"
#include "imaging/kit/JpegCodec.h"
#include "imaging/kit/PngCodec.h"
#include "imaging/kit/WorkerPool.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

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

// A w × h JPEG enlarged (bilinear) from a smaller one made by Make: ImageMagick's default limits
// send a picture this large through a pixel cache on disk, which takes many minutes.
fs::path MakeLarge(const fs::path& small, int w, int h, const std::string& name)
{
    const fs::path out = small.parent_path() / name;
    if (fs::exists(out))
        return out;
    KitPicture in;
    if (small.empty() || !kitbridge::LoadImageFile(small, false, in))
        return {};
    KitPicture big;
    big.width = w;
    big.height = h;
    big.bitsPerPixel = 24;
    if (big.Allocate() != kKitOk)
        return {};
    const std::uint8_t* s = in.pixels.get();
    std::uint8_t* d = big.pixels.get();
    for (int y = 0; y < h; ++y) {
        const double fy = std::clamp((y + 0.5) * in.height / h - 0.5, 0.0, in.height - 1.0);
        const int y0 = static_cast<int>(fy), y1 = std::min(y0 + 1, in.height - 1);
        const double ty = fy - y0;
        for (int x = 0; x < w; ++x) {
            const double fx = std::clamp((x + 0.5) * in.width / w - 0.5, 0.0, in.width - 1.0);
            const int x0 = static_cast<int>(fx), x1 = std::min(x0 + 1, in.width - 1);
            const double tx = fx - x0;
            for (int c = 0; c < 3; ++c) {
                auto at = [&](int yy, int xx) { return s[(static_cast<std::size_t>(yy) * in.width + xx) * 3 + c]; };
                const double top = at(y0, x0) * (1 - tx) + at(y0, x1) * tx;
                const double bottom = at(y1, x0) * (1 - tx) + at(y1, x1) * tx;
                d[(static_cast<std::size_t>(y) * w + x) * 3 + c] =
                    static_cast<std::uint8_t>(top * (1 - ty) + bottom * ty + 0.5);
            }
        }
    }
    std::vector<std::uint8_t> bytes;
    if (kit::WriteJpeg(big, bytes) != kKitOk)
        return {};
    std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
    return out;
}

// Times the calls the render makes to its progress dialog: the longest gap between two of them.
class CProgressGaps : public CRenderProgress {
public:
    void SetRange(int, int) override { Tick("range"); }
    void SetPos(int position) override { Tick("position " + std::to_string(position)); }
    bool CheckCancel() override
    {
        Tick("cancel poll");
        return false;
    }
    void SetFileText(const std::string&) override { Tick("file text"); }
    void SetObjectText(const std::string& text) override
    {
        m_objectText = text;
        Tick("object text " + text);
    }
    void SetSizeText(const std::string&) override { Tick("size text"); }

    // From the render's start (the call to RenderFullResolution) to its end.
    void Start()
    {
        m_last = std::chrono::steady_clock::now();
        m_lastCall = "start";
        m_objectText = "start";
        m_peak = PeakMegabytes();
        residentBefore = ResidentMegabytes();
        peakStage = "before the render";
    }
    void Stop() { Tick("end"); }

    double longest = 0.0;
    long calls = 0;
    std::string longestAfter; // the call that began the longest gap, and the one that ended it
    // Where the render's peak resident size was reached: the two calls around the last rise of the
    // peak, and the stage (the object text) then.
    std::string peakStage;
    double residentBefore = 0.0;

private:
    void Tick(const std::string& call)
    {
        const auto now = std::chrono::steady_clock::now();
        const double gap = std::chrono::duration<double>(now - m_last).count();
        if (gap > longest) {
            longest = gap;
            longestAfter = m_lastCall + " .. " + call;
        }
        if (gap > m_printOver)
            std::fprintf(stderr, "progress gap %.2f s: %s .. %s\n", gap, m_lastCall.c_str(), call.c_str());
        if (const double peak = PeakMegabytes(); peak > m_peak) {
            m_peak = peak;
            char kept[64];
            std::snprintf(kept, sizeof kept, " (%.0f MB kept by the buffer pool)",
                          CBufferPool::Instance().GetKeptBytes() / (1024.0 * 1024.0));
            peakStage = "\"" + m_objectText + "\", " + m_lastCall + " .. " + call + kept;
        }
        m_last = now;
        m_lastCall = call;
        ++calls;
    }
    std::chrono::steady_clock::time_point m_last;
    std::string m_lastCall;
    std::string m_objectText;
    double m_peak = 0.0;
    // CORVALA_BENCH_GAPS=seconds prints every gap longer than that, with the calls around it.
    const double m_printOver = std::getenv("CORVALA_BENCH_GAPS") ? std::atof(std::getenv("CORVALA_BENCH_GAPS")) : 1e9;
};

// The objects of a scene: five 2000 x 1500 originals with drafts a quarter of that, or two small
// sample photographs with drafts enlarged to the working size's long side, as a new source gets.
enum class Objects { Five, EnlargedTwo };

struct Scene {
    CObjectList list;
    CComposition composition;
    std::vector<fs::path> files;
    int width = 0, height = 0;
    bool ok = false;
    double oneThreadSeconds = 0.0; // the 1-thread benchmark's seconds, once it ran

    Scene(int backdropWidth, int backdropHeight, Objects kind = Objects::Five)
        : width(backdropWidth), height(backdropHeight)
    {
        const fs::path samples = SamplesFolder();
        const char* sources[kObjects] = {"chelsea.png", "astronaut.png", "rocket.jpg", "hubble_deep_field.jpg",
                                         "coffee.png"};
        const std::string name = "backdrop_" + std::to_string(width) + "x" + std::to_string(height) + ".jpg";
        const fs::path backdrop =
            width <= 6000 ? Make(samples, "coffee.png", width, height, name)
                          : MakeLarge(Make(samples, "coffee.png", 6000, 4000, "backdrop_6000x4000.jpg"), width, height, name);
        // The enlarged objects' scene has the working size a new backdrop gets (long side 1000).
        const bool enlarged = kind == Objects::EnlargedTwo;
        const fs::path backdropDraft =
            enlarged ? Make(samples, "coffee.png", 1000, 1000 * height / width, "backdrop_draft_1000.png")
                     : Make(samples, "coffee.png", kDraftWidth, kDraftHeight, "backdrop_draft.png");
        KitPicture draft;
        if (backdrop.empty() || !kitbridge::LoadImageFile(backdropDraft, false, draft))
            return;
        composition.m_pObjects = &list;
        composition.SetBackdrop(draft.pixels.get(), draft.width, draft.height);
        composition.m_strBackdropFile = backdrop.string();
        files.push_back(backdrop);
        if (enlarged) {
            // The backdrop's colours adjusted with each of the three steps, as the backdrop's
            // adjustment dialogs leave them.
            CColorAdjustment& adjust = composition.m_backdropAdjust;
            adjust.m_nInBlack[0] = 12;
            adjust.m_dGamma[1] = 1.2;
            adjust.m_nBrightness = 10;
            adjust.m_nContrast = 15;
            adjust.m_nHue = 20;
            adjust.m_nSaturation = 25;
            ok = AddEnlarged(samples);
            if (ok)
                composition.RenderDraft();
            return;
        }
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

    // Two objects linked to the sample photographs as they are: each draft is the photograph
    // brought to a long side of 1000 (enlarged), so the render brings the small original up by
    // the export scale over its draft coefficient (about 23 times, to 10000 pixels and more).
    bool AddEnlarged(const fs::path& samples)
    {
        struct Placed {
            const char* file;
            double size, angle, x, y;
        };
        const Placed placed[2] = {{"chelsea.png", 0.9, 0.0, 0.05, 0.1}, {"astronaut.png", 0.8, 7.0, 0.3, -0.2}};
        for (const Placed& p : placed) {
            KitPicture original;
            if (!kitbridge::LoadImageFile(samples / p.file, false, original))
                return false;
            const double coefficient = std::max(original.width, original.height) / 1000.0;
            const int w = static_cast<int>(original.width / coefficient);
            const int h = static_cast<int>(original.height / coefficient);
            const fs::path draftFile = Make(samples, p.file, w, h, std::string("enlarged_") + p.file);
            KitPicture draft;
            if (draftFile.empty() || !kitbridge::LoadImageFile(draftFile, false, draft))
                return false;
            CCompObject* object = list.FindObjectById(list.AddNewObject());
            object->m_source.SetFromRgbTopDown(draft.pixels.get(), draft.width, draft.height);
            for (int r = 0; r < h; ++r)
                for (int c = 0; c < w; ++c) {
                    const double dx = (c - w / 2.0) / (w / 2.0), dy = (r - h / 2.0) / (h / 2.0);
                    object->m_source.GetBits()[(static_cast<std::size_t>(r) * w + c) * 4 + 3] =
                        dx * dx + dy * dy < 0.9 ? 255 : 0;
                }
            object->m_strFile = (samples / p.file).string();
            object->m_dDraftCoef = static_cast<double>(original.width) / w;
            object->m_dSizeX = object->m_dSizeY = p.size;
            object->m_dAngle = p.angle;
            object->m_dOffsetX = p.x;
            object->m_dOffsetY = p.y;
            object->m_nBlendDepth = 10;
            files.push_back(samples / p.file);
        }
        return true;
    }
};

Scene& Scene24()
{
    static Scene scene(6000, 4000);
    return scene;
}

Scene& Scene96()
{
    static Scene scene(12000, 8006);
    return scene;
}

Scene& Scene96Enlarged()
{
    static Scene scene(12000, 8006, Objects::EnlargedTwo);
    return scene;
}

void RunFullResolution(benchmark::State& state, Scene& scene)
{
    const int width = scene.width, height = scene.height;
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
    std::string peakStage;
    CProgressGaps progress;
    for (auto _ : state) {
        ResetPeak();
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = CpuSeconds();
        progress.Start();
        const bool ok = scene.composition.RenderFullResolution(&progress, nullptr);
        progress.Stop();
        if (fresh < 0.0) {
            fresh = Seconds(t0);
        } else {
            total += Seconds(t0);
            cpu += CpuSeconds() - c0;
        }
        if (const double p = PeakMegabytes(); p > peak) {
            peak = p;
            peakStage = progress.peakStage;
        }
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
    int largestWidth = 1;
    for (int i = 0; i < scene.list.GetCount(); ++i) {
        CCompObject* object = scene.list.GetAt(i);
        t0 = std::chrono::steady_clock::now();
        object->RenderFullResolution(0, 0, scene.composition.m_dExportScale, nullptr);
        objects += Seconds(t0);
        const std::size_t bytes = static_cast<std::size_t>(object->m_rendered.GetWidth()) *
                                  object->m_rendered.GetHeight() * 4;
        if (bytes > largest) {
            largest = bytes;
            largestWidth = object->m_rendered.GetWidth();
        }
        object->m_rendered.Free();
        object->MarkChanged();
    }
    objects -= objectDecodes;

    // The blend's own working set at the output size: one blend of the largest object from an empty
    // pool, its peak above the resident size before it.
    double blendWorkingSet = 0.0;
    {
        std::vector<std::uint8_t> destination(static_cast<std::size_t>(width) * height * 4, 128);
        std::vector<std::uint8_t> object(largest, 255);
        const int ow = largestWidth, oh = static_cast<int>(largest / 4 / largestWidth);
        CCompObject blended;
        blended.m_nBlendDepth = 10;
        CBufferPool::Instance().Trim();
        ResetPeak();
        const double before = ResidentMegabytes();
        CObjectCompositor::CompositeObject(destination.data(), width, height, object.data(), ow, oh, width / 4,
                                           height / 4, 10, 100, 0, 0, nullptr, 0, &blended);
        blendWorkingSet = PeakMegabytes() - before;
    }
    const double output = static_cast<double>(width) * height * 4 / (1024.0 * 1024.0);
    const double largestMegabytes = largest / (1024.0 * 1024.0);
    const double target = 3 * output + largestMegabytes;
    double& oneThread = scene.oneThreadSeconds;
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
    state.counters["resident_before_MB"] = progress.residentBefore;
    state.counters["output_MB"] = output;
    state.counters["largest_object_MB"] = largestMegabytes;
    state.counters["target_MB"] = target;
    state.counters["peak_over_target"] = peak / target;
    state.counters["blend_working_set_MB"] = blendWorkingSet;
    state.counters["peak_over_target_with_blend"] = peak / (target + blendWorkingSet);
    state.counters["decode_share"] = decode / total;
    state.counters["object_share"] = objects / total;
    state.counters["blend_share"] = std::max(0.0, 1.0 - (decode + objects) / total);
    state.counters["longest_progress_gap_s"] = progress.longest;
    state.SetLabel("longest progress gap: " + progress.longestAfter + "; peak at: " + peakStage);
    state.counters["progress_calls"] = static_cast<double>(progress.calls) / static_cast<double>(state.iterations());
    // What stays once the case is over, with the pool and the heap trimmed: the scene's picture at
    // full resolution ("full_picture_MB", with the second eye and the flare layer when there are
    // any) until the scene renders its draft again, as the program's commands do when they are
    // done with the picture (CORVALA_BENCH_KEEP_FULL=1 keeps it, so that the next case starts
    // beside it), and what the program holds besides.
    CComposition& c = scene.composition;
    const double full = (static_cast<double>(c.m_main.GetWidth()) * c.m_main.GetHeight() * 4 +
                         static_cast<double>(c.m_secondEye.GetWidth()) * c.m_secondEye.GetHeight() * 4 +
                         static_cast<double>(c.m_flareLayer.GetWidth()) * c.m_flareLayer.GetHeight() * 3) /
                        (1024.0 * 1024.0);
    const char* keep = std::getenv("CORVALA_BENCH_KEEP_FULL");
    if (!(keep && std::atoi(keep) != 0)) {
        c.InvalidateCache();
        c.RenderDraft();
    }
    CBufferPool::Instance().Trim();
    malloc_trim(0);
    state.counters["full_picture_MB"] = full;
    state.counters["resident_after_MB"] = ResidentMegabytes();
    state.counters["load_before"] = loadBefore;
    state.counters["load_after"] = LoadAverage();
    CWorkerPool::Instance().SetThreadCount(0);
}

void BM_FullResolution(benchmark::State& state) { RunFullResolution(state, Scene24()); }

void BM_FullResolution96MP(benchmark::State& state) { RunFullResolution(state, Scene96()); }

void BM_FullResolution96MPEnlarged(benchmark::State& state) { RunFullResolution(state, Scene96Enlarged()); }

// Objects cut from one 12000 x 8000 JPEG (a source, then a clone and a pasted copy of it) on a
// 640 x 427 backdrop, each rendered at about 300 pixels wide: "objects" is 1 or 3. Beside the
// whole render ("render_seconds", "render_peak_MB") the objects' renders alone are taken against
// their peer, the render as it was before (each object reads its own original and merges it with
// its mask into a picture of the original's size, which the rescale then shrinks): "old_" is that,
// "new_" the objects rendered from one read of the file, the merge going row by row into the
// rescale. "fresh" is the first of the three rounds, the others are "warm"; each side's peak is
// VmHWM over its resident size before it, the pool and the heap trimmed first.
struct SharedScene {
    CObjectList list;
    CComposition composition;
    fs::path original;
    bool ok = false;

    explicit SharedScene(int objects)
    {
        const fs::path samples = SamplesFolder();
        const fs::path backdrop = Make(samples, "coffee.png", 640, 427, "backdrop_640x427.jpg");
        original = MakeLarge(Make(samples, "astronaut.png", 6000, 4000, "astronaut_6000x4000.jpg"), 12000, 8000,
                             "astronaut_12000x8000.jpg");
        const fs::path draftFile = Make(samples, "astronaut.png", 1000, 667, "astronaut_draft_1000.png");
        KitPicture back, draft;
        if (backdrop.empty() || original.empty() || draftFile.empty() ||
            !kitbridge::LoadImageFile(backdrop, false, back) || !kitbridge::LoadImageFile(draftFile, false, draft))
            return;
        composition.m_pObjects = &list;
        composition.SetBackdrop(back.pixels.get(), back.width, back.height);
        composition.m_strBackdropFile = backdrop.string();
        CCompObject* source = list.FindObjectById(list.AddNewObject());
        source->m_source.SetFromRgbTopDown(draft.pixels.get(), draft.width, draft.height);
        const int w = draft.width, h = draft.height;
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) {
                const double dx = (c - w / 2.0) / (w / 2.0), dy = (r - h / 2.0) / (h / 2.0);
                source->m_source.GetBits()[(static_cast<std::size_t>(r) * w + c) * 4 + 3] =
                    dx * dx + dy * dy < 0.9 ? 255 : 0;
            }
        source->m_strFile = original.string();
        source->m_dSizeX = source->m_dSizeY = 0.3;
        source->m_dOffsetX = source->m_dOffsetY = 0.05;
        if (objects > 1) {
            CCompObject* clone = list.FindObjectById(list.AddNewObject());
            clone->m_strFile = source->m_strFile;
            clone->m_nCloneOf = source->m_nId;
            clone->m_dSizeX = clone->m_dSizeY = 0.25;
            clone->m_dOffsetX = 0.5;
            clone->m_dOffsetY = 0.1;
            CCompObject* copy = list.FindObjectById(list.AddNewObject());
            copy->m_strFile = source->m_strFile;
            copy->m_source.Copy(source->m_source);
            copy->m_dSizeX = copy->m_dSizeY = 0.2;
            copy->m_dOffsetX = 0.3;
            copy->m_dOffsetY = 0.5;
        }
        composition.RenderDraft();
        ok = true;
    }

    const CCompObject* CloneSource(const CCompObject& object) const
    {
        return object.m_nCloneOf > 0 ? list.FindObjectById(object.m_nCloneOf) : nullptr;
    }
};

SharedScene& Shared(int objects)
{
    static SharedScene one(1), three(3);
    return objects == 1 ? one : three;
}

// The objects' renders as they were: each reads its original and merges it whole.
void OldObjectRenders(SharedScene& scene, double scale)
{
    for (int i = 0; i < scene.list.GetCount(); ++i) {
        CCompObject& object = *scene.list.GetAt(i);
        const CCompObject* cloneSource = scene.CloneSource(object);
        const CDib32& input = object.IsClone() ? cloneSource->m_source : object.m_source;
        CObjectOriginal own;
        if (!own.Read(object.m_strFile, false))
            return;
        const int W = own.GetWidth(), H = own.GetHeight();
        const double f = scale / (static_cast<double>(W) / input.GetWidth());
        const KitBlock alpha = objrender::ResizeAlpha(input, W, H);
        CDib32 full, rendered;
        objrender::MergeOriginal(own.GetPixels(), W, H, own.GetBytesPerPixel(), alpha.get(), full);
        objrender::Rescale(full.GetBits(), W, H, objrender::ScaledLength(W, f * object.m_dSizeX),
                           objrender::ScaledLength(H, f * object.m_dSizeY), objrender::Pass::Accumulator,
                           objrender::Pass::Accumulator, rendered);
        objrender::CropToAlpha(rendered);
        benchmark::DoNotOptimize(rendered.GetBits());
    }
}

// The objects' renders now: one read of the file for all of them.
void NewObjectRenders(SharedScene& scene, double scale)
{
    CObjectOriginal shared;
    if (!shared.Read(scene.original.string(), false))
        return;
    for (int i = 0; i < scene.list.GetCount(); ++i) {
        CCompObject& object = *scene.list.GetAt(i);
        object.RenderFullResolution(0, 0, scale, scene.CloneSource(object), &shared);
        benchmark::DoNotOptimize(object.m_rendered.GetBits());
        object.m_rendered.Free();
        object.MarkChanged();
    }
}

void BM_OneOriginal96MP(benchmark::State& state)
{
    SharedScene& scene = Shared(static_cast<int>(state.range(0)));
    if (!scene.ok) {
        state.SkipWithError("sample photographs or /usr/bin/convert not found");
        return;
    }
    const double loadBefore = LoadAverage();
    // Measures what `work` takes: its seconds and its peak above the resident size before it.
    const auto measure = [](const std::function<void()>& work, double& seconds, double& peak) {
        CBufferPool::Instance().Trim();
        malloc_trim(0);
        ResetPeak();
        const double before = ResidentMegabytes();
        const auto t0 = std::chrono::steady_clock::now();
        work();
        seconds = Seconds(t0);
        peak = std::max(peak, PeakMegabytes() - before);
    };
    double oldFresh = 0.0, newFresh = 0.0, oldWarm = 0.0, newWarm = 0.0, oldPeak = 0.0, newPeak = 0.0;
    double renderSeconds = 0.0, renderPeak = 0.0;
    int round = 0;
    for (auto _ : state) {
        double renderOnce = 0.0;
        measure([&] { scene.composition.RenderFullResolution(nullptr, nullptr); }, renderOnce, renderPeak);
        renderSeconds += renderOnce;
        const double scale = scene.composition.m_dExportScale;
        scene.composition.InvalidateCache();
        scene.composition.RenderDraft();
        double oldOnce = 0.0, newOnce = 0.0;
        measure([&] { OldObjectRenders(scene, scale); }, oldOnce, oldPeak);
        measure([&] { NewObjectRenders(scene, scale); }, newOnce, newPeak);
        (round == 0 ? oldFresh : oldWarm) += oldOnce;
        (round == 0 ? newFresh : newWarm) += newOnce;
        ++round;
    }
    const double warmRounds = std::max(1, round - 1);
    oldWarm /= warmRounds;
    newWarm /= warmRounds;
    state.counters["objects"] = scene.list.GetCount();
    state.counters["render_seconds"] = renderSeconds / std::max(1, round);
    state.counters["render_peak_MB"] = renderPeak;
    state.counters["old_fresh_s"] = oldFresh;
    state.counters["new_fresh_s"] = newFresh;
    state.counters["fresh_ratio"] = newFresh / oldFresh;
    state.counters["old_warm_s"] = oldWarm;
    state.counters["new_warm_s"] = newWarm;
    state.counters["warm_ratio"] = newWarm / oldWarm;
    state.counters["old_peak_MB"] = oldPeak;
    state.counters["new_peak_MB"] = newPeak;
    state.counters["peak_ratio"] = newPeak / oldPeak;
    state.counters["load_before"] = loadBefore;
    state.counters["load_after"] = LoadAverage();
}

// The export of that render to PNG, as the export writes it: the main buffer copied into a 24-bit
// image file object (cleared, then red, green, blue rows top-down) and saved with the type its
// ".png" names (the file written beside the target, synced and renamed over it). "seconds" is the
// whole, "convert_seconds" the copy, "encode_seconds" the kit's PNG writer alone on the same
// pixels into memory, with the CPU time of all threads in each; "megapixels_per_second" of the whole beside the 24 MP writer of
// bench_imagefile (png_save_24MP/all).
void BM_ExportPng96MP(benchmark::State& state)
{
    Scene& scene = Scene96Enlarged();
    if (!scene.ok) {
        state.SkipWithError("sample photographs or /usr/bin/convert not found");
        return;
    }
    const double loadBefore = LoadAverage();
    CWorkerPool::Instance().SetThreadCount(static_cast<int>(state.range(0)));
    if (scene.composition.m_main.GetWidth() != scene.width &&
        !scene.composition.RenderFullResolution(nullptr, nullptr)) {
        state.SkipWithError(scene.composition.m_strRenderResult.c_str());
        return;
    }
    const CDib32& main = scene.composition.m_main;
    const int w = main.GetWidth(), h = main.GetHeight();
    const fs::path out = fs::temp_directory_path() / "corvala_render_bench" / "export.png";
    double total = 0.0, convert = 0.0, encode = 0.0, bytes = 0.0, cpu = 0.0, encodeCpu = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = CpuSeconds();
        CImageFile image;
        if (image.Create(w, h, 24) != CImageFile::kOk) {
            state.SkipWithError("no memory");
            return;
        }
        std::memset(image.GetBits(), 0, image.GetRowBytes() * static_cast<std::size_t>(h));
        main.CopyToRgbTopDown(image.GetBits(), w, h);
        convert += Seconds(t0);
        image.m_jpegQuality = 92;
        if (image.Save(out.string(), CImageFile::kUnknown) != CImageFile::kOk) {
            state.SkipWithError("cannot write the file");
            return;
        }
        total += Seconds(t0);
        cpu += CpuSeconds() - c0;
        const auto t1 = std::chrono::steady_clock::now();
        const double c1 = CpuSeconds();
        KitPicture picture;
        picture.width = w;
        picture.height = h;
        picture.bitsPerPixel = 24;
        picture.pixels.reset(image.GetBits());
        std::vector<std::uint8_t> file;
        kit::WritePng(picture, file);
        (void)picture.pixels.release(); // the image file's pixels, lent
        encode += Seconds(t1);
        encodeCpu += CpuSeconds() - c1;
        bytes = static_cast<double>(file.size());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["seconds"] = total / n;
    state.counters["convert_seconds"] = convert / n;
    state.counters["encode_seconds"] = encode / n;
    state.counters["cpu_seconds"] = cpu / n;
    state.counters["encode_cpu_seconds"] = encodeCpu / n;
    state.counters["megapixels_per_second"] = static_cast<double>(w) * h * 1e-6 / (total / n);
    state.counters["file_MB"] = bytes / (1024.0 * 1024.0);
    state.counters["load_before"] = loadBefore;
    state.counters["load_after"] = LoadAverage();
    std::error_code ignored;
    fs::remove(out, ignored);
    CWorkerPool::Instance().SetThreadCount(0);
}

BENCHMARK(BM_FullResolution)->ArgName("threads")->DenseRange(1, 8)->Iterations(3)
    ->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_FullResolution96MP)->ArgName("threads")->DenseRange(1, 8)->Iterations(3)
    ->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_FullResolution96MPEnlarged)->ArgName("threads")->Arg(1)->Arg(8)->Iterations(3)
    ->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_OneOriginal96MP)->ArgName("objects")->Arg(1)->Arg(3)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_ExportPng96MP)->ArgName("threads")->Arg(8)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
