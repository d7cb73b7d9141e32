// Automatic masking: the calculation from the guides painted in the workspace's overlay (its
// result waits there for review), and the object masks of the quick-mask and two-point tools,
// whose guides are laid out from the rectangle or the pins and whose result is added to the mask.
#include "docview/CorvalaDoc.h"

#include "composition/CompObject.h"
#include "composition/WaitCursor.h"
#include "docview/CalculateProgress.h"
#include "docview/IDocumentView.h"
#include "masking/GuideOverlayResult.h"
#include "masking/QuickMaskLayout.h"
#include "masking/SourceWorkspace.h"
#include "masking/SuggestionSegmenter.h"
#include "platform/base/BusyFlag.h"
#include "platform/base/MemoryException.h"
#include "platform/qt/GuardedApplication.h"
#include "platform/qt/MessageBox.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace {

// Pixels of the inputs made between two looks at Cancel.
constexpr std::size_t kBandPixels = std::size_t(1) << 18;

// A window of the current source (pixels, y from the top), which may reach past its edges.
struct MaskWindow {
    int left, top, width, height;
};

// Makes the segmenter's inputs for `window` of `source`, 3 bytes a pixel in rows from the top: the
// colours as red, green, blue (black outside the source), and the guides `mark(x, y, guide)` sets
// for each pixel of the window (byte 1 the background guide, byte 2 the object guide, all three
// cleared before). Cancel is answered (a report at 0) before each band of rows: false when pressed.
template <typename Mark>
bool MakeInputs(const CDib32& source, const MaskWindow& window, const Mark& mark, CCalculateProgress& progress,
                std::vector<std::uint8_t>& colours, std::vector<std::uint8_t>& guides)
{
    const int w = source.GetWidth(), h = source.GetHeight();
    const int width = window.width, height = window.height;
    colours.assign(3 * static_cast<std::size_t>(width) * height, 0);
    guides.assign(colours.size(), 0);
    const int bandRows = static_cast<int>(std::max<std::size_t>(1, kBandPixels / static_cast<std::size_t>(width)));
    for (int i = 0; i < height; ++i) {
        if (i % bandRows == 0 && !CCalculateProgress::Report(&progress, 0.0f))
            return false;
        std::uint8_t* g = guides.data() + static_cast<std::size_t>(i) * width * 3;
        for (int j = 0; j < width; ++j)
            mark(j, i, g + 3 * j);
        const int y = window.top + i;
        if (y < 0 || y >= h)
            continue;
        const std::uint8_t* s = source.GetBits() + static_cast<std::size_t>(h - 1 - y) * w * 4;
        std::uint8_t* c = colours.data() + static_cast<std::size_t>(i) * width * 3;
        for (int j = 0; j < width; ++j) {
            const int x = window.left + j;
            if (x < 0 || x >= w)
                continue;
            c[3 * j] = s[4 * x + 2];
            c[3 * j + 1] = s[4 * x + 1];
            c[3 * j + 2] = s[4 * x];
        }
    }
    return true;
}

// Weighs a run on a window of width x height pixels with its samples reduced by `reduction`,
// with the inputs its caller makes for it (the guides, the colours and the result, and the
// samples): one that cannot fit is the memory exception, before any of them is made. A run given
// its seeds (the quick mask's, `seeded`) keeps them beside the samples.
void WeighSegmentation(int width, int height, int reduction, bool seeded = false)
{
    const auto n = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    const int sw = width / reduction, sh = height / reduction;
    const auto samples = static_cast<std::uint64_t>(sw) * static_cast<std::uint64_t>(sh);
    const std::uint64_t bytes = 7 * n + 6 * samples;
    const kit::MemoryNeed inputs{bytes, bytes};
    // The seeds: the samples at most, and a run of black of each kind on either side of each row
    // of samples.
    const std::uint64_t seeds = samples + 4 * static_cast<std::uint64_t>(sh) + 4;
    if (!(seeded ? CSuggestionSegmenter::SeededRunFits(width, height, seeds, inputs)
                 : CSuggestionSegmenter::RunFits(width, height, sw, sh, inputs)))
        throw CMemoryException();
}

// Runs the segmenter on `window` of the current source with the guides `mark` sets (see
// MakeInputs) and the samples reduced by `reduction`, into `result`, one byte a pixel; with
// `layout`, the window is its part of the quick mask's crop and the run takes in the rest of the
// crop as the layout gives it. All of it, the inputs too, is the work `progress` runs on a thread
// of its own while the windows go on painting. False when it was cancelled, and when the source is
// no longer the current one, or its picture was replaced, when the work returns: the result is
// not for it.
template <typename Mark>
bool Segment(CSourceWorkspace& workspace, const MaskWindow& window, int reduction, const Mark& mark,
             CCalculateProgress& progress, std::vector<std::uint8_t>& result, const CQuickMaskLayout* layout = nullptr)
{
    const CDib32& source = *workspace.GetCurrentSourceImage();
    const std::uint8_t* const bits = source.GetBits();
    bool finished = false;
    progress.Run([&] {
        std::vector<std::uint8_t> colours, guides, sampleColours, sampleGuides;
        if (!MakeInputs(source, window, mark, progress, colours, guides) ||
            !CCalculateProgress::Report(&progress, 0.0f))
            return;
        CSuggestionSegmenter::ReduceSamples(colours.data(), guides.data(), window.width, window.height, reduction,
                                            sampleColours, sampleGuides);
        result.assign(static_cast<std::size_t>(window.width) * window.height, 0);
        CSuggestionSegmenter segmenter;
        segmenter.SetProgressCallback(&CCalculateProgress::Report, &progress);
        if (layout) {
            CSuggestionSegmenter::Seeds seeds;
            layout->CollectSeeds(sampleColours.data(), sampleGuides.data(), seeds);
            sampleColours = {};
            sampleGuides = {};
            segmenter.Run(colours.data(), window.width, window.height, guides.data(), result.data(),
                          std::move(seeds), layout->Surround());
        } else {
            segmenter.Run(colours.data(), window.width, window.height, guides.data(), result.data(),
                          sampleColours.data(), window.width / reduction, window.height / reduction,
                          sampleGuides.data());
        }
        // A Cancel pressed after the segmenter's last report counts too.
        finished = !segmenter.WasCancelled() && CCalculateProgress::Report(&progress, 1.0f);
    });
    return finished && workspace.GetCurrentSourceImage() == &source && source.GetBits() == bits;
}

// Adds a result of Segment into the current source's mask (saturating).
void AddIntoMask(CSourceWorkspace& workspace, const MaskWindow& window, const std::vector<std::uint8_t>& result)
{
    CDib32& source = *workspace.GetCurrentSourceImage();
    const int w = source.GetWidth(), h = source.GetHeight();
    for (int i = 0; i < window.height; ++i) {
        const int y = window.top + i;
        if (y < 0 || y >= h)
            continue;
        std::uint8_t* s = source.GetBits() + static_cast<std::size_t>(h - 1 - y) * w * 4;
        const std::uint8_t* r = result.data() + static_cast<std::size_t>(i) * window.width;
        for (int j = 0; j < window.width; ++j) {
            const int x = window.left + j;
            if (x >= 0 && x < w)
                s[4 * x + 3] = static_cast<std::uint8_t>(std::min(255, s[4 * x + 3] + r[j]));
        }
    }
}

} // namespace

bool CCorvalaDoc::RunMaskCalculation(const char* what, const std::function<bool(CCalculateProgress&)>& calculate)
{
    const CDib32& source = *m_workspace.GetCurrentSourceImage();
    IDocumentView* view = GetFirstView();
    CCalculateProgress progress(view ? view->GetDialogOwner() : nullptr, what, m_workspace.GetCurrentObject()->m_strFile,
                                std::to_string(source.GetWidth()) + " x " + std::to_string(source.GetHeight()));
    bool finished = false, refused = false;
    try {
        finished = calculate(progress);
    } catch (const std::bad_alloc&) {
        refused = true;
    } catch (const std::length_error&) {
        // A buffer asked for beyond what can be allocated at all.
        refused = true;
    } catch (const std::system_error&) {
        // No thread for the work: the memory has run out.
        refused = true;
    }
    if (refused)
        AfxMessageBox(CGuardedApplication::kMemoryMessage, MB_OK | MB_ICONWARNING);
    // Disabling the window for the dialog took the keyboard focus from the view.
    if (progress.ShowedDialog())
        FocusView();
    return finished;
}

void CCorvalaDoc::CalculateAutoMask()
{
    if (CBusyFlag::IsSet())
        return;
    CWaitCursor wait;
    CDib32* source = m_workspace.GetCurrentObject() ? m_workspace.GetCurrentSourceImage() : nullptr;
    const CDib32& overlay = m_workspace.GetOverlay();
    if (!source || !source->IsValid() || !overlay.IsValid() || overlay.GetWidth() != source->GetWidth() ||
        overlay.GetHeight() != source->GetHeight())
        return;
    const int reduction = m_nAutoMaskQuality == AutoMaskQuality::Precision ? 2 : 6;
    // Cancel leaves the overlay as it was; one that cannot fit is refused before anything is made.
    RunMaskCalculation("Masking by Suggestion", [&](CCalculateProgress& progress) {
        return CGuideOverlayResult(m_workspace)
            .ComputeFromGuides(reduction, &CCalculateProgress::Report, &progress,
                               [&progress](const std::function<void()>& work) { progress.Run(work); });
    });
    UpdateAllViews();
}

void CCorvalaDoc::SetGuideKind(GuideKind kind)
{
    m_workspace.SetOverlayKind(kind);
    // After a calculation the view shows the result: the guides come back into view.
    if (!m_workspace.GetShowGuides()) {
        m_workspace.SetShowGuides(1);
        m_workspace.UpdateWholeDisplay();
        UpdateAllViews();
    }
}

void CCorvalaDoc::ClearGuides()
{
    m_workspace.ClearOverlay();
    UpdateAllViews();
}

void CCorvalaDoc::QuickRectangleMask(int x1, int y1, int x2, int y2)
{
    CWaitCursor wait;
    CDib32* source = m_workspace.GetCurrentObject() ? m_workspace.GetCurrentSourceImage() : nullptr;
    // The mask's undo step is recorded as the run's result is added, and also when there is
    // nothing to calculate; a run refused or failed for memory, or cancelled, changes nothing.
    if (!source || !source->IsValid()) {
        Edit(EditUndo::Mask, nullptr);
        return;
    }
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    const std::int64_t rw = std::int64_t(x2) - x1, rh = std::int64_t(y2) - y1;
    // A rectangle without area leaves no room for the object guide: nothing to cut.
    if (rw < 1 || rh < 1) {
        Edit(EditUndo::Mask, nullptr);
        return;
    }
    // The work is done only where the crop comes within the margin of the source (the layout
    // brings in the rest of the crop); a crop that misses it changes no pixel.
    constexpr int kReduction = CQuickMaskLayout::kReduction;
    const CQuickMaskLayout layout(x1, y1, x2, y2, source->GetWidth(), source->GetHeight());
    const CQuickMaskLayout::Rect& part = layout.Part();
    const MaskWindow window{static_cast<int>(part.left), static_cast<int>(part.top), static_cast<int>(part.width),
                            static_cast<int>(part.height)};
    const auto mark = [&](int j, int i, std::uint8_t* g) { layout.Mark(window.left + j, window.top + i, g); };
    std::vector<std::uint8_t> result;
    if ((layout.TooLong() || !part.Empty()) &&
        !RunMaskCalculation("Quick Auto-Mask", [&](CCalculateProgress& progress) {
            // The run and its inputs are weighed before any of them is made.
            if (layout.TooLong())
                throw CMemoryException();
            WeighSegmentation(window.width, window.height, kReduction, true);
            return Segment(m_workspace, window, kReduction, mark, progress, result, &layout);
        }))
        return;
    Edit(EditUndo::Mask, [&] { AddIntoMask(m_workspace, window, result); });
    m_workspace.UpdateWholeDisplay();
    MarkCurrentSourceChanged();
}

void CCorvalaDoc::TwoPointMask(int bx, int by, int ox, int oy)
{
    CWaitCursor wait;
    CDib32* source = m_workspace.GetCurrentObject() ? m_workspace.GetCurrentSourceImage() : nullptr;
    // The mask's undo step as for the quick mask.
    constexpr int kReduction = 4;
    if (!source || !source->IsValid() || source->GetWidth() < kReduction || source->GetHeight() < kReduction) {
        Edit(EditUndo::Mask, nullptr);
        return;
    }
    const MaskWindow window{0, 0, source->GetWidth(), source->GetHeight()};
    // Background within 80 pixels of its pin, object within 40 of its pin.
    const auto mark = [=](int x, int y, std::uint8_t* g) {
        if ((x - bx) * (x - bx) + (y - by) * (y - by) < 6400)
            g[1] = 255;
        if ((x - ox) * (x - ox) + (y - oy) * (y - oy) < 1600)
            g[2] = 255;
    };
    // The run and its inputs are weighed before any of them is made.
    std::vector<std::uint8_t> result;
    if (!RunMaskCalculation("Two Point Auto-Mask", [&](CCalculateProgress& progress) {
            WeighSegmentation(window.width, window.height, kReduction);
            return Segment(m_workspace, window, kReduction, mark, progress, result);
        }))
        return;
    Edit(EditUndo::Mask, [&] { AddIntoMask(m_workspace, window, result); });
    m_workspace.UpdateWholeDisplay();
    MarkCurrentSourceChanged();
}
