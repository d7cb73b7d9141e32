/*
 * Keeps full-resolution originals in memory across a render of an object list, reads the next one
 * ahead, and decides which to let go when memory is short. Start launches one read for the first
 * later object whose original is not held; Take waits for it and moves the result into m_held,
 * where objects with the same key share it. Fit drops what no later object uses, then weighs the
 * coming blends and renders against what kit::NeedFits accepts. Those estimates rest on picture
 * sizes cached per path, so they need no decoded pixels.
 */
#include "composition/OriginalStore.h"

#include "composition/CompObject.h"
#include "composition/KitBridge.h"
#include "composition/ObjectList.h"
#include "imaging/kit/BufferPool.h"
#include "imaging/kit/KitState.h"
#include "imaging/kit/WorkerPool.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace {

// The blend's blocks for each pixel of the box it works on: the work image and its copy on the
// box (4 bytes each), the object's and the backdrop's pyramids (6 bytes a pixel, a third more for
// the coarser levels), the mask's pyramid and the copy of the finest level, rounded up.
constexpr std::uint64_t kBlendBytesPerPixel = 32;

// The 64-bit parameters widen int sides before the multiplication, so large pictures do not
// overflow int.
std::uint64_t Pixels(std::uint64_t width, std::uint64_t height) { return width * height; }

// `need` less what was let go, never below zero.
kit::MemoryNeed Less(const kit::MemoryNeed& need, const kit::MemoryNeed& freed)
{
    return {need.touched > freed.touched ? need.touched - freed.touched : 0,
            need.mapped > freed.mapped ? need.mapped - freed.mapped : 0};
}

// Takes each field's peak separately, for steps that follow one another; needs that exist at the
// same time are added instead.
kit::MemoryNeed Larger(const kit::MemoryNeed& a, const kit::MemoryNeed& b)
{
    return {std::max(a.touched, b.touched), std::max(a.mapped, b.mapped)};
}

} // namespace

// Only the pointers are kept: the list must outlive the store, and the flag any read still
// running, since the task copies its pointer. Either may be null, meaning no objects or no cancel
// check.
COriginalStore::COriginalStore(const CObjectList* objects, const std::atomic<bool>* stop, Launch launch)
    : m_objects(objects), m_stop(stop), m_launch(std::move(launch))
{
}

bool COriginalStore::Reads(const CCompObject* object)
{
    return object && !object->m_bHide && !object->m_strFile.empty() && object->HasMask();
}

// Two objects share one read only when both path and auto-rotation agree; the same file with a
// different rotation setting is read again.
COriginalStore::Key COriginalStore::KeyOf(const CCompObject& object)
{
    return {object.m_strFile, object.m_bAutoRotate != 0};
}

std::shared_ptr<const CObjectOriginal> COriginalStore::Held(const Key& wanted) const
{
    for (const auto& [key, read] : m_held)
        if (key == wanted)
            return read;
    return nullptr;
}

// Looks strictly after i, so object i's own use does not count, and returns -1 when no later
// object reads this key.
int COriginalStore::NextUse(const Key& key, int i) const
{
    const int count = m_objects ? m_objects->GetCount() : 0;
    for (int j = i + 1; j < count; ++j)
        if (const CCompObject* later = m_objects->GetAt(j); Reads(later) && KeyOf(*later) == key)
            return j;
    return -1;
}

// Objects that read nothing or whose original is held are passed over, and at most one read is
// launched. If none qualifies, m_index stays -1 and the future stays empty.
void COriginalStore::Start(int from)
{
    m_index = -1;
    m_original = {};
    const int count = m_objects ? m_objects->GetCount() : 0;
    for (int i = from; i < count; ++i) {
        const CCompObject* object = m_objects->GetAt(i);
        if (!Reads(object) || Held(KeyOf(*object)))
            continue;
        // The scale in force on the calling thread is captured by value and set again inside the
        // task, so the read uses it wherever m_launch runs it.
        int numerator = 1, denominator = 1;
        kit::GetJpegDctScale(numerator, denominator);
        m_index = i;
        m_key = KeyOf(*object);
        m_rows = std::make_shared<CDecodeProgress>();
        m_original = m_launch([path = m_key.path, autoRotate = m_key.autoRotate, numerator, denominator,
                               stop = m_stop, rows = m_rows] {
            CWorkerPool::ScopedInline alone;
            kit::SetJpegDctScale(numerator, denominator);
            // The destructor clears the cancel check and progress target even when Read throws, so
            // neither stays set after the task, which alone may be keeping the rows object alive.
            struct Stopping {
                Stopping(const std::atomic<bool>* stop, CDecodeProgress* rows)
                {
                    if (stop)
                        kit::SetCancelCheck([stop] { return stop->load(std::memory_order_relaxed); });
                    kit::SetDecodeProgress(rows);
                }
                ~Stopping()
                {
                    kit::SetCancelCheck({});
                    kit::SetDecodeProgress(nullptr);
                }
            } stopping(stop, rows.get());
            auto read = std::make_unique<CObjectOriginal>();
            read->Read(path, autoRotate);
            return read;
        });
        return;
    }
}

// A held original returns at once; otherwise only the object Start chose can wait for its read,
// and any other index gets null. The launched future must become ready by itself: a deferred one
// would keep the loop polling forever.
std::shared_ptr<const CObjectOriginal> COriginalStore::Take(int i, const std::function<void(double)>& poll,
                                                            std::chrono::milliseconds interval)
{
    const CCompObject* object = m_objects ? m_objects->GetAt(i) : nullptr;
    if (!Reads(object))
        return nullptr;
    if (auto read = Held(KeyOf(*object)))
        return read;
    if (i != m_index || !m_original.valid())
        return nullptr;
    // Cleared before the wait, so if poll or get throws, a second Take for this object returns
    // null instead of waiting again.
    m_index = -1;
    while (m_original.wait_for(interval) != std::future_status::ready)
        poll(m_rows->Get().share);
    std::shared_ptr<const CObjectOriginal> read = m_original.get();
    m_held.emplace_back(m_key, read);
    return read;
}

// With objects 2 and 5 sharing a key, Release(2) keeps the original and Release(5) drops it.
// Dropping ends only the store's share; a caller still holding the pointer keeps the picture
// alive.
void COriginalStore::Release(int i)
{
    std::erase_if(m_held, [&](const auto& entry) { return NextUse(entry.first, i) < 0; });
}

// Failures are cached too, as 0 × 0, so each path is probed once and an unreadable file adds no
// pixels to the estimates.
std::pair<int, int> COriginalStore::OriginalSize(const std::string& path)
{
    const auto found = m_sizes.find(path);
    if (found != m_sizes.end())
        return found->second;
    int width = 0, height = 0;
    if (!kitbridge::ReadImageFileSize(path, width, height) || width <= 0 || height <= 0)
        width = height = 0;
    return m_sizes[path] = {width, height};
}

// A 4000 × 3000 picture counts as 48,000,000 bytes when read as PNG and 36,000,000 otherwise,
// before CBufferPool::Need.
kit::MemoryNeed COriginalStore::OriginalNeed(int i)
{
    const CCompObject* object = m_objects ? m_objects->GetAt(i) : nullptr;
    if (!Reads(object))
        return {};
    const auto [width, height] = OriginalSize(object->m_strFile);
    return CBufferPool::Need(Pixels(width, height) * (CObjectOriginal::ReadsAsPng(object->m_strFile) ? 4 : 3));
}

const CDib32* COriginalStore::Input(const CCompObject& object) const
{
    const CCompObject* cloneSource =
        object.m_nCloneOf > 0 && m_objects ? m_objects->FindObjectById(object.m_nCloneOf) : nullptr;
    return object.RenderInput(cloneSource);
}

std::pair<std::uint64_t, std::uint64_t> COriginalStore::RenderedSize(int i, double scale)
{
    const CCompObject* object = m_objects ? m_objects->GetAt(i) : nullptr;
    if (!object)
        return {0, 0};
    // A draft side of 300 at scale 2.5 gives 750. The upper bound keeps two such sides at four
    // bytes a pixel within 64 bits.
    const auto length = [scale](int draft) { return static_cast<std::uint64_t>(std::clamp(draft * scale, 1.0, 1e9)); };
    std::pair<std::uint64_t, std::uint64_t> size{length(object->m_nRenderWidth), length(object->m_nRenderHeight)};
    if (object->Has3DTransform()) {
        // With 3D corners no side is rendered below the full picture's own (turned) pixel size:
        // the original's, or without a file the source's.
        int width = 0, height = 0;
        if (Reads(object)) {
            std::tie(width, height) = OriginalSize(object->m_strFile);
        } else if (const CDib32* input = Input(*object)) {
            width = input->GetWidth();
            height = input->GetHeight();
        }
        if (width > 0 && height > 0 && object->m_dAngle != 0.0 && std::isfinite(object->m_dAngle))
            kitbridge::GetRotatedPixelSize(object->m_dAngle, width, height, width, height);
        // Negative sides become 0 before the unsigned conversion, which would otherwise turn them
        // into huge lengths.
        size.first = std::max<std::uint64_t>(size.first, std::max(width, 0));
        size.second = std::max<std::uint64_t>(size.second, std::max(height, 0));
    }
    return size;
}

// The rendered picture counts whole, the working blocks only up to the canvas size: 5000 × 4000 on
// a 3000 × 2000 canvas gives 80,000,000 plus 192,000,000 bytes.
kit::MemoryNeed COriginalStore::BlendNeed(int i, double scale, int canvasWidth, int canvasHeight)
{
    const auto [width, height] = RenderedSize(i, scale);
    const std::uint64_t box = Pixels(std::min<std::uint64_t>(width, std::max(canvasWidth, 1)),
                                     std::min<std::uint64_t>(height, std::max(canvasHeight, 1)));
    return CBufferPool::Need(Pixels(width, height) * 4) + CBufferPool::Need(box * kBlendBytesPerPixel);
}

// Rendering and blending are compared, not added. Rendering counts two pictures of the rendered
// size and, with a file, one mask byte per original pixel plus a picture of the original's height
// at the wider of both widths. `reads` adds the original itself.
kit::MemoryNeed COriginalStore::ObjectNeed(int i, bool reads, double scale, int canvasWidth, int canvasHeight)
{
    const CCompObject* object = m_objects ? m_objects->GetAt(i) : nullptr;
    if (!object || object->m_bHide)
        return {};
    const auto [renderedWidth, renderedHeight] = RenderedSize(i, scale);
    kit::MemoryNeed render = 2 * CBufferPool::Need(Pixels(renderedWidth, renderedHeight) * 4);
    if (Reads(object)) {
        const auto [width, height] = OriginalSize(object->m_strFile);
        render += CBufferPool::Need(Pixels(width, height)) +
                  CBufferPool::Need(Pixels(std::max<std::uint64_t>(width, renderedWidth), height) * 4);
        if (reads)
            render += OriginalNeed(i);
    } else if (const CDib32* input = Input(*object); object->m_strFile.empty() && object->HasMask() && input) {
        // Without a file the render starts from a copy of the source (an .hpi picture at its full
        // size), or of the clone source's.
        render += CBufferPool::Need(Pixels(input->GetWidth(), input->GetHeight()) * 4);
    }
    return Larger(render, BlendNeed(i, scale, canvasWidth, canvasHeight));
}

// Call it when object i is about to be blended, as its own original is released first unless a
// later object needs it.
void COriginalStore::Fit(int i, double scale, int canvasWidth, int canvasHeight)
{
    Release(i);
    // Object i's blend comes next, then each object up to the original's next use, each reading
    // its own original with the next one's read ahead beside it.
    std::vector<std::pair<int, std::size_t>> uses;
    for (std::size_t k = 0; k < m_held.size(); ++k)
        uses.emplace_back(NextUse(m_held[k].first, i), k);
    // Farthest next use first, so the originals given up are those that would occupy memory
    // longest. After Release every entry has a use beyond i.
    std::sort(uses.begin(), uses.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    kit::MemoryNeed freed;
    std::vector<std::size_t> drop;
    for (const auto& [use, k] : uses) {
        kit::MemoryNeed ahead = BlendNeed(i, scale, canvasWidth, canvasHeight);
        // For i = 2 and a next use at 6, objects 3, 4 and 5 are weighed; at 6 the original is
        // needed anyway.
        for (int j = i + 1; j < use; ++j) {
            kit::MemoryNeed next;
            for (int n = j + 1; n < (m_objects ? m_objects->GetCount() : 0); ++n)
                if (Reads(m_objects->GetAt(n))) {
                    next = OriginalNeed(n);
                    break;
                }
            ahead = Larger(ahead, ObjectNeed(j, true, scale, canvasWidth, canvasHeight) + next);
        }
        if (kit::NeedFits(Less(ahead, freed)))
            break; // the originals needed sooner wait for less
        drop.push_back(k);
        freed += CBufferPool::Need(static_cast<std::uint64_t>(m_held[k].second->GetWidth()) *
                                   m_held[k].second->GetHeight() * m_held[k].second->GetBytesPerPixel());
    }
    // Erasing from the highest index down keeps the remaining indices valid.
    std::sort(drop.rbegin(), drop.rend());
    for (const std::size_t k : drop)
        m_held.erase(m_held.begin() + static_cast<std::ptrdiff_t>(k));
    // An original let go is read ahead again for its object like any other.
    if (!drop.empty() && !Reading())
        Start(i + 1);
}
