/*
 * Builds and recombines multi-level reductions of a picture or its alpha channel. A colour build
 * reduces the picture level by level, then turns all but the coarsest level into differences,
 * which Collapse adds up again so that CopyBaseToBgra can return a picture. An alpha build only
 * reduces. Two vectors own the levels and each build clears both first, so pointers from
 * GetLevelSamples or GetAlphaLevel end with the next build, free or CopyFrom.
 */
#include "imaging/ImagePyramid.h"

#include "imaging/PyramidKernels.h"
#include "imaging/TwoPassRescale.h"
#include "imaging/kit/BufferPool.h"
#include "imaging/kit/WorkerPool.h"
#include "platform/base/MemoryException.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Alpha blocks go back to the buffer pool instead of through delete[], also when an exception ends
// a build.
void CImagePyramid::FreeBlock::operator()(std::uint8_t* p) const { CBufferPool::Instance().Release(p); }

CImagePyramid::~CImagePyramid() = default;

void CImagePyramid::FreePlaneLevels() { m_planeLevels.clear(); }

void CImagePyramid::FreeAlphaLevels() { m_alphaLevels.clear(); }

void CImagePyramid::BuildFromBgra(const std::uint8_t* pixels, int width, int height, int levelCount)
{
    BuildFromPixels(pixels, width, height, levelCount, 4);
}

void CImagePyramid::BuildFromRgb(const std::uint8_t* pixels, int width, int height, int levelCount)
{
    BuildFromPixels(pixels, width, height, levelCount, 3);
}

// The old levels go before the input is checked, so a null pointer or a side of 0 leaves an empty
// pyramid. A 5 × 5 picture with levelCount 10 gives 5 × 5, 3 × 3 and 2 × 2; the next side would be
// (2 + 1) / 2 = 1, so it stops at three levels.
void CImagePyramid::BuildFromPixels(const std::uint8_t* pixels, int width, int height, int levelCount,
                                    int bytesPerPixel)
{
    FreePlaneLevels();
    FreeAlphaLevels();
    if (!pixels || width <= 0 || height <= 0)
        return;
    auto base = std::make_unique<CPlaneBuffer>();
    if (!base->Create(width, height))
        throw CMemoryException();
    if (bytesPerPixel == 4)
        base->SetFromBgra(pixels, width, height);
    else
        base->SetFromRgb(pixels, width, height);
    m_planeLevels.push_back(std::move(base));

    // Gaussian levels: halve until the count is reached or a side would fall below 2.
    for (;;) {
        // Level 0 is already stored at the first test, so a levelCount of 0 or less still yields
        // one level.
        if (GetLevelCount() >= levelCount)
            break;
        const CPlaneBuffer& current = *m_planeLevels.back();
        const int w = (current.GetWidth() + 1) / 2, h = (current.GetHeight() + 1) / 2;
        if (w < 2 || h < 2)
            break;
        auto next = std::make_unique<CPlaneBuffer>();
        if (!next->Create(w, h))
            throw CMemoryException();
        ReducePlane(current.GetSamples(), current.GetWidth(), current.GetHeight(), next->GetSamples(), w, h);
        m_planeLevels.push_back(std::move(next));
    }
    // Band-pass levels, finest first: level i + 1 is still Gaussian when level i uses it.
    for (int i = 0; i + 1 < GetLevelCount(); ++i) {
        const CPlaneBuffer& coarse = *m_planeLevels[i + 1];
        CPlaneBuffer& fine = *m_planeLevels[i];
        // Mode 0 subtracts in place. The last level is never a target and stays Gaussian, which
        // gives Collapse its starting point.
        pyramid::Expand(coarse.GetSamples(), coarse.GetWidth(), coarse.GetHeight(), fine.GetSamples(),
                        fine.GetWidth(), fine.GetHeight(), m_channels, m_channels, 0);
    }
}

void CImagePyramid::BuildAlphaPyramid(const std::uint8_t* pixels, int width, int height, int levelCount)
{
    FreePlaneLevels();
    FreeAlphaLevels();
    if (!pixels || width <= 0 || height <= 0)
        return;
    auto allocate = [](int w, int h) {
        return AlphaBlock(resample::AllocBlock(w, h, 1));
    };
    AlphaBlock base = allocate(width, height);
    std::uint8_t* a = base.get();
    // Each range writes only its own rows of the new block, so the ranges need no lock.
    CWorkerPool::Instance().ParallelFor(height, 16, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const std::uint8_t* s = pixels + static_cast<std::size_t>(y) * width * 4 + 3;
            std::uint8_t* d = a + static_cast<std::size_t>(y) * width;
            for (int x = 0; x < width; ++x)
                d[x] = s[4 * x];
        }
    });
    m_alphaLevels.push_back(std::move(base));
    int w = width, h = height;
    while (GetAlphaLevelCount() < levelCount) {
        const int nw = (w + 1) / 2, nh = (h + 1) / 2;
        if (nw < 2 || nh < 2)
            break;
        AlphaBlock next = allocate(nw, nh);
        // The result needs no test: nw and nh of at least 2 mean that w and h are at least 3, and
        // the halving is the one ReduceAlpha checks.
        ReduceAlpha(m_alphaLevels.back().get(), w, h, next.get(), nw, nh);
        m_alphaLevels.push_back(std::move(next));
        w = nw;
        h = nh;
    }
}

// Runs from coarse to fine, since a level must be whole again before it is expanded onto the next
// finer one. Call it once per build: afterwards the levels hold Gaussian values, and a second run
// would add the expanded levels again.
void CImagePyramid::Collapse()
{
    if (m_channels != 3)
        return;
    for (int i = GetLevelCount() - 2; i >= 0; --i) {
        const CPlaneBuffer& coarse = *m_planeLevels[i + 1];
        CPlaneBuffer& fine = *m_planeLevels[i];
        pyramid::Expand(coarse.GetSamples(), coarse.GetWidth(), coarse.GetHeight(), fine.GetSamples(),
                        fine.GetWidth(), fine.GetHeight(), m_channels, m_channels, 1);
    }
}

int CImagePyramid::ReducePlane(const std::int16_t* src, int width, int height, std::int16_t* dst, int dstWidth,
                               int dstHeight)
{
    // pyramid::Reduce is not told the destination size, so it has to be checked here; a width of 5
    // or 6 needs a dstWidth of 3.
    if (!src || !dst || width < 2 || height < 2 || dstWidth != (width + 1) / 2 || dstHeight != (height + 1) / 2)
        return 0;
    pyramid::Reduce(src, width, height, dst, m_channels);
    return 1;
}

int CImagePyramid::ReduceAlpha(const std::uint8_t* src, int width, int height, std::uint8_t* dst, int dstWidth,
                               int dstHeight)
{
    if (!src || !dst || width < 2 || height < 2 || dstWidth != (width + 1) / 2 || dstHeight != (height + 1) / 2)
        return 0;
    pyramid::Reduce(src, width, height, dst);
    return 1;
}

void CImagePyramid::ExpandPlane(const std::int16_t* coarse, int coarseWidth, int coarseHeight, std::int16_t* fine,
                                int fineWidth, int fineHeight, int mode)
{
    // A coarse side of 3 can come from a fine side of 5 or 6, so both fit.
    auto fits = [](int c, int f) { return c >= 1 && (f == 2 * c || f == 2 * c - 1); };
    if (!coarse || !fine || !fits(coarseWidth, fineWidth) || !fits(coarseHeight, fineHeight))
        return;
    pyramid::Expand(coarse, coarseWidth, coarseHeight, fine, fineWidth, fineHeight, 1, m_channels, mode);
}

void CImagePyramid::ApplySample(std::int16_t* samples, int x, int y, int width, int value, int mode)
{
    std::int16_t& s = samples[(static_cast<std::ptrdiff_t>(y) * width + x) * m_channels];
    // The sum is formed in 64 bits so that no int value can overflow before the clamp: 32000 plus
    // 1000 in mode 1 gives 33000 and is stored as 32767. Other modes leave the sample as it was.
    const long long v = mode == 0 ? s - static_cast<long long>(value)
                        : mode == 1 ? s + static_cast<long long>(value)
                        : mode == 2 ? value
                                    : s;
    s = static_cast<std::int16_t>(std::clamp(v, -32768LL, 32767LL));
}

int CImagePyramid::GetBaseWidth() const { return m_planeLevels.empty() ? 0 : m_planeLevels[0]->GetWidth(); }

int CImagePyramid::GetBaseHeight() const { return m_planeLevels.empty() ? 0 : m_planeLevels[0]->GetHeight(); }

void CImagePyramid::CopyBaseToBgra(std::uint8_t* pixels, int width, int height) const
{
    if (m_planeLevels.empty() || width != GetBaseWidth() || height != GetBaseHeight())
        return;
    m_planeLevels[0]->CopyToBgra(pixels, width, height);
}

CSize CImagePyramid::GetLevelSize(int index) const
{
    if (index < 0 || index >= GetLevelCount())
        return {};
    return {m_planeLevels[index]->GetWidth(), m_planeLevels[index]->GetHeight()};
}

std::int16_t* CImagePyramid::GetLevelSamples(int index) const
{
    return index >= 0 && index < GetLevelCount() ? m_planeLevels[index]->GetSamples() : nullptr;
}

std::uint8_t* CImagePyramid::GetAlphaLevel(int index) const
{
    return index >= 0 && index < GetAlphaLevelCount() ? m_alphaLevels[index].get() : nullptr;
}

int CImagePyramid::CopyFrom(const CImagePyramid& other)
{
    // Freeing the levels first would destroy the source of a self-copy.
    if (&other == this)
        return GetLevelCount();
    FreePlaneLevels();
    FreeAlphaLevels();
    for (const auto& level : other.m_planeLevels) {
        auto copy = std::make_unique<CPlaneBuffer>();
        copy->CopyFrom(*level);
        if (!copy->IsValid())
            throw CMemoryException();
        m_planeLevels.push_back(std::move(copy));
    }
    return GetLevelCount();
}

void CImagePyramid::ClearLevels()
{
    for (const auto& level : m_planeLevels)
        level->Fill(0, 0, 0, 0);
}
