#include "imaging/BlurFilter.h"

#include "imaging/kit/WorkerPool.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

// Both blurs run on batches of lines side by side: the samples of kLanes lines (rows or columns
// of a plane, or one channel of rows or columns of pixels) are gathered into a staging block with
// the lines as its columns, blurred there with every lane doing exactly the scalar arithmetic,
// and scattered back. The lane loops vectorise; lines never influence each other, so the bytes do
// not depend on how lines are batched or on which thread takes a batch.

namespace {

constexpr int kLanes = 32;
constexpr unsigned kMaxStackRadius = 254;

// Stack blur tables: mul[r] / 2^shift[r] ≈ 1 / (r + 1)², shift[r] = floor(log2(512 (r + 1)²)),
// mul[r] = ceil(2^shift[r] / (r + 1)²). The same tables as the published Stack Blur.
struct StackTables {
    std::uint32_t mul[kMaxStackRadius + 1];
    std::uint32_t shift[kMaxStackRadius + 1];
};

constexpr StackTables MakeStackTables()
{
    StackTables t{};
    for (unsigned r = 0; r <= kMaxStackRadius; ++r) {
        const std::uint64_t d = std::uint64_t(r + 1) * (r + 1);
        unsigned s = 0;
        while ((std::uint64_t(2) << s) <= 512 * d)
            ++s;
        t.shift[r] = s;
        t.mul[r] = static_cast<std::uint32_t>(((std::uint64_t(1) << s) + d - 1) / d);
    }
    return t;
}

constexpr StackTables kStack = MakeStackTables();
static_assert(kStack.mul[0] == 512 && kStack.mul[2] == 456 && kStack.mul[254] == 259);
static_assert(kStack.shift[1] == 11 && kStack.shift[254] == 24 && kStack.shift[181] == 24 && kStack.shift[180] == 23);

// A set of lines over a block: line g starts at (g / per) × outer + g % per and advances by
// `step` bytes per sample, `length` samples long.
struct LineSet {
    int count;
    int per;
    std::ptrdiff_t outer;
    std::ptrdiff_t step;
    int length;

    std::ptrdiff_t Offset(int g) const { return static_cast<std::ptrdiff_t>(g / per) * outer + g % per; }
};

// Copies lines first .. first + lanes - 1 into the staging block (sample k of lane l at
// t[k × kLanes + l]); missing lanes repeat the last line so that every lane computes something.
void Gather(const std::uint8_t* base, const LineSet& set, int first, int lanes, std::ptrdiff_t* offset,
            std::uint8_t* t)
{
    for (int l = 0; l < kLanes; ++l)
        offset[l] = set.Offset(first + std::min(l, lanes - 1));
    const bool contiguous = lanes == kLanes && offset[kLanes - 1] - offset[0] == kLanes - 1;
    if (!contiguous && set.step <= 4) {
        // Lines along rows: walk each line in memory order.
        for (int l = 0; l < kLanes; ++l) {
            const std::uint8_t* s = base + offset[l];
            for (int k = 0; k < set.length; ++k)
                t[static_cast<std::ptrdiff_t>(k) * kLanes + l] = s[k * set.step];
        }
        return;
    }
    for (int k = 0; k < set.length; ++k) {
        const std::uint8_t* s = base + k * set.step;
        std::uint8_t* d = t + static_cast<std::ptrdiff_t>(k) * kLanes;
        if (contiguous) {
            std::memcpy(d, s + offset[0], kLanes);
        } else {
            for (int l = 0; l < kLanes; ++l)
                d[l] = s[offset[l]];
        }
    }
}

void Scatter(std::uint8_t* base, const LineSet& set, int lanes, const std::ptrdiff_t* offset, const std::uint8_t* t)
{
    const bool contiguous = lanes == kLanes && offset[kLanes - 1] - offset[0] == kLanes - 1;
    if (!contiguous && set.step <= 4) {
        for (int l = 0; l < lanes; ++l) {
            std::uint8_t* d = base + offset[l];
            for (int k = 0; k < set.length; ++k)
                d[k * set.step] = t[static_cast<std::ptrdiff_t>(k) * kLanes + l];
        }
        return;
    }
    for (int k = 0; k < set.length; ++k) {
        std::uint8_t* d = base + k * set.step;
        const std::uint8_t* s = t + static_cast<std::ptrdiff_t>(k) * kLanes;
        if (contiguous) {
            std::memcpy(d + offset[0], s, kLanes);
        } else {
            for (int l = 0; l < lanes; ++l)
                d[offset[l]] = s[l];
        }
    }
}

// ---- stack blur ---------------------------------------------------------------------------

struct StackScratch {
    std::vector<std::uint32_t> sums; // sum, sumIn, sumOut: kLanes each
    std::vector<std::uint8_t> ring;  // (2r + 1) slots of kLanes bytes
};

// One stack-blur pass over the kLanes lines of a staging block, n samples each, in place.
// The running sums follow the published algorithm step by step, so every output is exactly
// (Σ (r + 1 − |i|) × sample[clamp(x + i)] × mul[r]) >> shift[r].
__attribute__((always_inline)) inline void StackLanes(std::uint8_t* __restrict t, int n, unsigned r,
                                                      std::uint32_t* __restrict sum,
                                                      std::uint32_t* __restrict sumIn,
                                                      std::uint32_t* __restrict sumOut,
                                                      std::uint8_t* __restrict ring)
{
    const std::uint32_t mul = kStack.mul[r];
    const std::uint32_t shift = kStack.shift[r];
    const unsigned div = 2 * r + 1;
    const std::uint32_t startWeight = (r + 1) * (r + 2) / 2;
    for (int l = 0; l < kLanes; ++l) {
        const std::uint32_t s0 = t[l];
        sum[l] = s0 * startWeight;
        sumOut[l] = (r + 1) * s0;
        sumIn[l] = 0;
    }
    for (unsigned i = 0; i <= r; ++i)
        std::memcpy(ring + i * kLanes, t, kLanes);
    for (unsigned i = 1; i <= r; ++i) {
        const std::uint8_t* p = t + static_cast<std::ptrdiff_t>(std::min<int>(i, n - 1)) * kLanes;
        std::uint8_t* slot = ring + (r + i) * kLanes;
        const std::uint32_t w = r + 1 - i;
        for (int l = 0; l < kLanes; ++l) {
            slot[l] = p[l];
            sumIn[l] += p[l];
            sum[l] += p[l] * w;
        }
    }
    unsigned sp = r;
    for (int x = 0; x + 1 < n; ++x) {
        std::uint8_t* out = t + static_cast<std::ptrdiff_t>(x) * kLanes;
        const int xp = std::min<int>(x + static_cast<int>(r) + 1, n - 1);
        const std::uint8_t* in = t + static_cast<std::ptrdiff_t>(xp) * kLanes;
        unsigned leaving = sp + r + 1;
        if (leaving >= div)
            leaving -= div;
        if (++sp >= div)
            sp = 0;
        std::uint8_t* leave = ring + leaving * kLanes;
        const std::uint8_t* mid = ring + sp * kLanes; // a different slot: r >= 1
        for (int l = 0; l < kLanes; ++l) {
            std::uint32_t s = sum[l];
            out[l] = static_cast<std::uint8_t>((s * mul) >> shift);
            s -= sumOut[l];
            std::uint32_t so = sumOut[l] - leave[l];
            const std::uint32_t v = in[l];
            leave[l] = static_cast<std::uint8_t>(v);
            std::uint32_t si = sumIn[l] + v;
            s += si;
            const std::uint32_t m = mid[l];
            so += m;
            si -= m;
            sum[l] = s;
            sumIn[l] = si;
            sumOut[l] = so;
        }
    }
    // The last output; what the algorithm reads after it is never used.
    std::uint8_t* out = t + static_cast<std::ptrdiff_t>(n - 1) * kLanes;
    for (int l = 0; l < kLanes; ++l)
        out[l] = static_cast<std::uint8_t>((sum[l] * mul) >> shift);
}

void StackLanesPlain(std::uint8_t* t, int n, unsigned r, StackScratch& s)
{
    std::uint32_t* sums = s.sums.data();
    StackLanes(t, n, r, sums, sums + kLanes, sums + 2 * kLanes, s.ring.data());
}

// ---- recursive Gaussian -------------------------------------------------------------------

struct GaussCoefficients {
    double B, c1, c2, c3;
};

GaussCoefficients MakeGaussCoefficients(double sigma)
{
    const double s = sigma * 0.5;
    const double q = s >= 2.5 ? 0.98711 * s - 0.9633 : 3.97156 - 4.14554 * std::sqrt(1.0 - 0.26891 * s);
    const double q2 = q * q, q3 = q2 * q;
    const double b0 = 1.57825 + 2.44413 * q + 1.4281 * q2 + 0.422205 * q3;
    const double b1 = 2.44413 * q + 2.85619 * q2 + 1.26661 * q3;
    const double b2 = -(1.4281 * q2 + 1.26661 * q3);
    const double b3 = 0.422205 * q3;
    return {1.0 - (b1 + b2 + b3) / b0, b1 / b0, b2 / b0, b3 / b0};
}

// Forward and backward recursion over the kLanes lines of a staging block (n >= 3), through a
// buffer of n × kLanes doubles; z is truncated toward zero and its low byte stored.
__attribute__((always_inline)) inline void GaussLanes(std::uint8_t* __restrict t, double* __restrict y, int n,
                                                      const GaussCoefficients& g)
{
    const double B = g.B, c1 = g.c1, c2 = g.c2, c3 = g.c3;
    constexpr std::ptrdiff_t L = kLanes;
    for (int l = 0; l < L; ++l) {
        const double x = t[l];
        y[l] = CBlurFilter::RecursionStep(B, c1, c2, c3, x, x, x, x);
    }
    for (int l = 0; l < L; ++l)
        y[L + l] = CBlurFilter::RecursionStep(B, c1, c2, c3, t[L + l], y[l], y[l], y[l]);
    for (int l = 0; l < L; ++l)
        y[2 * L + l] = CBlurFilter::RecursionStep(B, c1, c2, c3, t[2 * L + l], y[L + l], y[l], y[l]);
    for (std::ptrdiff_t k = 3; k < n; ++k) {
        double* yk = y + k * L;
        const std::uint8_t* xk = t + k * L;
        for (int l = 0; l < L; ++l)
            yk[l] = CBlurFilter::RecursionStep(B, c1, c2, c3, xk[l], yk[l - L], yk[l - 2 * L], yk[l - 3 * L]);
    }
    // Backward: z[k] replaces y[k] once y[k] has been read.
    const std::ptrdiff_t last = n - 1;
    double* z1 = y + last * L;
    for (int l = 0; l < L; ++l) {
        const double v = z1[l];
        z1[l] = CBlurFilter::RecursionStep(B, c1, c2, c3, v, v, v, v);
        t[last * L + l] = static_cast<std::uint8_t>(static_cast<int>(z1[l]));
    }
    double* z2 = z1 - L;
    for (int l = 0; l < L; ++l) {
        z2[l] = CBlurFilter::RecursionStep(B, c1, c2, c3, z2[l], z1[l], z1[l], z1[l]);
        t[(last - 1) * L + l] = static_cast<std::uint8_t>(static_cast<int>(z2[l]));
    }
    double* z3 = z2 - L;
    for (int l = 0; l < L; ++l) {
        z3[l] = CBlurFilter::RecursionStep(B, c1, c2, c3, z3[l], z2[l], z1[l], z1[l]);
        t[(last - 2) * L + l] = static_cast<std::uint8_t>(static_cast<int>(z3[l]));
    }
    for (std::ptrdiff_t k = n - 4; k >= 0; --k) {
        double* zk = y + k * L;
        std::uint8_t* out = t + k * L;
        for (int l = 0; l < L; ++l) {
            zk[l] = CBlurFilter::RecursionStep(B, c1, c2, c3, zk[l], zk[l + L], zk[l + 2 * L], zk[l + 3 * L]);
            out[l] = static_cast<std::uint8_t>(static_cast<int>(zk[l]));
        }
    }
}

void GaussLanesPlain(std::uint8_t* t, double* y, int n, const GaussCoefficients& g) { GaussLanes(t, y, n, g); }

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) void StackLanesAvx2(std::uint8_t* t, int n, unsigned r, StackScratch& s)
{
    std::uint32_t* sums = s.sums.data();
    StackLanes(t, n, r, sums, sums + kLanes, sums + 2 * kLanes, s.ring.data());
}

__attribute__((target("avx2"))) void GaussLanesAvx2(std::uint8_t* t, double* y, int n, const GaussCoefficients& g)
{
    GaussLanes(t, y, n, g);
}

bool HaveAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#else
void StackLanesAvx2(std::uint8_t* t, int n, unsigned r, StackScratch& s) { StackLanesPlain(t, n, r, s); }
void GaussLanesAvx2(std::uint8_t* t, double* y, int n, const GaussCoefficients& g) { GaussLanesPlain(t, y, n, g); }
bool HaveAvx2() { return false; }
#endif

// Runs `blur(staging)` over every batch of lines of the set, spread over the worker pool.
template <class Scratch, class MakeScratch, class Blur>
void ForEachBatch(std::uint8_t* base, const LineSet& set, MakeScratch makeScratch, Blur blur)
{
    const int batches = (set.count + kLanes - 1) / kLanes;
    const int minChunk = std::max(1, 4096 / std::max(1, set.length));
    CWorkerPool::Instance().ParallelFor(batches, minChunk, [&](int begin, int end) {
        std::vector<std::uint8_t> staging(static_cast<std::size_t>(set.length) * kLanes);
        std::ptrdiff_t offset[kLanes];
        Scratch scratch = makeScratch();
        for (int b = begin; b < end; ++b) {
            const int first = b * kLanes;
            const int lanes = std::min(kLanes, set.count - first);
            Gather(base, set, first, lanes, offset, staging.data());
            blur(staging.data(), scratch);
            Scatter(base, set, lanes, offset, staging.data());
        }
    });
}

void StackPass(std::uint8_t* base, const LineSet& set, unsigned r)
{
    const bool avx2 = HaveAvx2();
    const int n = set.length;
    ForEachBatch<StackScratch>(
        base, set,
        [&] {
            StackScratch s;
            s.sums.resize(3 * kLanes);
            s.ring.resize(static_cast<std::size_t>(2 * r + 1) * kLanes);
            return s;
        },
        [&](std::uint8_t* t, StackScratch& s) {
            if (avx2)
                StackLanesAvx2(t, n, r, s);
            else
                StackLanesPlain(t, n, r, s);
        });
}

void GaussPass(std::uint8_t* base, const LineSet& set, const GaussCoefficients& g)
{
    const bool avx2 = HaveAvx2();
    const int n = set.length;
    ForEachBatch<std::vector<double>>(
        base, set, [&] { return std::vector<double>(static_cast<std::size_t>(n) * kLanes); },
        [&](std::uint8_t* t, std::vector<double>& y) {
            if (avx2)
                GaussLanesAvx2(t, y.data(), n, g);
            else
                GaussLanesPlain(t, y.data(), n, g);
        });
}

// Rows, then columns, of `channels` interleaved channels in pixels of `bytesPerPixel` bytes.
void GaussBoth(std::uint8_t* pixels, int width, int height, double sigma, int channels, int bytesPerPixel)
{
    // Not below 0.62 (the coefficients need q > 0); NaN fails the test as well.
    if (!pixels || !(sigma >= 0.62) || width < 3 || height < 1)
        return;
    const GaussCoefficients g = MakeGaussCoefficients(sigma);
    const std::ptrdiff_t rowBytes = static_cast<std::ptrdiff_t>(width) * bytesPerPixel;
    GaussPass(pixels, LineSet{height * channels, channels, rowBytes, bytesPerPixel, width}, g);
    // The vertical recursion needs three samples per column.
    if (height >= 3)
        GaussPass(pixels, LineSet{width * channels, channels, bytesPerPixel, rowBytes, height}, g);
}

} // namespace

CBlurFilter::~CBlurFilter() = default;

void CBlurFilter::StackBlur(std::uint8_t* pixels, unsigned width, unsigned height, unsigned radiusX,
                            unsigned radiusY)
{
    if (!pixels || width == 0 || height == 0 || width > 0x7fffffffu || height > 0x7fffffffu)
        return;
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    radiusX = std::min(radiusX, kMaxStackRadius);
    radiusY = std::min(radiusY, kMaxStackRadius);
    if (radiusX > 0)
        StackPass(pixels, LineSet{h, 1, w, 1, w}, radiusX);
    if (radiusY > 0)
        StackPass(pixels, LineSet{w, 1, 1, w, h}, radiusY);
}

void CBlurFilter::GaussianBlur(std::uint8_t* pixels, int width, int height, double sigma)
{
    GaussBoth(pixels, width, height, sigma, 1, 1);
}

void CBlurFilter::GaussianBlurInterleaved(std::uint8_t* pixels, int width, int height, double sigma,
                                          int bytesPerPixel)
{
    if (bytesPerPixel != 3 && bytesPerPixel != 4)
        return;
    GaussBoth(pixels, width, height, sigma, 3, bytesPerPixel);
}
