#pragma once

#include "composition/SmudgeFix.h"
#include "imaging/kit/WorkerPool.h"

#include <cstdint>
#include <functional>
#include <memory>

class CCompObject;
class CGrayBuffer;

// Blends one rendered object image into a destination picture with a multi-scale (Laplacian
// pyramid) blend, so that the object's colour and light fade into the backdrop at coarse scales
// while its detail stays sharp. On the way it applies the object's colour adjustments, knock-out
// mask, 3D corner warp, focus (sharpen or one of five blurs), opacity and ambient light, and
// afterwards the smudge or halo fix. With the shadow flag it instead darkens the destination by
// the object's blurred alpha (floor shadows and shadow clones).
//
// Every size-dependent radius scales with destination width × 0.001, so a draft and a
// full-resolution blend of the same composition look alike. Nothing is kept between calls, unless
// a KeepCanvasPlanes lives on the calling thread.
class CObjectCompositor {
public:
    // Ranges that outside values (project files, sliders) are clamped to before use.
    static constexpr int kMinBlendDepth = 1;
    static constexpr int kMaxBlendDepth = 16;
    static constexpr int kMaxFocus = 100;
    static constexpr int kMaxBlurMode = 4;
    static constexpr int kMaxSmudgeFix = static_cast<int>(SmudgeFix::Halo);
    // Upper bound of the focus blur's sigma, whatever the picture's width.
    static constexpr double kMaxBlurSigma = 256.0;

    // destination: 4-byte pixels (blue, green, red, alpha), rows bottom-up, changed in place.
    // image: the object's rendered image in the same layout; its alpha is the mask. Never changed.
    // x, y: destination column of the image's left edge and row (from the bottom) of its bottom
    // row; either may lie outside the destination.
    // blendDepth: pyramid levels (below 1 counts as 1); opacity and ambient: percent; focus:
    // negative blurs, positive sharpens. knockOut may be null or empty; shadow non-zero selects
    // the shadow path. object is never null.
    static void CompositeObject(std::uint8_t* destination, int destWidth, int destHeight, const std::uint8_t* image,
                                int imageWidth, int imageHeight, int x, int y, int blendDepth, int opacity,
                                int ambient, int focus, const CGrayBuffer* knockOut, int shadow,
                                const CCompObject* object);

    // While one lives, the blends on its thread keep their whole-canvas planes for the next blend
    // (a render blends every object onto the same canvas) instead of handing them back to the
    // buffer pool, where blocks taken in between could push them out.
    class KeepCanvasPlanes {
    public:
        struct Planes;
        KeepCanvasPlanes();
        ~KeepCanvasPlanes();
        KeepCanvasPlanes(const KeepCanvasPlanes&) = delete;
        KeepCanvasPlanes& operator=(const KeepCanvasPlanes&) = delete;

    private:
        std::unique_ptr<Planes> m_planes;
        Planes* m_previous;
    };

    // While one lives, the blends on its thread call `done` on that thread between bands of
    // kReportRows rows of their passes over the whole canvas and after each of their steps on the
    // coarser levels, with the share of the blend done so far (0 to 1, never going back), so that a
    // large picture's progress moves as the blend goes.
    class ReportBands {
    public:
        explicit ReportBands(std::function<void(double)> done);
        ~ReportBands();
        ReportBands(const ReportBands&) = delete;
        ReportBands& operator=(const ReportBands&) = delete;

    private:
        std::function<void(double)> m_done;
        const std::function<void(double)>* m_previous;
    };
    static constexpr int kReportRows = 256;

    // While one lives, and a ReportBands lives on its thread, the passes over whole pictures on
    // that thread that report nothing of their own (blurs, warps, the stereo views, the flare)
    // move the reporter's share from `from` toward `to` after each run of the worker pool (see
    // CWorkerPool::ScopedRunReport): each pass `firstPass` of the way that is left (half by
    // default; 1 for a step that is one pass).
    class ReportPasses {
    public:
        ReportPasses(double from, double to, double firstPass = 0.5);
        ~ReportPasses();
        ReportPasses(const ReportPasses&) = delete;
        ReportPasses& operator=(const ReportPasses&) = delete;

    private:
        std::unique_ptr<CWorkerPool::ScopedRunReport> m_runs;
        int m_passes = 0;
    };

    // While one lives, the next blend (not a shadow) on its thread calls `release` as soon as it
    // has copied the object image into its own work image, and never reads the image after: the
    // caller can give up a large object's pixels before the blend builds its pyramids.
    class ReleaseImageAfterCopy {
    public:
        explicit ReleaseImageAfterCopy(std::function<void()> release);
        ~ReleaseImageAfterCopy();
        ReleaseImageAfterCopy(const ReleaseImageAfterCopy&) = delete;
        ReleaseImageAfterCopy& operator=(const ReleaseImageAfterCopy&) = delete;

    private:
        std::function<void()> m_release;
        std::function<void()>* m_previous;
    };

    // Lets tests compare the blend whose object and mask pyramids cover only boxes around the
    // object's footprint (and the shadow drawn on such a box) with the whole-canvas build.
    static void SetRowBandsEnabled(bool enabled);
};
