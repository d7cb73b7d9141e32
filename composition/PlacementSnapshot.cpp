#include "composition/PlacementSnapshot.h"

#include "composition/CompObject.h"

#include <algorithm>

void CPlacementSnapshot::CaptureFrom(const CCompObject& o, int listIndex)
{
    m_nId = o.m_nId;
    m_dOffsetX = o.m_dOffsetX;
    m_dOffsetY = o.m_dOffsetY;
    m_dSizeX = o.m_dSizeX;
    m_dSizeY = o.m_dSizeY;
    m_bFlipV = o.m_bFlipV;
    m_bFlipH = o.m_bFlipH;
    m_dAngle = o.m_dAngle;
    m_bHide = o.m_bHide;
    m_nLock = o.m_nLock;
    m_nSmudgeFix = o.m_nSmudgeFix;
    m_nBlendDepth = o.m_nBlendDepth;
    m_nOpacity = o.m_nOpacity;
    m_nAmbient = o.m_nAmbient;
    m_nSpare = o.m_nSpare;
    m_nFocus = o.m_nFocus;
    m_nBlurMode = o.m_nBlurMode;
    m_nShadow = o.m_nShadow;
    m_nShadowOffset = o.m_nShadowOffset;
    m_nListIndex = listIndex;
    for (int i = 0; i < 4; ++i) {
        m_corners[2 * i] = o.m_corners[i].x;
        m_corners[2 * i + 1] = o.m_corners[i].y;
    }
    m_dRot3D[0] = o.m_dRot3DX;
    m_dRot3D[1] = o.m_dRot3DY;
    m_dRot3D[2] = o.m_dRot3DZ;
    std::copy_n(o.m_dGamma, 3, m_dGamma);
    std::copy_n(o.m_nInBlack, 3, m_nInBlack);
    std::copy_n(o.m_nInWhite, 3, m_nInWhite);
    std::copy_n(o.m_nOutBlack, 3, m_nOutBlack);
    std::copy_n(o.m_nOutWhite, 3, m_nOutWhite);
    m_nBrightness = o.m_nBrightness;
    m_nContrast = o.m_nContrast;
    m_nHue = o.m_nHue;
    m_nSaturation = o.m_nSaturation;
    m_nLightness = o.m_nLightness;
    m_bColorize = o.m_bColorize;
}

void CPlacementSnapshot::ApplyTo(CCompObject& o) const
{
    o.m_dOffsetX = m_dOffsetX;
    o.m_dOffsetY = m_dOffsetY;
    o.m_dSizeX = m_dSizeX;
    o.m_dSizeY = m_dSizeY;
    o.m_bFlipV = m_bFlipV;
    o.m_bFlipH = m_bFlipH;
    o.m_dAngle = m_dAngle;
    o.m_bHide = m_bHide;
    o.m_nLock = m_nLock;
    o.m_nSmudgeFix = m_nSmudgeFix;
    o.m_nBlendDepth = m_nBlendDepth;
    o.m_nOpacity = m_nOpacity;
    o.m_nAmbient = m_nAmbient;
    o.m_nSpare = m_nSpare;
    o.m_nFocus = m_nFocus;
    o.m_nBlurMode = m_nBlurMode;
    o.m_nShadow = m_nShadow;
    o.m_nShadowOffset = m_nShadowOffset;
    for (int i = 0; i < 4; ++i) {
        o.m_corners[i].x = m_corners[2 * i];
        o.m_corners[i].y = m_corners[2 * i + 1];
    }
    o.m_dRot3DX = m_dRot3D[0];
    o.m_dRot3DY = m_dRot3D[1];
    o.m_dRot3DZ = m_dRot3D[2];
    std::copy_n(m_dGamma, 3, o.m_dGamma);
    std::copy_n(m_nInBlack, 3, o.m_nInBlack);
    std::copy_n(m_nInWhite, 3, o.m_nInWhite);
    std::copy_n(m_nOutBlack, 3, o.m_nOutBlack);
    std::copy_n(m_nOutWhite, 3, o.m_nOutWhite);
    o.m_nBrightness = m_nBrightness;
    o.m_nContrast = m_nContrast;
    o.m_nHue = m_nHue;
    o.m_nSaturation = m_nSaturation;
    o.m_nLightness = m_nLightness;
    o.m_bColorize = m_bColorize;
}
