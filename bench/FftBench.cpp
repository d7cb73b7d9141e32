// The 256 × 256 complex transform (forward, then inverse scaled by 1/n) beside FFTW (estimate
// plan) and OpenCV's dft, and the lens blur of a 6000 × 4000 image beside OpenCV's filter2D with
// the same aperture, with one thread and with all cores; both sides interleaved in one loop,
// warm and fresh (bench/PairTiming.h). The measured FFTW plan is a second peer, for reference.
#include "bench/PairTiming.h"
#include "imaging/Fft2D.h"
#include "imaging/LensBlur.h"
#include "imaging/kit/WorkerPool.h"

#include <fftw3.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <random>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kSide = 256;
constexpr int kCount = kSide * kSide;

std::vector<float> Noise(std::size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(0.0f, 255.0f);
    std::vector<float> v(n);
    for (float& x : v)
        x = d(rng);
    return v;
}

// Our transform runs in place on its own planes; each peer on its own copy. No big buffers: the
// warm and fresh figures differ only by the emptied pool and heap.
enum class FftPeer { kFftwEstimate, kFftwMeasure, kOpenCV };

void Fft(benchmark::State& state, FftPeer peer)
{
    const int threads = 1;
    CWorkerPool::Instance().SetThreadCount(threads);
    cv::setNumThreads(threads);
    std::vector<float> re = Noise(kCount, 1), im = Noise(kCount, 2);
    const CFft2D fft(8);
    // Out of place: FFTW's estimate plans are slowest in place.
    fftwf_complex* data = fftwf_alloc_complex(kCount);
    fftwf_complex* spectrum = fftwf_alloc_complex(kCount);
    const unsigned flags = peer == FftPeer::kFftwMeasure ? FFTW_MEASURE : FFTW_ESTIMATE;
    const fftwf_plan forward = fftwf_plan_dft_2d(kSide, kSide, data, spectrum, FFTW_FORWARD, flags);
    const fftwf_plan inverse = fftwf_plan_dft_2d(kSide, kSide, spectrum, data, FFTW_BACKWARD, flags);
    cv::Mat mat(kSide, kSide, CV_32FC2);
    for (int i = 0; i < kCount; ++i) {
        data[i][0] = re[i];
        data[i][1] = im[i];
        mat.at<cv::Vec2f>(i / kSide, i % kSide) = cv::Vec2f(re[i], im[i]);
    }
    const float scale = 1.0f / kCount;
    benchpair::Run(
        state,
        [&] {
            fft.Transform2D(re.data(), im.data(), kSide, kSide, 1);
            fft.Transform2D(re.data(), im.data(), kSide, kSide, 0);
            benchmark::DoNotOptimize(re.data());
        },
        [&] {
            if (peer == FftPeer::kOpenCV) {
                cv::dft(mat, mat);
                cv::dft(mat, mat, cv::DFT_INVERSE | cv::DFT_SCALE);
                benchmark::DoNotOptimize(mat.data);
                return;
            }
            fftwf_execute(forward);
            fftwf_execute(inverse);
            for (int i = 0; i < kCount; ++i) {
                data[i][0] *= scale;
                data[i][1] *= scale;
            }
            benchmark::DoNotOptimize(data);
        },
        kCount / 1e6);
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(inverse);
    fftwf_free(data);
    fftwf_free(spectrum);
}

struct Picture {
    static constexpr int width = 6000, height = 4000;
    std::vector<std::uint8_t> src, dst;
    Picture() : src(static_cast<std::size_t>(width) * height * 4), dst(src.size())
    {
        // Smooth shapes with a few bright spots, so the highlight boost has work to do.
        std::mt19937 rng(3);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                std::uint8_t* p = &src[(static_cast<std::size_t>(y) * width + x) * 4];
                p[0] = static_cast<std::uint8_t>((x / 7 + y / 11) & 0xFF);
                p[1] = static_cast<std::uint8_t>((x * y / 97) & 0xFF);
                p[2] = (rng() % 500 == 0) ? 255 : static_cast<std::uint8_t>(y & 0x7F);
                p[3] = 255;
            }
    }
};

Picture& GetPicture()
{
    static Picture picture;
    return picture;
}

// Both sides write into the block of their previous call when warm and into a new one when fresh.
void Lens(benchmark::State& state, int radius, bool allCores)
{
    Picture& p = GetPicture();
    const int threads = benchpair::Threads(allCores);
    CWorkerPool::Instance().SetThreadCount(threads);
    cv::setNumThreads(threads);
    CLensBlur blur;
    blur.radius = static_cast<float>(radius);
    const int side = 2 * radius + 1;
    std::vector<float> k(static_cast<std::size_t>(side) * side);
    blur.BuildKernel(k.data(), side, side);
    const cv::Mat kernel(side, side, CV_32F, k.data());
    const cv::Mat src(p.height, p.width, CV_8UC4, p.src.data());
    cv::Mat kept(p.height, p.width, CV_8UC4);
    benchpair::Run(
        state,
        [&](benchpair::Memory memory) {
            std::unique_ptr<std::uint8_t[]> fresh;
            std::uint8_t* dst = p.dst.data();
            if (memory == benchpair::Memory::kFresh) {
                fresh.reset(new std::uint8_t[p.dst.size()]);
                dst = fresh.get();
            }
            blur.Apply(p.src.data(), dst, p.width, p.height);
            benchmark::DoNotOptimize(dst);
        },
        [&](benchpair::Memory memory) {
            cv::Mat fresh;
            cv::Mat& dst = memory == benchpair::Memory::kWarm ? kept : fresh;
            cv::filter2D(src, dst, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
            benchmark::DoNotOptimize(dst.data);
        },
        p.width * p.height / 1e6);
}

} // namespace

int main(int argc, char** argv)
{
    const std::pair<const char*, FftPeer> peers[] = {{"fft256x256/1thread/vs_fftw_estimate", FftPeer::kFftwEstimate},
                                                     {"fft256x256/1thread/vs_fftw_measure", FftPeer::kFftwMeasure},
                                                     {"fft256x256/1thread/vs_opencv_dft", FftPeer::kOpenCV}};
    for (const auto& [name, peer] : peers)
        benchmark::RegisterBenchmark(name, Fft, peer)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(0.5);
    for (bool all : {false, true})
        for (int r : {20, 60})
            benchmark::RegisterBenchmark(("lens_blur/6000x4000/r" + std::to_string(r) + (all ? "/all" : "/1thread") +
                                          "/vs_opencv_filter2D")
                                             .c_str(),
                                         Lens, r, all)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(2);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
