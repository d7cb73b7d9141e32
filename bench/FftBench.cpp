// The 256 × 256 complex transform (forward, then inverse scaled by 1/n) beside FFTW (estimate
// plan) and OpenCV's dft, and the lens blur of a 6000 × 4000 image beside OpenCV's filter2D with
// the same aperture, with one thread and with all cores.
#include "bench/PeerRatioReporter.h"
#include "imaging/Fft2D.h"
#include "imaging/LensBlur.h"
#include "imaging/kit/WorkerPool.h"

#include <fftw3.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <random>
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

void Ours(benchmark::State& state)
{
    std::vector<float> re = Noise(kCount, 1), im = Noise(kCount, 2);
    const CFft2D fft(8);
    for (auto _ : state) {
        fft.Transform2D(re.data(), im.data(), kSide, kSide, 1);
        fft.Transform2D(re.data(), im.data(), kSide, kSide, 0);
        benchmark::DoNotOptimize(re.data());
    }
}

void RunFftw(benchmark::State& state, unsigned flags)
{
    const std::vector<float> re = Noise(kCount, 1), im = Noise(kCount, 2);
    // Out of place: FFTW's estimate plans are slowest in place.
    fftwf_complex* data = fftwf_alloc_complex(kCount);
    fftwf_complex* spectrum = fftwf_alloc_complex(kCount);
    const fftwf_plan forward = fftwf_plan_dft_2d(kSide, kSide, data, spectrum, FFTW_FORWARD, flags);
    const fftwf_plan inverse = fftwf_plan_dft_2d(kSide, kSide, spectrum, data, FFTW_BACKWARD, flags);
    for (int i = 0; i < kCount; ++i) {
        data[i][0] = re[i];
        data[i][1] = im[i];
    }
    const float scale = 1.0f / kCount;
    for (auto _ : state) {
        fftwf_execute(forward);
        fftwf_execute(inverse);
        for (int i = 0; i < kCount; ++i) {
            data[i][0] *= scale;
            data[i][1] *= scale;
        }
        benchmark::DoNotOptimize(data);
    }
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(inverse);
    fftwf_free(data);
    fftwf_free(spectrum);
}

// The estimate plan is the peer; the measured plan is shown beside it for reference.
void Fftw(benchmark::State& state) { RunFftw(state, FFTW_ESTIMATE); }
void FftwMeasured(benchmark::State& state) { RunFftw(state, FFTW_MEASURE); }

void OpenCVDft(benchmark::State& state)
{
    cv::setNumThreads(1);
    const std::vector<float> re = Noise(kCount, 1), im = Noise(kCount, 2);
    cv::Mat data(kSide, kSide, CV_32FC2);
    for (int i = 0; i < kCount; ++i)
        data.at<cv::Vec2f>(i / kSide, i % kSide) = cv::Vec2f(re[i], im[i]);
    for (auto _ : state) {
        cv::dft(data, data);
        cv::dft(data, data, cv::DFT_INVERSE | cv::DFT_SCALE);
        benchmark::DoNotOptimize(data.data);
    }
    cv::setNumThreads(-1);
}

BENCHMARK(Ours)->Name("Fft256x256/ours")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(Fftw)->Name("Fft256x256/fftw")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(FftwMeasured)->Name("Fft256x256/fftw-measure")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(OpenCVDft)->Name("Fft256x256/opencv")->Unit(benchmark::kMicrosecond)->UseRealTime();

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

void LensOurs(benchmark::State& state)
{
    Picture& p = GetPicture();
    CWorkerPool::Instance().Start(state.range(1) == 1 ? 1 : 0);
    CLensBlur blur;
    blur.radius = static_cast<float>(state.range(0));
    for (auto _ : state) {
        blur.Apply(p.src.data(), p.dst.data(), p.width, p.height);
        benchmark::DoNotOptimize(p.dst.data());
    }
    CWorkerPool::Instance().Start(0);
}

void LensOpenCV(benchmark::State& state)
{
    Picture& p = GetPicture();
    cv::setNumThreads(state.range(1) == 1 ? 1 : -1);
    CLensBlur blur;
    blur.radius = static_cast<float>(state.range(0));
    const int side = 2 * static_cast<int>(state.range(0)) + 1;
    std::vector<float> k(static_cast<std::size_t>(side) * side);
    blur.BuildKernel(k.data(), side, side);
    const cv::Mat kernel(side, side, CV_32F, k.data());
    const cv::Mat src(p.height, p.width, CV_8UC4, p.src.data());
    cv::Mat dst(p.height, p.width, CV_8UC4, p.dst.data());
    for (auto _ : state) {
        cv::filter2D(src, dst, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
        benchmark::DoNotOptimize(dst.data);
    }
    cv::setNumThreads(-1);
}

void LensCases(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"r", "threads1"});
    for (int single : {1, 0})
        for (int r : {20, 60})
            b->Args({r, single});
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
}

BENCHMARK(LensOurs)->Name("LensBlur6000x4000/ours")->Apply(LensCases);
BENCHMARK(LensOpenCV)->Name("LensBlur6000x4000/opencv-filter2D")->Apply(LensCases);

} // namespace

CORVALA_BENCHMARK_MAIN_WITH_RATIOS()
