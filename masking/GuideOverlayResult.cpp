/*
 * Moves masks between the source's alpha and the overlay's alpha, and computes new ones from the
 * painted guides. A computed mask first lands in the overlay, where OverlayHasResult finds it, and
 * reaches the source through ApplyOverlayResult. ComputeFromGuides works on planes of its own, so
 * that the long part can run through the caller's runner, and writes to the overlay after the run
 * has ended uncancelled and the workspace still shows the same pictures.
 */
#include "masking/GuideOverlayResult.h"

#include "imaging/Dib32.h"
#include "imaging/kit/BufferPool.h"
#include "masking/PooledArray.h"
#include "masking/SourceWorkspace.h"
#include "masking/SuggestionSegmenter.h"
#include "platform/base/MemoryException.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Pixels of the inputs made between two looks at Cancel.
constexpr std::size_t kBandPixels = std::size_t(1) << 18;

} // namespace

// The other methods dereference the source pointer and read the overlay's bits on the strength of
// this test or, for the hair copy, of a check of their own.
bool CGuideOverlayResult::Ready() const
{
    return m_workspace.GetCurrentObject() && m_workspace.GetCurrentSourceImage() &&
           m_workspace.GetOverlay().IsValid();
}

void CGuideOverlayResult::CopyMaskToOverlay()
{
    if (!Ready())
        return;
    const CDib32& source = *m_workspace.GetCurrentSourceImage();
    CDib32& overlay = m_workspace.GetOverlay();
    // One index walks both buffers below, so unequal sizes would pair the wrong pixels or run past
    // the smaller one.
    if (source.GetWidth() != overlay.GetWidth() || source.GetHeight() != overlay.GetHeight())
        return;
    const std::size_t n = static_cast<std::size_t>(source.GetWidth()) * source.GetHeight();
    for (std::size_t i = 0; i < n; ++i)
        overlay.GetBits()[4 * i + 3] = source.GetBits()[4 * i + 3];
}

int CGuideOverlayResult::OverlayHasResult() const
{
    if (!Ready())
        return 0;
    const CDib32& overlay = m_workspace.GetOverlay();
    const std::size_t n = static_cast<std::size_t>(overlay.GetWidth()) * overlay.GetHeight();
    for (std::size_t i = 0; i < n; ++i)
        if (overlay.GetBits()[4 * i + 3] > 20)
            return 1;
    return 0;
}

void CGuideOverlayResult::DropHairMaskCopy()
{
    // For other guide kinds the overlay's alpha is left alone, since it may be a computed mask
    // waiting to be applied.
    if (m_workspace.GetOverlayKind() != GuideKind::Hair || !m_workspace.GetOverlay().IsValid())
        return;
    CDib32& overlay = m_workspace.GetOverlay();
    const std::size_t n = static_cast<std::size_t>(overlay.GetWidth()) * overlay.GetHeight();
    std::uint8_t* o = overlay.GetBits();
    for (std::size_t i = 0; i < n; ++i)
        o[4 * i + 3] = 0;
}

void CGuideOverlayResult::ApplyOverlayResult(ResultMerge merge)
{
    if (!Ready())
        return;
    m_workspace.MarkCurrentObjectChanged();
    CDib32& source = *m_workspace.GetCurrentSourceImage();
    const CDib32& overlay = m_workspace.GetOverlay();
    if (source.GetWidth() != overlay.GetWidth() || source.GetHeight() != overlay.GetHeight())
        return;
    const std::size_t n = static_cast<std::size_t>(source.GetWidth()) * source.GetHeight();
    std::uint8_t* s = source.GetBits();
    const std::uint8_t* o = overlay.GetBits();
    const bool add = merge == ResultMerge::Add;
    // With 200 in the source and 100 in the overlay, Add gives 255, held there instead of wrapping
    // to 44, and Replace gives 100.
    for (std::size_t i = 0; i < n; ++i)
        s[4 * i + 3] = add ? static_cast<std::uint8_t>(std::min(255, s[4 * i + 3] + o[4 * i + 3])) : o[4 * i + 3];
    m_workspace.UpdateWholeDisplay();
}

bool CGuideOverlayResult::ComputeFromGuides(int reduction, CMaxFlowGraph::ProgressFn progress, void* context,
                                            const Runner& runner)
{
    if (!Ready())
        return false;
    const CDib32& source = *m_workspace.GetCurrentSourceImage();
    CDib32& overlay = m_workspace.GetOverlay();
    const int w = source.GetWidth(), h = source.GetHeight();
    if (w != overlay.GetWidth() || h != overlay.GetHeight())
        return false;
    // Holding the reduction to the shorter side keeps both sample sides at 1 or more: a source 3
    // pixels wide asked for 6 gets 3, hence sw = 1.
    reduction = std::clamp(reduction, 1, std::min(w, h));
    const int sw = w / reduction, sh = h / reduction;

    // Segmenter inputs: top-down rows, colours red/green/blue, guides in bytes 1 (background)
    // and 2 (object), the result, and their samples. They and the graph are weighed before any
    // of them is made.
    const std::size_t n = static_cast<std::size_t>(w) * h;
    // Six bytes a sample: three of colour and three of guide.
    const std::uint64_t samples = 6 * static_cast<std::uint64_t>(sw) * static_cast<std::uint64_t>(sh);
    const kit::MemoryNeed inputs = 2 * CBufferPool::Need(3 * static_cast<std::uint64_t>(n)) + CBufferPool::Need(n) +
                                   kit::MemoryNeed{samples, samples};
    // This has to come before the first Resize, so that a refusal leaves nothing half made.
    if (!CSuggestionSegmenter::RunFits(w, h, sw, sh, inputs))
        throw CMemoryException();
    // The inputs are made in the work too: a large source's planes take seconds to fill, which
    // would keep the windows from painting and the progress dialog from opening. Cancel is
    // answered before each band of rows, and once more after the segmenter's last report.
    CPooledArray<std::uint8_t> colours, guides, result;
    // Kept to tell after the run whether the overlay still has the same buffer.
    const std::uint8_t* const overlayBits = overlay.GetBits();
    // The work only reads the overlay, and must not take its pixels for writing.
    const CDib32& guidePicture = overlay;
    bool cancelled = false;
    // A cancel sticks: once `progress` has answered false it is not asked again from here, and
    // later calls return false at once.
    const auto proceed = [&](float fraction) {
        cancelled = cancelled || (progress && !progress(context, fraction));
        return !cancelled;
    };
    const auto work = [&] {
        colours.Resize(3 * n);
        guides.Resize(3 * n);
        result.Resize(n);
        // A width of 4000 gives 262144 / 4000 = 65 rows a band; a row wider than a whole band
        // still gives 1, which keeps the modulo below valid.
        const int bandRows = static_cast<int>(std::max<std::size_t>(1, kBandPixels / static_cast<std::size_t>(w)));
        for (int r = 0; r < h; ++r) {
            if (r % bandRows == 0 && !proceed(0.0f))
                return;
            // Workspace rows run bottom-up and the segmenter's top-down, so row r is read from h -
            // 1 - r; the result is turned back the same way below.
            const std::uint8_t* s = source.GetBits() + static_cast<std::size_t>(h - 1 - r) * w * 4;
            const std::uint8_t* o = guidePicture.GetBits() + static_cast<std::size_t>(h - 1 - r) * w * 4;
            std::uint8_t* c = colours.data() + static_cast<std::size_t>(r) * w * 3;
            std::uint8_t* g = guides.data() + static_cast<std::size_t>(r) * w * 3;
            for (int x = 0; x < w; ++x) {
                c[3 * x] = s[4 * x + 2];
                c[3 * x + 1] = s[4 * x + 1];
                c[3 * x + 2] = s[4 * x];
                g[3 * x] = 0;
                g[3 * x + 1] = o[4 * x + 1];
                g[3 * x + 2] = o[4 * x];
            }
        }
        if (!proceed(0.0f))
            return;
        std::vector<std::uint8_t> sampleColours, sampleGuides;
        CSuggestionSegmenter::ReduceSamples(colours.data(), guides.data(), w, h, reduction, sampleColours,
                                            sampleGuides);
        CSuggestionSegmenter segmenter;
        segmenter.SetProgressCallback(progress, context);
        segmenter.Run(colours.data(), w, h, guides.data(), result.data(), sampleColours.data(), sw, sh,
                      sampleGuides.data());
        // When the segmenter was cancelled itself, the final question at 1 is skipped.
        cancelled = segmenter.WasCancelled() || !proceed(1.0f);
    };
    // `work` refers to locals of this call and its outcome is read right after, so a runner must
    // not return before the work has finished.
    if (runner)
        runner(work);
    else
        work();
    if (cancelled)
        return false;
    // The runner may keep the windows live: the result goes only into the overlay and beside the
    // source it was worked out from.
    if (!m_workspace.IsOverlayMode() || m_workspace.GetCurrentSourceImage() != &source ||
        overlay.GetBits() != overlayBits || overlay.GetWidth() != w || overlay.GetHeight() != h)
        return false;
    for (int r = 0; r < h; ++r) {
        std::uint8_t* o = overlay.GetBits() + static_cast<std::size_t>(h - 1 - r) * w * 4;
        const std::uint8_t* m = result.data() + static_cast<std::size_t>(r) * w;
        for (int x = 0; x < w; ++x)
            o[4 * x + 3] = m[x];
    }
    // With the guides hidden the fresh alpha is what the display shows.
    m_workspace.SetShowGuides(0);
    m_workspace.UpdateWholeDisplay();
    return true;
}
