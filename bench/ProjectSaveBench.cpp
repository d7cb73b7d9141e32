// Saving a project of five objects: a 1000 x 750 draft backdrop and five object sources of
// 1000 x 750 with an elliptic mask, made from the sample photographs, written as a project file
// (CProjectFile::Write into memory, then the bytes to a file) on 1, 2, 4 and 8 threads. The
// pictures are encoded as PNG one after another, each in bands of rows on the worker pool; the
// file is the same on any thread count (checked). Counters: the seconds of a save (mean after the
// first), the first save's, the file's megabytes, the one-minute load average before and after,
// and as the peer the seconds libpng takes to encode the same six pictures at the same level (6)
// one after another (its one thread; the pictures alone, no file; mean of three), with the ratio
// ours / peer.
#include "bench/BenchSamples.h"
#include "composition/CompObject.h"
#include "composition/Composition.h"
#include "composition/KitBridge.h"
#include "composition/ObjectList.h"
#include "composition/ProjectFile.h"
#include "imaging/kit/WorkerPool.h"
#include "platform/base/Archive.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 1000, kHeight = 750;
constexpr int kObjects = 5;

double LoadAverage()
{
    double load[1];
    return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

fs::path Folder() { return fs::temp_directory_path() / ("corvala-save-bench-" + std::to_string(::getpid())); }

// The sample photograph scaled to w x h as a PNG (ImageMagick), read back as a picture.
bool Load(const char* source, const std::string& name, KitPicture& picture)
{
    const fs::path out = Folder() / name;
    const std::string command = "/usr/bin/convert '" + SamplesFolder() + "/" + source + "' -resize " +
                                std::to_string(kWidth) + "x" + std::to_string(kHeight) + "! '" + out.string() + "'";
    return std::system(command.c_str()) == 0 && kitbridge::LoadImageFile(out, false, picture);
}

struct Scene {
    CObjectList list;
    CComposition composition;
    std::vector<std::uint8_t> oneThreadFile;
    bool ok = false;

    Scene()
    {
        fs::create_directories(Folder());
        composition.m_pObjects = &list;
        KitPicture backdrop;
        if (!Load("coffee.png", "backdrop.png", backdrop))
            return;
        composition.SetBackdrop(backdrop.pixels.get(), backdrop.width, backdrop.height);
        const char* sources[kObjects] = {"chelsea.png", "astronaut.png", "rocket.jpg", "hubble_deep_field.jpg",
                                         "coffee.png"};
        for (int i = 0; i < kObjects; ++i) {
            KitPicture picture;
            if (!Load(sources[i], "object" + std::to_string(i) + ".png", picture))
                return;
            CCompObject* object = list.FindObjectById(list.AddNewObject());
            object->m_source.SetFromRgbTopDown(picture.pixels.get(), picture.width, picture.height);
            for (int r = 0; r < picture.height; ++r)
                for (int c = 0; c < picture.width; ++c) {
                    const double dx = (c - kWidth / 2.0) / (kWidth / 2.0), dy = (r - kHeight / 2.0) / (kHeight / 2.0);
                    object->m_source.GetBits()[(static_cast<std::size_t>(r) * kWidth + c) * 4 + 3] =
                        dx * dx + dy * dy < 0.9 ? 255 : 0;
                }
        }
        ok = true;
    }
    ~Scene() { fs::remove_all(Folder()); }
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void PutBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void NoFlush(png_structp) {}

// libpng's minimal encode of rows of `channels` bytes a pixel into memory.
std::size_t PeerEncode(const std::uint8_t* pixels, int width, int height, int channels)
{
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return 0;
    }
    png_set_write_fn(png, &out, PutBytes, NoFlush);
    png_set_IHDR(png, info, width, height, 8, channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        rows[static_cast<std::size_t>(y)] =
            const_cast<png_bytep>(pixels + static_cast<std::size_t>(y) * width * channels);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out.size();
}

// The peer: the five sources and the backdrop through libpng, one after another; seconds.
double PeerSeconds(Scene& scene)
{
    const auto t0 = std::chrono::steady_clock::now();
    std::size_t bytes = 0;
    for (int i = 0; i < scene.list.GetCount(); ++i) {
        const CDib32& source = scene.list.GetAt(i)->m_source;
        bytes += PeerEncode(source.GetBits(), source.GetWidth(), source.GetHeight(), 4);
    }
    bytes += PeerEncode(scene.composition.m_pBackdrop, scene.composition.m_nWorkWidth,
                        scene.composition.m_nWorkHeight, 3);
    benchmark::DoNotOptimize(bytes);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// One save: the project into memory, the bytes into the file.
std::vector<std::uint8_t> Save(Scene& scene)
{
    CArchive ar;
    CProjectFile::Write(ar, scene.list, scene.composition);
    const fs::path path = Folder() / "project.cvl";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fwrite(ar.Data().data(), 1, ar.Data().size(), f);
        std::fclose(f);
    }
    return ar.Data();
}

void BM_ProjectSave(benchmark::State& state)
{
    Scene& scene = TheScene();
    if (!scene.ok) {
        state.SkipWithError("sample photographs or /usr/bin/convert not found");
        return;
    }
    const int threads = static_cast<int>(state.range(0));
    state.counters["load_before"] = LoadAverage();
    CWorkerPool::Instance().SetThreadCount(threads);
    double total = 0, first = -1;
    std::vector<std::uint8_t> file;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        file = Save(scene);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (first < 0)
            first = seconds;
        else
            total += seconds;
        state.SetIterationTime(seconds);
    }
    if (threads == 1)
        scene.oneThreadFile = file;
    else if (!scene.oneThreadFile.empty() && file != scene.oneThreadFile)
        state.SkipWithError("the file differs from the one-thread save");
    const double seconds = total / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations() - 1));
    state.counters["seconds"] = seconds;
    const double peer = (PeerSeconds(scene) + PeerSeconds(scene) + PeerSeconds(scene)) / 3;
    state.counters["peer_seconds"] = peer;
    state.counters["ratio"] = seconds / peer;
    state.counters["first_seconds"] = first;
    state.counters["file_MB"] = static_cast<double>(file.size()) / (1024.0 * 1024.0);
    state.counters["threads"] = CWorkerPool::Instance().GetThreadCount();
    state.counters["load_after"] = LoadAverage();
    CWorkerPool::Instance().SetThreadCount(0);
}

BENCHMARK(BM_ProjectSave)->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Iterations(4)->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
