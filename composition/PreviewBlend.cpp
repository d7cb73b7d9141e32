#include "composition/PreviewBlend.h"

#include "imaging/Dib32.h"
#include "imaging/ImagePyramid.h"
#include "imaging/PyramidKernels.h"
#include "imaging/kit/BufferPool.h"
#include "imaging/kit/WorkerPool.h"
#include "platform/base/MemoryException.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

constexpr int kRowChunk = 16;

double Store16(double v)
{
    v = v < -32768.0 ? -32768.0 : v;
    v = v > 32767.0 ? 32767.0 : v;
    return static_cast<double>(static_cast<int>(v));
}

// How one level's object band is mixed into the backdrop's band.
struct LevelMix {
    bool ambientOn;
    double t; // share of the backdrop in the object's band where ambientOn
};

LevelMix MixOfLevel(int k, int levels, double ambient)
{
    const bool on = ambient > 0.0 && k >= 3 && levels - 4 > 0;
    return {on, on ? static_cast<double>(k - 3) / (levels - 4) * ambient : 0.0};
}

// One pixel (three samples): the object's band o over the backdrop's band out, weight a.
inline void MixSample(const std::int16_t* o, std::int16_t* out, double a, const LevelMix& mix)
{
    const double b = 1.0 - a;
    for (int c = 0; c < 3; ++c) {
        const double bv = out[c];
        double ov = o[c];
        if (mix.ambientOn)
            ov = Store16(bv * mix.t + ov * (1.0 - mix.t));
        out[c] = static_cast<std::int16_t>(Store16(ov * a + bv * b));
    }
}

struct OpacityTable {
    double a[256];
    explicit OpacityTable(double opacity)
    {
        for (int m = 0; m < 256; ++m)
            a[m] = m * opacity / 255;
    }
};

// ---- Windows ----

// Half-open rectangle of pixels of one level.
struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int Width() const { return x1 - x0; }
    int Height() const { return y1 - y0; }
    bool Empty() const { return x0 >= x1 || y0 >= y1; }
};

Box Intersect(const Box& a, const Box& b)
{
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

int FloorHalf(int v) { return v >= 0 ? v / 2 : -((1 - v) / 2); }
int CeilHalf(int v) { return -FloorHalf(-v); }

// The pixels of the next coarser level (coarseWidth × coarseHeight) that touch a box of a level:
// a REDUCE output at X reads inputs 2X - 2 .. 2X + 2, an EXPAND output at x reads coarse pixels
// (x - 2) / 2 .. (x + 2) / 2, so both come to the same box.
Box Coarser(const Box& b, int coarseWidth, int coarseHeight)
{
    return {std::max(0, CeilHalf(b.x0 - 2)), std::max(0, CeilHalf(b.y0 - 2)),
            std::min(coarseWidth, FloorHalf(b.x1 + 1) + 1), std::min(coarseHeight, FloorHalf(b.y1 + 1) + 1)};
}

struct PoolRelease {
    void operator()(std::uint8_t* p) const { CBufferPool::Instance().Release(p); }
};

// A level's samples inside a box (three a pixel), or its alpha (one a pixel). The storage comes
// from the buffer pool and is kept from one preview to the next.
template <typename T, int C>
struct Window {
    Box box;
    std::unique_ptr<std::uint8_t[], PoolRelease> block;
    std::size_t capacity = 0;

    // Every value is written by the caller.
    void Resize(const Box& b)
    {
        box = b;
        const std::size_t bytes = std::max<std::size_t>(1, Count() * sizeof(T));
        if (bytes > capacity) {
            block.reset();
            capacity = 0;
            block.reset(CBufferPool::Instance().Allocate(bytes));
            if (!block)
                throw CMemoryException();
            capacity = bytes;
        }
    }
    std::size_t Count() const { return static_cast<std::size_t>(box.Width()) * box.Height() * C; }
    T* Data() { return reinterpret_cast<T*>(block.get()); }
    const T* Data() const { return reinterpret_cast<const T*>(block.get()); }
    T* Row(int y) { return Data() + static_cast<std::size_t>(y - box.y0) * box.Width() * C; }
    const T* Row(int y) const { return Data() + static_cast<std::size_t>(y - box.y0) * box.Width() * C; }
};
using Samples = Window<std::int16_t, 3>;
using Alpha = Window<std::uint8_t, 1>;

// Fills a window from the patch where the two overlap and from a whole level (or with zeros when
// base is null) elsewhere; rows split across the worker pool.
template <typename T, int C>
void Gather(Window<T, C>& dst, const Box& box, const T* base, int baseWidth, const Window<T, C>* patch)
{
    dst.Resize(box);
    const Box o = patch ? Intersect(box, patch->box) : Box{};
    auto fromBase = [&](T* d, int y, int x0, int x1) {
        if (x0 >= x1)
            return;
        const std::size_t n = static_cast<std::size_t>(x1 - x0) * C;
        if (base)
            std::memcpy(d + static_cast<std::size_t>(x0 - box.x0) * C,
                        base + (static_cast<std::size_t>(y) * baseWidth + x0) * C, n * sizeof(T));
        else
            std::fill(d + static_cast<std::size_t>(x0 - box.x0) * C, d + static_cast<std::size_t>(x1 - box.x0) * C, T());
    };
    CWorkerPool::Instance().ParallelFor(box.Height(), kRowChunk * 4, [&](int r0, int r1) {
        for (int y = box.y0 + r0; y < box.y0 + r1; ++y) {
            T* d = dst.Row(y);
            if (o.Empty() || y < o.y0 || y >= o.y1) {
                fromBase(d, y, box.x0, box.x1);
                continue;
            }
            fromBase(d, y, box.x0, o.x0);
            std::memcpy(d + static_cast<std::size_t>(o.x0 - box.x0) * C,
                        patch->Row(y) + static_cast<std::size_t>(o.x0 - patch->box.x0) * C,
                        static_cast<std::size_t>(o.Width()) * C * sizeof(T));
            fromBase(d, y, o.x1, box.x1);
        }
    });
}

// Copies the part of src inside box into a new window.
template <typename T, int C>
void Extract(Window<T, C>& dst, const Window<T, C>& src, const Box& box)
{
    dst.Resize(box);
    for (int y = box.y0; y < box.y1; ++y)
        std::memcpy(dst.Row(y), src.Row(y) + static_cast<std::size_t>(box.x0 - src.box.x0) * C,
                    static_cast<std::size_t>(box.Width()) * C * sizeof(T));
}

// One REDUCE into box (of the coarser level) from the finer level, which is base (null: zeros)
// with patch over it. The REDUCE runs on the inputs the box reads, starting at an even pixel so
// that its outputs line up with the whole level's; where it stops short of the level's edge, the
// box still reads only inside it, and where it reaches the edge the clamping is the same.
template <typename T, int C>
void ReduceInto(Window<T, C>& dst, const Box& box, const T* base, int width, int height, const Window<T, C>* patch,
                Window<T, C>& crop, Window<T, C>& reduced)
{
    const Box in{std::max(0, 2 * box.x0 - 2), std::max(0, 2 * box.y0 - 2), std::min(width, 2 * box.x1 + 1),
                 std::min(height, 2 * box.y1 + 1)};
    Gather(crop, in, base, width, patch);
    reduced.Resize({in.x0 / 2, in.y0 / 2, in.x0 / 2 + (in.Width() + 1) / 2, in.y0 / 2 + (in.Height() + 1) / 2});
    if constexpr (C == 3)
        pyramid::Reduce(crop.Data(), in.Width(), in.Height(), reduced.Data(), 3);
    else
        pyramid::Reduce(crop.Data(), in.Width(), in.Height(), reduced.Data());
    Extract(dst, reduced, box);
}

// EXPAND of the coarse window onto the fine window (mode 0 subtracts, 1 adds), then the part in
// box. The fine window starts at twice the coarse window's start and is twice as wide (less one
// where the coarse window reaches the level's edge and the level's width is odd), so the expansion
// lines up with the whole level's; box only holds pixels whose taps all lie in the coarse window
// or beyond the level's edge.
void ExpandOnto(Samples& fine, const Samples& coarse, int mode)
{
    pyramid::Expand(coarse.Data(), coarse.box.Width(), coarse.box.Height(), fine.Data(), fine.box.Width(),
                    fine.box.Height(), 3, 3, mode);
}

void ExpandInto(Samples& dst, const Box& box, Samples& fine, const Samples& coarse, int mode)
{
    ExpandOnto(fine, coarse, mode);
    Extract(dst, fine, box);
}

Box FineOf(const Box& coarse, int fineWidth, int fineHeight)
{
    return {2 * coarse.x0, 2 * coarse.y0, std::min(fineWidth, 2 * coarse.x1), std::min(fineHeight, 2 * coarse.y1)};
}

} // namespace

// Windows kept from one preview to the next, so that their storage is not allocated again.
struct CPreviewBlend::Scratch {
    std::vector<Samples> own, blended;
    std::vector<Alpha> alpha;
    Samples crop, reduced, coarse, fine, collapsed, next;
    Alpha alphaCrop, alphaReduced;
};

CPreviewBlend::CPreviewBlend() = default;
CPreviewBlend::~CPreviewBlend() = default;

void CPreviewBlend::Clear()
{
    m_backdrop.clear();
    m_backdrop.shrink_to_fit();
    m_gaussian.clear();
    m_bands.reset();
    m_scratch.reset();
    m_width = m_height = m_depth = 0;
}

bool CPreviewBlend::HoldsBackdrop(const std::uint8_t* backdrop, int width, int height, int depth) const
{
    return m_bands && width == m_width && height == m_height && depth == m_depth &&
           std::memcmp(m_backdrop.data(), backdrop, m_backdrop.size()) == 0;
}

void CPreviewBlend::KeepBackdrop(const std::uint8_t* backdrop, int width, int height, int depth)
{
    Clear();
    auto bands = std::make_unique<CImagePyramid>();
    bands->BuildFromRgb(backdrop, width, height, depth);
    // The Gaussian levels the Laplacian pyramid was made from: the same REDUCE chain.
    std::vector<std::unique_ptr<CPlaneBuffer>> gaussian;
    for (int k = 0; k < bands->GetLevelCount(); ++k) {
        const CSize size = bands->GetLevelSize(k);
        auto level = std::make_unique<CPlaneBuffer>();
        if (!level->Create(size.cx, size.cy))
            throw CMemoryException();
        if (k == 0)
            level->SetFromRgb(backdrop, width, height);
        else
            pyramid::Reduce(gaussian.back()->GetSamples(), gaussian.back()->GetWidth(), gaussian.back()->GetHeight(),
                            level->GetSamples(), 3);
        gaussian.push_back(std::move(level));
    }
    m_backdrop.assign(backdrop, backdrop + static_cast<std::size_t>(width) * height * 3);
    m_gaussian = std::move(gaussian);
    m_bands = std::move(bands);
    m_width = width;
    m_height = height;
    m_depth = depth;
}

void CPreviewBlend::Blend(const std::uint8_t* backdrop, int width, int height, CDib32& object, const Placement& at,
                          int depth, double opacity, double ambient)
{
    const Box rect{at.left + at.c0, at.top + at.r0, at.left + at.c1, at.top + at.r1};
    if (!backdrop || width <= 0 || height <= 0 || rect.Empty())
        return;
    if (!HoldsBackdrop(backdrop, width, height, depth))
        KeepBackdrop(backdrop, width, height, depth);
    const int levels = m_bands->GetLevelCount();
    auto sizeOf = [&](int k) { return m_bands->GetLevelSize(k); };
    auto gaussian = [&](int k) { return m_gaussian[k]->GetSamples(); };

    if (!m_scratch)
        m_scratch = std::make_unique<Scratch>();
    Scratch& z = *m_scratch;

    // The object's own Gaussian and alpha levels, each in the window the object reaches.
    std::vector<Samples>& own = z.own;
    std::vector<Alpha>& alpha = z.alpha;
    own.resize(levels);
    alpha.resize(levels);
    own[0].Resize(rect);
    alpha[0].Resize(rect);
    for (int y = rect.y0; y < rect.y1; ++y) {
        const std::uint8_t* s =
            object.GetBits() + (static_cast<std::size_t>(y - at.top) * object.GetWidth() + rect.x0 - at.left) * 4;
        std::int16_t* d = own[0].Row(y);
        std::uint8_t* a = alpha[0].Row(y);
        for (int x = 0; x < rect.Width(); ++x, s += 4, d += 3) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            a[x] = s[3];
        }
    }
    for (int k = 1; k < levels; ++k) {
        const CSize fine = sizeOf(k - 1), coarse = sizeOf(k);
        const Box box = Coarser(own[k - 1].box, coarse.cx, coarse.cy);
        ReduceInto(own[k], box, gaussian(k - 1), fine.cx, fine.cy, &own[k - 1], z.crop, z.reduced);
        ReduceInto<std::uint8_t, 1>(alpha[k], box, nullptr, fine.cx, fine.cy, &alpha[k - 1], z.alphaCrop,
                                    z.alphaReduced);
    }

    // Each level's blended band in the same window: the backdrop's band, with the object's band
    // (its Gaussian less the EXPAND of the next) mixed in wherever the alpha level is not 0.
    const OpacityTable table(opacity);
    std::vector<Samples>& blended = z.blended;
    blended.resize(levels);
    for (int k = 0; k < levels; ++k) {
        const Box& box = own[k].box;
        const CSize size = sizeOf(k);
        const Samples* bandOf = &own[k];
        if (k + 1 < levels) {
            const CSize coarseSize = sizeOf(k + 1);
            Gather(z.coarse, Coarser(box, coarseSize.cx, coarseSize.cy), gaussian(k + 1), coarseSize.cx, &own[k + 1]);
            Gather(z.fine, FineOf(z.coarse.box, size.cx, size.cy), gaussian(k), size.cx, &own[k]);
            ExpandOnto(z.fine, z.coarse, 0);
            bandOf = &z.fine;
        }
        const Samples& band = *bandOf;
        Samples& out = blended[k];
        Gather(out, box, m_bands->GetLevelSamples(k), size.cx, static_cast<const Samples*>(nullptr));
        const LevelMix mix = MixOfLevel(k, levels, ambient);
        const Alpha& m = alpha[k];
        CWorkerPool::Instance().ParallelFor(box.Height(), kRowChunk, [&](int r0, int r1) {
            for (int y = box.y0 + r0; y < box.y0 + r1; ++y) {
                const std::uint8_t* mr = m.Row(y);
                const std::int16_t* o = band.Row(y) + static_cast<std::size_t>(box.x0 - band.box.x0) * 3;
                std::int16_t* d = out.Row(y);
                for (int x = 0; x < box.Width(); ++x)
                    if (mr[x] != 0)
                        MixSample(o + 3 * x, d + 3 * x, table.a[mr[x]], mix);
            }
        });
    }

    // The collapse, coarsest first, of only what the object's rectangle needs at each level.
    std::vector<Box> need(levels);
    need[0] = rect;
    for (int k = 1; k < levels; ++k)
        need[k] = Coarser(need[k - 1], sizeOf(k).cx, sizeOf(k).cy);
    Samples& collapsed = z.collapsed;
    Gather(collapsed, need[levels - 1], m_bands->GetLevelSamples(levels - 1), sizeOf(levels - 1).cx,
           &blended[levels - 1]);
    for (int k = levels - 2; k >= 0; --k) {
        const CSize size = sizeOf(k);
        Gather(z.fine, FineOf(collapsed.box, size.cx, size.cy), m_bands->GetLevelSamples(k), size.cx, &blended[k]);
        ExpandInto(z.next, need[k], z.fine, collapsed, 1);
        std::swap(collapsed, z.next);
    }

    for (int y = rect.y0; y < rect.y1; ++y) {
        const std::int16_t* s = collapsed.Row(y);
        std::uint8_t* d =
            object.GetBits() + (static_cast<std::size_t>(y - at.top) * object.GetWidth() + rect.x0 - at.left) * 4;
        for (int x = 0; x < rect.Width(); ++x, s += 3, d += 4) {
            d[0] = static_cast<std::uint8_t>(std::clamp<int>(s[0], 0, 255));
            d[1] = static_cast<std::uint8_t>(std::clamp<int>(s[1], 0, 255));
            d[2] = static_cast<std::uint8_t>(std::clamp<int>(s[2], 0, 255));
            d[3] = 255;
        }
    }
}

void CPreviewBlend::BlendWhole(const std::uint8_t* backdrop, int W, int H, CDib32& image, const Placement& at,
                               int depth, double opacity, double ambient)
{
    if (!backdrop || W <= 0 || H <= 0)
        return;
    CDib32 work;
    MakeWorkImage(backdrop, W, H, image, at, work);

    CImagePyramid mask, objectBands, output;
    mask.BuildAlphaPyramid(work.GetBits(), W, H, depth);
    objectBands.BuildFromBgra(work.GetBits(), W, H, depth);
    output.BuildFromRgb(backdrop, W, H, depth);
    const int n = std::min({output.GetLevelCount(), objectBands.GetLevelCount(), mask.GetAlphaLevelCount()});
    const OpacityTable table(opacity);
    for (int k = 0; k < n; ++k) {
        const LevelMix mix = MixOfLevel(k, n, ambient);
        const CSize size = output.GetLevelSize(k);
        const std::int16_t* o = objectBands.GetLevelSamples(k);
        std::int16_t* out = output.GetLevelSamples(k);
        const std::uint8_t* m = mask.GetAlphaLevel(k);
        const std::size_t pixels = static_cast<std::size_t>(size.cx) * size.cy;
        for (std::size_t i = 0; i < pixels; ++i)
            if (m[i] != 0)
                MixSample(o + 3 * i, out + 3 * i, table.a[m[i]], mix);
    }
    output.Collapse();
    output.CopyBaseToBgra(work.GetBits(), W, H);

    TakeRectangle(work, image, at);
}

void CPreviewBlend::MakeWorkImage(const std::uint8_t* backdrop, int W, int H, const CDib32& image, const Placement& at,
                                  CDib32& work)
{
    const int w = image.GetWidth();
    work.SetFrom24Bit(backdrop, W, H);
    if (at.c0 >= at.c1)
        return;
    for (int r = at.r0; r < at.r1; ++r)
        std::memcpy(work.GetBits() + (static_cast<std::size_t>(at.top + r) * W + at.left + at.c0) * 4,
                    image.GetBits() + (static_cast<std::size_t>(r) * w + at.c0) * 4,
                    static_cast<std::size_t>(at.c1 - at.c0) * 4);
}

void CPreviewBlend::TakeRectangle(const CDib32& work, CDib32& image, const Placement& at)
{
    const int W = work.GetWidth(), w = image.GetWidth();
    for (int r = at.r0; r < at.r1; ++r) {
        const std::uint8_t* s = work.GetBits() + (static_cast<std::size_t>(at.top + r) * W + at.left + at.c0) * 4;
        std::uint8_t* d = image.GetBits() + (static_cast<std::size_t>(r) * w + at.c0) * 4;
        for (int c = at.c0; c < at.c1; ++c, s += 4, d += 4) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            d[3] = 255;
        }
    }
}
