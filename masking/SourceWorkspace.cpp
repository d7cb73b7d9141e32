#include "masking/SourceWorkspace.h"

#include "composition/CompObject.h"
#include "imaging/kit/WorkerPool.h"
#include "masking/MaskUndoEntry.h"
#include "composition/FrameServices.h"
#include "masking/WorkspaceMaskOperations.h"
#include "platform/base/Archive.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

namespace {

// Rows of a display rebuild below which the pool is not worth waking.
constexpr int kMinParallelPixels = 1 << 16;
constexpr int kMinRowsPerChunk = 8;

// Overlay byte order: blue = object guide or hair stroke, green = background guide, alpha = the
// computed mask.
constexpr int kObjectGuide = 0;
constexpr int kBackgroundGuide = 1;

// The computed mask shown at 0.7 strength while guides are shown: floor(a × 0.7) for every a.
struct DimTable {
    std::uint8_t value[256];
    DimTable()
    {
        for (int a = 0; a < 256; ++a)
            value[a] = static_cast<std::uint8_t>(static_cast<int>(a * 0.7));
    }
};
const DimTable g_dim;

} // namespace

// The stamps of one segment, in memory rows: centre i (first .. last) lies at
// (trunc(x0 + i × fx), trunc(y0 + i × fy)), the steps fx = dx / n and fy = dy / n in single
// precision, and centre n exactly at the segment's end. Every step to n - 1 is stamped, so the
// last two stamps sit at most two steps apart and a one-pixel tip leaves no gap before the end.
struct CSourceWorkspace::Stroke {
    int x0, y0, dx, dy, n;
    float fx, fy;
    int first, last;
    int left, top, right, bottom; // the touched rectangle, right and bottom exclusive
    int half, side;

    int CentreX(int i) const { return i >= n ? x0 + dx : static_cast<int>(x0 + i * static_cast<double>(fx)); }
    int CentreY(int i) const { return i >= n ? y0 + dy : static_cast<int>(y0 + i * static_cast<double>(fy)); }
};

namespace {

// Calls op(pixelIndex, tipByte) for every tip byte of every stamp whose centre lies inside the
// image, clipped to the image.
template <class Stroke, class Op>
void StampStroke(const Stroke& s, const std::uint8_t* tip, int width, int height, Op op)
{
    for (int i = s.first; i <= s.last; ++i) {
        const int cx = s.CentreX(i), cy = s.CentreY(i);
        if (cx < 0 || cy < 0 || cx >= width || cy >= height)
            continue;
        const int x0 = cx - s.half, y0 = cy - s.half;
        const int kLow = std::max(0, -x0), kHigh = std::min(s.side, width - x0);
        const int jLow = std::max(0, -y0), jHigh = std::min(s.side, height - y0);
        for (int j = jLow; j < jHigh; ++j) {
            const std::uint8_t* t = tip + static_cast<std::size_t>(j) * s.side;
            const std::size_t row = static_cast<std::size_t>(y0 + j) * width + x0;
            for (int k = kLow; k < kHigh; ++k)
                op(row + k, t[k]);
        }
    }
}

} // namespace

CSourceWorkspace::CSourceWorkspace()
{
    m_maskUndo.Reset(kMaskUndoLimit);
    ResetTempAdjustment();
}

CSourceWorkspace::~CSourceWorkspace()
{
    m_pKnockOut.reset();
    m_pAdjustBackup.reset();
    m_maskUndo.DeleteAll();
}

// ---- Objects and the current object ----

void CSourceWorkspace::SetCurrent(CCompObject* object, int id)
{
    const bool changed = object != m_pCurrent || id != m_nCurrentId;
    m_pCurrent = object;
    m_nCurrentId = object ? id : 0;
    if (changed)
        CFrameServices::Get().DoNothing();
}

bool CSourceWorkspace::IsKnownObject(const CCompObject* object) const
{
    return object && (object == m_pKnockOut.get() || m_objects.Contains(object));
}

void CSourceWorkspace::RebuildThumbnails() { CFrameServices::Get().RebuildSourceThumbnails(m_objects); }

void CSourceWorkspace::SelectCurrentThumbnail()
{
    CFrameServices::Get().SelectSourceThumbnail(m_objects.IndexOfId(m_nCurrentId));
}

std::unique_ptr<CCompObject> CSourceWorkspace::MakeObjectFromRgb(const std::uint8_t* rgb, int width, int height,
                                                                const std::string& file, double draftCoef,
                                                                int autoRotate)
{
    if (!rgb || width < 1 || height < 1)
        return nullptr;
    auto object = std::make_unique<CCompObject>();
    object->m_strFile = file;
    object->m_bAutoRotate = autoRotate;
    object->m_dDraftCoef = draftCoef;
    object->m_source.SetFromRgbTopDown(rgb, width, height);
    object->MarkChanged();
    return object;
}

std::unique_ptr<CCompObject> CSourceWorkspace::MakeObjectFromRgba(const std::uint8_t* bgra, int width, int height,
                                                                 const std::string& file, double draftCoef)
{
    if (!bgra || width < 1 || height < 1)
        return nullptr;
    auto object = std::make_unique<CCompObject>();
    object->m_strFile = file;
    object->m_dDraftCoef = draftCoef;
    CDib32& source = object->m_source;
    source.SetFrom32Bit(bgra, width, height);
    if (source.IsValid()) {
        // A picture without transparency arrives with an empty mask rather than a full one.
        const std::size_t n = static_cast<std::size_t>(width) * height;
        std::uint8_t* alpha = source.GetBits() + 3;
        bool opaque = true;
        for (std::size_t i = 0; i < n && opaque; ++i)
            opaque = alpha[i * 4] == 255;
        if (opaque)
            for (std::size_t i = 0; i < n; ++i)
                alpha[i * 4] = 0;
    }
    object->MarkChanged();
    return object;
}

void CSourceWorkspace::AddObjects(std::vector<std::unique_ptr<CCompObject>>& objects)
{
    objects.erase(std::remove(objects.begin(), objects.end(), nullptr), objects.end());
    if (objects.empty())
        return;
    CCompObject* last = objects.back().get();
    const int id = last->m_nId;
    const int width = last->m_source.GetWidth(), height = last->m_source.GetHeight();
    CDib32 display, overlay;
    display.CreateForOverwrite(width, height);
    // In overlay mode the new source gets a guide overlay of its own size.
    if (m_bOverlayMode)
        overlay.Create(width, height);
    m_objects.AddObjects(objects);

    // Taken: from here on nothing is allocated that the objects need.
    ResetTempAdjustment();
    ClearSelectionLimit();
    SetCurrent(last, id);
    // Entries of the previous source must never be undone into this one.
    ResetMaskUndo();
    m_overlay = std::move(overlay);
    m_display = std::move(display);
    EndLiveSelection();
    UpdateWholeDisplay();
    RebuildThumbnails();
}

void CSourceWorkspace::AddObjectFromRgb(const std::uint8_t* rgb, int width, int height, const std::string& file,
                                        double draftCoef, int autoRotate)
{
    std::vector<std::unique_ptr<CCompObject>> objects;
    objects.push_back(MakeObjectFromRgb(rgb, width, height, file, draftCoef, autoRotate));
    AddObjects(objects);
}

void CSourceWorkspace::AddObjectFromRgba(const std::uint8_t* bgra, int width, int height, const std::string& file,
                                         double draftCoef)
{
    std::vector<std::unique_ptr<CCompObject>> objects;
    objects.push_back(MakeObjectFromRgba(bgra, width, height, file, draftCoef));
    if (!objects.front())
        return;
    // A 32-bit picture arrives with its own mask: the guide overlay of the previous source ends.
    const int overlay = std::exchange(m_bOverlayMode, 0);
    try {
        AddObjects(objects);
    } catch (...) {
        m_bOverlayMode = overlay;
        throw;
    }
}

void CSourceWorkspace::DeleteObject(int id)
{
    SetCurrent(nullptr, 0);
    m_overlay.Free();
    // The saved alpha of a live selection belongs to the object that was current.
    EndLiveSelection();
    m_objects.RemoveObject(id);
    // No source is current any more: the display of the one that was goes with it, not kept as a
    // copy of a picture that may be hundreds of megabytes.
    m_display.Free();
    RebuildThumbnails();
}

void CSourceWorkspace::SelectSourceObject(int id)
{
    EndKnockOutEdit();
    CCompObject* object = m_objects.FindObjectById(id);
    ClearSelectionLimit();
    if (!object)
        return;
    // Masks are edited on a clone's source: a clone has no source image of its own.
    bool sameSource = false;
    if (object->IsClone())
        if (CCompObject* source = m_objects.FindObjectById(object->m_nCloneOf)) {
            sameSource = source == GetCurrentObject();
            object = source;
        }
    SetCurrent(object, object->m_nId);
    ResetMaskUndo();
    SelectCurrentThumbnail();
    // The overlay and the live selection belong to the source that was current: they stay when
    // a clone of it is chosen, and go where they would show over another source.
    if (!sameSource) {
        m_overlay.Free();
        EndLiveSelection();
    }
    UpdateWholeDisplay();
}

CCompObject* CSourceWorkspace::GetCurrentObject() const
{
    if (IsEditingKnockOut())
        return m_pCurrent;
    return m_objects.Contains(m_pCurrent) ? m_pCurrent : nullptr;
}

int CSourceWorkspace::ValidateCurrentObject()
{
    if (IsEditingKnockOut())
        return 1;
    if (m_objects.Contains(m_pCurrent))
        return 1;
    SetCurrent(nullptr, 0);
    return 0;
}

int CSourceWorkspace::GetObjectIdAt(int index) const
{
    const CCompObject* object = m_objects.GetAt(index);
    return object ? object->m_nId : 0;
}

void CSourceWorkspace::MarkCurrentObjectChanged()
{
    if (CCompObject* object = GetCurrentObject()) {
        object->MarkChanged();
        MarkClonesChanged(object->m_nId);
    }
}

int CSourceWorkspace::IsCurrentObjectClone() const
{
    const CCompObject* object = m_nCurrentId ? m_objects.FindObjectById(m_nCurrentId) : nullptr;
    return object && object->IsClone() ? 1 : 0;
}

int CSourceWorkspace::CurrentObjectHasClones() const
{
    return m_nCurrentId && m_objects.HasClonesOf(m_nCurrentId) ? 1 : 0;
}

int CSourceWorkspace::IsCurrentObjectLiquified() const
{
    if (IsEditingKnockOut() || !m_nCurrentId)
        return 0;
    const CCompObject* object = GetCurrentObject();
    return object ? object->IsLiquified() : 0;
}

CDib32* CSourceWorkspace::GetCurrentSourceImage() const
{
    CCompObject* object = GetCurrentObject();
    return object ? &object->m_source : nullptr;
}

std::uint8_t* CSourceWorkspace::GetCurrentSourcePixels() const
{
    CCompObject* object = GetCurrentObject();
    return object ? object->m_source.GetBits() : nullptr;
}

int CSourceWorkspace::GetCurrentSourceWidth() const
{
    const CCompObject* object = GetCurrentObject();
    return object ? object->m_source.GetWidth() : 0;
}

int CSourceWorkspace::GetCurrentSourceHeight() const
{
    const CCompObject* object = GetCurrentObject();
    return object ? object->m_source.GetHeight() : 0;
}

std::string CSourceWorkspace::GetCurrentLinkedFile() const
{
    const CCompObject* object = GetCurrentObject();
    return object ? object->m_strFile : std::string();
}

// ---- Display ----

void CSourceWorkspace::UpdateWholeDisplay()
{
    constexpr int kAll = std::numeric_limits<int>::max();
    UpdateDisplayImage(0, 0, kAll, kAll);
}

void CSourceWorkspace::UpdateDisplayImage(int left, int top, int right, int bottom)
{
    const CCompObject* object = GetCurrentObject();
    if (!object)
        return;
    const CDib32& source = object->m_source;
    const int w = source.GetWidth(), h = source.GetHeight();
    if (m_display.GetWidth() != w || m_display.GetHeight() != h)
        m_display.Create(w, h);
    if (m_bOverlayMode && (m_overlay.GetWidth() != w || m_overlay.GetHeight() != h)) {
        m_overlay.Free();
        m_overlay.Create(w, h);
    }
    if (!source.IsValid() || !m_display.IsValid())
        return;
    left = std::min(std::max(left, 0), w);
    top = std::min(std::max(top, 0), h);
    right = std::min(std::max(right, 0), w);
    bottom = std::min(std::max(bottom, 0), h);
    if (left >= right || top >= bottom)
        return;

    bool applyLimit = false;
    if (m_selectionLimit.IsValid()) {
        applyLimit = m_selectionLimit.GetWidth() == w && m_selectionLimit.GetHeight() == h &&
                     m_limitBackup.IsValid() && m_limitBackup.GetWidth() == w && m_limitBackup.GetHeight() == h;
        if (!applyLimit)
            ClearSelectionLimit();
    }

    // The source's pixels, written only where the limit applies (the mask outside the selection put
    // back): without it they are only read.
    CDib32& sourceImage = m_pCurrent->m_source;
    std::uint8_t* const sourcePixels =
        applyLimit ? sourceImage.GetBits() : const_cast<std::uint8_t*>(std::as_const(sourceImage).GetBits());
    const int rows = bottom - top;
    const long long pixels = static_cast<long long>(rows) * (right - left);
    if (pixels < kMinParallelPixels) {
        DisplayRows(sourcePixels, left, top, right, bottom, applyLimit);
        return;
    }
    CWorkerPool::Instance().ParallelFor(rows, kMinRowsPerChunk, [&](int begin, int end) {
        DisplayRows(sourcePixels, left, top + begin, right, top + end, applyLimit);
    });
}

void CSourceWorkspace::DisplayRows(std::uint8_t* sourcePixels, int left, int top, int right, int bottom,
                                   bool applyLimit)
{
    const CCompObject* object = m_pCurrent;
    const CDib32& source = object->m_source;
    const int w = source.GetWidth();
    const bool knockOut = object == m_pKnockOut.get();
    const int tintBlue = knockOut ? 255 : 0, tintRed = knockOut ? 0 : 255;
    const bool overlay = m_bOverlayMode && m_overlay.IsValid();
    const bool maskFromOverlay =
        overlay && (m_nOverlayKind == GuideKind::Background || m_nOverlayKind == GuideKind::Object);
    const bool guides = overlay && m_bShowGuides == 1;
    const std::uint8_t* limit = applyLimit ? m_selectionLimit.GetBits() : nullptr;
    const std::uint8_t* backup = applyLimit ? m_limitBackup.GetBits() : nullptr;

    for (int y = top; y < bottom; ++y) {
        const std::size_t rowStart = static_cast<std::size_t>(y) * w;
        std::uint8_t* s = sourcePixels + (rowStart + left) * 4;
        std::uint8_t* d = m_display.GetBits() + (rowStart + left) * 4;
        const std::uint8_t* o = overlay ? m_overlay.GetBits() + (rowStart + left) * 4 : nullptr;
        const std::uint8_t* l = limit ? limit + rowStart : nullptr;
        const std::uint8_t* b = backup ? backup + rowStart : nullptr;
        for (int x = left; x < right; ++x, s += 4, d += 4) {
            // Outside the selection the mask is put back as it was when the limit was set.
            if (l && l[x] == 0)
                s[3] = b[x];
            int tint = s[3];
            if (maskFromOverlay)
                tint = guides ? g_dim.value[o[3]] : o[3];
            tint >>= 1;
            const int keep = 256 - tint;
            int blue = (s[0] * keep + tintBlue * tint) >> 8;
            int green = (s[1] * keep) >> 8;
            int red = (s[2] * keep + tintRed * tint) >> 8;
            if (guides) {
                if (o[kBackgroundGuide] > 50) {
                    green = 255;
                    blue /= 2;
                    red /= 2;
                }
                if (o[kObjectGuide] > 50) {
                    blue = o[kObjectGuide];
                    green /= 2;
                    red /= 2;
                }
            }
            if (o)
                o += 4;
            d[0] = static_cast<std::uint8_t>(blue);
            d[1] = static_cast<std::uint8_t>(green);
            d[2] = static_cast<std::uint8_t>(red);
        }
    }
}

void CSourceWorkspace::ShowPlainSource()
{
    const CCompObject* object = GetCurrentObject();
    if (!object)
        return;
    const CDib32& source = object->m_source;
    if (!source.IsValid()) {
        m_display.Free();
        return;
    }
    m_display.Copy(source);
}

// ---- Brush strokes ----

bool CSourceWorkspace::PlanStroke(int x, int y, int continuing, int tipSide, Stroke& stroke)
{
    const CCompObject* object = GetCurrentObject();
    const int h = object->m_source.GetHeight();
    const int row = h - 1 - y;
    if (!continuing) {
        m_nLastX = x;
        m_nLastY = row;
    }
    stroke.x0 = m_nLastX;
    stroke.y0 = m_nLastY;
    stroke.dx = x - m_nLastX;
    stroke.dy = row - m_nLastY;
    stroke.n = std::max(std::abs(stroke.dx), std::abs(stroke.dy));
    stroke.fx = stroke.n ? static_cast<float>(stroke.dx) / static_cast<float>(stroke.n) : 0.0f;
    stroke.fy = stroke.n ? static_cast<float>(stroke.dy) / static_cast<float>(stroke.n) : 0.0f;
    // The previous point was stamped as the end of the previous segment (or as the first point).
    stroke.first = continuing && stroke.n > 0 ? 1 : 0;
    stroke.last = stroke.n;
    stroke.half = tipSide / 2;
    stroke.side = tipSide;
    stroke.left = std::min(m_nLastX, x) - stroke.half;
    stroke.top = std::min(m_nLastY, row) - stroke.half;
    stroke.right = std::max(m_nLastX, x) - stroke.half + tipSide;
    stroke.bottom = std::max(m_nLastY, row) - stroke.half + tipSide;
    m_nLastX = x;
    m_nLastY = row;
    return tipSide > 0;
}

void CSourceWorkspace::PaintMaskStroke(int x, int y, int paint, int continuing, const std::uint8_t* tip, int tipSide,
                                       int unused1, int unused2)
{
    CCompObject* object = GetCurrentObject();
    if (!object)
        return;
    if (m_bOverlayMode) {
        PaintGuideStroke(x, y, paint, continuing, tip, tipSide, unused1, unused2);
        return;
    }
    object->MarkChanged();
    CDib32& source = object->m_source;
    const int w = source.GetWidth(), h = source.GetHeight();
    if (!source.IsValid() || w != m_display.GetWidth() || h != m_display.GetHeight() || !tip)
        return;
    Stroke stroke;
    if (!PlanStroke(x, y, continuing, tipSide, stroke))
        return;
    std::uint8_t* alpha = source.GetBits() + 3;
    if (paint)
        StampStroke(stroke, tip, w, h, [alpha](std::size_t i, std::uint8_t t) {
            std::uint8_t& a = alpha[i * 4];
            a = std::max(a, t);
        });
    else
        StampStroke(stroke, tip, w, h, [alpha](std::size_t i, std::uint8_t t) {
            std::uint8_t& a = alpha[i * 4];
            a = std::min(a, static_cast<std::uint8_t>(255 - t));
        });
    UpdateDisplayImage(stroke.left, stroke.top, stroke.right, stroke.bottom);
}

void CSourceWorkspace::PaintGuideStroke(int x, int y, int paint, int continuing, const std::uint8_t* tip, int tipSide,
                                        int, int)
{
    CCompObject* object = GetCurrentObject();
    if (!object)
        return;
    object->MarkChanged();
    const CDib32& source = object->m_source;
    const int w = source.GetWidth(), h = source.GetHeight();
    if (!source.IsValid() || w != m_display.GetWidth() || h != m_display.GetHeight() ||
        w != m_overlay.GetWidth() || h != m_overlay.GetHeight() || !m_overlay.IsValid() || !tip)
        return;
    Stroke stroke;
    if (!PlanStroke(x, y, continuing, tipSide, stroke))
        return;
    std::uint8_t* ov = m_overlay.GetBits();
    const bool objectGuide = m_nOverlayKind == GuideKind::Object || m_nOverlayKind == GuideKind::Hair;
    // Painting one kind of guide wipes the other under the brush; erasing wipes both.
    StampStroke(stroke, tip, w, h, [ov, objectGuide, paint](std::size_t i, std::uint8_t t) {
        std::uint8_t& blue = ov[i * 4 + kObjectGuide];
        std::uint8_t& green = ov[i * 4 + kBackgroundGuide];
        const std::uint8_t wipe = static_cast<std::uint8_t>(255 - t);
        if (objectGuide) {
            if (paint) {
                blue = std::max(blue, t);
                green = std::min(green, wipe);
            } else {
                green = std::min(green, wipe);
                blue = std::min(blue, wipe);
            }
        } else {
            green = paint ? std::max(green, t) : std::min(green, wipe);
            blue = std::min(blue, wipe);
        }
    });
    if (m_bShowGuides == 1) {
        UpdateDisplayImage(stroke.left, stroke.top, stroke.right, stroke.bottom);
    } else {
        // Painting after a computed result returns to the guides view.
        m_bShowGuides = 1;
        UpdateWholeDisplay();
    }
}

// ---- Guide overlay ----

void CSourceWorkspace::BeginOverlay()
{
    if (!GetCurrentObject())
        return;
    m_bOverlayMode = 1;
    const int w = m_display.GetWidth(), h = m_display.GetHeight();
    if (!m_overlay.IsValid() || m_overlay.GetWidth() != w || m_overlay.GetHeight() != h)
        m_overlay.Create(w, h);
    m_bShowGuides = 1;
    UpdateWholeDisplay();
}

void CSourceWorkspace::EndOverlay()
{
    m_bOverlayMode = 0;
    m_bShowGuides = 1;
    m_overlay.Free();
    UpdateWholeDisplay();
}

void CSourceWorkspace::ClearOverlay()
{
    m_overlay.Fill(0, 0);
    UpdateWholeDisplay();
}

// ---- Knock-out mask editing ----

int CSourceWorkspace::IsEditingKnockOut() const
{
    return m_nKnockOutTarget > 0 && m_pKnockOut && m_pCurrent == m_pKnockOut.get() ? 1 : 0;
}

void CSourceWorkspace::BeginKnockOutEdit(int targetId, const std::uint8_t* bgr, int width, int height,
                                         const std::string& file)
{
    CCompObject* target = m_objects.FindObjectById(targetId);
    if (!target || !target->m_knockOut.IsValid() || !bgr || width < 1 || height < 1)
        return;
    if (target->m_knockOut.GetWidth() != width || target->m_knockOut.GetHeight() != height)
        target->m_knockOut.Create(width, height);
    m_nKnockOutTarget = target->m_nId;
    if (!m_pKnockOut)
        m_pKnockOut = std::make_unique<CCompObject>();
    m_pKnockOut->m_strFile = file;
    SetCurrent(m_pKnockOut.get(), target->m_nId);
    // The entries of the source edited before are not masks of the backdrop.
    ResetMaskUndo();
    m_pKnockOut->m_source.SetFrom24Bit(bgr, width, height);
    target->m_knockOut.ToAlpha(m_pKnockOut->m_source.GetBits(), width, height);
    EndLiveSelection();
    UpdateWholeDisplay();
}

void CSourceWorkspace::EndKnockOutEdit()
{
    if (!m_pKnockOut || m_nKnockOutTarget <= 0)
        return;
    CCompObject* target = m_objects.FindObjectById(m_nKnockOutTarget);
    const bool wasCurrent = m_pCurrent == m_pKnockOut.get();
    if (target && target->m_knockOut.IsValid()) {
        const CDib32& edited = m_pKnockOut->m_source;
        if (!m_pKnockOut->HasMask()) {
            target->FreeKnockOutMask();
            target->MarkChanged();
        } else if (edited.IsValid()) {
            target->m_knockOut.FromAlpha(edited.GetBits(), edited.GetWidth(), edited.GetHeight());
        }
        m_pKnockOut->m_source.Free();
        m_pKnockOut->m_rendered.Free();
        m_pKnockOut.reset();
    }
    m_nKnockOutTarget = 0;
    // The knock-out object is no longer an editable source: nothing is current until the view
    // selects a source, and the backdrop's mask entries go with it.
    if (wasCurrent) {
        SetCurrent(nullptr, 0);
        ResetMaskUndo();
    }
}

// ---- Temporary colour adjustment ----

void CSourceWorkspace::ResetTempAdjustment()
{
    m_tempAdjust.Reset();
    m_pAdjustBackup.reset();
}

void CSourceWorkspace::SaveTempOriginal()
{
    if (m_pAdjustBackup)
        return;
    const CCompObject* object = GetCurrentObject();
    if (!object || !object->m_source.IsValid())
        return;
    auto backup = std::make_unique<CDib32>();
    backup->Copy(object->m_source);
    m_pAdjustBackup = std::move(backup);
}

void CSourceWorkspace::RestoreTempOriginal()
{
    CCompObject* object = GetCurrentObject();
    if (!m_pAdjustBackup || !object)
        return;
    CDib32& source = object->m_source;
    if (m_pAdjustBackup->GetWidth() == source.GetWidth() && m_pAdjustBackup->GetHeight() == source.GetHeight() &&
        m_pAdjustBackup->IsValid()) {
        // The colours come back; every mask change made since the first preview stays.
        CGrayBuffer alpha;
        alpha.FromAlpha(source.GetBits(), source.GetWidth(), source.GetHeight());
        source.Copy(*m_pAdjustBackup);
        alpha.ToAlpha(source.GetBits(), source.GetWidth(), source.GetHeight());
    }
    ResetTempAdjustment();
}

void CSourceWorkspace::EndTempAdjustmentIfNeutral()
{
    if (maskops::HasTempAdjustment(*this))
        return;
    if (m_pAdjustBackup)
        RestoreTempOriginal();
}

// ---- Live colour selection ----

void CSourceWorkspace::BeginLiveSelection(CColourSelectionTools::Kind kind, int x, int y, int subtract, int extra)
{
    const CCompObject* object = GetCurrentObject();
    if (!object || object->IsClone())
        return;
    const CDib32& source = object->m_source;
    m_liveMask.FromAlpha(source.GetBits(), source.GetWidth(), source.GetHeight());
    m_nLiveKind = kind;
    m_nLiveX = x;
    m_nLiveY = y;
    m_nLiveSubtract = subtract;
    m_nLiveExtra = extra;
}

void CSourceWorkspace::EndLiveSelection()
{
    m_nLiveKind = CColourSelectionTools::kNone;
    m_liveMask.Free();
}

// ---- Project file ----

void CSourceWorkspace::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        m_objects.Serialize(ar);
        return;
    }
    CObjectList loaded;
    loaded.Serialize(ar);
    AdoptObjects(loaded);
}

void CSourceWorkspace::AdoptObjects(CObjectList& loaded)
{
    ClearSelectionLimit();
    SetCurrent(nullptr, 0);
    m_objects.Swap(loaded);
    RebuildThumbnails();
}
