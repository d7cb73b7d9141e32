// Automatic masking: the calculation from the guides painted in the workspace's overlay (its
// result waits there for review), and the object masks of the quick-mask and two-point tools,
// whose guides are laid out from the rectangle or the pins and whose result is added to the mask.
#include "docview/CorvalaDoc.h"

#include "composition/CompObject.h"
#include "composition/WaitCursor.h"
#include "docview/CalculateProgress.h"
#include "docview/IDocumentView.h"
#include "masking/GuideOverlayResult.h"
#include "masking/SourceWorkspace.h"
#include "masking/SuggestionSegmenter.h"
#include "platform/base/BusyFlag.h"
#include "platform/base/MemoryException.h"
#include "platform/qt/EventLoopWait.h"
#include "platform/qt/GuardedApplication.h"
#include "platform/qt/MessageBox.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace {

// The current source's pixels in the window (left, top, width, height) as red, green, blue rows
// from the top; outside the source black.
std::vector<std::uint8_t> SourceColours(const CDib32& source, int left, int top, int width, int height)
{
    const int w = source.GetWidth(), h = source.GetHeight();
    std::vector<std::uint8_t> colours(3 * static_cast<std::size_t>(width) * height, 0);
    for (int i = 0; i < height; ++i) {
        const int y = top + i;
        if (y < 0 || y >= h)
            continue;
        const std::uint8_t* s = source.GetBits() + static_cast<std::size_t>(h - 1 - y) * w * 4;
        std::uint8_t* c = colours.data() + static_cast<std::size_t>(i) * width * 3;
        for (int j = 0; j < width; ++j) {
            const int x = left + j;
            if (x < 0 || x >= w)
                continue;
            c[3 * j] = s[4 * x + 2];
            c[3 * j + 1] = s[4 * x + 1];
            c[3 * j + 2] = s[4 * x];
        }
    }
    return colours;
}

// Weighs a run on a window of width x height pixels with its samples reduced by `reduction`,
// with the inputs its caller makes for it (the guides, the colours and the result, and the
// samples): one that cannot fit is the memory exception, before any of them is made.
void WeighSegmentation(int width, int height, int reduction)
{
    const auto n = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    const int sw = width / reduction, sh = height / reduction;
    const std::uint64_t inputs = 7 * n + 6 * static_cast<std::uint64_t>(sw) * static_cast<std::uint64_t>(sh);
    if (n > CSuggestionSegmenter::kMostPixels ||
        !CSuggestionSegmenter::RunFits(width, height, sw, sh, kit::MemoryNeed{inputs, inputs}))
        throw CMemoryException();
}

// Runs the segmenter on the window of the current source with the guides (width x height, 3 bytes
// a pixel) into `result`, one byte a pixel. The segmentation runs on a thread of its own while the
// windows go on painting. False when the source is no longer the current one, or its picture was
// replaced, when the segmentation returns: the result is not for it.
bool Segment(CSourceWorkspace& workspace, int left, int top, int width, int height,
             const std::vector<std::uint8_t>& guides, int reduction, std::vector<std::uint8_t>& result)
{
    const CDib32& source = *workspace.GetCurrentSourceImage();
    const std::uint8_t* const bits = source.GetBits();
    const std::vector<std::uint8_t> colours = SourceColours(source, left, top, width, height);
    std::vector<std::uint8_t> sampleColours, sampleGuides;
    result.assign(static_cast<std::size_t>(width) * height, 0);
    CSuggestionSegmenter::ReduceSamples(colours.data(), guides.data(), width, height, reduction, sampleColours,
                                        sampleGuides);
    CSuggestionSegmenter segmenter;
    CEventLoopWait::Run([&] {
        segmenter.Run(colours.data(), width, height, guides.data(), result.data(), sampleColours.data(),
                      width / reduction, height / reduction, sampleGuides.data());
    });
    return workspace.GetCurrentSourceImage() == &source && source.GetBits() == bits;
}

// Adds a result of Segment into the current source's mask (saturating).
void AddIntoMask(CSourceWorkspace& workspace, int left, int top, int width, int height,
                 const std::vector<std::uint8_t>& result)
{
    CDib32& source = *workspace.GetCurrentSourceImage();
    const int w = source.GetWidth(), h = source.GetHeight();
    for (int i = 0; i < height; ++i) {
        const int y = top + i;
        if (y < 0 || y >= h)
            continue;
        std::uint8_t* s = source.GetBits() + static_cast<std::size_t>(h - 1 - y) * w * 4;
        const std::uint8_t* r = result.data() + static_cast<std::size_t>(i) * width;
        for (int j = 0; j < width; ++j) {
            const int x = left + j;
            if (x >= 0 && x < w)
                s[4 * x + 3] = static_cast<std::uint8_t>(std::min(255, s[4 * x + 3] + r[j]));
        }
    }
}

// Runs a mask calculation. The graph of a large source may not fit in memory: then the program's
// memory report is shown and the source, its mask and the guides stay as they were. Whether the
// calculation ran to its end.
template <typename Calculate>
bool CalculateWithinMemory(Calculate calculate)
{
    try {
        calculate();
        return true;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
        // A buffer asked for beyond what can be allocated at all.
    } catch (const std::system_error&) {
        // No thread for the calculation: the memory has run out.
    }
    AfxMessageBox(CGuardedApplication::kMemoryMessage, MB_OK | MB_ICONWARNING);
    return false;
}

} // namespace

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
    // The segmentation on a thread of its own while the windows go on painting: under the wait
    // cursor, and after about a second in the progress dialog, whose Cancel leaves the overlay as
    // it was. One that cannot fit is refused before anything is made.
    IDocumentView* view = GetFirstView();
    CCalculateProgress progress(view ? view->GetDialogOwner() : nullptr, m_workspace.GetCurrentObject()->m_strFile,
                                std::to_string(source->GetWidth()) + " x " + std::to_string(source->GetHeight()));
    CalculateWithinMemory([&] {
        CGuideOverlayResult(m_workspace)
            .ComputeFromGuides(reduction, &CCalculateProgress::Report, &progress,
                               [&progress](const std::function<void()>& work) { progress.Run(work); });
    });
    // Disabling the window for the dialog took the keyboard focus from the view.
    if (progress.ShowedDialog())
        FocusView();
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
    // nothing to calculate; a run refused or failed for memory changes nothing.
    if (!source || !source->IsValid()) {
        Edit(EditUndo::Mask, nullptr);
        return;
    }
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    const int rw = x2 - x1, rh = y2 - y1;
    // A rectangle without area leaves no room for the object guide: nothing to cut.
    if (rw < 1 || rh < 1) {
        Edit(EditUndo::Mask, nullptr);
        return;
    }
    constexpr int kMargin = 60;
    const int cw = rw + 2 * kMargin, ch = rh + 2 * kMargin;
    const int cx = std::max((cw - 1) / 2, 1), cy = std::max((ch - 1) / 2, 1);
    const double ax = rw * 0.25, ay = rh * 0.25;
    // Background along the margin, object in the ellipse with a quarter of the rectangle's sides.
    // The run and its inputs are weighed before any of them is made.
    std::vector<std::uint8_t> result;
    bool landed = false;
    const auto calculate = [&] {
        WeighSegmentation(cw, ch, 6);
        std::vector<std::uint8_t> guides(3 * static_cast<std::size_t>(cw) * ch, 0);
        for (int i = 0; i < ch; ++i)
            for (int j = 0; j < cw; ++j) {
                std::uint8_t* g = guides.data() + 3 * (static_cast<std::size_t>(i) * cw + j);
                if (j < kMargin || j > cw - kMargin || i < kMargin || i > ch - kMargin)
                    g[1] = 255;
                const double u = (j - cx) / ax, v = (i - cy) / ay;
                if (u * u + v * v <= 1.0)
                    g[2] = 255;
            }
        landed = Segment(m_workspace, x1 - kMargin, y1 - kMargin, cw, ch, guides, 6, result);
    };
    if (!CalculateWithinMemory(calculate) || !landed)
        return;
    Edit(EditUndo::Mask, [&] { AddIntoMask(m_workspace, x1 - kMargin, y1 - kMargin, cw, ch, result); });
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
    const int w = source->GetWidth(), h = source->GetHeight();
    // Background within 80 pixels of its pin, object within 40 of its pin. The run and its inputs
    // are weighed before any of them is made.
    std::vector<std::uint8_t> result;
    bool landed = false;
    const auto calculate = [&] {
        WeighSegmentation(w, h, kReduction);
        std::vector<std::uint8_t> guides(3 * static_cast<std::size_t>(w) * h, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                std::uint8_t* g = guides.data() + 3 * (static_cast<std::size_t>(y) * w + x);
                if ((x - bx) * (x - bx) + (y - by) * (y - by) < 6400)
                    g[1] = 255;
                if ((x - ox) * (x - ox) + (y - oy) * (y - oy) < 1600)
                    g[2] = 255;
            }
        landed = Segment(m_workspace, 0, 0, w, h, guides, kReduction, result);
    };
    if (!CalculateWithinMemory(calculate) || !landed)
        return;
    Edit(EditUndo::Mask, [&] { AddIntoMask(m_workspace, 0, 0, w, h, result); });
    m_workspace.UpdateWholeDisplay();
    MarkCurrentSourceChanged();
}
