#pragma once

#include "composition/ColorAdjustment.h"
#include "composition/DisplacementMap.h"
#include "composition/SmudgeFix.h"
#include "imaging/Dib32.h"
#include "imaging/GrayBuffer.h"
#include "platform/base/ColorRef.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CArchive;
class CObjectOriginal;

// The global object-id counter: NextObjectId advances it and returns the new value (the first
// object gets 1); SetLastObjectId sets it, so that objects made after loading a project get ids
// above every stored one.
int NextObjectId();
void SetLastObjectId(int id);

// One object of a composition: a source image whose alpha is its mask, where and how it is
// placed on the backdrop, how it is blended and colour-adjusted, and the image rendered from all
// of that. Placement is relative: offsets are fractions of the working size, sizes factors on the
// source's own size, 3D corners fractions of the rendered image. Flags are ints (0 off).
class CCompObject {
public:
    struct Corner {
        double x;
        double y;
    };

    // The largest source images the program makes. Pictures are kept at their draft size (long
    // side CComposition::kWorkLongSide), except an .hpi picture, kept at its full size: at most
    // kMaxSourceSide on a side (the most a JPEG stream decodes to) and kKitMaxPixels in all. A
    // text object's picture is one line of letters 300 pixels high, far below
    // kMaxTextSourceHeight, and as wide as its text, up to kMaxSourceSide: a longer line is
    // refused from its layout (textcover::Measure).
    static constexpr int kMaxSourceSide = 65500;
    static constexpr int kMaxTextSourceHeight = 2000;
    // The longest text a text object has, in UTF-16 units as the Quick Text box counts them (a
    // byte that is not UTF-8 counts as one): the box takes it in a moment, and its layout is
    // measured in milliseconds.
    static constexpr int kMaxTextLength = 4096;
    // The characters of a text as they are counted against kMaxTextLength.
    static std::size_t TextLength(const std::string& text);

    CCompObject();
    virtual ~CCompObject();
    CCompObject(const CCompObject&) = delete;
    CCompObject& operator=(const CCompObject&) = delete;

    int m_nId;
    std::string m_strFile;
    int m_bAutoRotate = 0;
    double m_dDraftCoef = 1.0;
    int m_nRenderWidth = 0;
    int m_nRenderHeight = 0;
    CDib32 m_source;
    CGrayBuffer m_knockOut;
    double m_dOffsetX = 0.3;
    double m_dOffsetY = 0.3;
    double m_dSizeX = 0.5;
    double m_dSizeY = 0.5;
    int m_bFlipV = 0;
    int m_bFlipH = 0;
    double m_dAngle = 0.0;
    int m_nBlendDepth = 10;
    int m_nOpacity = 100;
    int m_nAmbient = 0;
    int m_nSpare = 0;
    int m_nFocus = 0;
    int m_nBlurMode = 0;
    int m_nShadow = 0;
    int m_nShadowOffset = 0;
    int m_nCloneOf = 0;
    int m_nShadowCloneOf = 0;
    Corner m_corners[4] = {{0.0, 0.0}, {1.0, 0.0}, {0.0, 1.0}, {1.0, 1.0}};
    double m_dRot3DX = 0.0;
    double m_dRot3DY = 0.0;
    double m_dRot3DZ = 0.0;
    double m_dPerspEnlargeX = 1.0;
    double m_dPerspEnlargeY = 1.0;
    int m_nCropWidth = 0;
    int m_nCropHeight = 0;
    int m_bHide = 0;
    int m_nLock = 0;
    int m_nSmudgeFix = 0; // a SmudgeFix
    int m_bFeatherFix = 1;
    CColorAdjustment m_adjust;
    std::string m_strName;
    CDib32 m_rendered;
    std::unique_ptr<CDisplacementMap> m_pLiquify;
    std::string m_strText;
    int m_bTextBold = 0;
    int m_bTextItalic = 0;
    int m_crTextColor = 0;
    std::string m_strFont;
    int m_nTextBlend = 0;
    int m_nStereoDepth = 0;
    int m_nStereoTiltH = 0;
    int m_nStereoTiltV = 0;
    int m_nStereoSpare = 0;
    int m_bChanged = 0;
    // After reading: the size the record gave a source picture that could not be read (missing,
    // damaged or of another size), 0 x 0 otherwise. The object then has no source picture until
    // the project reader gives it a blank one.
    int m_nLostSourceWidth = 0;
    int m_nLostSourceHeight = 0;

    // Accessors and small operations.
    const std::uint8_t* GetSourceBits() const { return m_source.GetBits(); }
    std::uint8_t* GetSourceBits() { return m_source.GetBits(); }
    int GetSourceWidth() const { return m_source.GetWidth(); }
    int GetSourceHeight() const { return m_source.GetHeight(); }
    void CreateSource(int width, int height);
    void EnsureKnockOutMask(int width, int height);
    void FreeKnockOutMask();
    void MarkChanged() { m_bChanged = 1; }
    int ClearMask();
    CDib32* GetLiquifyOriginal();
    int Reset3DTransform();
    int Reset3DAngles();

    // State tests (1 or 0).
    int IsClone() const { return m_nCloneOf > 0; }
    int IsShadowClone() const { return m_nShadowCloneOf > 0; }
    int HasMask() const;
    int Has3DTransform() const;
    int HasLevels() const { return m_adjust.HasLevels(); }
    int HasBrightnessContrast() const { return m_adjust.HasBrightnessContrast(); }
    int HasHueSaturation() const { return m_adjust.HasHueSaturation(); }
    int HasColorAdjustments() const { return m_adjust.HasAny(); }
    int IsLiquified() const;

    void ResetColorAdjustments() { m_adjust.Reset(); }
    void ApplyColorAdjustments(std::uint8_t* pixels, const std::uint8_t* alphaSource, int width, int height) const;

    // Rendering into m_rendered.
    void RenderDraft(const CCompObject* cloneSource);
    // `preread`, when given and read from this object's file with its auto-rotate flag, is used
    // instead of reading the file again (the composition reads each file once, ahead of the
    // objects made from it); it is only read. 0, without a rendered image, when the linked file
    // cannot be read. An object without a linked file (an .hpi source kept at its full size, text,
    // a shadow clone) renders from its source.
    int RenderFullResolution(int unused1, int unused2, double scale, const CCompObject* cloneSource,
                             const CObjectOriginal* preread = nullptr);

    // Liquify hooks: the source holds the warped picture, the map the original; the mask (alpha)
    // is never warped.
    void BeginLiquify();
    void ApplyLiquify();
    int RemoveLiquify();
    void DropEmptyLiquify();
    void CopyLiquifyFrom(const CCompObject* other);
    void ReapplyLiquifyAfterLoad();

    // Writes or reads the object record. A record that cannot be valid raises CArchiveException
    // and leaves the object as it was.
    void Serialize(CArchive& ar);

    // What the picture of a record read by the object list with its pictures kept aside takes
    // once decoded: `kept` stays (the source, or the blank picture made for a lost one; with a
    // liquify map its original too), `passing` is held only while it decodes.
    struct PictureCost {
        std::uint64_t kept = 0;
        std::uint64_t passing = 0;
    };
    PictureCost StoredPictureCost() const;
    // The size of the picture kept aside (0 x 0 without one).
    void GetStoredPictureSize(int& width, int& height) const;
    // Decodes the picture kept aside into the source (or marks it lost) and applies the liquify
    // map read with it. Raises CArchiveException when the map cannot belong to the picture.
    void DecodeStoredPicture();
    // The source as the record stores it: the unwarped picture under the current mask, as PNG
    // (empty without a source). Objects may encode at the same time, each its own.
    void EncodeSourcePng(std::vector<std::uint8_t>& png);
    // The image that renders are made from: the own source, or a clone's source's (null: none).
    const CDib32* RenderInput(const CCompObject* cloneSource) const;

private:
    friend class CObjectList;
    struct NoId {};
    // An object that takes no id from the counter: the staging object of a record being read.
    explicit CCompObject(NoId);
    CCompObject& operator=(CCompObject&&) = default;
    void InitDefaults();
    // With `png` (from EncodeSourcePng) the source is not encoded again.
    void WriteRecord(CArchive& ar, const std::vector<std::uint8_t>* png = nullptr);
    // Reads the record; its stored picture is kept aside for DecodeStoredPicture.
    void ReadRecord(CArchive& ar);
    struct StoredPicture;
    std::unique_ptr<StoredPicture> m_pStored;
};
