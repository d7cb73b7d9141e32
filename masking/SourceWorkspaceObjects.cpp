// Objects the source workspace makes from other objects, from the backdrop and from text.
#include "composition/CompObject.h"
#include "masking/SourceWorkspace.h"
#include "masking/TextCoverage.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Blend depth and ambient light of a text object: blended into the backdrop, or laid over it.
void SetTextBlend(CCompObject& object, int textBlend)
{
    const bool background = textBlend > 0;
    object.m_nBlendDepth = background ? 10 : 1;
    object.m_nAmbient = background ? 100 : 0;
    object.m_nTextBlend = textBlend;
}

// What a clone and a duplicate take over alike: the linked file, and the placement and blend at
// half the offsets (nearer the top-left corner, so the new object is seen beside the old one).
void CopyLinkAndPlacement(const CCompObject& q, CCompObject& r)
{
    r.m_strFile = q.m_strFile;
    r.m_dDraftCoef = q.m_dDraftCoef;
    r.m_bAutoRotate = q.m_bAutoRotate;
    r.m_dOffsetX = q.m_dOffsetX * 0.5;
    r.m_dOffsetY = q.m_dOffsetY * 0.5;
    r.m_dSizeX = q.m_dSizeX;
    r.m_dSizeY = q.m_dSizeY;
    r.m_bFlipV = q.m_bFlipV;
    r.m_bFlipH = q.m_bFlipH;
    r.m_dAngle = q.m_dAngle;
    r.m_nBlendDepth = q.m_nBlendDepth;
    r.m_nOpacity = q.m_nOpacity;
    r.m_nAmbient = q.m_nAmbient;
    r.m_nSpare = q.m_nSpare;
    r.m_nFocus = q.m_nFocus;
    r.m_nBlurMode = q.m_nBlurMode;
}

} // namespace

CCompObject* CSourceWorkspace::StartNewObject()
{
    const int id = m_objects.AddNewObject();
    ResetTempAdjustment();
    ClearSelectionLimit();
    return m_objects.FindObjectById(id);
}

int CSourceWorkspace::CreateClone(int id)
{
    CCompObject* q = m_objects.FindObjectById(id);
    if (!q)
        return 0;
    CCompObject* r = StartNewObject();
    CopyLinkAndPlacement(*q, *r);
    // A clone always points at an object with a source image.
    r->m_nCloneOf = q->IsClone() ? q->m_nCloneOf : q->m_nId;
    r->m_source.Free();
    r->MarkChanged();
    RebuildThumbnails();
    return r->m_nId;
}

int CSourceWorkspace::CreateShadowClone(int id, int, int workingHeight)
{
    CCompObject* q = m_objects.FindObjectById(id);
    if (!q || workingHeight <= 0)
        return 0;
    CCompObject* r = StartNewObject();
    m_overlay.Free();
    // Directly under its source in the depth order.
    m_objects.MoveToIndex(r->m_nId, m_objects.IndexOfId(q->m_nId));
    r->m_strFile.clear();
    r->m_dDraftCoef = q->m_dDraftCoef;
    r->m_nCloneOf = r->m_nShadowCloneOf = q->IsClone() ? q->m_nCloneOf : q->m_nId;
    r->m_dOffsetX = q->m_dOffsetX;
    // Three quarters of the source's rendered height lower, squashed to a quarter of its height.
    const int top = static_cast<int>(workingHeight * q->m_dOffsetY);
    r->m_dOffsetY = static_cast<double>(top + (3 * q->m_rendered.GetHeight()) / 4) / workingHeight;
    r->m_dSizeX = q->m_dSizeX;
    r->m_dSizeY = q->m_dSizeY * 0.25;
    r->m_bFlipV = q->m_bFlipV;
    r->m_bFlipH = q->m_bFlipH;
    r->m_dAngle = q->m_dAngle;
    r->m_nBlendDepth = q->m_nBlendDepth;
    r->m_nOpacity = 60;
    r->m_nAmbient = 0;
    r->m_nSpare = 0;
    r->m_nFocus = 30;
    r->m_nBlurMode = 0;
    r->m_source.Free();
    r->MarkChanged();
    RebuildThumbnails();
    return r->m_nId;
}

int CSourceWorkspace::DuplicateObject(int id)
{
    CCompObject* q = m_objects.FindObjectById(id);
    if (!q)
        return 0;
    // The copy is made whole, its pictures with it, before it joins the list.
    auto copy = std::make_unique<CCompObject>();
    CCompObject* r = copy.get();
    CopyLinkAndPlacement(*q, *r);
    r->m_nCloneOf = q->IsClone() ? q->m_nCloneOf : 0;
    r->m_nShadowCloneOf = q->IsShadowClone() ? q->m_nShadowCloneOf : 0;
    r->m_nShadow = q->m_nShadow;
    r->m_nShadowOffset = q->m_nShadowOffset;
    std::copy(std::begin(q->m_corners), std::end(q->m_corners), std::begin(r->m_corners));
    r->m_dRot3DX = q->m_dRot3DX;
    r->m_dRot3DY = q->m_dRot3DY;
    r->m_dRot3DZ = q->m_dRot3DZ;
    r->m_adjust = q->m_adjust;
    r->m_strText = q->m_strText;
    r->m_bTextBold = q->m_bTextBold;
    r->m_bTextItalic = q->m_bTextItalic;
    r->m_crTextColor = q->m_crTextColor;
    r->m_strFont = q->m_strFont;
    if (!q->IsClone()) {
        // A clone's copy shows the same clone source and has no picture of its own.
        r->m_source.Copy(q->m_source);
        if (q->IsLiquified())
            r->CopyLiquifyFrom(q);
    }
    if (q->m_knockOut.IsValid())
        r->m_knockOut.Copy(q->m_knockOut);
    r->MarkChanged();
    std::vector<std::unique_ptr<CCompObject>> objects;
    objects.push_back(std::move(copy));
    m_objects.AddObjects(objects);
    ResetTempAdjustment();
    ClearSelectionLimit();
    RebuildThumbnails();
    return r->m_nId;
}

int CSourceWorkspace::AddObjectFromBackdrop(const std::uint8_t* bgr, int width, int height, double draftCoef,
                                            const std::string& file)
{
    if (!bgr || width < 1 || height < 1)
        return 0;
    std::vector<std::unique_ptr<CCompObject>> objects;
    objects.push_back(std::make_unique<CCompObject>());
    CCompObject* r = objects.back().get();
    r->m_source.SetFrom24Bit(bgr, width, height);
    r->m_strFile = file;
    r->m_dDraftCoef = draftCoef;
    r->m_bAutoRotate = 0;
    r->MarkChanged();
    AddObjects(objects);
    return r->m_nId;
}

int CSourceWorkspace::AddTextObject(const std::string& text, int italic, int bold, const std::string& face,
                                    COLORREF colour, int textBlend)
{
    // The picture is made before the object: a text no font draws makes no object, and one whose
    // picture cannot be made throws with nothing changed.
    CDib32 picture;
    if (!MakeTextPicture(text, italic, bold, face, colour, textBlend, picture))
        return 0;
    CCompObject* r = StartNewObject();
    m_overlay.Free();
    SetTextBlend(*r, textBlend);
    return AdoptTextPicture(*r, picture, text, italic, bold, face, colour);
}

int CSourceWorkspace::RenderTextObject(int id, const std::string& text, int italic, int bold, const std::string& face,
                                       COLORREF colour, int textBlend)
{
    CCompObject* r = m_objects.FindObjectById(id);
    CDib32 picture;
    if (!r || !MakeTextPicture(text, italic, bold, face, colour, textBlend, picture))
        return 0;
    if (textBlend != r->m_nTextBlend)
        SetTextBlend(*r, textBlend);
    return AdoptTextPicture(*r, picture, text, italic, bold, face, colour);
}

bool CSourceWorkspace::MakeTextPicture(const std::string& text, int italic, int bold, const std::string& face,
                                       COLORREF colour, int textBlend, CDib32& picture)
{
    textcover::Layout layout;
    CGrayBuffer coverage;
    if (!textcover::LayOut(text, face, bold != 0, italic != 0, layout) || !textcover::Draw(text, layout, coverage))
        return false;
    const int W = layout.width, H = layout.height;
    picture.Create(W, H);
    if (!picture.IsValid())
        return false;
    picture.Fill(colour, 0);
    const int colourBytes[3] = {GetBValue(colour), GetGValue(colour), GetRValue(colour)};
    const std::size_t n = static_cast<std::size_t>(W) * H;
    std::uint8_t* p = picture.GetBits();
    const std::uint8_t* cover = coverage.GetBits();
    for (std::size_t i = 0; i < n; ++i, p += 4) {
        const int v = cover[i];
        p[3] = static_cast<std::uint8_t>(v);
        // Blended text: covered pixels keep about the text colour, soft edges pass towards its
        // complement.
        if (textBlend > 0)
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<std::uint8_t>(((255 - colourBytes[c]) * (255 - v) + p[c] * v) >> 8);
    }
    return true;
}

int CSourceWorkspace::AdoptTextPicture(CCompObject& r, CDib32& picture, const std::string& text, int italic,
                                       int bold, const std::string& face, COLORREF colour)
{
    std::string newText = text, newFace = face;
    r.m_source = std::move(picture);
    r.m_strText.swap(newText);
    r.m_bTextBold = bold;
    r.m_bTextItalic = italic;
    r.m_strFont.swap(newFace);
    r.m_crTextColor = static_cast<int>(colour);
    r.m_strFile.clear();
    r.m_bAutoRotate = 0;
    r.m_dDraftCoef = 1.0;

    SetCurrent(&r, r.m_nId);
    ResetMaskUndo();
    // A limit taken from the text drawn before would write the old letters into the new ones.
    ClearSelectionLimit();
    r.MarkChanged();
    EndLiveSelection();
    UpdateWholeDisplay();
    RebuildThumbnails();
    return r.m_nId;
}
