// Filtered rescale of a 6000x4000 picture: CImageResampler32::Rescale (4 bytes a pixel) and
// CGrayBuffer::Resize (1 byte) against libvips' resize with its linear kernel on the same pixels,
// one thread and all cores, both sides interleaved in one loop (bench/PairTiming.h). The upscale
// takes well over a second a round: every round counts, not only the first call.
#include "bench/PairTiming.h"
#include "imaging/GrayBuffer.h"
#include "imaging/ImageResampler32.h"
#include "imaging/kit/WorkerPool.h"

#include "imaging/kit/BufferPool.h"

#include <vips/vips8>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kW = 6000, kH = 4000;

// A photograph-like test picture: smooth gradients plus fixed-seed noise.
const std::vector<std::uint8_t>& Source(int bytesPerPixel)
{
    static std::map<int, std::vector<std::uint8_t>> cache;
    auto& v = cache[bytesPerPixel];
    if (v.empty()) {
        v.resize(std::size_t(kW) * kH * bytesPerPixel);
        std::mt19937 rng(1);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                for (int c = 0; c < bytesPerPixel; ++c)
                    v[(std::size_t(y) * kW + x) * bytesPerPixel + c] =
                        std::uint8_t((x / 24 + y / 16 + c * 40 + int(rng() % 24)) & 0xFF);
    }
    return v;
}

// Our output blocks go back to the buffer pool (warm: the next call takes them again). libvips
// allocates its output and its working memory on every call, in both regimes; its "warm" figure
// is the steady state of its own caches.
void Pair(benchmark::State& state, int bands, int outW, int outH, bool allCores)
{
    const int threads = benchpair::Threads(allCores);
    CWorkerPool::Instance().SetThreadCount(threads);
    vips_concurrency_set(threads);
    const auto& src = Source(bands);
    CGrayBuffer gray;
    benchpair::RunWithReset(
        state,
        [&] {
            if (bands == 1) {
                gray.Create(kW, kH);
                std::copy(src.begin(), src.end(), gray.GetBits());
            }
        },
        [&] {
            if (bands == 1) {
                gray.Resize(outW, outH);
                benchmark::DoNotOptimize(gray.GetBits());
                return;
            }
            CImageResampler32 r;
            std::uint8_t* out = r.Rescale(src.data(), kW, kH, outW, outH);
            benchmark::DoNotOptimize(out);
            CBufferPool::Instance().Release(out);
        },
        [] {},
        [&] {
            vips::VImage in = vips::VImage::new_from_memory(const_cast<std::uint8_t*>(src.data()), src.size(), kW, kH,
                                                           bands, VIPS_FORMAT_UCHAR);
            vips::VImage out = in.resize(double(outW) / kW, vips::VImage::option()
                                                               ->set("vscale", double(outH) / kH)
                                                               ->set("kernel", VIPS_KERNEL_LINEAR));
            std::size_t size = 0;
            void* mem = out.write_to_memory(&size);
            if (out.width() != outW || out.height() != outH)
                state.SkipWithError("libvips gave another size");
            benchmark::DoNotOptimize(mem);
            g_free(mem);
        },
        double(outW) * outH / 1e6);
}

void Register()
{
    struct Size {
        const char* name;
        int w, h;
    };
    for (Size s : {Size{"down_1000x667", 1000, 667}, Size{"up_12000x8000", 12000, 8000}}) {
        for (bool all : {false, true}) {
            const std::string suffix = std::string(s.name) + (all ? "/all_cores" : "/1_thread");
            for (int bands : {4, 1}) {
                auto* b = benchmark::RegisterBenchmark(
                    ((bands == 4 ? "bgra/" : "gray/") + suffix + "/vs_vips").c_str(), Pair, bands, s.w, s.h, all);
                b->UseManualTime()->Unit(benchmark::kMillisecond);
                // A round of the upscale takes seconds: a fixed count, beside the first call.
                if (s.w > kW)
                    b->Iterations(3);
                else
                    b->MinTime(1.0);
            }
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (VIPS_INIT(argv[0]))
        return 1;
    vips_cache_set_max(0);
    Register();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    vips_shutdown();
    return 0;
}
