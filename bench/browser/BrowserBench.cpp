// The image browser's loader on a folder of 200 photographs of 12 megapixels: every thumbnail
// made on one thread, as the loader makes it (JPEG decoded at a reduced scale, then fitted into
// the cell's box), beside libvips' thumbnail (shrink-on-load) on one thread.
#include "bench/BenchSamples.h"
#include "bench/PairTiming.h"
#include "bench/PeerRatioReporter.h"

#include "browser/ThumbnailMaker.h"
#include "imaging/ImageFile.h"
#include "imaging/kit/WorkerPool.h"

#include <vips/vips8>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kPhotos = 200;
constexpr int kBoxW = 140, kBoxH = 92; // the box of a 1,210-pixel-wide browser (eight columns)

// 200 JPEG files of 4000 x 3000 made from the samples in a temporary folder, removed at exit.
struct PhotoFolder {
    fs::path folder;
    std::vector<std::string> files;

    PhotoFolder()
    {
        folder = fs::temp_directory_path() / ("corvala_browser_bench_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        std::vector<std::string> bases;
        for (const auto& entry : fs::directory_iterator(SamplesFolder())) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".jpg" && ext != ".png")
                continue;
            CImageFile sample, large;
            if (sample.Load(entry.path().string()) != CImageFile::kOk)
                continue;
            if (large.ResampleFrom(CSize(4000, 3000), sample) != CImageFile::kOk)
                continue;
            const std::string out = (folder / ("base" + std::to_string(bases.size()) + ".jpg")).string();
            if (large.Save(out, CImageFile::kJpeg) == CImageFile::kOk)
                bases.push_back(out);
        }
        for (int i = 0; i < kPhotos && !bases.empty(); ++i) {
            const fs::path target = folder / ("photo" + std::to_string(1000 + i) + ".jpg");
            fs::copy_file(bases[static_cast<std::size_t>(i) % bases.size()], target, fs::copy_options::overwrite_existing);
            files.push_back(target.string());
        }
        for (const std::string& b : bases)
            fs::remove(b);
    }
    ~PhotoFolder()
    {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

PhotoFolder& Photos()
{
    static PhotoFolder photos;
    return photos;
}

void FolderOfPhotos(benchmark::State& state)
{
    const std::vector<std::string>& files = Photos().files;
    if (files.size() != kPhotos) {
        state.SkipWithError("the sample photographs could not be turned into 12-megapixel JPEG files");
        return;
    }
    CWorkerPool::Instance().SetThreadCount(1);
    if (VIPS_INIT("bench_browser"))
        state.SkipWithError("libvips did not start");
    vips_concurrency_set(1);
    vips_cache_set_max(0);

    CImageFile scratch;
    long oursPixels = 0, peerPixels = 0;
    // Processor time of this thread as well: on a shared, busy machine the wall time measures the
    // neighbours too. (libvips works on threads of its own, so its figure would mean nothing.)
    double oursCpu = 0;
    auto cpuNow = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
    };
    auto ours = [&] {
        const double start = cpuNow();
        for (const std::string& f : files) {
            CImageFile thumb;
            thumbnails::MakeThumbnail(f, kBoxW, kBoxH, scratch, thumb);
            oursPixels += static_cast<long>(thumb.GetWidth()) * thumb.GetHeight();
        }
        oursCpu += cpuNow() - start;
    };
    auto peer = [&] {
        for (const std::string& f : files) {
            vips::VImage thumb = vips::VImage::thumbnail(f.c_str(), kBoxW, vips::VImage::option()->set("height", kBoxH));
            const vips::VImage pixels = thumb.copy_memory();
            peerPixels += static_cast<long>(pixels.width()) * pixels.height();
        }
    };
    benchpair::Run(state, ours, peer, kPhotos * 12.0);
    state.counters["ours_thumbs/s"] = kPhotos / (state.counters["ours_ms"] / 1e3);
    state.counters["peer_thumbs/s"] = kPhotos / (state.counters["peer_ms"] / 1e3);
    const double runs = static_cast<double>(state.iterations()) + 1; // Run calls each once more first
    state.counters["ours_cpu_thumbs/s"] = kPhotos * runs / oursCpu;
    benchmark::DoNotOptimize(oursPixels + peerPixels);
}

} // namespace

BENCHMARK(FolderOfPhotos)->Name("Thumbnails200x12MP/pair")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

CORVALA_BENCHMARK_MAIN_WITH_RATIOS()
