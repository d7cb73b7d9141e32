// The widest text object the program takes (a line of 'M's laid out at 300 pixels, as wide as a
// picture a project takes), on one thread: made (the layout, the drawing and the draft render of
// the composition over the sample backdrop), saved (the project written and its bytes to a file)
// and reopened (the file read, its pictures decoded, the draft render), then deleted; and the
// longest texts the Quick Text box takes refused from their layout alone. Counters per
// stage: seconds (the slowest of the runs) and the most memory the process held during it above
// what it held before (megabytes, from the kernel's peak resident size, reset before each stage);
// after the delete, what the buffer pool keeps for reuse (the program gives it back when idle)
// and what the process still holds above what it held before the make once the pool has given
// it back; the picture's size; the one-minute load average before and after.
#include "bench/BenchSamples.h"
#include "composition/CompObject.h"
#include "composition/Composition.h"
#include "composition/KitBridge.h"
#include "composition/ObjectList.h"
#include "composition/ProjectFile.h"
#include "composition/TextLayout.h"
#include "imaging/kit/BufferPool.h"
#include "imaging/kit/WorkerPool.h"
#include "masking/SourceWorkspace.h"
#include "platform/base/Archive.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

double LoadAverage()
{
    double load[1];
    return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

// A field of /proc/self/status in megabytes (VmRSS, VmHWM).
double StatusMB(const std::string& field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::atof(line.c_str() + field.size() + 1) / 1024.0;
    return -1.0;
}

// Sets the peak resident size back to the present one.
void ResetPeak()
{
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
}

// The most 'M's a line takes: the layout of one more is refused.
std::string WidestText()
{
    textcover::Layout one, two;
    if (!textcover::Measure("M", "Arial", false, false, one) || !textcover::Measure("MM", "Arial", false, false, two))
        return {};
    const int advance = two.lineWidth - one.lineWidth;
    std::string text(static_cast<std::size_t>((CCompObject::kMaxSourceSide - textcover::kMargin) / advance), 'M');
    textcover::Layout layout;
    while (!text.empty()) {
        try {
            if (textcover::Measure(text + "M", "Arial", false, false, layout))
                text += 'M';
            else
                break;
        } catch (const std::bad_alloc&) {
            break;
        }
    }
    return text;
}

// The longest text the box takes (kMaxTextLength UTF-16 units): 'M's, or code points spread over
// the scripts below the surrogates (many of them in fallback faces).
std::string LongestText(bool scripts)
{
    std::string text;
    std::uint32_t seed = 12345;
    for (int i = 0; i < CCompObject::kMaxTextLength; ++i) {
        seed = seed * 1103515245u + 12345u;
        const std::uint32_t cp = scripts ? 0x20 + (seed >> 8) % (0xD7FF - 0x20) : 'M';
        if (cp < 0x80) {
            text += static_cast<char>(cp);
        } else if (cp < 0x800) {
            text += static_cast<char>(0xC0 | (cp >> 6));
            text += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            text += static_cast<char>(0xE0 | (cp >> 12));
            text += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return text;
}

// Milliseconds the layout takes to refuse a text (the slowest of three).
double RefusalMs(const std::string& text)
{
    double slowest = 0.0;
    for (int i = 0; i < 3; ++i) {
        textcover::Layout layout;
        const auto t0 = std::chrono::steady_clock::now();
        try {
            textcover::Measure(text, "Arial", false, false, layout);
            return -1.0; // taken: not what is measured here
        } catch (const std::bad_alloc&) {
        }
        slowest = std::max(slowest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    return slowest;
}

struct Stage {
    double seconds = 0.0;
    double peakMB = 0.0;
};

template <typename Fn>
void Measure(Stage& stage, Fn&& fn)
{
    const double before = StatusMB("VmRSS");
    ResetPeak();
    const auto t0 = std::chrono::steady_clock::now();
    fn();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    stage.seconds = std::max(stage.seconds, seconds);
    stage.peakMB = std::max(stage.peakMB, StatusMB("VmHWM") - before);
}

void BM_WidestTextObject(benchmark::State& state)
{
    KitPicture backdrop;
    if (!kitbridge::LoadImageFile(SamplesFolder() + "/backdrop.jpg", false, backdrop)) {
        state.SkipWithError("sample backdrop not found");
        return;
    }
    const std::string text = WidestText();
    if (text.empty()) {
        state.SkipWithError("no font measures the text");
        return;
    }
    const fs::path file = fs::temp_directory_path() / ("corvala-text-bench-" + std::to_string(::getpid()) + ".cvl");
    state.counters["load_before"] = LoadAverage();
    CWorkerPool::Instance().SetThreadCount(1);
    Stage make, save, reopen;
    double keptMB = 0.0, poolMB = 0.0;
    int width = 0, height = 0;
    for (auto _ : state) {
        {
            CSourceWorkspace workspace;
            CComposition composition;
            composition.m_pObjects = &workspace.GetObjectList();
            composition.SetBackdrop(backdrop.pixels.get(), backdrop.width, backdrop.height);
            composition.RenderDraft();
            CBufferPool::Instance().Trim();
            const double start = StatusMB("VmRSS");
            int id = 0;
            Measure(make, [&] {
                id = workspace.AddTextObject(text, 0, 0, "Arial", RGB(240, 200, 20), 0);
                composition.RenderDraft();
            });
            if (id <= 0) {
                state.SkipWithError("the widest text was not made");
                break;
            }
            width = workspace.GetObjectList().FindObjectById(id)->m_source.GetWidth();
            height = workspace.GetObjectList().FindObjectById(id)->m_source.GetHeight();
            Measure(save, [&] {
                CArchive ar;
                CProjectFile::Write(ar, workspace.GetObjectList(), composition);
                std::ofstream out(file, std::ios::binary);
                out.write(reinterpret_cast<const char*>(ar.Data().data()), static_cast<std::streamsize>(ar.Data().size()));
            });
            Measure(reopen, [&] {
                std::ifstream in(file, std::ios::binary);
                std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                CArchive ar(bytes);
                CProjectFile project;
                benchmark::DoNotOptimize(project.Read(ar));
            });
            workspace.DeleteObject(id);
            composition.InvalidateCache();
            composition.RenderDraft();
            // The buffer pool keeps freed blocks for the next picture until the program is idle;
            // what stays after it gives them back is held by something alive.
            poolMB = std::max(poolMB, static_cast<double>(CBufferPool::Instance().GetKeptBytes()) / (1024.0 * 1024.0));
            CBufferPool::Instance().Trim();
            keptMB = std::max(keptMB, StatusMB("VmRSS") - start);
        }
    }
    std::error_code ec;
    fs::remove(file, ec);
    CWorkerPool::Instance().SetThreadCount(0);
    // The longest texts the box takes, refused from their layout (the first includes loading the
    // fallback faces' character sets).
    state.counters["refuse_longest_M_ms"] = RefusalMs(LongestText(false));
    state.counters["refuse_longest_scripts_ms"] = RefusalMs(LongestText(true));
    state.counters["text_letters"] = static_cast<double>(text.size());
    state.counters["width"] = width;
    state.counters["height"] = height;
    state.counters["make_s"] = make.seconds;
    state.counters["make_MB"] = make.peakMB;
    state.counters["save_s"] = save.seconds;
    state.counters["save_MB"] = save.peakMB;
    state.counters["reopen_s"] = reopen.seconds;
    state.counters["reopen_MB"] = reopen.peakMB;
    state.counters["pool_after_delete_MB"] = poolMB;
    state.counters["kept_after_delete_MB"] = keptMB;
    state.counters["load_after"] = LoadAverage();
}

BENCHMARK(BM_WidestTextObject)->Iterations(3)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
