#pragma once

#include "imaging/PlaneBuffer.h"
#include "platform/base/Size.h"

#include <cstdint>
#include <memory>
#include <vector>

// Laplacian pyramids of 3-channel images (signed 16-bit CPlaneBuffer levels) and Gaussian
// pyramids of an alpha channel (8-bit levels), built with the 1-4-6-4-1 binomial REDUCE and its
// interpolating EXPAND in exact integer arithmetic. Level 0 is the full size; each next level is
// half as wide and half as high, rounded up, and no level has a side below 2 unless level 0 does.
// One pyramid holds plane levels or alpha levels, never both: every build frees both.
class CImagePyramid {
public:
    CImagePyramid() = default;
    virtual ~CImagePyramid();
    CImagePyramid(const CImagePyramid&) = delete;
    CImagePyramid& operator=(const CImagePyramid&) = delete;

    void FreePlaneLevels();
    void FreeAlphaLevels();

    // Laplacian pyramid of 4-byte pixels (byte 3 ignored) or 3-byte pixels, at most levelCount
    // levels (at least one). Every level but the last holds a band-pass difference.
    void BuildFromBgra(const std::uint8_t* pixels, int width, int height, int levelCount);
    void BuildFromRgb(const std::uint8_t* pixels, int width, int height, int levelCount);
    // Gaussian pyramid of byte 3 of 4-byte pixels.
    void BuildAlphaPyramid(const std::uint8_t* pixels, int width, int height, int levelCount);
    // Rebuilds level 0 from the band-pass levels, in place.
    void Collapse();

    // One REDUCE into a (dstWidth × dstHeight) = ((width + 1) / 2 × (height + 1) / 2) plane;
    // returns 0 and writes nothing when a side is below 2 or the destination size is not that.
    int ReducePlane(const std::int16_t* src, int width, int height, std::int16_t* dst, int dstWidth, int dstHeight);
    int ReduceAlpha(const std::uint8_t* src, int width, int height, std::uint8_t* dst, int dstWidth, int dstHeight);
    // EXPAND of one channel (pointers at that channel's first sample, pixels `channels` samples
    // apart) onto a fine level of 2 × coarse − 1 or 2 × coarse per side; nothing for other sizes.
    // mode 0 subtracts, 1 adds, 2 stores. Results saturate to the 16-bit range.
    void ExpandPlane(const std::int16_t* coarse, int coarseWidth, int coarseHeight, std::int16_t* fine,
                     int fineWidth, int fineHeight, int mode);
    // The write of ExpandPlane on the sample at (y × width + x) × channels, saturating.
    void ApplySample(std::int16_t* samples, int x, int y, int width, int value, int mode);

    int GetBaseWidth() const;
    int GetBaseHeight() const;
    void CopyBaseToBgra(std::uint8_t* pixels, int width, int height) const;
    int GetLevelCount() const { return static_cast<int>(m_planeLevels.size()); }
    int GetAlphaLevelCount() const { return static_cast<int>(m_alphaLevels.size()); }
    CSize GetLevelSize(int index) const;
    std::int16_t* GetLevelSamples(int index) const;
    std::uint8_t* GetAlphaLevel(int index) const;
    int GetChannels() const { return m_channels; }

    // Frees both own arrays and copies other's plane levels (not its alpha levels); returns the
    // number of levels copied.
    int CopyFrom(const CImagePyramid& other);
    // Every sample of every plane level becomes 0.
    void ClearLevels();

private:
    struct FreeBlock {
        void operator()(std::uint8_t* p) const;
    };
    using AlphaBlock = std::unique_ptr<std::uint8_t[], FreeBlock>;

    void BuildFromPixels(const std::uint8_t* pixels, int width, int height, int levelCount, int bytesPerPixel);

    int m_channels = 3;
    std::vector<std::unique_ptr<CPlaneBuffer>> m_planeLevels;
    std::vector<AlphaBlock> m_alphaLevels;
};
