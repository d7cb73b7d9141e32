#include "composition/CompObject.h"

#include "composition/Composition.h"
#include "composition/KitBridge.h"
#include "composition/ObjectOriginal.h"
#include "composition/ObjectRender.h"
#include "composition/PlacementRange.h"
#include "composition/ReadRange.h"
#include "composition/TextLayout.h"
#include "imaging/ImageFile.h"
#include "imaging/ColorTables.h"
#include "imaging/kit/KitPicture.h"
#include "imaging/kit/KitState.h"
#include "imaging/kit/WorkerPool.h"
#include "platform/base/Archive.h"
#include "platform/base/MemoryException.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <future>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace {

int g_lastObjectId = 0;

// Placement sizes above this are taken for damaged values, like sizes of 0 or less.
constexpr double kMaxRelativeSize = 10000.0;

// A relative size that is not a usable positive number becomes 1.0.
double UsableSize(double size)
{
    return (std::isfinite(size) && size > 0.0 && size <= kMaxRelativeSize) ? size : 1.0;
}

// Runs a change of the colour image with the alpha bytes (the mask) kept as they were.
template <class Fn> void KeepingAlpha(CDib32& image, Fn change)
{
    CGrayBuffer alpha;
    if (image.IsValid())
        alpha.FromAlpha(image.GetBits(), image.GetWidth(), image.GetHeight());
    change();
    if (image.IsValid())
        alpha.ToAlpha(image.GetBits(), image.GetWidth(), image.GetHeight());
}

} // namespace

int NextObjectId()
{
    // Ids are never reused: past the highest an int holds there is no id left to give.
    if (g_lastObjectId == std::numeric_limits<int>::max())
        throw std::overflow_error("no object id left");
    return ++g_lastObjectId;
}

void SetLastObjectId(int id) { g_lastObjectId = id; }

// A record's picture as stored, kept aside until it is decoded.
struct CCompObject::StoredPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> png;
    std::unique_ptr<CDisplacementMap> map;
};

CCompObject::CCompObject() : m_nId(NextObjectId()) { InitDefaults(); }

CCompObject::CCompObject(NoId) : m_nId(0) { InitDefaults(); }

void CCompObject::InitDefaults()
{
    ResetColorAdjustments();
    m_strFont = "Arial";
}

CCompObject::~CCompObject()
{
    m_pLiquify.reset();
}

void CCompObject::CreateSource(int width, int height) { m_source.Create(width, height); }

void CCompObject::EnsureKnockOutMask(int width, int height)
{
    if (m_knockOut.IsValid() && m_knockOut.GetWidth() == width && m_knockOut.GetHeight() == height)
        return;
    m_knockOut.Create(width, height);
}

void CCompObject::FreeKnockOutMask() { m_knockOut.Free(); }

int CCompObject::ClearMask()
{
    m_source.ClearAlpha();
    m_bChanged = 1;
    m_dAngle = 0.0;
    return 0;
}

CDib32* CCompObject::GetLiquifyOriginal() { return IsLiquified() ? &m_pLiquify->GetOriginal() : nullptr; }

int CCompObject::Reset3DTransform()
{
    m_corners[0] = {0.0, 0.0};
    m_corners[1] = {1.0, 0.0};
    m_corners[2] = {0.0, 1.0};
    m_corners[3] = {1.0, 1.0};
    return Reset3DAngles();
}

int CCompObject::Reset3DAngles()
{
    m_dRot3DX = m_dRot3DY = m_dRot3DZ = 0.0;
    return 0;
}

int CCompObject::HasMask() const
{
    if (IsClone())
        return 1;
    // A blank (a lost picture) has no mask; its zeros are not read.
    if (!m_source.IsValid() || m_source.IsBlank())
        return 0;
    const std::size_t n = static_cast<std::size_t>(m_source.GetWidth()) * m_source.GetHeight();
    const std::uint8_t* p = m_source.GetBits() + 3;
    for (std::size_t i = 0; i < n; ++i, p += 4)
        if (*p)
            return 1;
    return 0;
}

int CCompObject::Has3DTransform() const
{
    return m_corners[0].x != 0.0 || m_corners[0].y != 0.0 || m_corners[1].x != 1.0 || m_corners[1].y != 0.0 ||
           m_corners[2].x != 0.0 || m_corners[2].y != 1.0 || m_corners[3].x != 1.0 || m_corners[3].y != 1.0;
}

int CCompObject::IsLiquified() const { return m_pLiquify && m_pLiquify->HasCells(); }

void CCompObject::ApplyColorAdjustments(std::uint8_t* pixels, const std::uint8_t* alphaSource, int width,
                                        int height) const
{
    if (!pixels)
        return;
    m_adjust.Apply(pixels, alphaSource, width, height);
}

// ---- rendering -----------------------------------------------------------------------------

const CDib32* CCompObject::RenderInput(const CCompObject* cloneSource) const
{
    if (m_source.IsValid())
        return &m_source;
    if (cloneSource && m_nCloneOf > 0 && cloneSource->m_source.IsValid())
        return &cloneSource->m_source;
    return nullptr;
}

void CCompObject::RenderDraft(const CCompObject* cloneSource)
{
    m_dPerspEnlargeX = m_dPerspEnlargeY = 1.0;
    if (m_rendered.IsValid() && !m_bChanged)
        return;
    m_rendered.Free();
    if (!HasMask())
        return;
    // A clone rendered without its source, or an object without a source, renders nothing.
    const CDib32* input = RenderInput(cloneSource);
    if (!input) {
        m_nCropWidth = m_nCropHeight = 0;
        return;
    }

    const bool turned = m_dAngle != 0.0 && std::isfinite(m_dAngle);
    if (input->IsBlank()) {
        // A clone of a blank (a lost picture): no pixel has alpha, so nothing is left after the
        // crop. Only the sizes of the turn and the rescale are worked out; the zeros are not read.
        int w = input->GetWidth(), h = input->GetHeight();
        if (turned) {
            kitbridge::GetRotatedPixelSize(m_dAngle, w, h, w, h);
            if (static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) > kKitMaxPixels)
                throw CMemoryException();
        }
        m_dSizeX = UsableSize(m_dSizeX);
        m_dSizeY = UsableSize(m_dSizeY);
        if (m_dSizeX != 1.0 || m_dSizeY != 1.0) {
            w = objrender::ScaledLength(w, m_dSizeX);
            h = objrender::ScaledLength(h, m_dSizeY);
        }
        m_nRenderWidth = w;
        m_nRenderHeight = h;
        m_nCropWidth = m_nCropHeight = 0;
        m_bChanged = 0;
        return;
    }
    if (turned)
        objrender::Rotate(*input, m_dAngle, m_rendered);

    m_dSizeX = UsableSize(m_dSizeX);
    m_dSizeY = UsableSize(m_dSizeY);
    if (m_dSizeX != 1.0 || m_dSizeY != 1.0) {
        if (turned) {
            objrender::RescaleInPlace(m_rendered, m_dSizeX, m_dSizeY, objrender::Pass::Accumulator,
                                      objrender::Pass::Resampler);
        } else {
            objrender::Rescale(input->GetBits(), input->GetWidth(), input->GetHeight(),
                               objrender::ScaledLength(input->GetWidth(), m_dSizeX),
                               objrender::ScaledLength(input->GetHeight(), m_dSizeY), objrender::Pass::Resampler,
                               objrender::Pass::Resampler, m_rendered);
        }
    }
    if (!m_rendered.IsValid())
        m_rendered.Copy(*input);

    m_nRenderWidth = m_rendered.GetWidth();
    m_nRenderHeight = m_rendered.GetHeight();
    if (!objrender::CropToAlpha(m_rendered)) {
        m_nCropWidth = m_nCropHeight = 0;
        m_bChanged = 0;
        return;
    }
    objrender::Flip(m_rendered, m_bFlipH, m_bFlipV);
    m_nCropWidth = m_rendered.GetWidth();
    m_nCropHeight = m_rendered.GetHeight();
    m_bChanged = 0;
}

int CCompObject::RenderFullResolution(int, int, double scale, const CCompObject* cloneSource,
                                      const CObjectOriginal* preread)
{
    m_rendered.Free();
    if (!HasMask())
        return 1;
    m_dSizeX = UsableSize(m_dSizeX);
    m_dSizeY = UsableSize(m_dSizeY);
    const CDib32* input = RenderInput(cloneSource);
    if (!input)
        return 1;

    const CDisplacementMap* map = nullptr;
    if (IsLiquified())
        map = m_pLiquify.get();
    else if (cloneSource && cloneSource->IsLiquified() && m_nCloneOf > 0)
        map = cloneSource->m_pLiquify.get();
    const bool turned = m_dAngle != 0.0 && std::isfinite(m_dAngle);

    double sx = 0.0, sy = 0.0;
    // An object with 3D corners is never rendered below the original's own pixel size: the factors
    // are raised, and the blend shrinks it by them while it warps it.
    const auto enlargeFor3D = [&] {
        m_dPerspEnlargeX = m_dPerspEnlargeY = 1.0;
        if (Has3DTransform() && sx > 0.0 && sy > 0.0) {
            m_dPerspEnlargeX = std::max(1.0 / sx, 1.0);
            m_dPerspEnlargeY = std::max(1.0 / sy, 1.0);
            sx *= m_dPerspEnlargeX;
            sy *= m_dPerspEnlargeY;
        }
    };
    CDib32 full;
    // Shares of the render reported (objrender::ReportRows): reading the original and bringing
    // the mask to its size, merging them, the rescale, the crop.
    constexpr double kReadShare = 0.05;
    double mergedShare = kReadShare, rescaledShare = 0.8;
    // Set when the merge and the rescale were made together into the rendered image.
    bool rescaled = false;
    if (!m_strFile.empty()) {
        // The original's pixels, top-down red, green, blue (PNG: a fourth byte, its alpha, which is
        // dropped: the mask comes from the object). A reader started ahead for this file is used.
        CObjectOriginal own;
        const bool usable = preread && preread->GetPath() == m_strFile && preread->GetAutoRotate() == (m_bAutoRotate != 0);
        const CObjectOriginal& original = usable ? *preread : own;
        // The mask is brought up to the original's size beside the read, at the size the file's
        // header gives, when this thread may use more than one core and decodes at full scale; a
        // file that reads at another size (turned by its Exif orientation) has it made again below.
        struct EarlyMask {
            KitBlock alpha;
            int width = 0, height = 0;
        };
        std::future<EarlyMask> early;
        int scaleNum = 1, scaleDen = 1;
        kit::GetJpegDctScale(scaleNum, scaleDen);
        if (!usable && scaleNum == scaleDen && CWorkerPool::Instance().GetThreadCountHere() > 1) {
            try {
                early = std::async(std::launch::async, [path = m_strFile, input] {
                    EarlyMask mask;
                    if (kitbridge::ReadImageFileSize(path, mask.width, mask.height))
                        mask.alpha = objrender::ResizeAlpha(*input, mask.width, mask.height);
                    return mask;
                });
            } catch (const std::system_error&) {
                // No thread to spare: the mask is made after the read.
            }
        }
        if (!usable && !own.Read(m_strFile, m_bAutoRotate != 0))
            return 0;
        const std::uint8_t* pixels = original.GetPixels();
        const int W = original.GetWidth(), H = original.GetHeight(), step = original.GetBytesPerPixel();
        if (!pixels)
            return 0;
        m_dDraftCoef = static_cast<double>(W) / input->GetWidth();
        const double f = scale / m_dDraftCoef;
        sx = f * m_dSizeX;
        sy = f * m_dSizeY;
        enlargeFor3D();
        // The mask brought up to the original's size, under the original's colours.
        EarlyMask mask;
        if (early.valid()) {
            try {
                mask = early.get();
            } catch (...) {
                // Made again below, where a failure is the render's own.
            }
        }
        if (!mask.alpha || mask.width != W || mask.height != H) {
            objrender::BeginStep(objrender::Step::Mask);
            objrender::ReportSpan(0.0, kReadShare);
            mask.alpha = objrender::ResizeAlpha(*input, W, H);
        }
        const KitBlock alpha = std::move(mask.alpha);
        // The steps' shares of the render as reported, by the pixels each writes: the merge the
        // original's, the rescale about twice the enlarged picture's and the crop half of it.
        const double originalPixels = static_cast<double>(W) * H;
        const double enlarged = std::max(1.0, sx * W) * std::max(1.0, sy * H);
        const double total = originalPixels + 2.5 * enlarged;
        mergedShare = kReadShare + (1.0 - kReadShare) * originalPixels / total;
        rescaledShare = mergedShare + (1.0 - kReadShare) * 2.0 * enlarged / total;
        const int w = objrender::ScaledLength(W, sx);
        if (!map && !turned && w != W) {
            // Nothing needs the merged picture whole: each merged row goes straight into the
            // rescale's first pass, so the original's size is held once (its pixels as read).
            objrender::BeginStep(objrender::Step::Merge);
            objrender::ReportSpan(kReadShare, rescaledShare);
            objrender::MergeAndRescale(pixels, W, H, step, alpha.get(), w, objrender::ScaledLength(H, sy),
                                       objrender::Pass::Accumulator, objrender::Pass::Accumulator, m_rendered);
            rescaled = true;
        } else {
            objrender::BeginStep(objrender::Step::Merge);
            objrender::ReportSpan(kReadShare, mergedShare);
            objrender::MergeOriginal(pixels, W, H, step, alpha.get(), full);
        }
    }

    if (m_strFile.empty()) {
        m_dDraftCoef = 1.0;
        sx = scale * m_dSizeX;
        sy = scale * m_dSizeY;
        enlargeFor3D();
        full.Copy(*input);
        // The source already holds the warped picture: start from the map's original under the
        // current mask, so the picture is warped once, as it is with a linked file.
        if (map) {
            const CDib32& unwarped = map->GetOriginal();
            if (unwarped.GetWidth() == full.GetWidth() && unwarped.GetHeight() == full.GetHeight()) {
                const std::size_t n = static_cast<std::size_t>(full.GetWidth()) * full.GetHeight();
                const std::uint8_t* s = unwarped.GetBits();
                std::uint8_t* d = full.GetBits();
                for (std::size_t i = 0; i < n; ++i, s += 4, d += 4)
                    std::memcpy(d, s, 3);
            }
        }
    }

    bool kept = false;
    if (rescaled) {
        objrender::BeginStep(objrender::Step::Crop);
        objrender::ReportSpan(rescaledShare, 1.0);
        kept = objrender::CropToAlpha(m_rendered);
    } else {
        if (map)
            map->Warp(full.GetBits(), full.GetWidth(), full.GetHeight());
        objrender::BeginStep(objrender::Step::Rescale);
        objrender::ReportSpan(mergedShare, rescaledShare);
        if (turned) {
            kept = objrender::TurnRescaleAndCrop(full, m_dAngle, sx, sy, objrender::Pass::Resampler,
                                                 objrender::Pass::Accumulator, m_rendered);
            full.Free();
        } else {
            const int w = objrender::ScaledLength(full.GetWidth(), sx);
            const int h = objrender::ScaledLength(full.GetHeight(), sy);
            if (w == full.GetWidth() && h == full.GetHeight())
                m_rendered = std::move(full);
            else
                objrender::Rescale(full.GetBits(), full.GetWidth(), full.GetHeight(), w, h,
                                   objrender::Pass::Accumulator, objrender::Pass::Accumulator, m_rendered);
            objrender::BeginStep(objrender::Step::Crop);
            objrender::ReportSpan(rescaledShare, 1.0);
            kept = objrender::CropToAlpha(m_rendered);
        }
    }
    if (kept)
        objrender::Flip(m_rendered, m_bFlipH, m_bFlipV);
    objrender::ReportSpan(1.0, 1.0);
    return 1;
}

// ---- liquify -------------------------------------------------------------------------------

void CCompObject::BeginLiquify()
{
    if (!m_source.IsValid() || m_pLiquify)
        return;
    auto map = std::make_unique<CDisplacementMap>();
    map->Init(m_source.GetWidth(), m_source.GetHeight(), m_source);
    m_pLiquify = std::move(map);
}

void CCompObject::ApplyLiquify()
{
    if (!m_pLiquify || !m_pLiquify->HasCells())
        return;
    if (!m_pLiquify->IsActive()) {
        RemoveLiquify();
        return;
    }
    KeepingAlpha(m_source, [&] {
        m_source.Copy(m_pLiquify->GetOriginal());
        m_pLiquify->Warp(m_source.GetBits(), m_source.GetWidth(), m_source.GetHeight());
    });
}

int CCompObject::RemoveLiquify()
{
    if (!m_pLiquify)
        return 0;
    KeepingAlpha(m_source, [&] { m_pLiquify->Remove(m_source); });
    m_pLiquify.reset();
    return 1;
}

void CCompObject::DropEmptyLiquify()
{
    if (m_pLiquify && m_pLiquify->HasCells() && !m_pLiquify->IsActive())
        RemoveLiquify();
}

void CCompObject::CopyLiquifyFrom(const CCompObject* other)
{
    if (!other || other == this)
        return;
    if (!other->m_pLiquify) {
        m_pLiquify.reset();
        return;
    }
    if (!m_pLiquify)
        m_pLiquify = std::make_unique<CDisplacementMap>();
    m_pLiquify->CopyCellsFrom(other->m_pLiquify.get());
    m_pLiquify->GetOriginal().Free();
    m_pLiquify->GetOriginal().Copy(other->m_pLiquify->GetOriginal());
}

void CCompObject::ReapplyLiquifyAfterLoad()
{
    if (!IsLiquified() || !m_source.IsValid())
        return;
    KeepingAlpha(m_source, [&] { m_pLiquify->Rebase(m_source); });
}

// ---- object record -------------------------------------------------------------------------

namespace {

constexpr std::int32_t kRecordMarker = 255;

// Ranges of the stored values beyond which a record is taken for damaged and brought back.
constexpr double kMinDraftCoef = 1e-3;
constexpr double kMaxDraftCoef = 1e4;
constexpr int kMaxStereoDepth = 60;    // the 3D pane's depth, doubled for small images
constexpr int kMaxStereoTilt = 200;    // the 3D pane's tilts, doubled for small images

// Bytes a stored PNG holds beyond its rows and their deflate blocks: signature, header, chunk
// frames and whatever ancillary chunks an earlier build wrote.
constexpr std::uint64_t kMaxPngOverhead = 64 * 1024;

void CheckSize(std::int32_t width, std::int32_t height, const char* what)
{
    if (width < 0 || height < 0)
        throw CArchiveException(CArchiveException::badValue, std::string("negative ") + what + " size");
    if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kKitMaxPixels)
        throw CArchiveException(CArchiveException::badValue, std::string(what) + " larger than the pixel limit");
}

void Skip(CArchive& ar, int count, std::size_t bytesEach)
{
    for (int i = 0; i < count; ++i)
        ar.ReadBytes(bytesEach);
}

} // namespace

void CCompObject::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        WriteRecord(ar);
        return;
    }
    // Read into a staging object so that a bad record leaves this one untouched.
    CCompObject staged{NoId{}};
    staged.ReadRecord(ar);
    staged.DecodeStoredPicture();
    staged.m_strName = std::move(m_strName);
    staged.m_rendered = std::move(m_rendered);
    staged.m_nRenderWidth = m_nRenderWidth;
    staged.m_nRenderHeight = m_nRenderHeight;
    staged.m_nCropWidth = m_nCropWidth;
    staged.m_nCropHeight = m_nCropHeight;
    staged.m_dPerspEnlargeX = m_dPerspEnlargeX;
    staged.m_dPerspEnlargeY = m_dPerspEnlargeY;
    *this = std::move(staged);
}

void CCompObject::EncodeSourcePng(std::vector<std::uint8_t>& png)
{
    png.clear();
    if (!m_source.IsValid() || m_source.GetWidth() <= 0)
        return;
    const bool swapped = IsLiquified();
    if (swapped)
        m_pLiquify->SwapWithOriginal(m_source);
    try {
        // A blank (a lost picture) is written without reading its zeros.
        const CDib32& source = m_source;
        if (source.IsBlank())
            kitbridge::WriteBlankPngToMemory(source.GetWidth(), source.GetHeight(), png);
        else
            kitbridge::WritePngToMemory(source.GetBits(), source.GetWidth(), source.GetHeight(), png);
    } catch (...) {
        if (swapped)
            m_pLiquify->SwapWithOriginal(m_source);
        throw;
    }
    if (swapped)
        m_pLiquify->SwapWithOriginal(m_source);
}

void CCompObject::WriteRecord(CArchive& ar, const std::vector<std::uint8_t>* png)
{
    ar << m_nId << m_strFile << m_dDraftCoef << m_dOffsetX << m_dOffsetY << m_dSizeX << m_dSizeY << m_dAngle;
    ar << m_nBlendDepth << m_nOpacity << m_nAmbient << m_nSpare << m_bFlipV << m_bFlipH << m_nFocus << m_nCloneOf
       << m_nShadow << m_nShadowOffset << m_bHide << m_nShadowCloneOf << m_nLock << m_nSmudgeFix << m_bFeatherFix
       << m_bAutoRotate << m_nStereoDepth << m_nStereoTiltH << m_nStereoTiltV << m_nStereoSpare << m_nBlurMode;
    ar << kRecordMarker;
    for (int i = 0; i < 10; ++i)
        ar << static_cast<std::int32_t>(0);
    for (const Corner& c : m_corners)
        ar << c.x << c.y;
    ar << m_dRot3DX << m_dRot3DY << m_dRot3DZ;
    for (int i = 0; i < 6; ++i)
        ar << 0.0;
    const CColorAdjustment& a = m_adjust;
    for (double g : a.m_dGamma)
        ar << g;
    for (const int* triple : {a.m_nInBlack, a.m_nInWhite, a.m_nOutBlack, a.m_nOutWhite})
        ar << triple[0] << triple[1] << triple[2];
    ar << a.m_nBrightness << a.m_nContrast << a.m_nHue << a.m_nSaturation << a.m_nLightness << a.m_bColorize;
    ar << static_cast<std::int32_t>(0);

    // The source as a PNG block: the unwarped picture under the current mask.
    const int width = m_source.IsValid() ? m_source.GetWidth() : 0;
    const int height = m_source.IsValid() ? m_source.GetHeight() : 0;
    ar << static_cast<std::int32_t>(width) << static_cast<std::int32_t>(height);
    std::vector<std::uint8_t> encoded;
    if (!png) {
        EncodeSourcePng(encoded);
        png = &encoded;
    }
    ar << static_cast<std::int32_t>(png->size());
    ar.Write(png->data(), png->size());

    const bool knockOut = m_knockOut.IsValid();
    ar << static_cast<std::int32_t>(knockOut ? 1 : 0);
    if (knockOut) {
        const std::int32_t w = m_knockOut.GetWidth(), h = m_knockOut.GetHeight();
        ar << w << h << static_cast<std::int32_t>(w * h);
        ar.Write(m_knockOut.GetBits(), static_cast<std::size_t>(w) * h);
    }

    ar << static_cast<std::int32_t>(m_pLiquify ? 1 : 0);
    if (m_pLiquify)
        m_pLiquify->Serialize(ar);

    ar << m_strText << m_bTextBold << m_bTextItalic << m_crTextColor << m_strFont << m_nTextBlend
       << static_cast<std::int32_t>(0);
}

void CCompObject::ReadRecord(CArchive& ar)
{
    using namespace readrange;
    m_bChanged = 1;
    ar >> m_nId >> m_strFile >> m_dDraftCoef >> m_dOffsetX >> m_dOffsetY >> m_dSizeX >> m_dSizeY >> m_dAngle;
    ar >> m_nBlendDepth >> m_nOpacity >> m_nAmbient >> m_nSpare >> m_bFlipV >> m_bFlipH >> m_nFocus >> m_nCloneOf >>
        m_nShadow >> m_nShadowOffset >> m_bHide >> m_nShadowCloneOf >> m_nLock >> m_nSmudgeFix >> m_bFeatherFix >>
        m_bAutoRotate >> m_nStereoDepth >> m_nStereoTiltH >> m_nStereoTiltV >> m_nStereoSpare >> m_nBlurMode;
    std::int32_t marker = 0;
    ar >> marker;
    Skip(ar, 10, 4);
    for (Corner& c : m_corners)
        ar >> c.x >> c.y;
    ar >> m_dRot3DX >> m_dRot3DY >> m_dRot3DZ;
    Skip(ar, 6, 8);
    CColorAdjustment& a = m_adjust;
    for (double& g : a.m_dGamma)
        ar >> g;
    for (int* triple : {a.m_nInBlack, a.m_nInWhite, a.m_nOutBlack, a.m_nOutWhite})
        ar >> triple[0] >> triple[1] >> triple[2];
    ar >> a.m_nBrightness >> a.m_nContrast >> a.m_nHue >> a.m_nSaturation >> a.m_nLightness >> a.m_bColorize;
    Skip(ar, 1, 4);

    // Every value within the range its control gives it.
    m_dDraftCoef = Finite(m_dDraftCoef, "draft coefficient");
    m_dDraftCoef = m_dDraftCoef > 0.0 ? std::clamp(m_dDraftCoef, kMinDraftCoef, kMaxDraftCoef) : 1.0;
    m_dOffsetX = placement::Offset(Finite(m_dOffsetX, "object position"));
    m_dOffsetY = placement::Offset(Finite(m_dOffsetY, "object position"));
    m_dSizeX = UsableSize(Finite(m_dSizeX, "object size"));
    m_dSizeY = UsableSize(Finite(m_dSizeY, "object size"));
    m_dAngle = Degrees(m_dAngle, "object angle");
    m_nBlendDepth = Clamp(m_nBlendDepth, 1, 10);
    m_nOpacity = Clamp(m_nOpacity, 0, 100);
    m_nAmbient = Clamp(m_nAmbient, 0, 100);
    m_nFocus = Clamp(m_nFocus, -100, 100);
    m_nBlurMode = Clamp(m_nBlurMode, 0, 4);
    m_nShadow = Clamp(m_nShadow, 0, 100);
    m_nShadowOffset = Clamp(m_nShadowOffset, 0, 100);
    m_nCloneOf = std::max(m_nCloneOf, 0);
    m_nShadowCloneOf = std::max(m_nShadowCloneOf, 0);
    m_bFlipV = Flag(m_bFlipV);
    m_bFlipH = Flag(m_bFlipH);
    m_bHide = Flag(m_bHide);
    m_nLock = Clamp(m_nLock, 0, 2);
    m_nSmudgeFix = Clamp(m_nSmudgeFix, 0, 5);
    m_bFeatherFix = Flag(m_bFeatherFix);
    m_bAutoRotate = Flag(m_bAutoRotate);
    m_nStereoDepth = Clamp(m_nStereoDepth, -kMaxStereoDepth, kMaxStereoDepth);
    m_nStereoTiltH = Clamp(m_nStereoTiltH, -kMaxStereoTilt, kMaxStereoTilt);
    m_nStereoTiltV = Clamp(m_nStereoTiltV, -kMaxStereoTilt, kMaxStereoTilt);
    for (Corner& c : m_corners) {
        c.x = placement::Corner(Finite(c.x, "3D corner"));
        c.y = placement::Corner(Finite(c.y, "3D corner"));
    }
    m_dRot3DX = Degrees(m_dRot3DX, "3D angle");
    m_dRot3DY = Degrees(m_dRot3DY, "3D angle");
    m_dRot3DZ = Degrees(m_dRot3DZ, "3D angle");
    ColourAdjustments(m_adjust.m_dGamma, m_adjust.m_nInWhite, m_adjust.m_nOutBlack, m_adjust.m_nOutWhite,
                      m_adjust.m_bColorize);

    // Source size, then its PNG block, decoded once the whole record is read: only then is it
    // known whether the object is a text object, whose picture may be wider than a draft.
    auto stored = std::make_unique<StoredPicture>();
    std::int32_t width = 0, height = 0, n = 0;
    ar >> width >> height;
    CheckSize(width, height, "source image");
    ar >> n;
    ar.CheckCount(n, 1);
    // The program stores a picture as a PNG no larger than its pixels with their row and block
    // overheads: a longer block cannot be one.
    const std::uint64_t raw = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4 + height;
    if (static_cast<std::uint64_t>(n) > raw + raw / 64 + kMaxPngOverhead)
        throw CArchiveException(CArchiveException::badCount, "picture block longer than its picture");
    stored->width = width;
    stored->height = height;
    stored->png = ar.ReadBytes(static_cast<std::size_t>(n));
    m_source.Free();

    std::int32_t knockOut = 0;
    ar >> knockOut;
    if (knockOut) {
        std::int32_t w = 0, h = 0, count = 0;
        ar >> w >> h >> count;
        CheckSize(w, h, "knock-out plane");
        // The plane has the working size.
        if (w > CComposition::kWorkLongSide || h > CComposition::kWorkLongSide)
            throw CArchiveException(CArchiveException::badValue, "knock-out plane larger than the working size");
        if (count < 0 || static_cast<std::int64_t>(count) != static_cast<std::int64_t>(w) * h)
            throw CArchiveException(CArchiveException::badValue, "knock-out byte count differs from its size");
        ar.CheckCount(count, 1);
        m_knockOut.Create(w, h);
        if (count > 0)
            ar.Read(m_knockOut.GetBits(), static_cast<std::size_t>(count));
    }

    std::int32_t liquify = 0;
    ar >> liquify;
    m_pLiquify.reset();
    if (liquify > 0) {
        stored->map = std::make_unique<CDisplacementMap>();
        stored->map->Serialize(ar);
    }

    if (marker > 0) {
        std::int32_t reserved = 0;
        ar >> m_strText >> m_bTextBold >> m_bTextItalic >> m_crTextColor >> m_strFont >> m_nTextBlend >> reserved;
        m_bTextBold = Flag(m_bTextBold);
        m_bTextItalic = Flag(m_bTextItalic);
        m_crTextColor &= 0xFFFFFF;
        m_nTextBlend = Clamp(m_nTextBlend, 0, 1);
    }

    // A text object's picture is one line high, as wide as its text up to the longest side taken;
    // every other picture is within a decoded JPEG's sides.
    // A text object whose picture was lost is written without one (0 x 0).
    const bool none = width == 0 && height == 0;
    if (m_strText.empty() ? std::max(width, height) > kMaxSourceSide
                          : !none && !textcover::PictureFits(width, height))
        throw CArchiveException(CArchiveException::badValue, "source image larger than the program makes");
    if (TextLength(m_strText) > static_cast<std::size_t>(kMaxTextLength))
        throw CArchiveException(CArchiveException::badValue, "text longer than the program takes");
    m_pStored = std::move(stored);
}

std::size_t CCompObject::TextLength(const std::string& text)
{
    // In UTF-16 units, as the Quick Text box counts them: a lead byte and the continuation bytes
    // that follow it are one character, two beyond the first 65536; any other byte stands for
    // itself.
    std::size_t count = 0;
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = static_cast<unsigned char>(text[i++]);
        const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        int k = 0;
        for (; k < extra && i < n && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; ++k)
            ++i;
        count += extra == 3 && k == 3 ? 2 : 1;
    }
    return count;
}

void CCompObject::GetStoredPictureSize(int& width, int& height) const
{
    width = m_pStored ? m_pStored->width : 0;
    height = m_pStored ? m_pStored->height : 0;
}

CCompObject::PictureCost CCompObject::StoredPictureCost() const
{
    PictureCost cost;
    if (!m_pStored || m_pStored->width <= 0 || m_pStored->height <= 0)
        return cost;
    const std::uint64_t bytes =
        static_cast<std::uint64_t>(m_pStored->width) * static_cast<std::uint64_t>(m_pStored->height) * 4;
    cost.kept = m_pStored->map ? 2 * bytes : bytes;
    cost.passing = bytes;
    return cost;
}

void CCompObject::DecodeStoredPicture()
{
    if (!m_pStored)
        return;
    const std::unique_ptr<StoredPicture> stored = std::move(m_pStored);
    const int width = stored->width, height = stored->height;
    // The picture is allocated only once the block has decoded at the stored size; otherwise the
    // object keeps no picture and remembers the size it should have had.
    if (width > 0 && height > 0) {
        KitPicture picture;
        if (!stored->png.empty() &&
            kitbridge::ReadPngFromMemory(stored->png.data(), stored->png.size(), width, height, picture) &&
            picture.bitsPerPixel == 32) {
            std::vector<std::uint8_t>().swap(stored->png);
            m_source.CreateForOverwrite(width, height);
            std::memcpy(m_source.GetBits(), picture.pixels.get(), static_cast<std::size_t>(width) * height * 4);
        } else {
            m_nLostSourceWidth = width;
            m_nLostSourceHeight = height;
        }
    }
    // A map of another size than the picture is brought to its size as it is applied again. A
    // lost picture keeps its map: it is applied to the blank picture that stands for it.
    m_pLiquify = std::move(stored->map);
    ReapplyLiquifyAfterLoad();
}
