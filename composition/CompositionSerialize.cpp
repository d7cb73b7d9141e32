// CComposition: the composition block at the end of a project file. One layout for writing and
// reading: the marker, the backdrop file and every composition setting, the stage lights, the
// working size with a draft-size copy of the backdrop as PNG data, the stereo settings and the
// lens flare.
#include "composition/Composition.h"
#include "composition/KitBridge.h"
#include "composition/ReadRange.h"
#include "composition/StageLights.h"
#include "imaging/TwoPassRescale.h"
#include "imaging/kit/BufferPool.h"
#include "imaging/kit/KitPicture.h"
#include "platform/base/Archive.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr const char* kMarker = "Corvala3D";

// Ranges of the stored values beyond which a block is taken for damaged and brought back.
constexpr double kMinExportScale = 1e-3;
constexpr double kMaxExportScale = 1e4;
constexpr int kMaxStereoDepth = 60; // the 3D pane's depth, doubled for small images
constexpr int kMaxStereoTilt = 200; // the 3D pane's tilts, doubled for small images
constexpr int kMaxStereoRelief = 200; // the 3D pane's relief, doubled for small images

// Everything a block holds, read aside first so that a block that cannot be valid leaves the
// composition as it was.
struct BlockFields {
    bool marker = false;
    std::string backdropFile;
    double exportScale = 1.0;
    std::int32_t flippedH = 0, flippedV = 0, rotation = 0;
    double gamma[3] = {1.0, 1.0, 1.0};
    std::int32_t inBlack[3] = {}, inWhite[3] = {}, outBlack[3] = {}, outWhite[3] = {};
    std::int32_t brightness = 0, contrast = 0, hue = 0, saturation = 0, lightness = 0, colorize = 0;
    std::unique_ptr<CStageLights> lights;
    std::int32_t width = 0, height = 0;
    std::int32_t hasBackdrop = 0;
    KitPicture picture; // the decoded backdrop, when it decoded at the stored size
    std::int32_t stereo[5] = {0, 0, CComposition::kDefaultStereoDepth, 0, CComposition::kDefaultAnaglyphMode};
    std::int32_t hasFlare = 0;
    double flareX = 0.0, flareY = 0.0, flareSize = 0.0;
};

void ReadBlock(CArchive& ar, BlockFields& f)
{
    ar >> f.backdropFile;
    if (f.backdropFile == kMarker) {
        f.marker = true;
        ar >> f.backdropFile;
    }
    ar >> f.exportScale >> f.flippedH >> f.flippedV >> f.rotation;
    if (f.rotation != 0 && f.rotation != 90 && f.rotation != 180 && f.rotation != 270)
        throw CArchiveException(CArchiveException::badValue, "backdrop rotation is not a quarter turn");
    f.exportScale = readrange::Finite(f.exportScale, "export scale");
    f.exportScale = f.exportScale > 0.0 ? std::clamp(f.exportScale, kMinExportScale, kMaxExportScale) : 1.0;
    f.flippedH = readrange::Flag(f.flippedH);
    f.flippedV = readrange::Flag(f.flippedV);
    for (double& g : f.gamma)
        ar >> g;
    for (auto* channel : {f.inBlack, f.inWhite, f.outBlack, f.outWhite})
        for (int c = 0; c < 3; ++c)
            ar >> channel[c];
    ar >> f.brightness >> f.contrast >> f.hue >> f.saturation >> f.lightness >> f.colorize;
    readrange::ColourAdjustments(f.gamma, f.inWhite, f.outBlack, f.outWhite, f.colorize);
    std::int32_t hasLights = 0;
    ar >> hasLights;
    if (hasLights == 1) {
        f.lights = std::make_unique<CStageLights>();
        f.lights->Serialize(ar);
    }
    ar >> f.width >> f.height;
    if (f.width < 0 || f.height < 0)
        throw CArchiveException(CArchiveException::badValue, "negative working size");
    // The working size is the backdrop's draft: its long side is never above kWorkLongSide.
    if (f.width > CComposition::kWorkLongSide || f.height > CComposition::kWorkLongSide)
        throw CArchiveException(CArchiveException::badValue, "working size larger than the program makes");
    ar >> f.hasBackdrop;
    if (f.hasBackdrop != 0) {
        std::int32_t n = 0;
        ar >> n;
        ar.CheckCount(n, 1);
        if (n > 0) {
            const std::vector<std::uint8_t> png = ar.ReadBytes(static_cast<std::size_t>(n));
            KitPicture picture;
            if (f.width > 0 && f.height > 0 &&
                kitbridge::ReadPngFromMemory(png.data(), png.size(), f.width, f.height, picture, 24))
                f.picture = std::move(picture);
        }
    }
    if (f.marker) {
        for (std::int32_t& v : f.stereo)
            ar >> v;
        f.stereo[0] = readrange::Clamp(f.stereo[0], -kMaxStereoTilt, kMaxStereoTilt);
        f.stereo[1] = readrange::Clamp(f.stereo[1], -kMaxStereoTilt, kMaxStereoTilt);
        f.stereo[2] = readrange::Clamp(f.stereo[2], -kMaxStereoDepth, kMaxStereoDepth);
        f.stereo[3] = readrange::Clamp(f.stereo[3], -kMaxStereoRelief, kMaxStereoRelief);
        f.stereo[4] = readrange::Clamp(f.stereo[4], 0, 2);
        ar >> f.hasFlare;
        if (f.hasFlare != 0) {
            std::int32_t trailer = 0;
            ar >> f.flareX >> f.flareY >> f.flareSize >> trailer;
            f.flareX = readrange::Finite(f.flareX, "lens flare position");
            f.flareY = readrange::Finite(f.flareY, "lens flare position");
            f.flareSize = readrange::Finite(f.flareSize, "lens flare size");
        }
    }
}

} // namespace

void CComposition::EncodeBackdropPng(std::vector<std::uint8_t>& png)
{
    png.clear();
    if (!m_pBackdrop || m_nWorkWidth <= 0 || m_nWorkHeight <= 0)
        return;
    // While stage lights exist the backdrop holds their rendering (with no light on, still the
    // ambient darkening), so the unlit backdrop is stored whatever the lights' state; reading
    // lights it again.
    const bool unlit = m_pStageLights != nullptr;
    if (unlit)
        m_pStageLights->SwapUnlit(m_pBackdrop, m_nWorkWidth, m_nWorkHeight);
    bool encoded = false;
    try {
        encoded = kitbridge::WritePngToMemory(m_pBackdrop, m_nWorkWidth, m_nWorkHeight, png, 3);
    } catch (...) {
        if (unlit)
            m_pStageLights->SwapUnlit(m_pBackdrop, m_nWorkWidth, m_nWorkHeight);
        throw;
    }
    if (unlit)
        m_pStageLights->SwapUnlit(m_pBackdrop, m_nWorkWidth, m_nWorkHeight);
    if (!encoded)
        png.clear();
}

void CComposition::WriteBlock(CArchive& ar, const std::vector<std::uint8_t>& backdropPng)
{
    WriteBlockWith(ar, &backdropPng);
}

void CComposition::WriteBlockWith(CArchive& ar, const std::vector<std::uint8_t>* backdropPng)
{
    ar << kMarker << m_strBackdropFile << m_dExportScale << std::int32_t(m_bFlippedH) << std::int32_t(m_bFlippedV)
       << std::int32_t(m_nBackdropRotation);
    const CColorAdjustment& a = m_backdropAdjust;
    for (double g : a.m_dGamma)
        ar << g;
    for (const int* channel : {a.m_nInBlack, a.m_nInWhite, a.m_nOutBlack, a.m_nOutWhite})
        for (int c = 0; c < 3; ++c)
            ar << std::int32_t(channel[c]);
    ar << std::int32_t(a.m_nBrightness) << std::int32_t(a.m_nContrast) << std::int32_t(a.m_nHue)
       << std::int32_t(a.m_nSaturation) << std::int32_t(a.m_nLightness) << std::int32_t(a.m_bColorize);
    ar << std::int32_t(m_pStageLights ? 1 : 0);
    if (m_pStageLights)
        m_pStageLights->Serialize(ar);
    const bool backdrop = m_pBackdrop && m_nWorkWidth > 0 && m_nWorkHeight > 0;
    ar << std::int32_t(m_nWorkWidth) << std::int32_t(m_nWorkHeight) << std::int32_t(backdrop ? 1 : 0);
    if (backdrop) {
        std::vector<std::uint8_t> encoded;
        if (!backdropPng) {
            EncodeBackdropPng(encoded);
            backdropPng = &encoded;
        }
        ar << std::int32_t(backdropPng->size());
        ar.Write(backdropPng->data(), backdropPng->size());
    }
    ar << std::int32_t(m_nStereoTiltH) << std::int32_t(m_nStereoTiltV) << std::int32_t(m_nStereoDepth)
       << std::int32_t(m_nPseudoRelief) << std::int32_t(m_nAnaglyphMode);
    ar << std::int32_t(1) << m_dFlareX << m_dFlareY << m_dFlareSize << std::int32_t(0);
}

void CComposition::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        WriteBlockWith(ar, nullptr);
        return;
    }

    BlockFields f;
    ReadBlock(ar, f);
    // A stored backdrop that is missing, damaged or of another size leaves a blank one at the
    // stored size (m_bBackdropLost says so); the working size is 0 only without a backdrop.
    const bool backdrop = f.width > 0 && f.height > 0 && f.hasBackdrop != 0;
    std::uint8_t* pixels = nullptr;
    if (backdrop) {
        const std::size_t bytes = static_cast<std::size_t>(f.width) * static_cast<std::size_t>(f.height) * 3;
        pixels = resample::AllocBlock(f.width, f.height, 3);
        if (f.picture.pixels)
            std::memcpy(pixels, f.picture.pixels.get(), bytes);
        else
            std::memset(pixels, 0, bytes);
    }

    ResetStereoSettings();
    InvalidateCache();
    ClearLensFlare();
    DeleteStageLights();
    m_nSelectedId = 0;

    m_strBackdropFile = f.backdropFile;
    m_dExportScale = f.exportScale;
    m_bFlippedH = f.flippedH;
    m_bFlippedV = f.flippedV;
    m_nBackdropRotation = f.rotation;
    for (int c = 0; c < 3; ++c) {
        m_backdropAdjust.m_dGamma[c] = f.gamma[c];
        m_backdropAdjust.m_nInBlack[c] = f.inBlack[c];
        m_backdropAdjust.m_nInWhite[c] = f.inWhite[c];
        m_backdropAdjust.m_nOutBlack[c] = f.outBlack[c];
        m_backdropAdjust.m_nOutWhite[c] = f.outWhite[c];
    }
    m_backdropAdjust.m_nBrightness = f.brightness;
    m_backdropAdjust.m_nContrast = f.contrast;
    m_backdropAdjust.m_nHue = f.hue;
    m_backdropAdjust.m_nSaturation = f.saturation;
    m_backdropAdjust.m_nLightness = f.lightness;
    m_backdropAdjust.m_bColorize = f.colorize;
    m_pStageLights = f.lights.release();

    // Backdrop pixels always match the working size, which is 0 without them.
    CBufferPool::Instance().Release(m_pBackdrop);
    m_pBackdrop = pixels;
    m_bBackdropLost = backdrop && !f.picture.pixels;
    m_nWorkWidth = backdrop ? f.width : 0;
    m_nWorkHeight = backdrop ? f.height : 0;
    if (m_pStageLights)
        RefreshStageLights();

    if (f.marker) {
        m_nStereoTiltH = f.stereo[0];
        m_nStereoTiltV = f.stereo[1];
        m_nStereoDepth = f.stereo[2];
        m_nPseudoRelief = f.stereo[3];
        m_nAnaglyphMode = f.stereo[4];
        if (f.hasFlare != 0) {
            m_dFlareX = f.flareX;
            m_dFlareY = f.flareY;
            m_dFlareSize = f.flareSize;
            RenderLensFlare(0);
        }
    }
}
