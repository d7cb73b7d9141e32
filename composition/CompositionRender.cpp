// CComposition: the draft and full-resolution renders, the unblended render, the colour-adjustment
// preview and the plain backdrop copy.
#include "composition/CompObject.h"
#include "composition/Composition.h"
#include "composition/FrameServices.h"
#include "composition/KitBridge.h"
#include "composition/ObjectCompositor.h"
#include "composition/ObjectList.h"
#include "composition/ObjectOriginal.h"
#include "composition/ObjectRender.h"
#include "composition/OriginalStore.h"
#include "composition/PreparedRenderHook.h"
#include "composition/PreviewBlend.h"
#include "composition/RenderProgress.h"
#include "composition/RenderView.h"
#include "composition/StageLights.h"
#include "imaging/BlurFilter.h"
#include "imaging/ImagePyramid.h"
#include "imaging/kit/BufferPool.h"
#include "imaging/kit/DecodeProgress.h"
#include "imaging/kit/Geometry.h"
#include "imaging/kit/KitState.h"
#include "imaging/kit/WorkerPool.h"
#include "platform/base/MemoryException.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace {

// Longest wait of the render's thread for work on another thread before it polls the dialog.
constexpr std::chrono::milliseconds kPollInterval(100);
// Of an object's render, the share the wait for its original read ahead covers.
constexpr double kOriginalWaitShare = 0.5;

std::function<bool()>& ThreadStartHook()
{
    static std::function<bool()> hook;
    return hook;
}

// Runs `work` on a thread of its own (std::async). A thread the system cannot give (out of
// memory or of threads) is the memory exception: the render ends with the memory report.
template <class Work>
auto StartOwnThread(Work&& work)
{
    try {
        if (const auto& fail = ThreadStartHook(); fail && fail())
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        return std::async(std::launch::async, std::forward<Work>(work));
    } catch (const std::system_error&) {
        throw CMemoryException();
    }
}

// How far a render on another thread has gone, in steps of the bar, for the render's thread to
// follow while it waits for it.
class SharedSteps {
public:
    // Whether the steps rose.
    bool Set(int steps)
    {
        {
            std::lock_guard lock(m_mutex);
            if (steps <= m_steps)
                return false;
            m_steps = steps;
        }
        m_wake.notify_all();
        return true;
    }
    void Finish()
    {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_wake.notify_all();
    }
    // The steps as soon as they pass `seen` or the render ends (then `finished` is set), or after
    // `limit` at the latest.
    int WaitPast(int seen, bool& finished, std::chrono::milliseconds limit)
    {
        std::unique_lock lock(m_mutex);
        m_wake.wait_for(lock, limit, [&] { return m_finished || m_steps > seen; });
        finished = m_finished;
        return m_steps;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    int m_steps = 0;
    bool m_finished = false;
};

// Thrown from a report between runs of rows once Cancel was pressed (or, on the first object's
// thread, once the render has stopped): the work in progress unwinds to the render's start.
struct RenderCancelled {};

// Grey checkerboard of the empty composition.
constexpr int kEmptyCanvasSize = 1000;
constexpr int kEmptyCanvasCell = 50;
constexpr COLORREF kEmptyCanvasDark = 0x6A6A6A;
constexpr COLORREF kEmptyCanvasLight = 0x727272;

constexpr int kRowChunk = 32;

// Positions of the full-resolution render's progress bar per stage (the backdrop, then each
// object): the bar moves within a stage as its passes over the picture go, band by band.
constexpr int kProgressSteps = 100;
// Of an object's stage: the share of its render (the rest is its blend); of the backdrop's, the
// shares of decoding its file, of filling the main buffer and of its lights (the rest is its
// colour adjustments).
constexpr int kObjectRenderSteps = 20;
constexpr int kBackdropDecodeSteps = 50;
constexpr int kBackdropFillSteps = 15;
// With stage lights, their share of the backdrop's stage, after the fill.
constexpr int kBackdropLightsSteps = 15;
// In anaglyph mode, the backdrop's second-eye view: the end of the backdrop's stage.
constexpr int kBackdropStereoSteps = 10;
// With a lens flare or in anaglyph mode: the end of the last stage, where they are made.
constexpr int kFinishSteps = 10;

// Runs fn on rows [0, count) in runs of the blends' reporting rows, the rows of each run spread
// over the workers, and calls after(rows done) on this thread after each run.
void ForRowRuns(int count, const std::function<void(int, int)>& fn, const std::function<void(int)>& after)
{
    constexpr int kRun = CObjectCompositor::kReportRows;
    for (int r0 = 0; r0 < count; r0 += kRun) {
        const int r1 = std::min(count, r0 + kRun);
        CWorkerPool::Instance().ParallelFor(r1 - r0, kRowChunk, [&](int a, int b) { fn(r0 + a, r0 + b); });
        after(r1);
    }
}

// A position in pixels, truncated toward zero and kept far from the int range's ends, so that
// the sums made from it cannot overflow; a value that is not a number counts as 0.
int ToPixel(double v)
{
    constexpr double kLimit = 1 << 29;
    if (!(v == v))
        return 0;
    return static_cast<int>(std::clamp(v, -kLimit, kLimit));
}

std::string Format(const char* format, int value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string FormatSize(int width, int height)
{
    char text[64];
    std::snprintf(text, sizeof text, "%d x %d", width, height);
    return text;
}

// Turns and flips a decoded top-down red, green, blue picture: first clockwise by the backdrop's
// total rotation, then left-right, then top-bottom.
void TurnAndFlip(KitPicture& picture, int rotation, int flippedH, int flippedV)
{
    if (rotation == 90 || rotation == 180 || rotation == 270) {
        const bool swap = rotation != 180;
        KitPicture turned;
        turned.width = swap ? picture.height : picture.width;
        turned.height = swap ? picture.width : picture.height;
        turned.bitsPerPixel = 24;
        if (turned.Allocate() != kKitOk)
            throw CMemoryException();
        kit::QuickRotate(picture.pixels.get(), picture.width, picture.height, picture.RowBytes(),
                         turned.pixels.get(), turned.RowBytes(), rotation / 90 - 1, 3);
        picture = std::move(turned);
    }
    if (flippedH)
        kit::HorizontalFlip(picture.pixels.get(), picture.width, picture.height, 3, picture.RowBytes());
    if (flippedV)
        kit::VerticalFlip(picture.pixels.get(), picture.RowBytes(), picture.height);
}

// Top-down red, green, blue rows into the buffer's bottom-up blue, green, red pixels, alpha 0;
// after(rows done) after each run of rows.
void FillFromRgbTopDown(CDib32& buffer, const std::uint8_t* rgb, const std::function<void(int)>& after)
{
    const int width = buffer.GetWidth(), height = buffer.GetHeight();
    std::uint8_t* bits = buffer.GetBits();
    ForRowRuns(height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const std::uint8_t* s = rgb + static_cast<std::size_t>(height - 1 - y) * width * 3;
            std::uint8_t* d = bits + static_cast<std::size_t>(y) * width * 4;
            for (int x = 0; x < width; ++x, s += 3, d += 4) {
                d[0] = s[2];
                d[1] = s[1];
                d[2] = s[0];
                d[3] = 0;
            }
        }
    }, after);
}


// The backdrop file decoded on its own thread (without the worker pool, which the first object's
// render is using meanwhile), counting its rows on `rows` and giving up when `stop` is set.
struct BackdropRead {
    bool ok = false;
    int error = 0; // why it failed: the image-file object's or the kit's code
    KitPicture file;
};

std::future<BackdropRead> StartBackdropRead(const std::string& path, CDecodeProgress& rows,
                                            const std::atomic<bool>& stop)
{
    return StartOwnThread([path, &rows, &stop] {
        CWorkerPool::ScopedInline alone;
        // However the read ends (an exception too), the waiter is woken for good.
        struct Counting {
            Counting(CDecodeProgress& rows, const std::atomic<bool>& stop) : rows(rows)
            {
                kit::SetDecodeProgress(&rows);
                kit::SetCancelCheck([&stop] { return stop.load(std::memory_order_relaxed); });
            }
            ~Counting()
            {
                kit::SetCancelCheck({});
                kit::SetDecodeProgress(nullptr);
                rows.Finish();
            }
            CDecodeProgress& rows;
        } counting(rows, stop);
        BackdropRead read;
        read.ok = kitbridge::LoadImageFile(path, false, read.file, &read.error);
        if (read.ok && read.file.bitsPerPixel != 24) {
            read.ok = false;
            read.error = kKitErrFormat;
        }
        return read;
    });
}

// The first visible object, rendered at full resolution while the backdrop decodes, with the
// export scale the backdrop's header gives; its outcome (a failed read, an exception) is
// reported when the render reaches it, as if it were rendered there.
struct Prepared {
    int index = -1;
    double scale = 0.0;
    bool ok = false;
    std::exception_ptr error;
};

// Object `index` of the list rendered at full resolution at the export scale, from the original
// read ahead for it when there is one; the next original is read ahead meanwhile. `report` hears
// the share of the render done, on this thread, as its passes over rows go.
bool RenderObjectFullResolution(CObjectList& objects, CCompObject& object, int index, double scale, COriginalStore& ahead,
                                const std::function<void(double)>& report)
{
    const objrender::ReportRows reporting(report);
    // Waiting for the original read ahead, the bar follows the read's rows over the first part
    // of the render's share (the render's own reports go on from there).
    double waited = 0.0;
    const std::shared_ptr<const CObjectOriginal> original = ahead.Take(
        index,
        [&](double rows) {
            waited = std::max(waited, kOriginalWaitShare * rows);
            report(waited);
        },
        kPollInterval);
    if (waited > 0.0)
        objrender::ReportSpan(waited, waited);
    if (!ahead.Reading())
        ahead.Start(index + 1);
    const int targetWidth = ToPixel(object.m_nRenderWidth * scale);
    const int targetHeight = ToPixel(object.m_nRenderHeight * scale);
    const CCompObject* source = object.m_nCloneOf > 0 ? objects.FindObjectById(object.m_nCloneOf) : nullptr;
    const bool rendered = object.RenderFullResolution(targetWidth, targetHeight, scale, source, original.get()) != 0;
    ahead.Release(index);
    return rendered;
}

std::function<void(bool)>& PreparedRenderHook()
{
    static std::function<void(bool)> hook;
    return hook;
}

} // namespace

void SetPreparedRenderHookForTesting(std::function<void(bool finished)> hook)
{
    PreparedRenderHook() = std::move(hook);
}

void SetRenderThreadStartHookForTesting(std::function<bool()> fail) { ThreadStartHook() = std::move(fail); }

// ---- Buffers ----

void CComposition::FillEmptyCanvas()
{
    m_main.Create(kEmptyCanvasSize, kEmptyCanvasSize);
    m_main.FillCheckerboard(kEmptyCanvasCell, kEmptyCanvasDark, kEmptyCanvasLight);
}

bool CComposition::FillMainFromBackdrop()
{
    if (!m_pBackdrop || m_nWorkWidth <= 0 || m_nWorkHeight <= 0)
        return false;
    m_main.SetFrom24Bit(m_pBackdrop, m_nWorkWidth, m_nWorkHeight);
    return true;
}

void CComposition::CopyBackdropToBuffer() { FillMainFromBackdrop(); }

bool CComposition::IsCacheValid() const
{
    if (!m_cache.IsValid() || m_nCacheOwnerId <= 0 || m_nCacheOwnerId != m_nSelectedId)
        return false;
    // Every layer above the cache is drawn from the selected object on: without it in the picture
    // the objects above it would vanish.
    const CCompObject* selected = GetSelectedObject();
    if (!selected || selected->m_bHide)
        return false;
    const bool backdrop = m_pBackdrop && m_nWorkWidth > 0 && m_nWorkHeight > 0;
    const int w = backdrop ? m_nWorkWidth : kEmptyCanvasSize;
    const int h = backdrop ? m_nWorkHeight : kEmptyCanvasSize;
    if (m_nCacheWidth != w || m_nCacheHeight != h || m_cache.GetWidth() != w || m_cache.GetHeight() != h)
        return false;
    if (IsStereoMode() && (m_secondEyeCache.GetWidth() != w || m_secondEyeCache.GetHeight() != h))
        return false;
    return true;
}

void CComposition::StoreCache(int width, int height)
{
    const bool stereo = IsStereoMode();
    if (m_cache.IsValid() && (m_nCacheWidth != width || m_nCacheHeight != height)) {
        m_cache.Free();
        m_secondEyeCache.Free();
    }
    if (!m_cache.IsValid())
        m_cache.Create(width, height);
    if (stereo && !m_secondEyeCache.IsValid())
        m_secondEyeCache.Create(width, height);
    m_nCacheWidth = width;
    m_nCacheHeight = height;
    m_main.CopyTo24Bit(m_cache.GetBits(), width, height);
    if (stereo)
        m_secondEye.CopyTo24Bit(m_secondEyeCache.GetBits(), width, height);
    m_nCacheOwnerId = m_nSelectedId;
}

// ---- One object into the buffers ----

void CComposition::BlendRenderedObject(const CCompObject& object, int left, int top, int secondEyeX,
                                       CRenderProgress* progress, int from, int to, std::function<void()> releaseImage)
{
    const CDib32& image = object.m_rendered;
    const int W = m_main.GetWidth(), H = m_main.GetHeight();
    const int w = image.GetWidth(), h = image.GetHeight();
    const bool stereo = IsStereoMode();
    const CGrayBuffer* knockOut = &object.m_knockOut;
    const int x = left;
    const int y = ToPixel(static_cast<double>(H) - top - h - 1);
    const bool shadowed = object.m_nShadow > 0;
    const bool tilted = stereo && (object.m_nStereoTiltH != 0 || object.m_nStereoTiltV != 0);

    // The object's steps share the bar from `from` to `to` in equal slots: the floor shadow (one
    // per eye), the blend, and in anaglyph mode the second eye's tilted view and its blend. A
    // step's reports move the bar over slots a to b of them.
    const int slots = (shadowed ? (stereo ? 2 : 1) : 0) + 1 + (tilted ? 1 : 0) + (stereo ? 1 : 0);
    std::optional<CObjectCompositor::ReportBands> report;
    const auto reportOver = [&](double a, double b) {
        report.reset();
        if (progress && to > from)
            report.emplace([=](double share) {
                progress->SetPos(from + static_cast<int>((to - from) * (a + (b - a) * share) / slots));
                if (progress->CheckCancel())
                    throw RenderCancelled();
            });
    };
    int slot = 0;

    if (shadowed) {
        CDib32 shadow;
        {
            reportOver(0.0, 0.2);
            const CObjectCompositor::ReportPasses passes(0.0, 1.0);
            shadow.Copy(image);
            shadow.MakeFloorShadow(object.m_nShadow);
        }
        const int lifted = ToPixel(top - shadow.GetHeight() * object.m_nShadowOffset * 0.01);
        const int sy = ToPixel(static_cast<double>(H) - lifted - h - 1);
        reportOver(0.2, 1.0);
        CompositeObject(m_main.GetBits(), W, H, shadow.GetBits(), shadow.GetWidth(), shadow.GetHeight(), x, sy, 1,
                        object.m_nOpacity, object.m_nAmbient, 0, knockOut, 1, &object);
        slot = 1;
        if (stereo) {
            reportOver(1.0, 2.0);
            CompositeObject(m_secondEye.GetBits(), m_secondEye.GetWidth(), m_secondEye.GetHeight(), shadow.GetBits(),
                            shadow.GetWidth(), shadow.GetHeight(), x, sy, 1, object.m_nOpacity, object.m_nAmbient, 0,
                            knockOut, 1, &object);
            slot = 2;
        }
    }

    reportOver(slot, slot + 1);
    ++slot;
    {
        // Out of anaglyph mode nothing reads the image after this blend has copied it.
        std::optional<CObjectCompositor::ReleaseImageAfterCopy> release;
        if (releaseImage && !stereo)
            release.emplace(std::move(releaseImage));
        CompositeObject(m_main.GetBits(), W, H, image.GetBits(), w, h, x, y, object.m_nBlendDepth, object.m_nOpacity,
                        object.m_nAmbient, object.m_nFocus, knockOut, object.m_nShadowCloneOf > 0 ? 1 : 0, &object);
    }

    if (stereo) {
        if (progress)
            progress->SetObjectText("(left image)");
        CDib32 tiltedView;
        const std::uint8_t* eye = image.GetBits();
        if (tilted) {
            reportOver(slot, slot + 1);
            ++slot;
            const CObjectCompositor::ReportPasses passes(0.0, 1.0);
            tiltedView.Create(w, h);
            MakeObjectStereoView(tiltedView.GetBits(), image.GetBits(), w, h, object.m_nStereoTiltH,
                                 object.m_nStereoTiltV);
            eye = tiltedView.GetBits();
        }
        reportOver(slot, slot + 1);
        CompositeObject(m_secondEye.GetBits(), m_secondEye.GetWidth(), m_secondEye.GetHeight(), eye, w, h, secondEyeX,
                        y, object.m_nBlendDepth, object.m_nOpacity, object.m_nAmbient, object.m_nFocus, knockOut,
                        object.m_nShadowCloneOf > 0 ? 1 : 0, &object);
    }
}

// ---- Draft ----

void CComposition::RenderDraft(CRenderView* view)
{
    const bool stereo = IsStereoMode();
    bool skipping = false;
    if (IsCacheValid()) {
        m_main.SetFrom24Bit(m_cache.GetBits(), m_nCacheWidth, m_nCacheHeight);
        if (stereo)
            m_secondEye.SetFrom24Bit(m_secondEyeCache.GetBits(), m_nCacheWidth, m_nCacheHeight);
        skipping = true;
    } else {
        if (FillMainFromBackdrop())
            ApplyBackdropAdjustments(m_main.GetBits(), m_main.GetWidth(), m_main.GetHeight());
        else
            FillEmptyCanvas();
        if (stereo) {
            m_secondEye.Copy(m_main);
            MakeBackdropStereoView(m_secondEye.GetBits(), m_main.GetBits(), m_main.GetWidth(), m_main.GetHeight(),
                                   m_nStereoDepth, m_nStereoTiltH, m_nStereoTiltV);
        }
    }
    const int W = m_main.GetWidth(), H = m_main.GetHeight();
    if (W <= 0 || H <= 0)
        return;

    const int count = m_pObjects ? m_pObjects->GetCount() : 0;
    for (int i = 0; i < count; ++i) {
        if (view)
            view->SetBlendProgress(static_cast<int>(static_cast<double>(i + 1) / count * 100.0));
        CCompObject* object = m_pObjects->GetAt(i);
        if (!object || object->m_bHide)
            continue;
        if (skipping) {
            if (object->m_nId != m_nSelectedId)
                continue;
            skipping = false;
        } else if (object->m_nId == m_nSelectedId) {
            StoreCache(W, H);
        }
        object->RenderDraft(RenderSourceOf(*object));
        if (!object->m_rendered.IsValid())
            continue;
        const int left = ToPixel(W * object->m_dOffsetX);
        const int top = ToPixel(H * object->m_dOffsetY);
        BlendRenderedObject(*object, left, top, ToPixel(static_cast<double>(left) + object->m_nStereoDepth), nullptr);
    }

    RenderLensFlare(0);
    FinishRender(nullptr);
}

void CComposition::FinishRender(CRenderProgress* progress)
{
    if (IsStereoMode()) {
        if (progress)
            progress->SetObjectText("(Creating Anaglyph)");
        SynthesizeDepthView(m_secondEye.GetBits(), m_secondEye.GetWidth(), m_secondEye.GetHeight(), m_nPseudoRelief);
        if (!m_bSkipAnaglyphOnce)
            CombineAnaglyph(m_main.GetBits(), m_main.GetWidth(), m_main.GetHeight(), m_secondEye.GetBits(),
                            m_secondEye.GetWidth(), m_secondEye.GetHeight());
    }
    m_bSkipAnaglyphOnce = 0;
    CFrameServices::Get().UpdateCompositionPreview();
}

// ---- Full resolution ----

bool CComposition::RenderFullResolution(CRenderProgress* progress, CRenderView* view)
{
    FreeRenderCache();
    m_nRenderReadError = 0;
    if (m_strBackdropFile.empty()) {
        m_strRenderResult = kResultNoBackdrop;
        return false;
    }
    int reached = -2;
    bool ok = false;
    try {
        ok = RenderFullResolutionSteps(progress, view, reached);
    } catch (const RenderCancelled&) {
        m_strRenderResult = kResultCancel;
    } catch (const CMemoryException&) {
        m_strRenderResult = kResultNoMemory;
    } catch (const std::bad_alloc&) {
        m_strRenderResult = kResultNoMemory;
    }
    // The blocks the render's passes kept for one another (planes, object pictures, the decoded
    // file; after a failure the full-size picture too) go back to the system: the next
    // full-resolution render is a while away.
    if (ok) {
        CBufferPool::Instance().Trim();
        return true;
    }
    // The objects reached give up their full-size renders, so that the draft the caller renders
    // next rebuilds their draft images; the main buffer keeps what was rendered until then.
    for (int i = 0; m_pObjects && i <= reached && i < m_pObjects->GetCount(); ++i) {
        if (CCompObject* object = m_pObjects->GetAt(i)) {
            object->m_rendered.Free();
            object->MarkChanged();
        }
    }
    if (reached > -2)
        m_flareLayer.Free();
    CBufferPool::Instance().Trim();
    return false;
}

bool CComposition::RenderFullResolutionSteps(CRenderProgress* progress, CRenderView* view, int& reached)
{
    const auto cancelled = [&] {
        if (progress && progress->CheckCancel()) {
            m_strRenderResult = kResultCancel;
            return true;
        }
        return false;
    };
    const int count = m_pObjects ? m_pObjects->GetCount() : 0;
    if (progress) {
        progress->SetRange(0, (count + 1) * kProgressSteps);
        progress->SetFileText(m_strBackdropFile);
        progress->SetObjectText("Main Image");
    }
    m_strRenderResult.clear();
    m_nRenderReadError = 0;

    // Set once the render stops, however it stops: the reads and the first object's render on
    // threads of their own give up at their next run of rows rather than running to their end.
    std::atomic<bool> stop{false};
    // A thread that cannot be started stops those started before it, before their futures wait
    // for them.
    const auto stopIfFails = [&stop](const auto& start) {
        try {
            start();
        } catch (...) {
            stop.store(true);
            throw;
        }
    };
    // Each object's original is read while what comes before it (the backdrop, the object before
    // it) is read, rendered and blended.
    COriginalStore ahead(m_pObjects, &stop, [](std::function<std::unique_ptr<CObjectOriginal>()> read) {
        return StartOwnThread(std::move(read));
    });
    CDecodeProgress decoded;
    std::future<BackdropRead> backdrop;
    stopIfFails([&] {
        ahead.Start(0);
        backdrop = StartBackdropRead(m_strBackdropFile, decoded, stop);
    });

    // While the backdrop decodes, the first visible object is rendered on a thread of its own, at
    // the scale the backdrop's header gives (the sides exchanged by a quarter turn): this thread
    // moves the bar meanwhile. The object's thread writes only that object and the read-ahead,
    // which this thread leaves alone until it has joined it, at the object's stage.
    Prepared prepared;
    // How far that render has gone, in steps of the bar: this thread moves the bar by it while it
    // waits for the render at the object's stage. Made before the future, whose end waits for the
    // render, so that it outlives the render however this function ends.
    SharedSteps preparedSteps;
    // While that render runs, paints see its object without a picture; made before the future, so
    // that it is cleared only once the render's thread has ended.
    struct ElsewhereUntilJoined {
        int& id;
        ~ElsewhereUntilJoined() { id = 0; }
    } elsewhere{m_nRenderingElsewhereId};
    std::future<void> preparing;
    const auto joinPrepared = [&] {
        if (preparing.valid()) {
            preparing.wait();
            m_nRenderingElsewhereId = 0;
            preparing.get();
        }
    };
    // Runs before the futures above wait for their threads.
    struct StopOnExit {
        std::atomic<bool>& stop;
        ~StopOnExit() { stop.store(true); }
    } stopOnExit{stop};
    int headerWidth = 0, headerHeight = 0;
    if (m_nWorkWidth > 0 && kitbridge::ReadImageFileSize(m_strBackdropFile, headerWidth, headerHeight)) {
        if (m_nBackdropRotation == 90 || m_nBackdropRotation == 270)
            std::swap(headerWidth, headerHeight);
        for (int index = 0; index < count && prepared.index < 0; ++index) {
            CCompObject* object = m_pObjects->GetAt(index);
            if (!object || object->m_bHide)
                continue;
            prepared.index = index;
            prepared.scale = static_cast<double>(headerWidth) / m_nWorkWidth;
            // From here a failure leaves this object's draft image to be rebuilt.
            reached = index;
            m_nRenderingElsewhereId = object->m_nId;
            int numerator = 1, denominator = 1;
            kit::GetJpegDctScale(numerator, denominator);
            const auto render = [&, object, index, numerator, denominator] {
                kit::SetJpegDctScale(numerator, denominator);
                try {
                    prepared.ok = RenderObjectFullResolution(*m_pObjects, *object, index, prepared.scale, ahead,
                                                             [&preparedSteps, &stop](double share) {
                                                                 if (stop.load())
                                                                     throw RenderCancelled();
                                                                 const bool rose = preparedSteps.Set(
                                                                     static_cast<int>(kObjectRenderSteps * share));
                                                                 if (const auto& hook = PreparedRenderHook(); hook && rose)
                                                                     hook(false);
                                                             });
                } catch (...) {
                    prepared.error = std::current_exception();
                }
                if (const auto& hook = PreparedRenderHook())
                    hook(true);
                preparedSteps.Finish();
            };
            stopIfFails([&] { preparing = StartOwnThread(render); });
        }
    }

    // The load's share of the backdrop's stage (the file's read, its decode and a conversion to
    // 24 bits), band by band; the dialog is polled at least every kPollInterval meanwhile, and
    // Cancel stops the load. After Cancel the bar stays where it is while the load winds down.
    int shown = 0;
    for (CDecodeProgress::State state = decoded.Get();; state = decoded.WaitPast(state, kPollInterval)) {
        if (!stop.load()) {
            const int position = static_cast<int>(kBackdropDecodeSteps * state.share);
            if (progress && position > shown) {
                shown = position;
                progress->SetPos(position);
            }
            if (cancelled())
                stop.store(true);
        }
        if (state.finished)
            break;
    }
    BackdropRead read = backdrop.get();
    if (stop.load())
        return false;
    if (!read.ok) {
        m_strRenderResult = m_strBackdropFile;
        m_nRenderReadError = read.error;
        return false;
    }
    KitPicture& file = read.file;
    TurnAndFlip(file, m_nBackdropRotation, m_bFlippedH, m_bFlippedV);
    const int W = file.width, H = file.height;
    if (progress)
        progress->SetSizeText(FormatSize(W, H));
    m_dExportScale = m_nWorkWidth > 0 ? static_cast<double>(W) / m_nWorkWidth : 1.0;
    if (prepared.index >= 0 && prepared.scale != m_dExportScale) {
        joinPrepared();
        // The decoded picture is not as wide as its header said: the object is rendered again in turn.
        if (CCompObject* object = m_pObjects->GetAt(prepared.index)) {
            object->m_rendered.Free();
            object->MarkChanged();
        }
        prepared = Prepared();
    }

    // From here the main buffer no longer holds the draft.
    reached = std::max(reached, -1);
    const bool stereo = IsStereoMode();
    // The lens flare and the anaglyph take the end of the last stage (the last visible object's, or
    // the backdrop's).
    const bool flare = m_dFlareSize > 0.0;
    const int finishSteps = flare || stereo ? kFinishSteps : 0;
    int lastStage = 0;
    for (int index = 0; index < count; ++index)
        if (const CCompObject* object = m_pObjects->GetAt(index); object && !object->m_bHide)
            lastStage = index + 1;
    const auto stageEnd = [&](int stage) {
        return (stage + 1) * kProgressSteps - (stage == lastStage ? finishSteps : 0);
    };
    const int backdropEnd = stageEnd(0) - (stereo ? kBackdropStereoSteps : 0);
    m_main.Free();
    m_flareLayer.Free();
    m_main.CreateForOverwrite(W, H); // every byte is written next
    const auto moveTo = [&](int position) {
        if (progress)
            progress->SetPos(position);
    };
    // Between runs of rows: the bar moves and Cancel stops the work at once.
    const auto moveAndPoll = [&](int position) {
        moveTo(position);
        if (cancelled())
            throw RenderCancelled();
    };
    FillFromRgbTopDown(m_main, file.pixels.get(),
                       [&](int rows) { moveAndPoll(kBackdropDecodeSteps + kBackdropFillSteps * rows / H); });
    file.pixels.reset();

    // Where the colour adjustments start on the bar: after the lights when there are lights.
    int adjustFrom = kBackdropDecodeSteps + kBackdropFillSteps;
    if (m_pStageLights) {
        if (progress)
            progress->SetObjectText("Rendering Lights (...long operation...)");
        const int lightsFrom = adjustFrom;
        m_pStageLights->RenderFullResolution(m_main.GetBits(), W, H, [&](int rows) {
            moveAndPoll(lightsFrom + static_cast<int>(static_cast<long long>(kBackdropLightsSteps) * rows / H));
        });
        adjustFrom += kBackdropLightsSteps;
    }
    if (progress)
        progress->SetObjectText("Adjusting Colors");
    // Band by band, bottom-up: each pixel's adjustment depends on that pixel alone.
    if (m_backdropAdjust.HasAny())
        ForRowRuns(
            H,
            [&](int y0, int y1) {
                ApplyBackdropAdjustments(m_main.GetBits() + static_cast<std::size_t>(y0) * W * 4, W, y1 - y0);
            },
            [&](int rows) {
                moveAndPoll(adjustFrom +
                            static_cast<int>(static_cast<long long>(backdropEnd - adjustFrom) * rows / H));
            });
    moveTo(backdropEnd);
    if (stereo) {
        if (progress)
            progress->SetObjectText("Main Image (left)");
        const int end = stageEnd(0);
        const CObjectCompositor::ReportBands bands(
            [&](double share) { moveAndPoll(backdropEnd + static_cast<int>((end - backdropEnd) * share)); });
        const CObjectCompositor::ReportPasses passes(0.0, 1.0);
        m_secondEye.Copy(m_main);
        MakeBackdropStereoView(m_secondEye.GetBits(), m_main.GetBits(), W, H, m_nStereoDepth, m_nStereoTiltH,
                               m_nStereoTiltV);
    }
    if (view) {
        view->ZoomToFit();
        view->Invalidate();
    }
    if (cancelled())
        return false;

    const double k = std::max(1.0, std::max(m_secondEye.GetWidth(), m_secondEye.GetHeight()) * 0.001);
    // Every object is blended onto the same canvas: its big planes serve each blend in turn.
    const CObjectCompositor::KeepCanvasPlanes keep;
    for (int index = 0; index < count; ++index) {
        CCompObject* object = m_pObjects->GetAt(index);
        if (!object || object->m_bHide)
            continue;
        reached = std::max(reached, index);
        const int i = index + 1;
        if (progress) {
            progress->SetPos(i * kProgressSteps);
            progress->SetFileText(object->m_strFile);
            std::string text = Format(object->IsClone() ? "Clone %d" : "Source %d", i);
            if (object->m_bAutoRotate)
                text += " (Auto-Rotate)";
            progress->SetObjectText(text);
        }
        bool stopped = false;
        if (index == prepared.index) {
            // The render begun beside the backdrop's decode may still be going: the bar follows it,
            // and between its steps the dialog is polled at least every quarter second, so that
            // the window paints (the new stage's texts too) and Cancel is seen.
            bool finished = !preparing.valid();
            for (int shown = 0; !finished;) {
                const int steps = preparedSteps.WaitPast(shown, finished, kPollInterval);
                // After Cancel the bar stays where it is while the render winds down.
                if (stopped)
                    continue;
                if (steps > shown) {
                    shown = steps;
                    moveTo(i * kProgressSteps + steps);
                }
                if (!finished && cancelled()) {
                    // The render on its thread gives up at its next run of rows.
                    stopped = true;
                    stop.store(true);
                }
            }
            joinPrepared();
        }
        if (view)
            view->Invalidate();
        if (stopped || cancelled())
            return false;
        bool rendered = false;
        if (index == prepared.index) {
            if (prepared.error)
                std::rethrow_exception(prepared.error);
            rendered = prepared.ok;
        } else {
            rendered = RenderObjectFullResolution(*m_pObjects, *object, index, m_dExportScale, ahead,
                                                  [&](double share) {
                                                      moveAndPoll(i * kProgressSteps +
                                                                  static_cast<int>(kObjectRenderSteps * share));
                                                  });
        }
        if (!rendered) {
            m_strRenderResult = object->m_strFile;
            return false;
        }
        // The originals kept for later objects stay only while they fit beside what comes first.
        ahead.Fit(index, m_dExportScale, W, H);
        moveTo(i * kProgressSteps + kObjectRenderSteps);
        if (cancelled())
            return false;
        if (object->m_rendered.IsValid()) {
            const int left = ToPixel(W * object->m_dOffsetX + 0.5);
            const int top = ToPixel(H * object->m_dOffsetY + 0.5);
            // The full-size render goes as soon as the blend has its pixels in its work image.
            BlendRenderedObject(*object, left, top, ToPixel(object->m_nStereoDepth * k + left), progress,
                                i * kProgressSteps + kObjectRenderSteps, stageEnd(i),
                                [object] { object->m_rendered.Free(); });
        }
        // The full-size render goes as soon as it is blended; the next draft rebuilds the draft image.
        object->m_rendered.Free();
        object->MarkChanged();
    }

    // The flare, then the anaglyph, over the end of the last stage.
    const int finishEnd = (lastStage + 1) * kProgressSteps;
    const int flareEnd = stereo && flare ? finishEnd - finishSteps / 2 : finishEnd;
    const auto finishStep = [&](int a, int b, const std::function<void()>& step) {
        const CObjectCompositor::ReportBands bands(
            [&](double share) { moveAndPoll(a + static_cast<int>((b - a) * share)); });
        const CObjectCompositor::ReportPasses passes(0.0, 1.0);
        step();
    };
    if (flare) {
        if (progress)
            progress->SetObjectText("Lens Flare");
        finishStep(finishEnd - finishSteps, flareEnd, [&] { RenderLensFlare(0); });
    }
    finishStep(flareEnd, finishEnd, [&] { FinishRender(progress); });
    moveTo(finishEnd);
    return true;
}

// ---- Blending off ----

void CComposition::RenderUnblended()
{
    if (!FillMainFromBackdrop())
        FillEmptyCanvas();
    const int W = m_main.GetWidth(), H = m_main.GetHeight();
    if (W <= 0 || H <= 0)
        return;
    const int count = m_pObjects ? m_pObjects->GetCount() : 0;
    for (int i = 0; i < count; ++i) {
        CCompObject* object = m_pObjects->GetAt(i);
        if (!object || object->m_bHide)
            continue;
        object->RenderDraft(RenderSourceOf(*object));
        if (!object->m_rendered.IsValid() || object->IsShadowClone())
            continue;
        const CDib32& image = object->m_rendered;
        const int w = image.GetWidth(), h = image.GetHeight();
        const int x = ToPixel(W * object->m_dOffsetX);
        const int y = ToPixel(static_cast<double>(H) - ToPixel(H * object->m_dOffsetY) - h - 1);
        const CGrayBuffer& ko = object->m_knockOut;
        const std::uint8_t* mask = ko.IsValid() && ko.GetWidth() == W && ko.GetHeight() == H ? ko.GetBits() : nullptr;
        const int c0 = std::max(0, -x), c1 = std::min(w, W - x);
        const int r0 = std::max(0, -y), r1 = std::min(h, H - y);
        if (c0 >= c1 || r0 >= r1)
            continue;
        std::uint8_t* bits = m_main.GetBits();
        CWorkerPool::Instance().ParallelFor(r1 - r0, kRowChunk, [&](int a0, int a1) {
            for (int r = r0 + a0; r < r0 + a1; ++r) {
                const std::size_t destRow = static_cast<std::size_t>(y + r) * W;
                const std::uint8_t* s = image.GetBits() + (static_cast<std::size_t>(r) * w + c0) * 4;
                std::uint8_t* d = bits + (destRow + x + c0) * 4;
                const std::uint8_t* m = mask ? mask + destRow + x + c0 : nullptr;
                for (int c = c0; c < c1; ++c, s += 4, d += 4) {
                    int a = s[3];
                    if (m)
                        a = std::min(a, 255 - *m++);
                    for (int b = 0; b < 3; ++b)
                        d[b] = static_cast<std::uint8_t>((s[b] * a + d[b] * (255 - a)) >> 8);
                    d[3] = 255;
                }
            }
        });
    }
    InvalidateCache();
    CFrameServices::Get().UpdateCompositionPreview();
}

// ---- Colour-adjustment preview ----

void CComposition::EndObjectAdjustmentPreview() { m_pPreviewBlend.reset(); }

void CComposition::PreviewObjectAdjustment(const CColorAdjustment* settings)
{
    CCompObject* object = GetSelectedObject();
    if (!object || !object->m_rendered.IsValid() || !m_pBackdrop || m_nWorkWidth <= 0 || m_nWorkHeight <= 0)
        return;
    CDib32& image = object->m_rendered;
    const int w = image.GetWidth(), h = image.GetHeight();
    const int W = m_nWorkWidth, H = m_nWorkHeight;
    if (settings)
        settings->Apply(image.GetBits(), nullptr, w, h);

    const int x = ToPixel(W * object->m_dOffsetX);
    const int y = ToPixel(static_cast<double>(H) - ToPixel(H * object->m_dOffsetY) - h - 1);
    const int c0 = std::max(0, -x), c1 = std::min(w, W - x);
    const int r0 = std::max(0, -y), r1 = std::min(h, H - y);
    const double opacity = std::clamp(object->m_nOpacity, 0, 100) * 0.01;
    if (!object->IsShadowClone()) {
        const int depth = std::clamp(object->m_nBlendDepth, CObjectCompositor::kMinBlendDepth,
                                     CObjectCompositor::kMaxBlendDepth);
        const double ambient = std::clamp(object->m_nAmbient, 0, 100) * 0.01;
        if (!m_pPreviewBlend)
            m_pPreviewBlend = std::make_unique<CPreviewBlend>();
        m_pPreviewBlend->Blend(m_pBackdrop, W, H, image, {x, y, c0, c1, r0, r1}, depth, opacity, ambient);
        return;
    }

    const CPreviewBlend::Placement at{x, y, c0, c1, r0, r1};
    CDib32 work;
    CPreviewBlend::MakeWorkImage(m_pBackdrop, W, H, image, at, work);
    // A shadow clone: a darkened, blurred silhouette, tinted by the adjusted backdrop.
    {
        const double s = W * 0.001;
        const int focus = object->m_nFocus;
        const int t = focus < 0 ? static_cast<int>(-focus * s * 0.2) : focus > 0 ? static_cast<int>(focus * s * -0.2) : 0;
        const int radius = static_cast<int>(s * 20.0 + t);
        CGrayBuffer alpha;
        alpha.FromAlpha(work.GetBits(), W, H);
        if (radius > 0)
            CBlurFilter::StackBlur(alpha.GetBits(), static_cast<unsigned>(W), static_cast<unsigned>(H),
                                   static_cast<unsigned>(radius), static_cast<unsigned>(radius));
        CDib32 adjusted;
        adjusted.SetFrom24Bit(m_pBackdrop, W, H);
        if (settings)
            settings->Apply(adjusted.GetBits(), nullptr, W, H);
        const std::size_t pixels = static_cast<std::size_t>(W) * H;
        const std::uint8_t* al = alpha.GetBits();
        const std::uint8_t* k = adjusted.GetBits();
        std::uint8_t* d = work.GetBits();
        for (std::size_t i = 0; i < pixels; ++i) {
            const double a = al[i] / 255.0 * opacity;
            for (int c = 0; c < 3; ++c) {
                const double v = (1.0 - a) * (1.0 - a) * d[4 * i + c] + a * (1.0 - a) * k[4 * i + c];
                d[4 * i + c] = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
            }
        }
    }

    CPreviewBlend::TakeRectangle(work, image, at);
}
