/*
 * Owns the backdrop's life cycle: loading, turning, flipping, lighting and freeing it, plus adding
 * a lens flare to finished renders. The backdrop is one packed 3-byte block with rows bottom-up,
 * and the knock-out masks held by the objects are turned and flipped with it so that they stay
 * aligned. While stage lights exist that block holds lit pixels, so an edit first restores the
 * unlit picture, changes it, then lights it again. Loading, turning and flipping end by dropping
 * the render cache, where old layers would survive, and drawing a new draft.
 */
#include "composition/Composition.h"

#include "composition/CompObject.h"
#include "composition/FrameServices.h"
#include "composition/LensFlare.h"
#include "composition/ObjectCompositor.h"
#include "composition/ObjectList.h"
#include "composition/PreviewBlend.h"
#include "composition/StageLights.h"
#include "composition/WaitCursor.h"
#include "imaging/ColorTables.h"
#include "imaging/TwoPassRescale.h"
#include "imaging/kit/BufferPool.h"
#include "imaging/kit/Geometry.h"
#include "imaging/kit/WorkerPool.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>


namespace {

// Flare positions may lie off the picture by up to this many picture sizes; the flare size (a
// fraction of the width) is limited to this many widths.
constexpr double kFlarePositionReach = 4.0;
constexpr double kMaxFlareSize = 4.0;

std::size_t BlockBytes(int width, int height, int bytesPerPixel)
{
    // Widening before multiplying keeps large blocks from overflowing int: 30000 × 30000 × 3 is
    // 2,700,000,000, above the int maximum. With a height of 1 this is the row stride, without
    // padding: 1001 pixels of 3 bytes give 3003.
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * bytesPerPixel;
}

// Kit turn code (clockwise on top-down rows) that gives a clockwise turn of `angle` degrees to a
// block stored bottom-up: the row order mirrors the picture, which reverses the sense of turning.
int BottomUpTurnCode(int angle) { return angle == 90 ? 2 : angle == 180 ? 1 : 0; }

// Turns a one-byte-per-pixel mask through a second buffer, which then replaces the original. The
// stride equals the width on both sides. A quarter turn exchanges the sides, so a 1000 × 750 mask
// becomes 750 × 1000, while 180 degrees keeps them.
void TurnMask(CGrayBuffer& mask, int angle)
{
    const int w = mask.GetWidth(), h = mask.GetHeight();
    const bool swap = angle != 180;
    CGrayBuffer turned;
    turned.Create(swap ? h : w, swap ? w : h);
    kit::QuickRotate(mask.GetBits(), w, h, static_cast<std::size_t>(w), turned.GetBits(),
                     static_cast<std::size_t>(turned.GetWidth()), BottomUpTurnCode(angle), 1);
    mask = std::move(turned);
}

} // namespace

CComposition::CComposition() { m_undo.Reset(kUndoLimit); }

CComposition::~CComposition()
{
    // The cache, stage lights and flare layer need their own calls because ClearBackdrop leaves
    // them alone. The object list is shared and is not deleted here.
    FreeRenderCache();
    ClearBackdrop();
    DeleteStageLights();
    m_flareLayer.Free();
    DestroyUndoList();
}

// ---- Lifecycle and backdrop ----

void CComposition::ClearBackdrop()
{
    CBufferPool::Instance().Release(m_pBackdrop);
    m_pBackdrop = nullptr;
    // The preview blend keeps pyramids built from the backdrop, so it has to go with it.
    m_pPreviewBlend.reset();
    m_nWorkWidth = 0;
    m_nWorkHeight = 0;
    m_nBackdropRotation = 0;
    m_bFlippedH = 0;
    m_bFlippedV = 0;
    ResetStereoSettings();
    FreeKnockOutMasks();
    ResetBackdropAdjustments();
    m_main.Free();
    m_secondEye.Free();
}

// The old block is released before the new pixels are read, so the source must not point into the
// current backdrop. A null pointer or a size of zero or less leaves the composition without a
// backdrop, and the draft is still rendered.
void CComposition::SetBackdrop(const std::uint8_t* rgbTopDown, int width, int height)
{
    ClearBackdrop();
    FreeRenderCache();
    if (rgbTopDown && width > 0 && height > 0) {
        m_pBackdrop = resample::AllocBlock(width, height, 3);
        const std::size_t row = BlockBytes(width, 1, 3);
        CWorkerPool::Instance().ParallelFor(height, 64, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                // Reverses the row order while the inner loop swaps red and blue: with height 4,
                // stored row 0 comes from source row 3. Each y writes its own row, so the parallel
                // ranges never overlap.
                const std::uint8_t* s = rgbTopDown + row * (height - 1 - y);
                std::uint8_t* d = m_pBackdrop + row * y;
                for (int x = 0; x < width; ++x, s += 3, d += 3) {
                    d[0] = s[2];
                    d[1] = s[1];
                    d[2] = s[0];
                }
            }
        });
        m_nWorkWidth = width;
        m_nWorkHeight = height;
        // Lights outlive ClearBackdrop, so the new picture becomes their unlit source and is lit
        // at once.
        if (m_pStageLights)
            RefreshStageLights();
    }
    FreeKnockOutMasks();
    RenderDraft();
}

void CComposition::RotateBackdrop(int angle)
{
    if (angle != 90 && angle != 180 && angle != 270)
        return;
    CWaitCursor wait;
    // The total wraps at 360: 270 plus 180 gives 90. It is recorded even without a backdrop.
    m_nBackdropRotation = (m_nBackdropRotation + angle) % 360;
    if (m_pBackdrop) {
        // Under stage lights the unlit picture is turned and lit again.
        if (m_pStageLights)
            m_pStageLights->RestoreUnlit(m_pBackdrop, m_nWorkWidth, m_nWorkHeight);
        // The turn needs the size from before it. The sides are exchanged afterwards, and before
        // relighting, which reads the new size.
        kit::QuickRotateInPlace(m_pBackdrop, m_nWorkWidth, m_nWorkHeight, BottomUpTurnCode(angle), 3);
        if (angle != 180)
            std::swap(m_nWorkWidth, m_nWorkHeight);
        RefreshStageLights();
    }
    if (m_pObjects) {
        for (int i = 0; i < m_pObjects->GetCount(); ++i) {
            CCompObject* object = m_pObjects->GetAt(i);
            if (object && object->m_knockOut.IsValid())
                TurnMask(object->m_knockOut, angle);
        }
    }
    FreeRenderCache();
    RenderDraft();
}

void CComposition::FlipBackdrop(int direction)
{
    if (!m_pBackdrop)
        return;
    // Any direction other than 0 flips top to bottom.
    const bool horizontal = direction == 0;
    const std::size_t row = BlockBytes(m_nWorkWidth, 1, 3);
    // Under stage lights the unlit picture is flipped and lit again.
    if (m_pStageLights)
        m_pStageLights->RestoreUnlit(m_pBackdrop, m_nWorkWidth, m_nWorkHeight);
    if (horizontal) {
        kit::HorizontalFlip(m_pBackdrop, m_nWorkWidth, m_nWorkHeight, 3, row);
        m_bFlippedH = !m_bFlippedH;
    } else {
        kit::VerticalFlip(m_pBackdrop, row, m_nWorkHeight);
        m_bFlippedV = !m_bFlippedV;
    }
    RefreshStageLights();
    if (m_pObjects) {
        for (int i = 0; i < m_pObjects->GetCount(); ++i) {
            CCompObject* object = m_pObjects->GetAt(i);
            if (!object || !object->m_knockOut.IsValid())
                continue;
            CGrayBuffer& mask = object->m_knockOut;
            if (horizontal)
                kit::HorizontalFlip(mask.GetBits(), mask.GetWidth(), mask.GetHeight(), 1,
                                    static_cast<std::size_t>(mask.GetWidth()));
            else
                kit::VerticalFlip(mask.GetBits(), static_cast<std::size_t>(mask.GetWidth()), mask.GetHeight());
        }
    }
    FreeRenderCache();
    RenderDraft();
}

// Only records the value: no pixels or masks are turned and nothing is rendered. The angle is not
// normalised, so 360 and -90 are refused.
bool CComposition::SetBackdropRotation(int degrees)
{
    if (degrees != 0 && degrees != 90 && degrees != 180 && degrees != 270)
        return false;
    m_nBackdropRotation = degrees;
    return true;
}

void CComposition::ClearPlacementUndo() { m_undo.DeleteAll(); }

// Swapping the raw pointers moves ownership, so each block still has one owner and is freed by
// whichever composition ends up with it. A new project field must be swapped here too, or it stays
// with the replaced project.
void CComposition::TakeProjectFrom(CComposition& other) noexcept
{
    using std::swap;
    swap(m_nSelectedId, other.m_nSelectedId);
    swap(m_bSkipAnaglyphOnce, other.m_bSkipAnaglyphOnce);
    swap(m_strRenderResult, other.m_strRenderResult);
    swap(m_pBackdrop, other.m_pBackdrop);
    swap(m_nWorkWidth, other.m_nWorkWidth);
    swap(m_nWorkHeight, other.m_nWorkHeight);
    m_cache.Swap(other.m_cache);
    swap(m_nCacheWidth, other.m_nCacheWidth);
    swap(m_nCacheHeight, other.m_nCacheHeight);
    m_secondEyeCache.Swap(other.m_secondEyeCache);
    swap(m_pStageLights, other.m_pStageLights);
    swap(m_nBackdropRotation, other.m_nBackdropRotation);
    swap(m_bFlippedH, other.m_bFlippedH);
    swap(m_bFlippedV, other.m_bFlippedV);
    // Travels with the cache buffers and their size, since it tells whose lower layers they hold.
    swap(m_nCacheOwnerId, other.m_nCacheOwnerId);
    swap(m_strBackdropFile, other.m_strBackdropFile);
    swap(m_dExportScale, other.m_dExportScale);
    swap(m_main, other.m_main);
    swap(m_secondEye, other.m_secondEye);
    swap(m_backdropAdjust, other.m_backdropAdjust);
    swap(m_nStereoTiltH, other.m_nStereoTiltH);
    swap(m_nStereoTiltV, other.m_nStereoTiltV);
    swap(m_nStereoDepth, other.m_nStereoDepth);
    swap(m_nPseudoRelief, other.m_nPseudoRelief);
    swap(m_nAnaglyphMode, other.m_nAnaglyphMode);
    swap(m_dFlareX, other.m_dFlareX);
    swap(m_dFlareY, other.m_dFlareY);
    swap(m_dFlareSize, other.m_dFlareSize);
    m_flareLayer.Swap(other.m_flareLayer);
    swap(m_bBackdropLost, other.m_bBackdropLost);
    m_undo.DeleteAll();
}

void CComposition::ResetStereoSettings()
{
    m_nStereoTiltH = 0;
    m_nStereoTiltV = 0;
    m_nStereoDepth = kDefaultStereoDepth;
    m_nPseudoRelief = 0;
    m_nAnaglyphMode = kDefaultAnaglyphMode;
}

// ---- Backdrop colour adjustments ----

void CComposition::ApplyBackdropAdjustments(std::uint8_t* pixels, int width, int height) const
{
    // Works in place on 4-byte pixels, so the 3-byte m_pBackdrop cannot be passed directly.
    if (!pixels || width <= 0 || height <= 0)
        return;
    m_backdropAdjust.Apply(pixels, nullptr, width, height);
}

// ---- Stage lights ----

void CComposition::CreateStageLights()
{
    // Existing lights are kept: capturing again would record lit pixels as the unlit picture.
    // Nothing is lit yet at this point.
    if (!m_pBackdrop || m_pStageLights)
        return;
    m_pStageLights = new CStageLights();
    m_pStageLights->SetUnlit(m_pBackdrop, m_nWorkWidth, m_nWorkHeight);
}

// Requires unlit pixels in m_pBackdrop, because they are captured as the new source before being
// lit. Calling it on a lit backdrop would light it twice, which is why turns and flips call
// RestoreUnlit first.
void CComposition::RefreshStageLights()
{
    if (!m_pStageLights || !m_pBackdrop)
        return;
    m_pStageLights->SetUnlit(m_pBackdrop, m_nWorkWidth, m_nWorkHeight);
    m_pStageLights->Render(m_pBackdrop, m_nWorkWidth, m_nWorkHeight);
}

void CComposition::RemoveStageLights()
{
    if (!m_pStageLights || !m_pBackdrop)
        return;
    // Must precede the deletion, since the lights hold the unlit copy. DeleteStageLights alone
    // leaves the backdrop lit. No draft is rendered here.
    m_pStageLights->RestoreUnlit(m_pBackdrop, m_nWorkWidth, m_nWorkHeight);
    DeleteStageLights();
    FreeRenderCache();
}

void CComposition::DeleteStageLights()
{
    delete m_pStageLights;
    m_pStageLights = nullptr;
}

// ---- Render cache ----

void CComposition::FreeRenderCache()
{
    m_cache.Free();
    m_secondEyeCache.Free();
    m_nCacheWidth = 0;
    m_nCacheHeight = 0;
    InvalidateCache();
}

// ---- Lens flare ----

void CComposition::RenderLensFlare(int force)
{
    if (!m_main.IsValid())
        return;
    if (!std::isfinite(m_dFlareX) || !std::isfinite(m_dFlareY) || !std::isfinite(m_dFlareSize) ||
        !(m_dFlareSize > 0.0)) {
        ClearLensFlare();
        return;
    }
    const int w = m_main.GetWidth(), h = m_main.GetHeight();
    // A newly created layer has no flare in it, so a size change forces painting.
    if (m_flareLayer.GetWidth() != w || m_flareLayer.GetHeight() != h) {
        m_flareLayer.Create(w, h);
        force = 1;
    }
    // Without force the painted layer is reused, so a changed flare position or size shows only on
    // a forced call. The layer is added to the buffers each time, so a repeated call on the same
    // render brightens it again.
    if (force) {
        m_flareLayer.Fill(0);
        // Positions are fractions of the picture, limited to -4 through 5. At a width of 1000,
        // 0.25 gives pixel 250 and the extremes are -4000 and 5000, which keeps the conversions to
        // int in range.
        const double fx = std::clamp(m_dFlareX, -kFlarePositionReach, 1.0 + kFlarePositionReach);
        const double fy = std::clamp(m_dFlareY, -kFlarePositionReach, 1.0 + kFlarePositionReach);
        const double size = std::min(m_dFlareSize, kMaxFlareSize);
        CLensFlare flare;
        flare.SetTarget(m_flareLayer.GetBits(), w, h, 3);
        flare.Render(static_cast<int>(w * fx), static_cast<int>(h * fy), static_cast<int>(w * size));
    }
    if (m_secondEye.IsValid())
        m_flareLayer.AddToBgra(m_secondEye.GetBits(), m_secondEye.GetWidth(), m_secondEye.GetHeight());
    m_flareLayer.AddToBgra(m_main.GetBits(), w, h);
}

void CComposition::ClearLensFlare()
{
    m_flareLayer.Free();
    m_dFlareSize = 0.0;
}

// ---- Blend ----

void CComposition::CompositeObject(std::uint8_t* destination, int destWidth, int destHeight,
                                   const std::uint8_t* image, int imageWidth, int imageHeight, int x, int y,
                                   int blendDepth, int opacity, int ambient, int focus, const CGrayBuffer* knockOut,
                                   int shadow, const CCompObject* object)
{
    CObjectCompositor::CompositeObject(destination, destWidth, destHeight, image, imageWidth, imageHeight, x, y,
                                       blendDepth, opacity, ambient, focus, knockOut, shadow, object);
}
